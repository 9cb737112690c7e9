// Saved analyses: the index file ("analise.trwk").
//
// Layout, integers little-endian, fields back to back:
//   "TRWKIDX1"; root path (string, empty for an analysis of several
//   roots, else absolute and folded: "/" alone or "/name" repeated, no NUL,
//   no empty, "." or ".." name, no trailing "/"); u32 node count
//   (1..kIndexMaxNodes); then one record per node,
//   breadth first from the root: name (string), i32 parent position (-1 for
//   the root, else a lower position, always a folder's), u64 size,
//   allocated, files, folders, i64 modified, accessed, created, u8 flags.
//   A string is a u32 byte count (at most kIndexMaxString) and its bytes,
//   UTF-8. A name is one path component; the root's children in an analysis
//   of several roots carry their full paths, folded as the root path is,
//   none of them the same as another or inside another.
//
// Lengths are those a file system allows, measured by least_raw_size: a
// name at most 255 bytes, a path (the root path, the root's name, a full
// path of a root of several) fewer than 4,096, and each of its names at most
// 255. Names are stored as they show, each invalid UTF-8 sequence of the
// disk's bytes as U+FFFD (three bytes), so a name of 255 bytes on the disk
// may be stored in up to 765; measured with each U+FFFD as one byte, a name
// a scan gives is never over its limit, and a file's name that is could not
// have come from a disk.
// Files already saved by users depend on every byte of this: changing a
// width, an order or a limit makes them unreadable.
//
// Only live nodes are written (removed subtrees are left out and positions
// stay dense), with display names: a raw name that is not UTF-8 comes back as
// its display text. A loaded tree is built without touching the disk; its
// totals are the stored ones.
//
// Errors reach the user through io_error_description: the reader's format
// errors carry "arquivo de índice inválido: " followed by what is wrong
// ("o caminho da raiz não é um caminho absoluto limpo", "um nome tem mais de
// 255 bytes", ...) (InvalidData), or "arquivo de índice incompleto"
// (UnexpectedEof, the file ends inside its content); open and read failures
// are Os errors. The writer refuses an analysis the reader would refuse
// with "a análise não pode ser gravada em um arquivo de índice: " and the
// same reason.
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
inline constexpr size_t kIndexMaxName = 255;
inline constexpr size_t kIndexMaxPath = 4095;
// The most bytes a string may take: a path whose every byte on the disk
// shows as U+FFFD. A longer one is refused before its bytes are read.
inline constexpr uint32_t kIndexMaxString = 3 * kIndexMaxPath;

// The fewest bytes a stored name or path can have had on the disk: its
// length with each U+FFFD counted as the one byte it may stand for. Never
// more than the length of the disk's name it shows.
size_t least_raw_size(std::string_view display);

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
// (too many nodes, a name or path over its limit, a name that is no single
// path component, roots that nest) is refused with an InvalidData error
// whose message says why. A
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
