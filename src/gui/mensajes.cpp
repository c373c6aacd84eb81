#include "mensajes.h"

#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSpacerItem>
#include <QWindow>

#include "tables/working_tables.h"
#include "texto_qt.h"
#include "trabajo/transaccion.h"

namespace zi::gui {

namespace {

// A box asks for the arrow even while a run shows the hourglass.
class CursorNormal {
 public:
  CursorNormal() : activo_(QApplication::overrideCursor() != nullptr) {
    if (activo_) QApplication::setOverrideCursor(Qt::ArrowCursor);
  }
  ~CursorNormal() {
    if (activo_) QApplication::restoreOverrideCursor();
  }

 private:
  bool activo_;
};

QPointer<QWindow>& Anfitrion() {
  static QPointer<QWindow> anfitrion;
  return anfitrion;
}
QPointer<QWidget>& Acoplada() {
  static QPointer<QWidget> acoplada;
  return acoplada;
}

// Puts a dialog without a parent over the docked window when it is first
// shown (without it the dialog would open wherever the platform puts a window
// of its own, a corner of the screen).
class CentrarAlMostrar : public QObject {
 public:
  CentrarAlMostrar(QWidget* dialogo, QWidget* sobre) : QObject(dialogo), sobre_(sobre) {}
  bool eventFilter(QObject* objeto, QEvent* e) override {
    if (e->type() == QEvent::Show) {
      auto* dialogo = static_cast<QWidget*>(objeto);
      if (sobre_) {
        QRect r = dialogo->frameGeometry();
        r.moveCenter(sobre_->mapToGlobal(sobre_->rect().center()));
        dialogo->move(r.topLeft());
      }
      objeto->removeEventFilter(this);
      deleteLater();
    }
    return false;
  }

 private:
  QPointer<QWidget> sobre_;
};

// A short message would make a box narrower than its caption, which the title
// bar then cuts.
void AnchoDelTitulo(QMessageBox& box) {
  auto* rejilla = qobject_cast<QGridLayout*>(box.layout());
  if (!rejilla) return;
  QFont titulo = box.font();
  titulo.setBold(true);
  const int ancho = QFontMetrics(titulo).horizontalAdvance(box.windowTitle()) + 120;  // and the title bar's buttons
  rejilla->addItem(new QSpacerItem(ancho, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), rejilla->rowCount(), 0, 1,
                   rejilla->columnCount());
}

void Caja(QWidget* parent, QMessageBox::Icon icono, const QString& texto, const QString& detalle = {}) {
  CursorNormal cursor;
  QMessageBox box(icono, QApplication::applicationName(), texto, QMessageBox::Ok, Dueno(parent));
  if (!detalle.isEmpty()) box.setInformativeText(detalle);
  AnchoDelTitulo(box);
  Propietaria(&box);
  box.exec();
}

}  // namespace

void setAnfitrion(QWindow* anfitrion, QWidget* acoplada) {
  Anfitrion() = anfitrion;
  Acoplada() = acoplada;
}

QWidget* Dueno(QWidget* w) { return Anfitrion() ? nullptr : w; }

void Propietaria(QWidget* dialogo) {
  QWindow* w = Anfitrion();
  if (!w) return;
  while (w->parent()) w = w->parent();
  dialogo->winId();
  dialogo->windowHandle()->setTransientParent(w);
  if (!dialogo->testAttribute(Qt::WA_Moved) && Acoplada())
    dialogo->installEventFilter(new CentrarAlMostrar(dialogo, Acoplada()));
}

void RecuperarAlEmpezar(QWidget* parent) {
  try {
    std::string texto;
    for (const auto& s : trabajo::RecuperarCarpeta(tables::DirectorioTrabajo()))
      texto += (texto.empty() ? "" : "\r\n") + s;
    if (!texto.empty()) MostrarMensaje(parent, Mensaje(texto));
  } catch (const trabajo::CarpetaOcupada&) {
    // Another run is at work there: what it left is its own business.
  } catch (const std::exception& e) {
    MostrarError(parent, Mensaje(e.what()));
  }
}

void MostrarMensaje(QWidget* parent, const QString& texto, const QString& detalle) {
  Caja(parent, QMessageBox::NoIcon, texto, detalle);
}

void MostrarError(QWidget* parent, const QString& texto) { Caja(parent, QMessageBox::Critical, texto); }

void MostrarFinalizado(QWidget* parent, const QString& texto, const QString& donde, const QString& resumen,
                       const std::function<QString()>& abrirInforme) {
  CursorNormal cursor;
  QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), texto, QMessageBox::Ok, Dueno(parent));
  box.setObjectName("Finalizado");
  box.setInformativeText(donde);
  box.setDetailedText(resumen);
  QPushButton* ver = box.addButton(QStringLiteral("Ver informe"), QMessageBox::ActionRole);
  ver->setObjectName("VerInforme");
  // With a second button the box would find no button for Escape and its
  // close button, and ignore both.
  QAbstractButton* ok = box.button(QMessageBox::Ok);
  box.setEscapeButton(ok);
  box.setDefaultButton(qobject_cast<QPushButton*>(ok));
  AnchoDelTitulo(box);
  Propietaria(&box);
  // The report button opens the report and leaves the box where it was.
  do {
    box.exec();
    if (box.clickedButton() == ver) {
      const QString pagina = abrirInforme();
      if (!pagina.isEmpty())
        box.setInformativeText(donde + QStringLiteral("\nEl informe est\u00E1 en %1").arg(QDir::toNativeSeparators(pagina)));
    }
  } while (box.clickedButton() == ver);
}

Respuesta PreguntasCaja::preguntar(Pregunta pregunta) { return Confirmar(TextoPregunta(pregunta)); }

Respuesta PreguntasCaja::Confirmar(const std::string& texto, Respuesta porOmision) {
  CursorNormal cursor;
  QMessageBox box(QMessageBox::Question, Mensaje(kCaptionConfirmacion), Mensaje(texto), QMessageBox::NoButton,
                  Dueno(parent_));
  box.setObjectName("Confirmacion");
  QPushButton* si = box.addButton(Mensaje(kBotonSi), QMessageBox::YesRole);
  QPushButton* no = box.addButton(Mensaje(kBotonNo), QMessageBox::NoRole);
  // Escape and the close box need a button of their own, or they would answer
  // "No"; it is never shown.
  QPushButton* cerrar = box.addButton(QMessageBox::Cancel);
  cerrar->hide();
  box.setEscapeButton(cerrar);
  box.setDefaultButton(porOmision == Respuesta::No ? no : si);
  Propietaria(&box);
  box.exec();
  if (box.clickedButton() == si) return Respuesta::Si;
  if (box.clickedButton() == no) return Respuesta::No;
  return Respuesta::Cerrada;
}

CursorEspera::CursorEspera() { QApplication::setOverrideCursor(Qt::WaitCursor); }
CursorEspera::~CursorEspera() { QApplication::restoreOverrideCursor(); }

}  // namespace zi::gui
