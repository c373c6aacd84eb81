/*
 * Tells whether a native window handle names a live window, and watches the host's window with a
 * timer that emits Desaparecida once it is gone. On X11 the check asks for the window's attributes
 * over the application's own xcb connection, on Windows IsWindow() answers, and on other builds
 * every handle counts as a window. When the watch first finds the window gone, it stops its timer,
 * installs (on X11) a filter that swallows BadWindow and BadDrawable errors, and then emits.
 */
#include "anfitrion.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdlib>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#elif defined(ZI_CON_XCB)
#include <xcb/xcb.h>
#endif

namespace zi::gui {

namespace {

#if !defined(_WIN32) && defined(ZI_CON_XCB)
// Null when there is no GUI application or it does not run on X11; VentanaExiste then treats every
// handle as a window.
xcb_connection_t* Conexion() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

// Drops the errors about windows the host took down with it (see the header).
class SinErroresDeVentanasIdas : public QAbstractNativeEventFilter {
 public:
  // Returning true drops the event. Only xcb errors, which have response_type 0, about a window or
  // drawable are dropped; any other event or error passes on.
  bool nativeEventFilter(const QByteArray& tipo, void* mensaje, qintptr*) override {
    if (tipo != "xcb_generic_event_t") return false;
    const auto* e = static_cast<const xcb_generic_event_t*>(mensaje);
    if (e->response_type != 0) return false;  // not an error
    const auto* error = static_cast<const xcb_generic_error_t*>(mensaje);
    return error->error_code == XCB_WINDOW || error->error_code == XCB_DRAWABLE;
  }
};

// The filter is static, so it lives as long as the installation. It is installed at most once, and
// only when an application object exists; a call made before then installs nothing and lets a
// later call try again.
void CallarErroresDeVentanasIdas() {
  static SinErroresDeVentanasIdas filtro;
  static bool puesto = false;
  if (puesto || !QCoreApplication::instance()) return;
  QCoreApplication::instance()->installNativeEventFilter(&filtro);
  puesto = true;
}
#else
void CallarErroresDeVentanasIdas() {}
#endif

}  // namespace

bool VentanaExiste(quintptr ventana) {
#ifdef _WIN32
  return ventana != 0 && IsWindow(reinterpret_cast<HWND>(ventana));
#elif defined(ZI_CON_XCB)
  xcb_connection_t* c = Conexion();
  if (!c) return true;  // not on X11: nothing to ask
  // xcb_window_t is 32 bits, so a larger handle cannot be narrowed without naming another window;
  // it counts as missing.
  if (ventana == 0 || ventana > 0xFFFFFFFFu) return false;
  xcb_generic_error_t* error = nullptr;
  // This waits for the server's answer. A missing window gives a null reply and fills `error`; xcb
  // allocates both with malloc, hence free() on each.
  xcb_get_window_attributes_reply_t* r =
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, static_cast<xcb_window_t>(ventana)), &error);
  const bool existe = r != nullptr;
  free(r);
  free(error);
  return existe;
#else
  (void)ventana;
  return true;
#endif
}

QString AvisoVentanaNoExiste(quintptr ventana) {
  // The handle is shown in upper-case hexadecimal, e.g. 0x3a00007 as "3A00007".
  return QStringLiteral("No existe la ventana %1 en la que debe acoplarse el programa.\n"
                        "El programa funcionar\u00E1 de forma independiente.")
      .arg(QString::number(static_cast<qulonglong>(ventana), 16).toUpper());
}

VigilanteAnfitrion::VigilanteAnfitrion(quintptr ventana, QObject* parent, int intervalo)
    : QObject(parent), ventana_(ventana) {
  reloj_.setInterval(intervalo);
  connect(&reloj_, &QTimer::timeout, this, &VigilanteAnfitrion::mirar);
  reloj_.start();
}

// The timer is stopped before emitting, so a gone window is reported once and not on every later
// tick.
void VigilanteAnfitrion::mirar() {
  if (VentanaExiste(ventana_)) return;
  reloj_.stop();
  CallarErroresDeVentanasIdas();
  emit Desaparecida();
}

}  // namespace zi::gui
