#include "engine/roots.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <numeric>

#include "desktop/fs.h"

namespace tarnwick {
namespace {

// Orders paths with "/" before every other byte, so that a path is followed
// at once by the paths below it: between "/a" and "/a/b" only paths that
// begin with "/a/" can sort.
bool component_order(std::string_view a, std::string_view b) {
  const auto rank = [](char c) { return c == '/' ? 0u : static_cast<unsigned char>(c) + 1u; };
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [&](char x, char y) { return rank(x) < rank(y); });
}

}  // namespace

bool path_is_within(std::string_view inner, std::string_view outer) {
  if (!inner.starts_with(outer)) return false;
  if (inner.size() == outer.size() || outer.ends_with('/')) return true;
  return inner[outer.size()] == '/';
}

std::optional<std::pair<size_t, size_t>> find_nested_paths(std::span<const std::string_view> paths) {
  std::vector<size_t> order(paths.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return component_order(paths[a], paths[b]); });
  // A path that holds another is followed in this order by one it holds.
  for (size_t i = 1; i < order.size(); ++i)
    if (path_is_within(paths[order[i]], paths[order[i - 1]])) return std::pair{order[i], order[i - 1]};
  return std::nullopt;
}

std::vector<RootSet::FolderId> RootSet::chain_of(std::string_view path) {
  std::vector<FolderId> chain;
  auto fd = open_path(path, O_PATH | O_DIRECTORY | O_NOFOLLOW);
  if (!fd) return chain;
  UniqueFd at = std::move(*fd);
  for (;;) {
    struct stat st {};
    if (::fstat(at.get(), &st) != 0) break;
    const FolderId id{st.st_dev, st.st_ino};
    // "/" (or the process's root) is its own parent.
    if (!chain.empty() && chain.back() == id) break;
    chain.push_back(id);
    const int up = ::openat(at.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (up < 0) break;
    at = UniqueFd(up);
  }
  return chain;
}

bool RootSet::same(const Root& a, const Root& b) {
  return a.path == b.path || (!a.chain.empty() && !b.chain.empty() && a.chain.front() == b.chain.front());
}

bool RootSet::inside(const Root& inner, const Root& outer) {
  if (path_is_within(inner.path, outer.path)) return true;
  return !outer.chain.empty() &&
         std::find(inner.chain.begin(), inner.chain.end(), outer.chain.front()) != inner.chain.end();
}

RootSet::Added RootSet::add(std::string path, size_t number) {
  // As written first: a path that repeats a kept one, or lies in it, costs
  // no system call (a list may name one folder a hundred thousand times).
  for (const Root& kept : kept_)
    if (kept.path == path) return {Verdict::Same, kept.number, {}};
  for (const Root& kept : kept_)
    if (path_is_within(path, kept.path)) return {Verdict::Inside, kept.number, {}};
  Root root{number, std::move(path), {}};
  root.chain = chain_of(root.path);
  for (const Root& kept : kept_)
    if (same(root, kept)) return {Verdict::Same, kept.number, {}};
  for (const Root& kept : kept_)
    if (inside(root, kept)) return {Verdict::Inside, kept.number, {}};
  Added added;
  std::erase_if(kept_, [&](const Root& kept) {
    if (!inside(kept, root)) return false;
    added.displaced.push_back(kept.number);
    return true;
  });
  kept_.push_back(std::move(root));
  return added;
}

std::vector<std::string> RootSet::paths() const {
  std::vector<std::string> out;
  out.reserve(kept_.size());
  for (const Root& root : kept_) out.push_back(root.path);
  return out;
}

}  // namespace tarnwick
