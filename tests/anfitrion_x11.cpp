// A stand-in for the host program: opens a window on the X display, prints its
// id in hexadecimal (as the host passes it) and a line end, and waits until it
// is killed (or the display goes away).
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>

int main() {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) {
    std::fprintf(stderr, "no display\n");
    return 1;
  }
  xcb_screen_t* pantalla = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t w = xcb_generate_id(c);
  const uint32_t valores[] = {pantalla->white_pixel};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, w, pantalla->root, 40, 40, 700, 320, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, pantalla->root_visual, XCB_CW_BACK_PIXEL, valores);
  const char titulo[] = "Zarvelon";
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, sizeof titulo - 1, titulo);
  xcb_map_window(c, w);
  xcb_flush(c);
  std::printf("%X\n", w);
  std::fflush(stdout);
  while (xcb_generic_event_t* e = xcb_wait_for_event(c)) free(e);
  xcb_disconnect(c);
  return 0;
}
