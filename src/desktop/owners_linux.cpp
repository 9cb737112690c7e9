#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "base/winutil.h"
#include "desktop/fs.h"
#include "desktop/owners.h"

namespace tarnwick {
namespace {

// Calls `use` with the user database's entry for `uid`, or with null when
// there is none or it cannot be read.
template <class F>
auto with_account(uid_t uid, F&& use) {
  const long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(hint > 0 ? static_cast<size_t>(hint) : 4096);
  for (;;) {
    struct passwd entry {};
    struct passwd* found = nullptr;
    const int rc = ::getpwuid_r(uid, &entry, buf.data(), buf.size(), &found);
    if (rc == ERANGE && buf.size() < (1u << 20)) {
      buf.resize(buf.size() * 2);
      continue;
    }
    if (rc == EINTR) continue;
    return use(rc == 0 ? found : nullptr);
  }
}

// The user database has no domains, so a name stands alone.
std::string account_text(uid_t uid) {
  return with_account(uid, [](const struct passwd* p) {
    if (!p || !p->pw_name || !*p->pw_name) return std::string(kUnknownAccount);
    return display_text(p->pw_name);
  });
}

}  // namespace

std::optional<std::string> lookup_owner_name(std::string_view path, OwnerCache& cache) {
  auto st = stat_path(path, false);
  if (!st) return std::nullopt;
  const uid_t uid = st->st_uid;
  std::string key(sizeof uid, '\0');
  std::memcpy(key.data(), &uid, sizeof uid);
  if (auto it = cache.names.find(key); it != cache.names.end()) return it->second;
  std::string text = account_text(uid);
  cache.names.emplace(std::move(key), text);
  return text;
}

std::optional<std::string> account_home_folder() {
  return with_account(::getuid(), [](const struct passwd* p) -> std::optional<std::string> {
    if (!p || !p->pw_dir || !*p->pw_dir) return std::nullopt;
    return std::string(p->pw_dir);
  });
}

}  // namespace tarnwick
