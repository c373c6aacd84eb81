// Message boxes, the confirmation box of the runs' questions, and the
// hourglass while a run works.
#pragma once

#include <QString>
#include <functional>
#include <string>

#include "run/preguntas.h"

class QWidget;
class QWindow;

namespace zi::gui {

// Docked into the host, the main window is no top-level window and cannot
// own a dialog (the toolkit warns and the dialog may open behind the host).
// setAnfitrion records the host's window and the window docked into it while
// the tool is docked (null when not). Dueno(w) is the widget a dialog opened
// from `w` is given as its parent: `w` itself, or none while docked.
// Propietaria(dialogo), called before the dialog is shown, makes it stay above
// the host's top-level window while docked, and opens it centred over the
// docked window unless it has a place of its own; nothing to do for a window
// by itself.
void setAnfitrion(QWindow* anfitrion, QWidget* acoplada);
QWidget* Dueno(QWidget* w);
void Propietaria(QWidget* dialogo);

// When the windows start: finishes what a run killed in the working folder
// left (trabajo::RecuperarCarpeta) and says so when there was anything. A
// folder another run is using is left to it; any other failure is shown as an
// error.
void RecuperarAlEmpezar(QWidget* parent);

// A plain message: the application's title as caption, no icon, one button.
// `detalle`, when given, goes on a line of its own below the message (the
// path a message is about). The box is never narrower than its caption.
void MostrarMensaje(QWidget* parent, const QString& texto, const QString& detalle = {});
// An error that stopped a run.
void MostrarError(QWidget* parent, const QString& texto);
// The end of a run: "Proceso finalizado", below it `donde` (where the run's
// files went and where the replaced ones are kept), the run's summary behind
// the box's details, and a button that shows the whole report in the browser
// (`abrirInforme` writes it and opens it and returns where it was written, or
// an empty text when it could not; the box stays until closed, and says where
// the page is). Enter presses the focused button; Escape and the box's close
// button close it as OK does.
void MostrarFinalizado(QWidget* parent, const QString& texto, const QString& donde, const QString& resumen,
                       const std::function<QString()>& abrirInforme);

// The runs' questions in the confirmation box: caption "Confirmación", a
// question mark, the buttons "&Si" and "&No". Closing the box in any other way
// (its close box, Escape) answers Respuesta::Cerrada.
class PreguntasCaja : public Preguntas {
 public:
  explicit PreguntasCaja(QWidget* parent) : parent_(parent) {}
  Respuesta preguntar(Pregunta pregunta) override;
  // The same box with any text (UTF-8, lines separated by CR LF); the button
  // Enter presses is "&Si" unless `porOmision` says "&No".
  Respuesta Confirmar(const std::string& texto, Respuesta porOmision = Respuesta::Si);

 private:
  QWidget* parent_;
};

// The hourglass over the whole application while it lives; the cursor comes
// back however the run ends.
class CursorEspera {
 public:
  CursorEspera();
  ~CursorEspera();
  CursorEspera(const CursorEspera&) = delete;
  CursorEspera& operator=(const CursorEspera&) = delete;
};

}  // namespace zi::gui
