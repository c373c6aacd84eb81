/*
 * Keeps the help file's name and the language box in function-local statics, maps help context
 * numbers to pages, and opens the help in hh.exe on Windows or in VentanaAyuda elsewhere. Context
 * numbers are kept as a dynamic property on widgets, and lookup climbs the parent chain to the
 * first positive one. TeclaAyuda, an event filter on a window, turns an unmodified F1 into
 * AbrirAyuda with the focused widget's context.
 */
#include "ayuda.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPointer>
#include <QProcess>
#include <QVariant>
#include <QWidget>

#include "mensajes.h"
#include "plantillas/plantillas.h"
#include "texto_qt.h"
#include "ventana_ayuda.h"

namespace zi::gui {

namespace {

QString& Nombre() {
  static QString nombre = QStringLiteral("ITACA.chm");
  return nombre;
}

// The QPointer turns null once the box is destroyed, so IdiomaActual() falls back to Valencian
// instead of reading a dead widget.
QPointer<const QComboBox>& Selector() {
  static QPointer<const QComboBox> combo;
  return combo;
}

constexpr char kPropiedadContexto[] = "contextoAyuda";

class TeclaAyuda : public QObject {
 public:
  explicit TeclaAyuda(QWidget* ventana) : QObject(ventana), ventana_(ventana) {}

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    // Only a bare F1 is taken; Shift+F1 and other keys go on to the normal handling.
    if (e->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(e)->key() != Qt::Key_F1 ||
        static_cast<QKeyEvent*>(e)->modifiers() != Qt::NoModifier)
      return QObject::eventFilter(o, e);
    // With no focused control, the window's own context is used.
    const QWidget* foco = ventana_->focusWidget();
    AbrirAyuda(ventana_, ContextoAyuda(foco ? foco : ventana_));
    return true;
  }

 private:
  QWidget* ventana_;
};

}  // namespace

void setArchivoAyuda(const QString& nombre) { Nombre() = nombre; }
QString ArchivoAyuda() { return Nombre(); }
QString RutaAyuda() { return QDir(QCoreApplication::applicationDirPath()).filePath(Nombre()); }

void setSelectorIdioma(const QComboBox* combo) { Selector() = combo; }

IdiomaAyuda IdiomaActual() {
  const QComboBox* combo = Selector();
  if (!combo || combo->currentText() == Mostrar(kValencia)) return IdiomaAyuda::Valenciano;
  return IdiomaAyuda::Castellano;
}

QString PaginaAyuda(int contexto) {
  switch (contexto) {
    case kContextoPaneles: return QStringLiteral("ventana.html");
    case kContextoPlantillas: return QStringLiteral("plantillas.html");
    case kContextoCurso: return QStringLiteral("curso.html");
    default: return QStringLiteral("inicio.html");
  }
}

bool AbrirAyuda(QWidget* parent, int contexto) {
  const IdiomaAyuda idioma = IdiomaActual();
#ifdef _WIN32
  // The system's help viewer, at the context's topic in ITACA.chm; the
  // contents page has a number too (1), so every call names one.
  const QString ruta = RutaAyuda();
  if (!QFileInfo(ruta).isFile()) {
    MostrarMensaje(parent, QStringLiteral("No se encuentra el archivo de ayuda %1.")
                               .arg(QDir::toNativeSeparators(ruta)));
    return false;
  }
  // A context without its own page, 0 or 14 alike, opens topic 1. For example, 14 in Castilian
  // gives inicio.html, so numero is 1 + 100 = 101, while 3 in Castilian gives 103.
  int numero = PaginaAyuda(contexto) == PaginaAyuda(0) ? kContextoVentana : contexto;
  if (idioma == IdiomaAyuda::Castellano) numero += kDesplazamientoCastellano;
  if (QProcess::startDetached(QStringLiteral("hh.exe"),
                              {QStringLiteral("-mapid"), QString::number(numero), QDir::toNativeSeparators(ruta)}))
    return true;
  MostrarMensaje(parent, QStringLiteral("No se puede abrir el visor de ayuda de Windows (hh.exe)."));
  return false;
#else
  (void)parent;
  VentanaAyuda::Mostrar(idioma, PaginaAyuda(contexto));
  return true;
#endif
}

int ContextoAyuda(const QWidget* w) {
  // A widget without the property reads as 0, so only positive numbers count; setting 0 lets the
  // parent's context apply.
  for (; w; w = w->parentWidget())
    if (int c = w->property(kPropiedadContexto).toInt(); c > 0) return c;
  return 0;
}

void setContextoAyuda(QWidget* w, int contexto) { w->setProperty(kPropiedadContexto, contexto); }

// The filter is a child of the window, so it is deleted along with it.
void InstalarTeclaAyuda(QWidget* ventana) { ventana->installEventFilter(new TeclaAyuda(ventana)); }

}  // namespace zi::gui
