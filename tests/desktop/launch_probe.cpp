// One hand-over to the desktop in a process of its own, for the launch tests:
// GIO reads the desktop's folders (applications, defaults, types) from the
// environment once per process and keeps them, so each environment a test
// builds needs a fresh process. "open PATH" or "show PATH" writes "ok" or the
// failure's text, and a line feed, to standard output. With a third argument
// the process then stays for up to 20 s, so that a test can look at what it
// started while it still runs.
//
// "across-bus-loss PATH" opens the item, writes its line, waits (up to 20 s)
// until the session bus cannot be reached any more, then runs GLib's main
// loop for a moment, as the file chooser does, and opens the item again.
#include <gio/gio.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "desktop/launch.h"

namespace {

void open_and_say(const char* path) {
  const auto handed = tarnwick::open_in_explorer(path);
  std::printf("%s\n", handed ? "ok" : handed.error().c_str());
  std::fflush(stdout);
}

bool bus_answers() {
  const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!address) return false;
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  if (!bus) return false;
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "across-bus-loss") == 0) {
    open_and_say(argv[2]);
    for (int i = 0; i < 400 && bus_answers(); ++i) ::usleep(50'000);
    for (int i = 0; i < 50; ++i) {
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      ::usleep(10'000);
    }
    open_and_say(argv[2]);
    return 0;
  }
  if (argc != 3 && argc != 4) return 2;
  const auto handed =
      std::strcmp(argv[1], "show") == 0 ? tarnwick::show_in_explorer(argv[2]) : tarnwick::open_in_explorer(argv[2]);
  std::printf("%s\n", handed ? "ok" : handed.error().c_str());
  std::fflush(stdout);
  if (argc == 4) ::sleep(20);
  return 0;
}
