#include "native_window.h"

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstring>

namespace tarnwick {

void keep_window_below(GLFWwindow* window) {
  Display* display = glfwGetX11Display();
  const Window handle = glfwGetX11Window(window);
  if (!display || !handle) return;
  // Read by the window manager when the window is mapped.
  Atom below = XInternAtom(display, "_NET_WM_STATE_BELOW", False);
  XChangeProperty(display, handle, XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&below), 1);
  XFlush(display);
}

void set_window_dark_frame(GLFWwindow* window, bool dark) {
  Display* display = glfwGetX11Display();
  const Window handle = glfwGetX11Window(window);
  if (!display || !handle) return;
  // The hint GTK-based window managers follow for the title bar's colours.
  const char* variant = dark ? "dark" : "light";
  XChangeProperty(display, handle, XInternAtom(display, "_GTK_THEME_VARIANT", False),
                  XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(variant), static_cast<int>(std::strlen(variant)));
  XFlush(display);
}

int window_system_connection() { return ConnectionNumber(glfwGetX11Display()); }

// XPending also reads what has arrived on the connection, so an event that
// came between two looks is queued, not left for the sleep to miss.
bool window_events_queued() { return XPending(glfwGetX11Display()) > 0; }

}  // namespace tarnwick
