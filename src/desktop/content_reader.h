// Reading what is on disk now, for comparing files by content and for
// telling whether a file is still the one an earlier search saw.
//
// Only regular files are ever read: a FIFO, a device or a socket found at a
// path is refused without blocking and without reading from it, so a path
// swapped for one of them can neither hang nor feed endless bytes to a reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/result.h"
#include "base/winutil.h"
#include "desktop/fs.h"
#include "engine/model.h"

namespace tarnwick {

// What identifies one state of a file's data: the file (hard links share it),
// its size and its modification and change stamps. Two opens that see the
// same version read the same bytes.
struct FileVersion {
  FileId id;
  uint64_t size = 0;
  int64_t modified_ns = 0;
  int64_t changed_ns = 0;
  bool operator==(const FileVersion&) const = default;
};

// A regular file open for sequential reading. Closed on destruction.
class ContentFile {
 public:
  // Links are followed; paths of any length open. Anything but a regular
  // file fails.
  static Result<ContentFile, IoError> open(std::string_view path);

  const FileVersion& version() const { return version_; }
  // Up to `size` bytes from the current position; 0 at the end of the file.
  Result<size_t, IoError> read(unsigned char* buffer, size_t size);
  // Moves the read position to `offset` bytes from the start.
  Result<Ok, IoError> seek(uint64_t offset);

 private:
  UniqueFd fd_;
  FileVersion version_;
};

// The kind, identity, size and last-write time (whole seconds, 0 before
// 1970) of the item at a path. A final symbolic link is reported as a link,
// never followed.
enum class ItemKind : uint8_t { File, Folder, Link, Other };
struct ItemState {
  ItemKind kind = ItemKind::Other;
  FileId id;
  uint64_t size = 0;
  int64_t modified = 0;
};
Result<ItemState, IoError> read_item_state(std::string_view path);

// The version of the file a path leads to (links followed), without opening
// it. Whatever is not a regular file fails.
Result<FileVersion, IoError> read_version(std::string_view path);

// The identity of what a path leads to, links followed.
Result<FileId, IoError> read_identity(std::string_view path);

// The processors this process may run on; at least 1.
unsigned available_processors();

}  // namespace tarnwick
