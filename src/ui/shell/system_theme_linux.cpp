#include "ui/shell/system_theme.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace tarnwick {
namespace {

constexpr int kTimeoutMs = 500;

// The session bus address the environment names. The bus is never started
// for this question (that would leave a daemon behind).
std::optional<std::string> session_bus_address() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return address;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    const std::string socket = std::string(runtime) + "/bus";
    struct stat st;
    if (::stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return "unix:path=" + socket;
  }
  return std::nullopt;
}

}  // namespace

std::optional<bool> desktop_prefers_dark() {
  const auto address = session_bus_address();
  if (!address) return std::nullopt;
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address->c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  if (!bus) return std::nullopt;
  // The desktop portal's setting: 0 no preference, 1 dark, 2 light.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
      "Read", g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NONE, kTimeoutMs, nullptr, nullptr);
  std::optional<bool> dark;
  if (reply) {
    GVariant* outer = nullptr;
    g_variant_get(reply, "(v)", &outer);
    GVariant* value = outer;
    // Older portals wrap the value in a second variant.
    while (value && g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
      GVariant* inner = g_variant_get_variant(value);
      g_variant_unref(value);
      value = inner;
    }
    if (value && g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) {
      const uint32_t scheme = g_variant_get_uint32(value);
      if (scheme == 1) dark = true;
      if (scheme == 2) dark = false;
    }
    if (value) g_variant_unref(value);
    g_variant_unref(reply);
  }
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
  return dark;
}

}  // namespace tarnwick
