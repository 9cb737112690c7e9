// Listing calls that a test can intercept: each hook, when set, replaces the
// system call for every listing made through hooked_listing_ops() (or an
// instance of fresh_hooked_listing_ops()). Hooks are set before a scan starts
// and cleared by the guard; scan workers call them concurrently, so a hook
// keeps any state of its own in atomics.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>

#include "desktop/listing.h"

namespace tarnwick::testing {

struct ListingHooks {
  std::function<int(int dirfd, const char* name, int flags)> open = {};
  std::function<long(int fd, void* buffer, size_t size)> read = {};
  std::function<int(int dirfd, const char* name, int flags, unsigned mask, struct statx* out)> query = {};
  std::function<long(int dirfd, const char* path, struct open_how* how, size_t size)> open_below = {};
};

inline ListingHooks g_listing_hooks;

// Calls that go through the hooks. Each instance learns on its own whether
// open_below is refused, so a test that makes it refuse takes a fresh one.
inline std::unique_ptr<ListingOps> fresh_hooked_listing_ops() {
  return std::unique_ptr<ListingOps>(new ListingOps{
      [](int dirfd, const char* name, int flags) {
        return g_listing_hooks.open ? g_listing_hooks.open(dirfd, name, flags)
                                    : system_listing_ops().open_folder(dirfd, name, flags);
      },
      [](int fd, void* buffer, size_t size) {
        return g_listing_hooks.read ? g_listing_hooks.read(fd, buffer, size)
                                    : system_listing_ops().read_batch(fd, buffer, size);
      },
      [](int dirfd, const char* name, int flags, unsigned mask, struct statx* out) {
        return g_listing_hooks.query ? g_listing_hooks.query(dirfd, name, flags, mask, out)
                                     : system_listing_ops().query(dirfd, name, flags, mask, out);
      },
      [](int dirfd, const char* path, struct open_how* how, size_t size) {
        return g_listing_hooks.open_below ? g_listing_hooks.open_below(dirfd, path, how, size)
                                          : system_listing_ops().open_below(dirfd, path, how, size);
      },
  });
}

inline const ListingOps& hooked_listing_ops() {
  static const std::unique_ptr<ListingOps> ops = fresh_hooked_listing_ops();
  return *ops;
}

// The full path an open_folder hook is asked for: folders below the first
// are opened by name under their parent's handle.
inline std::string opened_path(int dirfd, const char* name) {
  if (dirfd == AT_FDCWD || name[0] == '/') return name;
  char buf[8192];
  const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(dirfd)).c_str(), buf, sizeof buf);
  std::string dir = n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
  return dir == "/" ? dir + name : dir + "/" + name;
}

// Installs hooks for one test and removes them at the end of its scope.
class HookGuard {
 public:
  explicit HookGuard(ListingHooks hooks) { g_listing_hooks = std::move(hooks); }
  ~HookGuard() { g_listing_hooks = {}; }
  HookGuard(const HookGuard&) = delete;
  HookGuard& operator=(const HookGuard&) = delete;
};

}  // namespace tarnwick::testing
