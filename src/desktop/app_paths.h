// Where the program keeps its files: the per-user profile folder and a private
// folder for temporary files that other programs open (the printable report,
// the e-mail draft and its attachment).
//
// Both are read from the environment at each call, so a test can point them
// at a temporary folder; nothing here is cached.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/winutil.h"
#include "desktop/atomic_file.h"

namespace tarnwick {

// The profile folder, "Tarnwick" inside the user's configuration folder. Not
// created here (the first write creates it). None when the environment names
// no configuration folder: then nothing is read or written, and no message.
std::optional<std::string> app_data_folder();

// The user's data folder, where the desktop keeps the user's trash, icons and
// file-manager entries: $XDG_DATA_HOME when absolute, else ~/.local/share.
// None when the environment names neither.
std::optional<std::string> user_data_folder();

// The private temporary folder, created when missing with access for the user
// alone. Fails (and nothing may be written there) unless it is a real folder,
// not a link, owned by the user; a wider access mode is narrowed first.
Result<std::string, IoError> private_temp_folder();

// Creates a folder and its missing parents (new ones with access for the user
// alone). An existing folder, or a link to one, is success.
Result<Ok, IoError> create_folder_tree(const std::string& path);

// Appends `bytes` to a regular file, creating it. When the file's last line
// has no final LF one is written first, so a line cut short earlier never
// swallows the new one. A failed write cuts the file back to its size before,
// so no partial line is left.
Result<Ok, IoError> append_to_file(const std::string& path, std::string_view bytes,
                                   const FileOps& ops = system_file_ops());

}  // namespace tarnwick
