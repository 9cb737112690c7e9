// One hand-over to the desktop in a process of its own, for the launch tests:
// GIO reads the desktop's folders (applications, defaults, types) from the
// environment once per process and keeps them, so each environment a test
// builds needs a fresh process. "open PATH" or "show PATH" writes "ok" or the
// failure's text, and a line feed, to standard output. With a third argument
// the process then stays for up to 20 s, so that a test can look at what it
// started while it still runs.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "launch.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) return 2;
  const auto handed =
      std::strcmp(argv[1], "show") == 0 ? tarnwick::show_in_explorer(argv[2]) : tarnwick::open_in_explorer(argv[2]);
  std::printf("%s\n", handed ? "ok" : handed.error().c_str());
  std::fflush(stdout);
  if (argc == 4) ::sleep(20);
  return 0;
}
