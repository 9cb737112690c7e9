// Saved analyses: the index file ("analise.trwk").
//
// Layout, integers little-endian, fields back to back:
//   "TRWKIDX1"; root path (string, UTF-8, empty for an analysis of several
//   roots, else absolute and folded: "/" alone or "/name" repeated, no NUL,
//   no empty, "." or ".." name, no trailing "/"); u32 node count
//   (1..kIndexMaxNodes); then one record per node,
//   breadth first from the root: name (string), i32 parent position (-1 for
//   the root, else a lower position, always a folder's), u64 size,
//   allocated, files, folders, i64 modified, accessed, created, u8 flags.
//   A string is a u32 byte count (at most kIndexMaxString) and its bytes.
// Files already saved by users depend on every byte of this: changing a
// width, an order or a limit makes them unreadable.
//
// Only live nodes are written (removed subtrees are left out and positions
// stay dense), with display names: a raw name that is not UTF-8 comes back as
// its display text. A loaded tree is built without touching the disk; its
// totals are the stored ones.
//
// Errors reach the user through io_error_description: the reader's format
// errors carry "arquivo de índice inválido" (InvalidData) or
// "arquivo de índice incompleto" (UnexpectedEof, the file ends inside its
// content); open and read failures are Os errors.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/winutil.h"
#include "desktop/atomic_file.h"
#include "engine/model.h"

namespace tarnwick {

inline constexpr uint32_t kIndexMaxNodes = 50'000'000;
inline constexpr uint32_t kIndexMaxString = 131'072;

// Writes the live part of `tree` to `path`, replacing an earlier file only
// when everything was written (see AtomicFile; `ops` lets tests make any
// system call fail): encode_index, then write_index_bytes. The caller holds
// the tree's read lock.
Result<Ok, IoError> write_index_file(const Tree& tree, const std::string& path,
                                     const FileOps& ops = system_file_ops(),
                                     const std::atomic<bool>* cancel = nullptr);

// The bytes of the index file of the live part of `tree`. The caller holds
// the tree's read lock; the bytes are the tree's no longer, so the lock may
// be let go before they are written. An analysis the reader would refuse
// (too many nodes, a string over the limit, a name that is no single path
// component) is refused with an InvalidData error whose message says why. A
// raised `cancel` (looked at every few thousand nodes) ends the encoding
// with an error of kind Other.
Result<std::string, IoError> encode_index(const Tree& tree, const std::atomic<bool>* cancel = nullptr);

// Writes encoded bytes to `path` as write_index_file does. A raised `cancel`
// (looked at between blocks of 64 KiB and once more before the file
// replaces the earlier one) ends the write with an error of kind Other: the
// temporary file is removed and an earlier file stays as it was.
Result<Ok, IoError> write_index_bytes(std::string_view bytes, const std::string& path,
                                      const FileOps& ops = system_file_ops(),
                                      const std::atomic<bool>* cancel = nullptr);

// Reads an index file as a finished tree: error count 0, no messages,
// generation 1, the removed flag cleared everywhere. A FIFO or any other
// non-regular file at the path is refused without waiting. No partial tree
// is ever returned. A raised `cancel` (looked at every few thousand nodes)
// ends the reading with an error of kind Other.
Result<Tree, IoError> read_index_file(const std::string& path, const std::atomic<bool>* cancel = nullptr);
// The same over bytes already in memory.
Result<Tree, IoError> read_index_bytes(std::string_view bytes);

// Sequential input of the reader: an open file read through a buffer, or
// bytes in memory. Never seeks.
class IndexSource {
 public:
  explicit IndexSource(std::string_view bytes);  // not copied: must outlive the source
  explicit IndexSource(int fd);                  // not owned, read from its current offset
  ~IndexSource();
  IndexSource(const IndexSource&) = delete;
  IndexSource& operator=(const IndexSource&) = delete;

  // The next `n` bytes, valid until the next call. UnexpectedEof when the
  // input ends first; an Os error when reading fails.
  Result<std::string_view, IoError> take(size_t n);
  // Bytes not yet taken, as far as the input's size tells (a file may
  // change while it is read): a bound for memory reserved ahead.
  uint64_t remaining() const;

 private:
  Result<Ok, IoError> fill(size_t n);

  int fd_ = -1;
  std::unique_ptr<char[]> buffer_;
  const char* pos_ = nullptr;
  const char* end_ = nullptr;
  uint64_t size_ = 0;
  uint64_t taken_ = 0;
  std::string large_;  // takes longer than the buffer
};

// One length-prefixed string: InvalidData when its length exceeds
// kIndexMaxString or its bytes are not UTF-8.
Result<std::string, IoError> read_index_string(IndexSource& in);

}  // namespace tarnwick
