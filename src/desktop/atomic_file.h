// Replacing a file without ever destroying the earlier one.
//
// Every file the program rewrites (preferences, recent list, history, index,
// options, reports) is written to a temporary file in the target's folder and
// renamed over the target only when everything was written: a full disk or a
// failed write leaves the earlier file as it was, and the temporary file is
// removed.
//
//   AtomicFile f;
//   if (auto r = f.open(path); !r) ...;      // creates the temporary file
//   f.write(bytes) ...;                      // buffered; errors are kept
//   if (auto r = f.commit(); !r) ...;        // flush, rename over the target
//
// A file not committed is removed when the object goes away.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/winutil.h"

namespace tarnwick {

class TemporaryFiles;

// The system calls behind a file replacement, replaceable in tests so that
// any one of them can be made to fail.
struct FileOps {
  int (*open)(const char* path, int flags, mode_t mode);
  ssize_t (*write)(int fd, const void* data, size_t size);
  int (*fsync)(int fd);
  int (*close)(int fd);
  int (*rename)(const char* from, const char* to);
  int (*unlink)(const char* path);
  // Where the temporary files are listed while they are written (null:
  // nowhere), so that their owner can remove them. Not owned: whoever
  // sets it keeps the list alive for as long as the files are written.
  TemporaryFiles* temporaries = nullptr;
};
const FileOps& system_file_ops();

// The temporary files that one owner (the window) is having written, each
// listed from the moment it is made until it is renamed over its target or
// removed. remove_all ends them: every file still listed is removed, and
// from then on no file is made and none renamed, whatever its writer does
// next. A writer may be held up anywhere, a write that blocks for minutes
// included: once remove_all has returned, every file is either complete
// under its target's name or gone, and the earlier file of a target that
// was not replaced is as it was. Making, renaming and removing a listed
// file take the list's lock (one quick call on the target's folder each).
class TemporaryFiles {
 public:
  TemporaryFiles() = default;
  TemporaryFiles(const TemporaryFiles&) = delete;
  TemporaryFiles& operator=(const TemporaryFiles&) = delete;

  // Removes the files still listed and ends the list: a later open or
  // commit through it fails with ECANCELED. Returns how many it removed.
  size_t remove_all();
  // remove_all, waiting for the list's lock no longer than `limit`; nothing
  // is removed (and 0 returned) when it was not had by then.
  size_t remove_all_within(std::chrono::milliseconds limit);
  // How many files are listed now.
  size_t count() const;

 private:
  friend class AtomicFile;
  size_t remove_listed();  // with the lock held
  mutable std::mutex mutex_;
  std::map<std::string, int (*)(const char*)> files_;  // each path with its writer's unlink
  bool ended_ = false;
};

class AtomicFile {
 public:
  explicit AtomicFile(const FileOps& ops = system_file_ops()) : ops_(&ops), temporaries_(ops.temporaries) {}
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  Result<Ok, IoError> open(const std::string& target);
  // Buffered; the first failure is kept and reported by commit().
  void write(std::string_view bytes);
  // Ends the writing as a failure with `error`: later writes are dropped and
  // commit() fails, leaving the target as it was.
  void fail(int error);
  Result<Ok, IoError> commit();
  // The temporary file's path (valid after open).
  const std::string& temp_path() const { return temp_; }
  // A path to the temporary file through its open descriptor (valid after
  // open, until the commit), for writers that hand a path to a library and
  // then commit with commit_written(): the library reaches this very file,
  // also once its owner has removed it (TemporaryFiles), and never makes
  // another one under its name.
  std::string descriptor_path() const;
  // Asks the disk to start writing what another writer has put in the
  // temporary file so far (a hint: the writer's own sync waits less).
  void start_writeback();
  // Renames a temporary file that another writer filled.
  Result<Ok, IoError> commit_written();
  void discard();

 private:
  Result<Ok, IoError> write_out(std::string_view bytes);
  Result<Ok, IoError> flush_buffer();
  // The lock of the list the temporary file is on; none without a list.
  std::unique_lock<std::mutex> lock_temporaries() const;
  // Whether the temporary file is the system's own, for the hints to the disk.
  bool real_file() const;

  const FileOps* ops_;
  TemporaryFiles* temporaries_;
  std::string target_;
  std::string temp_;
  std::string buffer_;
  int fd_ = -1;
  int error_ = 0;
  uint64_t written_ = 0;   // bytes written to the temporary file
  uint64_t flushing_ = 0;  // of those, the ones whose writing to disk has been started
};

// A fresh path in the same folder as `target`, not yet used by any file.
std::string temp_sibling_path(const std::string& target);

// Writes `content` to `path` through an AtomicFile.
Result<Ok, IoError> write_file_atomically(const std::string& path, std::string_view content,
                                          const FileOps& ops = system_file_ops());

// Reads a whole file of at most `limit` bytes; a larger file is an error of
// kind InvalidData.
Result<std::string, IoError> read_whole_file(const std::string& path, size_t limit);

}  // namespace tarnwick
