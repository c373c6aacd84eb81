/*
 * Builds the one help window: a toolbar with contents, back and forward buttons, a search field
 * with a note beside it, and a text browser that shows pages from the Qt resources under /ayuda/va
 * or /ayuda/es. Mostrar creates the window the first time and keeps it in a QPointer. It then
 * gives the window to whatever modal widget is active, sets the language and page, and brings the
 * window forward. The browser's history signals enable and disable back and forward. Enter, the
 * Siguiente button and the Find shortcut all lead to buscar. setIdioma only relabels the widgets,
 * while ir builds each page's URL from the stored language.
 */
#include "ventana_ayuda.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace zi::gui {

namespace {

// A function-local static lets the static Mostrar and Abierta reach the same window. Because it is
// a QPointer, it reads null once the window is destroyed, so the next Mostrar builds a new one.
QPointer<VentanaAyuda>& Unica() {
  static QPointer<VentanaAyuda> ventana;
  return ventana;
}

// UTF-8 literals, one set per language, turned into QStrings with fromUtf8 each time they are
// used.
struct Textos {
  const char* titulo;
  const char* contenido;
  const char* atras;
  const char* adelante;
  const char* buscar;
  const char* siguiente;
  const char* noEsta;  // %1: what was looked for
};

// Only Valenciano picks the first set; every other value gets the Spanish texts.
const Textos& TextosDe(IdiomaAyuda idioma) {
  static const Textos va{"Ajuda de TransZarvelonItaca", "&Contingut", "&Arrere", "A&vant", "Cerca:", "&Següent",
                         "No hi és: «%1»"};
  static const Textos es{"Ayuda de TransZarvelonItaca", "&Contenido", "&Atrás", "A&delante", "Buscar:",
                         "&Siguiente", "No está: «%1»"};
  return idioma == IdiomaAyuda::Valenciano ? va : es;
}

// For example, Spanish with "curso.html" gives qrc:/ayuda/es/curso.html, and Valenciano gives
// qrc:/ayuda/va/curso.html.
QUrl Url(IdiomaAyuda idioma, const QString& pagina) {
  return QUrl(QStringLiteral("qrc:/ayuda/%1/%2")
                  .arg(idioma == IdiomaAyuda::Valenciano ? QStringLiteral("va") : QStringLiteral("es"), pagina));
}

}  // namespace

VentanaAyuda::VentanaAyuda(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("VentanaAyuda");
  resize(780, 600);

  Contenido = new QPushButton(this);
  Contenido->setObjectName("Contenido");
  Atras = new QPushButton(this);
  Atras->setObjectName("Atras");
  // Back and forward start disabled. The browser's backwardAvailable and forwardAvailable signals,
  // connected below, switch them on once there is history.
  Atras->setEnabled(false);
  Adelante = new QPushButton(this);
  Adelante->setObjectName("Adelante");
  Adelante->setEnabled(false);
  // The label is not kept as a member: setIdioma finds it by the object name "EtiquetaBuscar", so
  // that name and the lookup must stay in step.
  auto* etiqueta = new QLabel(this);
  etiqueta->setObjectName("EtiquetaBuscar");
  Buscar = new QLineEdit(this);
  Buscar->setObjectName("Buscar");
  Buscar->setClearButtonEnabled(true);
  etiqueta->setBuddy(Buscar);
  Siguiente = new QPushButton(this);
  Siguiente->setObjectName("Siguiente");
  Nota = new QLabel(this);
  Nota->setObjectName("Nota");
  Texto = new QTextBrowser(this);
  Texto->setObjectName("Texto");
  Texto->setOpenExternalLinks(true);

  auto* barra = new QHBoxLayout;
  barra->addWidget(Contenido);
  barra->addWidget(Atras);
  barra->addWidget(Adelante);
  barra->addSpacing(16);
  barra->addWidget(etiqueta);
  barra->addWidget(Buscar, 1);
  barra->addWidget(Siguiente);
  barra->addWidget(Nota);
  auto* todo = new QVBoxLayout(this);
  todo->addLayout(barra);
  todo->addWidget(Texto, 1);

  connect(Contenido, &QPushButton::clicked, this, [this] { ir(PaginaAyuda(0)); });
  connect(Atras, &QPushButton::clicked, Texto, &QTextBrowser::backward);
  connect(Adelante, &QPushButton::clicked, Texto, &QTextBrowser::forward);
  connect(Texto, &QTextBrowser::backwardAvailable, Atras, &QWidget::setEnabled);
  connect(Texto, &QTextBrowser::forwardAvailable, Adelante, &QWidget::setEnabled);
  connect(Buscar, &QLineEdit::returnPressed, this, [this] { buscar(Buscar->text()); });
  connect(Siguiente, &QPushButton::clicked, this, [this] { buscar(Buscar->text()); });
  // Any edit of the search text clears the not-found note, so the note never refers to an earlier
  // search.
  connect(Buscar, &QLineEdit::textChanged, Nota, &QLabel::clear);
  connect(new QShortcut(QKeySequence::Find, this), &QShortcut::activated, this, [this] {
    Buscar->setFocus();
    Buscar->selectAll();
  });
  connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &QWidget::close);
  // Gives the labels text before the first show. Mostrar then sets the language that was actually
  // asked for.
  setIdioma(IdiomaAyuda::Valenciano);
}

VentanaAyuda* VentanaAyuda::Mostrar(IdiomaAyuda idioma, const QString& pagina) {
  // A modal dialog blocks every window but its own: the help then goes with it.
  QWidget* duena = QApplication::activeModalWidget();
  VentanaAyuda* v = Unica();
  // An existing window moves to a newly active modal widget, or leaves one that is no longer
  // active. Nothing changes when the owner is already the same.
  if (v && v->parentWidget() != duena) v->cambiarDuena(duena);
  if (!v) {
    // Assigning through the returned reference stores the new window in the static pointer.
    Unica() = v = new VentanaAyuda(nullptr);
    v->cambiarDuena(duena);
  }
  v->setIdioma(idioma);
  v->ir(pagina);
  v->show();
  v->raise();
  v->activateWindow();
  return v;
}

VentanaAyuda* VentanaAyuda::Abierta() { return Unica(); }

// setParent hides the widget and may move it, so this keeps the visibility and geometry first. The
// geometry is put back only when the window was showing; showing it again is left to the caller.
void VentanaAyuda::cambiarDuena(QWidget* duena) {
  const bool visible = isVisible();
  const QRect sitio = geometry();
  setParent(duena, Qt::Window);
  if (visible) setGeometry(sitio);
  if (!duena) return;
  // When the dialog is done the window stands by itself again, where it was,
  // instead of going with it.
  if (auto* d = qobject_cast<QDialog*>(duena))
    connect(d, &QDialog::finished, this, [this, d] {
      // The connection is single-shot, so each dialog's finished fires this once per reparenting.
      // If the window has since gone to another owner, this late signal leaves it alone.
      if (parentWidget() != d) return;
      const bool seVeia = isVisible();
      cambiarDuena(nullptr);
      if (seVeia) show();
    }, Qt::SingleShotConnection);
}

QUrl VentanaAyuda::fuente() const { return Texto->source(); }

void VentanaAyuda::setIdioma(IdiomaAyuda idioma) {
  idioma_ = idioma;
  const Textos& t = TextosDe(idioma);
  setWindowTitle(QString::fromUtf8(t.titulo));
  Contenido->setText(QString::fromUtf8(t.contenido));
  Atras->setText(QString::fromUtf8(t.atras));
  Adelante->setText(QString::fromUtf8(t.adelante));
  findChild<QLabel*>("EtiquetaBuscar")->setText(QString::fromUtf8(t.buscar));
  Siguiente->setText(QString::fromUtf8(t.siguiente));
}

void VentanaAyuda::ir(const QString& pagina) {
  const QUrl url = Url(idioma_, pagina);
  // Setting the source only when the URL differs avoids reloading the page that is already shown.
  if (Texto->source() != url) Texto->setSource(url);
  Texto->scrollToAnchor(QString());
  Nota->clear();
}

bool VentanaAyuda::buscar(const QString& texto) {
  Nota->clear();
  if (texto.isEmpty()) return false;
  // The first find searches forward from the current cursor. On a miss, the cursor goes to the
  // start and the search runs once more, so a match that lies only above the cursor is still
  // found. A second miss puts the text into the note's %1.
  if (Texto->find(texto)) return true;
  QTextCursor inicio = Texto->textCursor();
  inicio.movePosition(QTextCursor::Start);
  Texto->setTextCursor(inicio);
  if (Texto->find(texto)) return true;
  Nota->setText(QString::fromUtf8(TextosDe(idioma_).noEsta).arg(texto));
  return false;
}

}  // namespace zi::gui
