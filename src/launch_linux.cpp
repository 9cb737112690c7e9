#include <gio/gio.h>
#include <limits.h>

#include <string>

#include "format.h"
#include "fs.h"
#include "launch.h"
#include "winutil.h"

namespace tarnwick {
namespace {

// Long enough for a file manager that the bus starts on demand; a file
// manager that is already running answers at once.
constexpr int kShowItemsTimeoutMs = 5000;

void start_detached(const char* program, const std::string& argument) {
  std::string prog(program), arg(argument);
  char* argv[] = {prog.data(), arg.data(), nullptr};
  // Without G_SPAWN_DO_NOT_REAP_CHILD GLib starts the program through an
  // intermediate child that it reaps at once, so the program is never ours
  // to wait for and never becomes a zombie.
  GError* error = nullptr;
  if (!g_spawn_async(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, &error))
    g_error_free(error);
}

// Asks the session's file manager to show the item; false when none answers.
bool ask_file_manager(const std::string& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (!uri) return false;
  GError* error = nullptr;
  // A connection of our own: the shared one would end the program when the
  // bus goes away, and a GUI must not depend on the session bus living.
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  GDBusConnection* bus = nullptr;
  if (address) {
    bus = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_free(address);
  }
  bool shown = false;
  if (bus) {
    const gchar* uris[] = {uri, nullptr};
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, kShowItemsTimeoutMs,
        nullptr, &error);
    if (reply) {
      shown = true;
      g_variant_unref(reply);
    }
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
  }
  if (error) g_error_free(error);
  g_free(uri);
  return shown;
}

}  // namespace

Result<Ok, std::string> check_desktop_path(std::string_view path) {
  const size_t length = make_absolute(path).size();
  if (length < PATH_MAX) return Ok{};
  return Failure{"O caminho deste item tem " + format_count(length) + " bytes, mais que os " +
                 format_count(PATH_MAX - 1) + " que os programas da área de trabalho aceitam."};
}

void open_in_explorer(std::string_view path) {
  if (path.empty()) return;
  // Absolute, so that no name can be taken for an option of the opener.
  const std::string abs = make_absolute(path);
  if (!check_desktop_path(abs)) return;
  start_detached("xdg-open", abs);
}

void show_in_explorer(std::string_view path) {
  if (path.empty() || !is_valid_utf8(path)) return;
  const std::string abs = make_absolute(path);
  if (!check_desktop_path(abs)) return;
  if (ask_file_manager(abs)) return;
  const size_t slash = abs.rfind('/');
  open_in_explorer(slash == 0 ? std::string("/") : abs.substr(0, slash));
}

}  // namespace tarnwick
