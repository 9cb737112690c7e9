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

// Each dialog opens in `start_folder` when it is a folder, else (empty, gone,
// not a folder) in the home folder: where a typed path is taken.
class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  virtual DialogAnswer pick_folder(std::string_view title, std::string_view start_folder) = 0;
  virtual DialogAnswer open_file(std::string_view title, const std::vector<FileFilter>& filters,
                                 std::string_view start_folder) = 0;
  // A name typed without an extension gets the filters' one
  // (with_default_extension); the dialog asks before replacing an existing
  // file, the one of the name it hands back.
  virtual DialogAnswer save_file(std::string_view title, std::string_view proposed_name,
                                 const std::vector<FileFilter>& filters, std::string_view start_folder) = 0;
};

// The folder that holds the file `path` names ("/a/b.trwk" → "/a", "/b" →
// "/"); empty for a path without a folder.
std::string folder_of_file(std::string_view path);

// The path a save dialog hands back for `path`, the one the user chose: with
// "." and the extension of the first filter's first pattern ("*.trwk") added
// when its name has none of its own (no dot after the name's first
// character, or only a final one), as the desktop's save dialogs add it; as
// it is otherwise, or when no filter names an extension.
std::string with_default_extension(std::string_view path, const std::vector<FileFilter>& filters);

}  // namespace tarnwick
