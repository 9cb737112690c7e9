// The desktop's file chooser: pick a folder, open a file, save a file.
//
// Reached through `Toolkit::file_dialogs`; a dialog blocks the GUI thread
// until it closes. Paths are the bytes on disk, which need not be UTF-8.
// Tests put a scripted fake in its place.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

struct FileFilter {
  std::string name;                   // "Relatório PDF"
  std::vector<std::string> patterns;  // "*.pdf"
};

enum class DialogStatus : uint8_t {
  Chosen,
  Cancelled,
  Unavailable,  // the chooser could not be started
};

struct DialogAnswer {
  DialogStatus status = DialogStatus::Cancelled;
  std::string path;  // when chosen
};

class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  virtual DialogAnswer pick_folder(std::string_view title) = 0;
  virtual DialogAnswer open_file(std::string_view title, const std::vector<FileFilter>& filters) = 0;
  // Asks before replacing an existing file.
  virtual DialogAnswer save_file(std::string_view title, std::string_view proposed_name,
                                 const std::vector<FileFilter>& filters) = 0;
};

}  // namespace tarnwick
