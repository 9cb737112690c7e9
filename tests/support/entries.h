// Listing entries for tests, made in one place: the items a folder listing
// delivers to the model, without a disk.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/model.h"

namespace tarnwick::testing {

// What an entry carries besides its name, in the order of ScanEntry's
// fields. Unset fields are 0; the allocated space is the size unless given.
struct EntryFields {
  uint64_t size = 0;
  std::optional<uint64_t> allocated;
  int64_t modified = 0;
  int64_t accessed = 0;
  int64_t created = 0;
  FileId file_id;
  NodeFlags flags = 0;
};

// One listing entry: entry("a.txt", {.size = 10, .modified = 100}).
inline ScanEntry entry(std::string name, const EntryFields& fields = {}) {
  ScanEntry e;
  e.name = std::move(name);
  e.size = fields.size;
  e.allocated = fields.allocated.value_or(fields.size);
  e.modified = fields.modified;
  e.accessed = fields.accessed;
  e.created = fields.created;
  e.file_id = fields.file_id;
  e.flags = fields.flags;
  return e;
}

// The short form: a file of `size` bytes taking as much space, or a folder
// with kFolder in `flags` (size 0).
inline ScanEntry entry(std::string name, uint64_t size, NodeFlags flags = 0) {
  return entry(std::move(name), EntryFields{.size = size, .flags = flags});
}

}  // namespace tarnwick::testing
