#include <fcntl.h>
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <limits.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "base/format.h"
#include "base/winutil.h"
#include "desktop/fs.h"
#include "desktop/launch.h"
#include "desktop/session_bus.h"

namespace tarnwick {
namespace {

// Long enough for a file manager that the bus starts on demand; a file
// manager that is already running answers at once.
constexpr int kShowItemsTimeoutMs = 5000;

// Asks the session's file manager to show the item; false when none answers.
bool ask_file_manager(const std::string& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (!uri) return false;
  GError* error = nullptr;
  // A connection of our own, closed after the one call: the request must not
  // depend on the state of the shared one.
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

// Starts the desktop's default application for the item (the handler of its
// URI scheme, else of its content type) with the item's URI; false when
// there is none or it could not be started. The application's standard
// streams are /dev/null. A desktop entry that is started over the session
// bus counts as started once asked.
bool launch_default_application(const std::string& path) {
  // The launch tells the session bus about the started application through
  // GIO's shared connection.
  prepare_session_bus();
  GFile* file = g_file_new_for_path(path.c_str());
  GError* error = nullptr;
  GAppInfo* app = g_file_query_default_handler(file, nullptr, &error);
  bool started = false;
  if (app) {
    gchar* uri = g_file_get_uri(file);
    GList uris{uri, nullptr, nullptr};
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (G_IS_DESKTOP_APP_INFO(app) && null >= 0) {
      started = g_desktop_app_info_launch_uris_as_manager_with_fds(G_DESKTOP_APP_INFO(app), &uris, nullptr,
                                                                   G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                                                                   nullptr, null, null, null, &error);
    } else {
      started = g_app_info_launch_uris(app, &uris, nullptr, &error);
    }
    if (null >= 0) ::close(null);
    g_free(uri);
    g_object_unref(app);
  }
  if (error) g_error_free(error);
  g_object_unref(file);
  return started;
}

// The text for an item that is not at `path` any more (deleted or moved since
// the analysis): no program can open or show it there.
std::optional<std::string> gone_since_analysis(const std::string& path) {
  const auto st = stat_path(path, /*follow=*/false);
  if (st || st.error().kind != IoError::Kind::Os || (st.error().code != ENOENT && st.error().code != ENOTDIR))
    return std::nullopt;
  return "O item não existe mais. Ele estava em:\n" + display_text(path);
}

}  // namespace

Result<Ok, std::string> check_desktop_path(std::string_view path) {
  if (has_nul_byte(path)) return Failure{nul_path_text(path)};
  const size_t length = make_absolute(path).size();
  if (length < PATH_MAX) return Ok{};
  return Failure{"O caminho deste item tem " + format_count(length) + " bytes, mais que os " +
                 format_count(PATH_MAX - 1) + " que os programas da área de trabalho aceitam."};
}

Result<Ok, std::string> open_in_explorer(std::string_view path) {
  // The root of several analysed folders has no path: nothing to open, as
  // nothing to show.
  if (path.empty()) return Ok{};
  // Absolute, so that no name can be taken for an option of the opener.
  const std::string abs = make_absolute(path);
  if (auto usable = check_desktop_path(abs); !usable) return usable;
  if (auto gone = gone_since_analysis(abs)) return Failure{std::move(*gone)};
  if (launch_default_application(abs)) return Ok{};
  return Failure{"Nenhum programa da área de trabalho abriu o item. Ele está em:\n" + display_text(abs)};
}

Result<Ok, std::string> show_in_explorer(std::string_view path) {
  if (path.empty()) return Ok{};
  const std::string abs = make_absolute(path);
  if (auto usable = check_desktop_path(abs); !usable) return usable;
  // A file manager asked for an item that is gone opens its folder all the
  // same, which would tell the user it is there.
  if (auto gone = gone_since_analysis(abs)) return Failure{std::move(*gone)};
  if (ask_file_manager(abs)) return Ok{};
  const size_t slash = abs.rfind('/');
  if (launch_default_application(slash == 0 ? std::string("/") : abs.substr(0, slash))) return Ok{};
  return Failure{"Nenhum gerenciador de arquivos abriu a pasta do item. Ele está em:\n" + display_text(abs)};
}

}  // namespace tarnwick
