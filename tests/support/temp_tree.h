// A temporary folder tree for tests: build folders, files and links below a
// fresh folder in /tmp; everything is removed when the fixture goes away.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarnwick::testing {

class TempTree {
 public:
  TempTree();
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::string& root() const { return root_; }
  // Paths are relative to the root; parents are created as needed.
  std::string path(std::string_view rel) const;
  std::string dir(std::string_view rel);
  std::string file(std::string_view rel, std::string_view content = {});
  std::string file_of_size(std::string_view rel, uint64_t size, char fill = 'x');
  std::string symlink(std::string_view rel, std::string_view target);
  // Another name for the existing file `existing` (also relative).
  std::string hard_link(std::string_view rel, std::string_view existing);
  void set_mtime(std::string_view rel, int64_t unix_seconds);
  void remove(std::string_view rel);

 private:
  std::string root_;
};

// Removes a folder tree (also folders with mode 000 and very deep ones).
void remove_all(const std::string& path);

// The space the file system has allocated to the item at `path` (links not
// followed), in bytes.
uint64_t allocated_space(const std::string& path);

}  // namespace tarnwick::testing
