/*
 * Sets the X11 window properties the window manager reads: the "below" state and the dark or light
 * frame hint. It also gives the event loop the display connection's descriptor and a pending-event
 * check, and turns a hardware key code with GLFW modifiers into an X key symbol, an X modifier
 * mask and the text a screen reader echoes. Each function reaches the display through GLFW, and
 * both property setters return quietly when the display or window handle is missing.
 */
#include "ui/shell/native_window.h"

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>
#include <X11/XKBlib.h>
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
  // With format 32 and a count of one, the property is replaced by exactly this one atom.
  XChangeProperty(display, handle, XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&below), 1);
  // Xlib buffers requests, so the flush sends the property now rather than at the next call that
  // flushes.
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

KeySymbol key_symbol(int code, int mods) {
  KeySymbol key;
  Display* display = glfwGetX11Display();
  // KeyCode is one byte, so codes outside 1 to 255 return the empty KeySymbol: symbol 0, no
  // modifiers, no text.
  if (!display || code <= 0 || code > 255) return key;
  const bool shift = (mods & GLFW_MOD_SHIFT) != 0;
  // Shift level 1 of group 0 is the shifted symbol; a key without one falls back to level 0.
  KeySym symbol = XkbKeycodeToKeysym(display, static_cast<KeyCode>(code), 0, shift ? 1 : 0);
  if (symbol == NoSymbol && shift) symbol = XkbKeycodeToKeysym(display, static_cast<KeyCode>(code), 0, 0);
  key.symbol = static_cast<uint32_t>(symbol);
  // Alt maps to Mod1, Num Lock to Mod2 and Super to Mod4.
  key.modifiers = (shift ? ShiftMask : 0) | ((mods & GLFW_MOD_CAPS_LOCK) ? LockMask : 0) |
                  ((mods & GLFW_MOD_CONTROL) ? ControlMask : 0) | ((mods & GLFW_MOD_ALT) ? Mod1Mask : 0) |
                  ((mods & GLFW_MOD_NUM_LOCK) ? Mod2Mask : 0) | ((mods & GLFW_MOD_SUPER) ? Mod4Mask : 0);
  // Latin-1 symbols are their characters; others carry theirs above 0x1000000.
  uint32_t character = 0;
  // For example, keysym 0x61 is 'a', and keysym 0x010020AC is U+20AC; space (0x20) is left out, so
  // it is echoed by its name.
  if ((symbol > 0x20 && symbol <= 0x7e) || (symbol >= 0xa1 && symbol <= 0xff))
    character = static_cast<uint32_t>(symbol);
  else if ((symbol & 0xff000000) == 0x01000000)
    character = static_cast<uint32_t>(symbol & 0x00ffffff);
  // The encoding takes one to four bytes by range; U+20AC gives E2 82 AC. Zero-filling the buffer
  // supplies the terminator.
  if (character >= 0x21 && character <= 0x10ffff) {
    char utf8[5] = {};
    if (character < 0x80) {
      utf8[0] = static_cast<char>(character);
    } else if (character < 0x800) {
      utf8[0] = static_cast<char>(0xc0 | (character >> 6));
      utf8[1] = static_cast<char>(0x80 | (character & 0x3f));
    } else if (character < 0x10000) {
      utf8[0] = static_cast<char>(0xe0 | (character >> 12));
      utf8[1] = static_cast<char>(0x80 | ((character >> 6) & 0x3f));
      utf8[2] = static_cast<char>(0x80 | (character & 0x3f));
    } else {
      utf8[0] = static_cast<char>(0xf0 | (character >> 18));
      utf8[1] = static_cast<char>(0x80 | ((character >> 12) & 0x3f));
      utf8[2] = static_cast<char>(0x80 | ((character >> 6) & 0x3f));
      utf8[3] = static_cast<char>(0x80 | (character & 0x3f));
    }
    key.text = utf8;
  } else if (const char* name = XKeysymToString(symbol)) {
    key.text = name;
  }
  return key;
}

}  // namespace tarnwick
