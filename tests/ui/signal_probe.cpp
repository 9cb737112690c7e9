// The program's end on a signal, in a process of its own: "FOLDER FILE"
// analyses FOLDER and saves it to FILE on a disk whose writes never end,
// with the signals handled as the program handles them. Writes "gravando"
// once the save is at its first write, then waits (60 s at most) for the
// signal the test sends; it ends with status 3 if none comes.
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "desktop/atomic_file.h"
#include "desktop/end_signals.h"
#include "engine/scan.h"
#include "ui/commands/commands.h"
#include "ui/state/app_state.h"

namespace {

using namespace tarnwick;

// Says that the save came to its write, then blocks as a disk that stopped
// answering does.
ssize_t endless_write(int, const void*, size_t) {
  static std::atomic<bool> said{false};
  if (!said.exchange(true)) {
    std::printf("gravando\n");
    std::fflush(stdout);
  }
  std::this_thread::sleep_for(std::chrono::seconds(60));
  errno = EIO;
  return -1;
}

// Answers the save dialog with one file.
class SaveAnswer : public FileDialogs {
 public:
  explicit SaveAnswer(std::string path) : path_(std::move(path)) {}
  DialogAnswer pick_folder(std::string_view, std::string_view) override { return {}; }
  DialogAnswer open_file(std::string_view, const std::vector<FileFilter>&, std::string_view) override { return {}; }
  DialogAnswer save_file(std::string_view, std::string_view, const std::vector<FileFilter>&,
                         std::string_view) override {
    return {DialogStatus::Chosen, path_};
  }

 private:
  std::string path_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string folder = argv[1], file = argv[2];
  const ScanControl control;
  AppState state;
  state.analysis = wrap_loaded_tree(scan_tree(folder, ScanOptions{}, control));
  state.roots = {folder};
  static FileOps endless = system_file_ops();
  endless.write = endless_write;
  state.file_ops = &endless;
  // As started from a terminal: a test run in the background of a shell
  // inherits SIGINT ignored, which the program rightly leaves ignored.
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) std::signal(signal, SIG_DFL);
  if (!end_on_termination_signals(state.temporaries)) return 4;
  SaveAnswer dialogs(file);
  Toolkit toolkit;
  toolkit.file_dialogs = &dialogs;
  execute_command(state, toolkit, SaveIndex{});
  for (int i = 0; i < 60000; ++i) {
    state.jobs.step(state, toolkit);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return 3;
}
