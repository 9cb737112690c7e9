/*
 * Pure string helpers for the file chooser. One appends the first filter's extension to a chosen
 * save path whose name has none; the other takes the folder part of a path. Neither looks at the
 * disk.
 */
#include "ui/dialogs/file_dialogs.h"

namespace tarnwick {

std::string with_default_extension(std::string_view path, const std::vector<FileFilter>& filters) {
  std::string out(path);
  if (filters.empty() || filters.front().patterns.empty()) return out;
  const std::string_view pattern = filters.front().patterns.front();
  if (!pattern.starts_with("*.") || pattern.size() == 2 || pattern.find_first_of("*?[", 2) != std::string_view::npos)
    return out;
  const size_t slash = path.rfind('/');
  const std::string_view name = path.substr(slash == std::string_view::npos ? 0 : slash + 1);
  if (name.empty()) return out;
  const size_t dot = name.rfind('.');
  // A dot at the start or the end of the name does not count as an extension. So ".trwk" becomes
  // ".trwk.trwk", "rel." becomes "rel.trwk" with no second dot, and "a.b" stays as it is.
  if (dot != std::string_view::npos && dot > 0 && dot + 1 < name.size()) return out;
  if (name.back() != '.') out += '.';
  out += pattern.substr(2);
  return out;
}

std::string folder_of_file(std::string_view path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {};
  return std::string(slash == 0 ? path.substr(0, 1) : path.substr(0, slash));
}

}  // namespace tarnwick
