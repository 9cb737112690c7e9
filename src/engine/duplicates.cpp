#include "engine/duplicates.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "base/saturating.h"
#include "base/text.h"
#include "base/winutil.h"
#include "desktop/content_reader.h"
#include "desktop/fs.h"

namespace tarnwick {
namespace {

// The first pass compares this many leading bytes; only files that agree
// in them are read in full.
constexpr uint64_t kPartialBytes = 65536;
constexpr size_t kReadBufferBytes = 262144;
constexpr uint64_t kNoLimit = std::numeric_limits<uint64_t>::max();
constexpr unsigned kMaxHashThreads = 12;

// Fetched once: an implicit fetch on every digest start takes a lock inside
// the library, which several hashing threads would contend for.
const EVP_MD* sha256() {
  static const EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  return md;
}

struct DigestCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using DigestCtx = std::unique_ptr<EVP_MD_CTX, DigestCtxFree>;

DigestCtx new_digest() {
  DigestCtx ctx(EVP_MD_CTX_new());
  if (ctx && EVP_DigestInit_ex(ctx.get(), sha256(), nullptr) != 1) ctx.reset();
  return ctx;
}

std::optional<Sha256Digest> finish_digest(EVP_MD_CTX* ctx) {
  Sha256Digest d{};
  unsigned int n = 0;
  if (EVP_DigestFinal_ex(ctx, d.data(), &n) != 1 || n != d.size()) return std::nullopt;
  return d;
}

using ReadBuffer = std::vector<unsigned char>;

// Feeds the file from its current position into `ctx` until `limit` bytes
// or the end. Returns the bytes fed; nothing on a read error or a cancel.
std::optional<uint64_t> feed_digest(ContentFile& file, EVP_MD_CTX* ctx, uint64_t limit, ReadBuffer& buffer,
                                    const std::atomic<bool>& cancel) {
  uint64_t done = 0;
  for (;;) {
    if (cancel.load(std::memory_order_relaxed)) return std::nullopt;
    if (done >= limit) return done;
    const size_t want = static_cast<size_t>(std::min<uint64_t>(limit - done, buffer.size()));
    auto n = file.read(buffer.data(), want);
    if (!n) return std::nullopt;
    if (*n == 0) return done;
    if (EVP_DigestUpdate(ctx, buffer.data(), *n) != 1) return std::nullopt;
    done += *n;
  }
}

// Runs body(unit, buffer) for every unit in [0, units) on up to `threads`
// threads (the caller's included); each thread has its own read buffer.
template <class Body>
void run_parallel(size_t units, unsigned threads, const Body& body) {
  std::atomic<size_t> next{0};
  auto worker = [&] {
    // Files come in tree order: each lookup starts where the last one went.
    PathLookupScope lookups;
    ReadBuffer buffer(kReadBufferBytes);
    for (size_t u; (u = next.fetch_add(1, std::memory_order_relaxed)) < units;) body(u, buffer);
  };
  std::vector<std::thread> pool;
  const size_t extra = std::min<size_t>(threads, units) - (units > 0 ? 1 : 0);
  for (size_t i = 0; i < extra; ++i) {
    try {
      pool.emplace_back(worker);
    } catch (const std::system_error&) {
      break;  // fewer threads: the remaining ones take the work
    }
  }
  worker();
  for (auto& t : pool) t.join();
}

struct FileIdHash {
  size_t operator()(const FileId& id) const { return std::hash<uint64_t>()(id.inode * 0x9E3779B97F4A7C15ull ^ id.device); }
};
struct DigestHash {
  size_t operator()(const Sha256Digest& d) const {
    size_t h;
    std::memcpy(&h, d.data(), sizeof h);
    return h;
  }
};

// Splits `members` by their digests, keeping the order, and returns the
// lists with two or more members, in the order of their first member.
template <class DigestOf>
std::vector<std::vector<uint32_t>> lists_of_equal(const std::vector<uint32_t>& members, const DigestOf& digest_of) {
  std::unordered_map<Sha256Digest, size_t, DigestHash> slot;
  std::vector<std::vector<uint32_t>> lists;
  for (uint32_t i : members) {
    auto [it, fresh] = slot.try_emplace(digest_of(i), lists.size());
    if (fresh) lists.emplace_back();
    lists[it->second].push_back(i);
  }
  std::erase_if(lists, [](const auto& l) { return l.size() < 2; });
  return lists;
}

// What the first pass learnt about one file.
struct FirstPass {
  Sha256Digest partial{};
  FileVersion version;
  uint64_t bytes = 0;  // bytes hashed; below kPartialBytes when the file ended
  DigestCtx resume;    // the digest state after kPartialBytes, to go on from
  std::optional<Sha256Digest> whole;
};

class ContentSearch {
 public:
  ContentSearch(std::vector<DuplicateEntry>& entries, DuplicateProgress& progress)
      : entries_(entries), progress_(progress) {}

  // The lists of entries with equal content, in no particular order; empty
  // when cancelled. Each listed entry's size and time become those of the
  // version of the file whose bytes were hashed, so that the deletion guard
  // compares the disk with what this search saw, not with the analysis.
  std::vector<std::vector<uint32_t>> run() {
    // Size groups, in the order of their first entry.
    std::unordered_map<uint64_t, size_t> slot_of_size;
    std::vector<std::vector<uint32_t>> by_size;
    for (uint32_t i = 0; i < entries_.size(); ++i) {
      auto [it, fresh] = slot_of_size.try_emplace(entries_[i].size, by_size.size());
      if (fresh) by_size.emplace_back();
      by_size[it->second].push_back(i);
    }
    slot_of_size = {};
    std::erase_if(by_size, [](const auto& g) { return g.size() < 2; });
    // From here on files are known by their slot: their place in the size
    // groups laid end to end, so state is kept only for files that need it.
    std::vector<size_t> first_slot(by_size.size());
    for (size_t g = 0; g < by_size.size(); ++g) {
      first_slot[g] = entry_of_.size();
      entry_of_.insert(entry_of_.end(), by_size[g].begin(), by_size[g].end());
    }
    by_size = {};
    passes_.resize(entry_of_.size());
    progress_.total.store(entry_of_.size());

    const unsigned threads = std::min(available_processors(), kMaxHashThreads);

    // First pass, one size group per unit, the largest groups first.
    const size_t groups = first_slot.size();
    auto group_end = [&](size_t g) { return g + 1 < groups ? first_slot[g + 1] : entry_of_.size(); };
    std::vector<std::vector<std::vector<uint32_t>>> partial_lists(groups);
    std::vector<size_t> order(groups);
    for (size_t g = 0; g < groups; ++g) order[g] = g;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return group_end(a) - first_slot[a] > group_end(b) - first_slot[b];
    });
    run_parallel(groups, threads, [&](size_t u, ReadBuffer& buffer) {
      const size_t g = order[u];
      if (cancelled()) return;
      partial_lists[g] = first_pass(static_cast<uint32_t>(first_slot[g]), static_cast<uint32_t>(group_end(g)), buffer);
    });
    if (cancelled()) return {};

    // Whole files, one file per unit, the largest first so that big files
    // spread over the threads.
    std::vector<uint32_t> whole_jobs;
    for (const auto& lists : partial_lists)
      for (const auto& list : lists) whole_jobs.insert(whole_jobs.end(), list.begin(), list.end());
    std::stable_sort(whole_jobs.begin(), whole_jobs.end(),
                     [&](uint32_t a, uint32_t b) { return size_of(a) > size_of(b); });
    run_parallel(whole_jobs.size(), threads, [&](size_t u, ReadBuffer& buffer) {
      if (cancelled()) return;
      const uint32_t s = whole_jobs[u];
      passes_[s].whole = whole_digest(s, buffer);
      if (!passes_[s].whole) progress_.unreadable.fetch_add(1);
    });
    if (cancelled()) return {};

    std::vector<std::vector<uint32_t>> equal;
    for (auto& lists : partial_lists) {
      for (auto& list : lists) {
        std::erase_if(list, [&](uint32_t s) { return !passes_[s].whole; });
        for (auto& same : lists_of_equal(list, [&](uint32_t s) { return *passes_[s].whole; })) {
          for (uint32_t& s : same) {
            const FileVersion& read = passes_[s].version;
            s = entry_of_[s];
            entries_[s].size = read.size;
            entries_[s].modified = read.modified_ns > 0 ? read.modified_ns / 1'000'000'000 : 0;
          }
          equal.push_back(std::move(same));
        }
      }
    }
    return equal;
  }

 private:
  bool cancelled() const { return progress_.cancel.load(std::memory_order_relaxed); }
  const std::string& path_of(uint32_t slot) const { return entries_[entry_of_[slot]].path; }
  uint64_t size_of(uint32_t slot) const { return entries_[entry_of_[slot]].size; }

  // Hashes the first 64 KiB of every file of one size group (slots
  // [begin, end), in list order), skipping further hard links of a file
  // already taken. Returns the lists of files whose leading bytes agree.
  std::vector<std::vector<uint32_t>> first_pass(uint32_t begin, uint32_t end, ReadBuffer& buffer) {
    std::unordered_set<FileId, FileIdHash> seen;
    std::vector<uint32_t> hashed;
    for (uint32_t s = begin; s < end; ++s) {
      // One open serves both the identity and the hash.
      auto file = ContentFile::open(path_of(s));
      if (file && !seen.insert(file->version().id).second) {
        progress_.processed.fetch_add(1);
        continue;
      }
      if (hash_first_bytes(s, file, buffer))
        hashed.push_back(s);
      else
        progress_.unreadable.fetch_add(1);
      progress_.processed.fetch_add(1);
    }
    auto lists = lists_of_equal(hashed, [&](uint32_t s) { return passes_[s].partial; });
    // Only files that go on need the state to go on from.
    std::vector<bool> goes_on(end - begin);
    for (const auto& l : lists)
      for (uint32_t s : l) goes_on[s - begin] = true;
    for (uint32_t s : hashed)
      if (!goes_on[s - begin]) passes_[s].resume.reset();
    return lists;
  }

  bool hash_first_bytes(uint32_t slot, Result<ContentFile, IoError>& file, ReadBuffer& buffer) {
    if (!file) return false;
    DigestCtx ctx = new_digest();
    if (!ctx) return false;
    auto bytes = feed_digest(*file, ctx.get(), kPartialBytes, buffer, progress_.cancel);
    if (!bytes) return false;
    FirstPass& p = passes_[slot];
    p.version = file->version();
    p.bytes = *bytes;
    if (p.bytes == kPartialBytes) {
      p.resume.reset(EVP_MD_CTX_new());
      if (p.resume && EVP_MD_CTX_copy_ex(p.resume.get(), ctx.get()) != 1) p.resume.reset();
    }
    auto digest = finish_digest(ctx.get());
    if (!digest) return false;
    p.partial = *digest;
    return true;
  }

  // The whole file's digest. When the file is still the version the first
  // pass read (same file, size, modification and change times: any write,
  // truncation or change of rights moves the change time), its bytes are
  // the ones already hashed: a file that ended within the first pass has
  // that digest, and a longer one goes on from the first pass's digest state
  // instead of reading its leading bytes again. A changed file is read from
  // its start.
  std::optional<Sha256Digest> whole_digest(uint32_t slot, ReadBuffer& buffer) {
    FirstPass& p = passes_[slot];
    if (p.bytes < kPartialBytes) {
      auto now = read_version(path_of(slot));
      if (!now) return std::nullopt;
      if (*now == p.version) return p.partial;
    }
    auto file = ContentFile::open(path_of(slot));
    if (!file) return std::nullopt;
    const bool same = file->version() == p.version;
    p.version = file->version();
    DigestCtx ctx;
    if (same && p.resume && file->seek(p.bytes)) {
      ctx = std::move(p.resume);
    } else {
      ctx = new_digest();
      if (!ctx) return std::nullopt;
    }
    if (!feed_digest(*file, ctx.get(), kNoLimit, buffer, progress_.cancel)) return std::nullopt;
    return finish_digest(ctx.get());
  }

  std::vector<DuplicateEntry>& entries_;
  DuplicateProgress& progress_;
  std::vector<uint32_t> entry_of_;  // slot -> entry
  std::vector<FirstPass> passes_;   // by slot
};

// Name criteria: equal keys make a group; nothing is opened.
std::vector<std::vector<uint32_t>> equal_names(const std::vector<DuplicateEntry>& entries,
                                               DuplicateCriterion criterion) {
  struct Key {
    std::string_view name;
    uint64_t size;
    int64_t modified;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const {
      size_t h = std::hash<std::string_view>()(k.name);
      h ^= std::hash<uint64_t>()(k.size) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
      h ^= std::hash<int64_t>()(k.modified) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
      return h;
    }
  };
  const bool with_size = criterion != DuplicateCriterion::name_only;
  const bool with_date = criterion == DuplicateCriterion::name_size_date;
  std::unordered_map<Key, size_t, KeyHash> slot;
  std::vector<std::vector<uint32_t>> lists;
  for (uint32_t i = 0; i < entries.size(); ++i) {
    const Key key{entries[i].name, with_size ? entries[i].size : 0, with_date ? entries[i].modified : 0};
    auto [it, fresh] = slot.try_emplace(key, lists.size());
    if (fresh) lists.emplace_back();
    lists[it->second].push_back(i);
  }
  std::erase_if(lists, [](const auto& l) { return l.size() < 2; });
  return lists;
}

}  // namespace

std::string_view duplicate_criterion_caption(DuplicateCriterion criterion) {
  switch (criterion) {
    case DuplicateCriterion::name_size_date:
      return "Nome, tamanho e data";
    case DuplicateCriterion::name_size:
      return "Nome e tamanho";
    case DuplicateCriterion::name_only:
      return "Somente nome";
    case DuplicateCriterion::content:
      break;
  }
  return "Conteúdo (SHA-256)";
}

bool DuplicateCandidateWalk::next(const Tree& tree, size_t max_files, std::vector<DuplicateCandidate>& out) {
  return walk_.next(tree, max_files, [&](NodeId id, std::string&& path) {
    const TreeNode n = tree.node(id);
    if (n.size == 0 || n.size < minimum_ || (n.flags & kLink)) return;
    out.push_back(DuplicateCandidate{std::move(path), lower_unicode(n.name), n.size, n.modified, id, n.flags});
  });
}

std::vector<DuplicateCandidate> collect_duplicate_candidates(const Tree& tree, NodeId start, uint64_t minimum) {
  std::vector<DuplicateCandidate> out;
  DuplicateCandidateWalk walk(start, minimum);
  while (walk.next(tree, std::numeric_limits<size_t>::max(), out)) {
  }
  return out;
}

std::vector<DuplicateGroup> find_duplicates(std::vector<DuplicateCandidate> candidates, DuplicateCriterion criterion,
                                            DuplicateProgress& progress) {
  if (static_cast<uint8_t>(criterion) > static_cast<uint8_t>(DuplicateCriterion::name_only))
    criterion = DuplicateCriterion::content;
  std::vector<DuplicateEntry> entries;
  entries.reserve(candidates.size());
  for (auto& c : candidates) {
    if (criterion == DuplicateCriterion::content && (c.flags & kOffline)) continue;
    entries.push_back(DuplicateEntry{std::move(c.path), std::move(c.name), c.size, c.modified, c.node});
  }
  candidates = {};

  std::vector<std::vector<uint32_t>> lists;
  if (criterion == DuplicateCriterion::content) {
    lists = ContentSearch(entries, progress).run();
    if (progress.cancel.load()) return {};
  } else {
    lists = equal_names(entries, criterion);
  }

  std::vector<DuplicateGroup> groups;
  groups.reserve(lists.size());
  for (const auto& list : lists) {
    DuplicateGroup g;
    g.read_by_search = criterion == DuplicateCriterion::content;
    g.entries.reserve(list.size());
    for (uint32_t i : list) g.entries.push_back(std::move(entries[i]));
    std::stable_sort(g.entries.begin(), g.entries.end(),
                     [](const DuplicateEntry& a, const DuplicateEntry& b) { return path_order_less(a.path, b.path); });
    groups.push_back(std::move(g));
  }
  // The reclaimable bytes are summed once per group, not once per comparison.
  std::vector<std::pair<uint64_t, size_t>> keys(groups.size());
  for (size_t i = 0; i < groups.size(); ++i) keys[i] = {group_reclaimable_bytes(groups[i]), i};
  std::stable_sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first > b.first;
    return path_order_less(groups[a.second].entries.front().path, groups[b.second].entries.front().path);
  });
  std::vector<DuplicateGroup> ordered;
  ordered.reserve(groups.size());
  for (const auto& k : keys) ordered.push_back(std::move(groups[k.second]));
  return ordered;
}

std::optional<Sha256Digest> hash_file_sha256(std::string_view path, bool partial, const std::atomic<bool>& cancel) {
  auto file = ContentFile::open(path);
  if (!file) return std::nullopt;
  DigestCtx ctx = new_digest();
  if (!ctx) return std::nullopt;
  ReadBuffer buffer(kReadBufferBytes);
  if (!feed_digest(*file, ctx.get(), partial ? kPartialBytes : kNoLimit, buffer, cancel)) return std::nullopt;
  return finish_digest(ctx.get());
}

bool path_order_less(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    if (a[i] == b[i]) continue;
    // A component that ends here is a prefix of the other one: it goes first.
    if (a[i] == '/') return true;
    if (b[i] == '/') return false;
    return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
  }
  return a.size() < b.size();
}

uint64_t group_reclaimable_bytes(const DuplicateGroup& group) {
  // Every size but one largest, summed with saturation: each step keeps the
  // larger of the two sizes and adds the smaller.
  uint64_t sum = 0, largest = 0;
  for (const auto& e : group.entries) {
    sum = saturating_add(sum, std::min(largest, e.size));
    largest = std::max(largest, e.size);
  }
  return sum;
}

bool compare_duplicate_groups(const DuplicateGroup& a, const DuplicateGroup& b) {
  const uint64_t ra = group_reclaimable_bytes(a), rb = group_reclaimable_bytes(b);
  if (ra != rb) return ra > rb;
  const std::string_view pa = a.entries.empty() ? std::string_view() : a.entries.front().path;
  const std::string_view pb = b.entries.empty() ? std::string_view() : b.entries.front().path;
  return path_order_less(pa, pb);
}

namespace {

bool is_unchanged(const Result<ItemState, IoError>& state, const DuplicateEntry& e) {
  if (!state || state->kind != ItemKind::File || state->size != e.size) return false;
  if (e.modified <= 0) return true;
  const int64_t diff = state->modified - e.modified;
  return diff >= -1 && diff <= 1;
}

std::string_view parent_of(std::string_view path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  return slash == 0 ? std::string_view("/") : path.substr(0, slash);
}
std::string_view leaf_of(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Whether two paths that lead to one file name the same directory entry (a
// folder on the way replaced by a link or a mount), rather than two hard
// links. Unknown counts as the same: such a keeper is not trusted.
bool same_directory_entry(std::string_view a, std::string_view b) {
  if (leaf_of(a) != leaf_of(b)) return false;
  auto pa = read_identity(parent_of(a));
  auto pb = read_identity(parent_of(b));
  return !pa || !pb || *pa == *pb;
}

// The refusal for a file of `g` that changed since it was found, with the
// step that clears it: a new search reads the files again only by content;
// by name the sizes and times are the analysis's, which a refresh renews.
std::string changed_text(const DuplicateGroup& g, std::string_view what, const DuplicateEntry& e) {
  std::string text(what);
  text += g.read_by_search ? " mudou depois da busca. Faça a busca de novo:\n"
                           : " mudou depois da análise. Use \"Atualizar pasta\" (Ctrl+R) e faça a busca de novo:\n";
  return text + display_text(e.path);
}

}  // namespace

Result<Ok, std::string> check_keep_one_copy(const std::vector<DuplicateGroup>& groups,
                                            const std::unordered_set<NodeId>& selected) {
  if (groups.empty() || selected.empty()) return Ok{};
  PathLookupScope lookups;
  for (const DuplicateGroup& g : groups) {
    const DuplicateEntry* reference = nullptr;
    for (const auto& e : g.entries) {
      if (selected.count(e.node)) {
        reference = &e;
        break;
      }
    }
    if (!reference) continue;

    // The marked files' states are read once and serve both the keeper's
    // test and their own.
    std::vector<std::pair<const DuplicateEntry*, Result<ItemState, IoError>>> marked;
    for (const auto& e : g.entries)
      if (selected.count(e.node)) marked.emplace_back(&e, read_item_state(e.path));

    // A keeper is read without following a final link: a copy replaced by a
    // link (perhaps to a marked file) is no copy at all. A path that now
    // leads to a marked file through a linked folder is not one either.
    bool kept = false;
    const DuplicateEntry* changed_copy = nullptr;  // a copy still there as a file, but changed
    for (const auto& e : g.entries) {
      if (selected.count(e.node)) continue;
      auto state = read_item_state(e.path);
      if (!is_unchanged(state, e)) {
        if (!changed_copy && state && state->kind == ItemKind::File) changed_copy = &e;
        continue;
      }
      const bool aliases_marked = std::any_of(marked.begin(), marked.end(), [&](const auto& m) {
        return m.second && m.second->id == state->id && same_directory_entry(e.path, m.first->path);
      });
      if (aliases_marked) continue;
      kept = true;
      break;
    }
    // The user kept a copy, but it is not the file the search found.
    if (!kept && changed_copy) return Failure{changed_text(g, "A cópia que ficaria", *changed_copy)};
    if (!kept)
      return Failure{"Mantenha pelo menos uma cópia de cada grupo. Nenhuma cópia segura sobraria para:\n" +
                     display_text(reference->path)};
    for (const auto& [e, state] : marked)
      if (!is_unchanged(state, *e)) return Failure{changed_text(g, "Um arquivo", *e)};
  }
  return Ok{};
}

}  // namespace tarnwick
