// The host's window, as seen from the docked tool: whether a handle names a
// window at all, and a watch that tells when the host's window has gone.
//
// On X11 the window is asked for its attributes through the application's own
// connection to the display (an error reply means there is no such window); on
// Windows IsWindow() answers. On any other platform (the tests' offscreen one)
// nothing can be asked and every handle counts as a window.
//
// When the host's window is destroyed, the X server destroys ours with it;
// whatever the toolkit still asks of our window afterwards (hiding it, taking
// it out of the host's) gets a BadWindow or BadDrawable error, which says
// nothing a user could act on. Once the watch has seen the host go, those two
// errors are dropped instead of printed; any other error is printed as always.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

namespace zi::gui {

// Whether `ventana` names a window that exists now.
bool VentanaExiste(quintptr ventana);

// The message for a handle that names no window.
QString AvisoVentanaNoExiste(quintptr ventana);

// Polls the host's window every `intervalo` milliseconds and emits
// Desaparecida() once, the first time it is gone.
class VigilanteAnfitrion : public QObject {
  Q_OBJECT
 public:
  explicit VigilanteAnfitrion(quintptr ventana, QObject* parent = nullptr, int intervalo = 500);

 signals:
  void Desaparecida();

 private:
  void mirar();

  quintptr ventana_;
  QTimer reloj_;
};

}  // namespace zi::gui
