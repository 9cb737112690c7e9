#include "desktop/session_bus.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <cstdlib>
#include <mutex>
#include <string>

namespace tarnwick {
namespace {

std::mutex g_mutex;
GDBusConnection* g_held = nullptr;  // this process's reference to the shared connection, under g_mutex

// Whether a session bus can be reached without starting one: GIO would
// otherwise launch a bus of its own for the X display.
bool session_bus_known() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return false;
  struct stat st {};
  return ::stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace

void prepare_session_bus() {
  std::lock_guard lock(g_mutex);
  if (g_held && !g_dbus_connection_is_closed(g_held)) return;
  if (g_held) {
    g_object_unref(g_held);
    g_held = nullptr;
  }
  if (!session_bus_known()) return;
  GError* error = nullptr;
  g_held = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (error) g_error_free(error);
  if (g_held) g_dbus_connection_set_exit_on_close(g_held, FALSE);
}

}  // namespace tarnwick
