// The floor for a scan: walks a folder tree with as many threads as a scan
// uses, calling only open, getdents64 and statx (with the scan's flags and
// mask), and storing nothing but the folders still to read.
//
//   bench_bare_walk PATH [--threads N]
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "engine/scan.h"

namespace {

// The layout of one record that getdents64 writes: its inode, offset, record length, type, then
// the name ending in NUL. reclen is the step to the next record.
struct Record {
  uint64_t ino;
  int64_t off;
  unsigned short reclen;
  unsigned char type;
  char name[1];
};

// Shared by every worker under mutex. The walk is over only when the stack is empty and in_flight,
// the number of folders being read outside the lock, is zero.
struct Walk {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> stack;
  size_t in_flight = 0;
  std::atomic<uint64_t> entries{0};
};

constexpr int kFlags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC;
constexpr unsigned kMask = STATX_TYPE | STATX_SIZE | STATX_BLOCKS | STATX_MTIME | STATX_ATIME | STATX_BTIME;

// Reads the folder in batches of up to 65536 bytes and runs statx on each name relative to the
// open folder. Entries statx refuses are not counted. A folder that cannot be opened is skipped
// without a word.
void walk_folder(const std::string& path, std::vector<std::string>& found, char* buffer, uint64_t& count) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  for (;;) {
    const long n = ::syscall(SYS_getdents64, fd, buffer, 65536);
    if (n <= 0) break;
    for (long off = 0; off < n;) {
      const auto* r = reinterpret_cast<const Record*>(buffer + off);
      off += r->reclen;
      if (r->name[0] == '.' && (r->name[1] == 0 || (r->name[1] == '.' && r->name[2] == 0))) continue;
      struct statx st;
      if (::statx(fd, r->name, kFlags, kMask, &st) != 0) continue;
      ++count;
      // Mount roots are counted but not entered, so the walk does not cross into another mounted
      // file system.
      if (S_ISDIR(st.stx_mode) && !(st.stx_attributes & STATX_ATTR_MOUNT_ROOT)) {
        std::string child = path;
        if (child.back() != '/') child += '/';
        child += r->name;
        found.push_back(std::move(child));
      }
    }
  }
  ::close(fd);
}

// Reads folders without the lock and pushes their sub-folders back under it. A worker with an
// empty stack waits while another still reads, since that one may push more; with stack 0 and
// in_flight 1 it waits, and is woken when, say, 3 folders arrive.
void worker(Walk& w) {
  std::unique_ptr<char[]> buffer(new char[65536]);
  std::vector<std::string> found;
  uint64_t count = 0;
  std::unique_lock<std::mutex> lock(w.mutex);
  for (;;) {
    if (!w.stack.empty()) {
      std::string path = std::move(w.stack.back());
      w.stack.pop_back();
      ++w.in_flight;
      lock.unlock();
      walk_folder(path, found, buffer.get(), count);
      lock.lock();
      for (auto& f : found) w.stack.push_back(std::move(f));
      found.clear();
      --w.in_flight;
      w.changed.notify_all();
      continue;
    }
    if (w.in_flight == 0) break;
    w.changed.wait(lock);
  }
  w.changed.notify_all();
  // Counted locally and added once, so the atomic is not touched per entry.
  w.entries += count;
}

}  // namespace

int main(int argc, char** argv) {
  std::string path;
  unsigned threads = 0;
  for (int i = 1; i < argc; ++i) {
    // Any argument that is not an option becomes the path, and the last one wins.
    if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc)
      threads = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
    else
      path = argv[i];
  }
  if (path.empty()) {
    std::fprintf(stderr, "uso: bench_bare_walk PASTA [--threads N]\n");
    return 2;
  }
  // An absent or zero --threads uses the scan's own worker count.
  if (threads == 0) threads = tarnwick::scan_worker_count();
  Walk w;
  w.stack.push_back(path);
  const auto t0 = std::chrono::steady_clock::now();
  std::vector<std::thread> pool;
  for (unsigned i = 0; i < threads; ++i) pool.emplace_back(worker, std::ref(w));
  for (auto& t : pool) t.join();
  const double seconds = tarnwick::bench::seconds_since(t0);
  std::printf("workers=%u\n", threads);
  std::printf("entries=%llu seconds=%.3f\n", static_cast<unsigned long long>(w.entries.load()), seconds);
  return 0;
}
