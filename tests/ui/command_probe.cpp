// The commands that hand a file to the desktop, each in a process of its own
// (GIO reads the desktop's folders from the environment once per process, see
// launch_probe.cpp): "email FOLDER" and "print FOLDER" write and open the
// draft or the printable page of FOLDER, "open FOLDER" opens its first item.
// The analysis is FOLDER read as a finished one. Writes the notice the
// command left, its title, a line feed and its text, or nothing.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "engine/scan.h"
#include "ui/commands/commands.h"
#include "ui/commands/commands_files.h"
#include "ui/frame/app.h"
#include "ui/state/app_state.h"

int main(int argc, char** argv) {
  using namespace tarnwick;
  if (argc != 3) return 2;
  const std::string how = argv[1], folder = argv[2];
  const ScanControl control;
  AppState state;
  state.analysis = wrap_loaded_tree(scan_tree(folder, ScanOptions{}, control));
  state.roots = {folder};
  CommandQueue queue;
  if (how == "email") {
    queue.push_back(EmailDraft{});
  } else if (how == "print") {
    queue.push_back(PrintReport{});
  } else {
    const auto tree = state.analysis->tree->read();
    for (NodeId child : tree->children(0)) {
      queue.push_back(OpenItem{child});
      break;
    }
  }
  Toolkit toolkit;
  execute_commands(state, toolkit, queue);
  // The page and the draft are written, and an item is handed to the
  // desktop, on threads of their own: their answers are taken as the
  // window's job step takes them.
  for (int i = 0; i < 20000 && !state.jobs.empty(); ++i) {
    state.jobs.step(state, toolkit);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (state.notice) std::printf("%s\n%s", state.notice->title.c_str(), state.notice->text.c_str());
  return 0;
}
