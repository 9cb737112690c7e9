#include "engine/model.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <unordered_map>

#include "base/invariant.h"
#include "base/saturating.h"
#include "base/winutil.h"
#include "desktop/fs.h"
#include "desktop/large_block.h"

namespace tarnwick {
namespace {

// Node storage is compact because analyses hold millions of nodes:
// - nodes live in fixed chunks, so the array grows without moving a node;
// - children form a doubly linked sibling list (ids, not pointers);
// - names sit in a byte arena, length-prefixed, addressed by a 40-bit offset;
// - files/folders counts live in a side table used by folders (a file's are
//   1 and 0), times are 32-bit with an escape to a side map for values that
//   do not fit (before 1970 or after 2106), raw names sit in a side map.
constexpr uint32_t kNone32 = 0xFFFFFFFFu;
constexpr uint32_t kTimeEscape = 0xFFFFFFFFu;
constexpr unsigned kChunkBits = 16;
constexpr uint32_t kChunkSize = 1u << kChunkBits;
constexpr uint8_t kExtRawName = 0x01;

struct NodeRec {
  uint64_t size;
  uint64_t allocated;
  uint32_t parent;
  uint32_t first;
  uint32_t next;
  uint32_t prev;
  uint32_t name_lo;
  uint32_t aux;
  uint32_t times[3];  // modified, accessed, created
  uint16_t name_hi;
  uint8_t flags;
  uint8_t ext;
};
static_assert(sizeof(NodeRec) == 56, "node record layout grew");

constexpr size_t kChunkBytes = kChunkSize * sizeof(NodeRec);
constexpr size_t kChunksPerLargeBlock = 4;

// Blocks filled by several writers at once are faulted in a piece at a time,
// ahead of them: the writer that enters a piece first fills in the pages of
// the next one in one call, which costs less than a fault per page.
constexpr size_t kAheadPiece = size_t{256} << 10;

// [from, to) is about to be written in the block [block, end).
void fault_in_ahead(char* block, char* end, const char* from, const char* to) {
  const size_t entered = (static_cast<size_t>(from - block) + kAheadPiece - 1) / kAheadPiece * kAheadPiece;
  if (block + entered >= to) return;  // no piece begins in the range
  char* const next = block + entered + kAheadPiece;
  if (next >= end) return;
  // Only advice: where the system lacks it, the pages fault one by one.
  ::madvise(next, std::min<size_t>(kAheadPiece, static_cast<size_t>(end - next)), MADV_POPULATE_WRITE);
}

struct Counts {
  uint64_t files;
  uint64_t folders;
};

constexpr size_t kArenaChunk = size_t{1} << 20;

// A name in the arena: its length in 7-bit groups, low first, then its bytes.
size_t prefixed_size(std::string_view s) {
  size_t bytes = 1;
  for (uint64_t n = s.size(); n >= 0x80; n >>= 7) ++bytes;
  return bytes + s.size();
}

char* write_prefixed(char* p, std::string_view s) {
  uint64_t n = s.size();
  do {
    uint8_t b = n & 0x7F;
    n >>= 7;
    if (n) b |= 0x80;
    *p++ = static_cast<char>(b);
  } while (n);
  if (!s.empty()) std::memcpy(p, s.data(), s.size());
  return p + s.size();
}

// Append-only byte storage for names. Offsets are global; the table maps
// each MiB of offset space to its memory, so a block larger than a MiB (a
// very long root path) simply covers several table entries.
class NameArena {
 public:
  uint64_t add(std::string_view s) {
    const size_t need = prefixed_size(s);
    if (used_ + need > capacity_) grow(need);
    const uint64_t off = base_ + used_;
    write_prefixed(current_ + used_, s);
    used_ += need;
    return off;
  }

  // Room for `need` bytes in one piece, written by the caller with
  // write_prefixed. False, with nothing changed, when that takes a new block
  // and the table of blocks would have to move while `may_move` is false.
  bool reserve(size_t need, bool may_move, uint64_t& off, char*& at, char*& block, char*& block_end) {
    if (used_ + need > capacity_) {
      if (!may_move && table_.size() + blocks_for(need) > table_.capacity()) return false;
      grow(need);
    }
    off = base_ + used_;
    at = current_ + used_;
    block = current_;
    block_end = current_ + capacity_;
    used_ += need;
    return true;
  }
  // Lets the table take `blocks` more blocks without moving.
  void reserve_table(size_t blocks) { table_.reserve(table_.size() + blocks); }

  // The pages of the blocks after the first; going back to kLarge lets the
  // blocks made meanwhile have large pages too.
  void use_pages(BlockPages pages) {
    if (pages == BlockPages::kLarge) {
      for (const auto& [block, bytes] : deferred_) allow_large_pages(block, bytes);
      deferred_.clear();
    }
    pages_ = pages;
  }

  std::string_view get(uint64_t off) const {
    const char* p = table_[off >> 20] + (off & (kArenaChunk - 1));
    uint64_t n = 0;
    unsigned shift = 0;
    for (;;) {
      const uint8_t b = static_cast<uint8_t>(*p++);
      n |= static_cast<uint64_t>(b & 0x7F) << shift;
      if (!(b & 0x80)) break;
      shift += 7;
    }
    return {p, static_cast<size_t>(n)};
  }

  size_t memory_bytes() const { return total_ + table_.capacity() * sizeof(char*); }

 private:
  // After the first block, names come in large blocks: a tree that has
  // filled one MiB of names is a big one.
  size_t blocks_for(size_t need) const {
    return std::max<size_t>((need + kArenaChunk - 1) / kArenaChunk, blocks_.empty() ? 1 : 4);
  }

  void grow(size_t need) {
    const size_t blocks = blocks_for(need);
    const size_t bytes = blocks * kArenaChunk;
    // New block starts at the next MiB boundary of the offset space.
    base_ = static_cast<uint64_t>(table_.size()) * kArenaChunk;
    invariant(base_ + bytes < (uint64_t{1} << 48), "name storage exhausted");
    const BlockPages pages = blocks_.empty() ? BlockPages::kOrdinary : pages_;
    blocks_.emplace_back(static_cast<char*>(allocate_block(bytes, pages)));
    if (pages == BlockPages::kLargeLater) deferred_.emplace_back(blocks_.back().get(), bytes);
    current_ = blocks_.back().get();
    for (size_t i = 0; i < blocks; ++i) table_.push_back(current_ + i * kArenaChunk);
    capacity_ = bytes;
    used_ = 0;
    total_ += bytes;
  }

  std::vector<std::unique_ptr<char, BlockFree>> blocks_;
  BlockPages pages_ = BlockPages::kLarge;
  std::vector<std::pair<void*, size_t>> deferred_;  // kLargeLater blocks
  std::vector<char*> table_;
  char* current_ = nullptr;
  uint64_t base_ = 0;
  size_t used_ = 0;
  size_t capacity_ = 0;
  size_t total_ = 0;
};

}  // namespace

struct Tree::Impl {
  std::vector<NodeRec*> chunks;
  std::vector<std::unique_ptr<void, BlockFree>> chunk_blocks;  // own the chunks
  NodeRec* next_chunk = nullptr;  // carved, unused chunks at the end of the last block
  size_t spare_chunks = 0;

  uint32_t first_capacity = 0;  // records the first chunk holds so far
  BlockPages chunk_pages = BlockPages::kLarge;
  std::vector<std::pair<void*, size_t>> deferred_chunks;  // kLargeLater blocks of chunks

  // The first chunk is ordinary memory that starts small and doubles up to
  // a whole chunk (moving it is safe: records are reached by id, never kept
  // by address across an append), so the many small trees of refreshes,
  // loads and tests cost little. A tree that needs a second chunk is big:
  // from then on chunks come four to a large block (4 x 3.5 MiB is a whole
  // number of large pages, so no page is left part-used between chunks).
  void make_room(NodeId id) {
    if (id < kChunkSize) {
      if (id < first_capacity) return;
      const uint32_t capacity = first_capacity == 0 ? 64 : std::min(first_capacity * 2, kChunkSize);
      void* block = allocate_block(size_t{capacity} * sizeof(NodeRec), BlockPages::kOrdinary);
      if (first_capacity) std::memcpy(block, chunks[0], size_t{first_capacity} * sizeof(NodeRec));
      if (chunks.empty()) {
        chunks.push_back(static_cast<NodeRec*>(block));
        chunk_blocks.emplace_back(block);
      } else {
        chunks[0] = static_cast<NodeRec*>(block);
        chunk_blocks[0].reset(block);
      }
      first_capacity = capacity;
      return;
    }
    if ((id & (kChunkSize - 1)) != 0) return;
    if (spare_chunks == 0) {
      spare_chunks = kChunksPerLargeBlock;
      chunk_blocks.emplace_back(allocate_block(spare_chunks * kChunkBytes, chunk_pages));
      if (chunk_pages == BlockPages::kLargeLater)
        deferred_chunks.emplace_back(chunk_blocks.back().get(), spare_chunks * kChunkBytes);
      next_chunk = static_cast<NodeRec*>(chunk_blocks.back().get());
    }
    chunks.push_back(next_chunk);
    next_chunk += kChunkSize;
    --spare_chunks;
  }
  NameArena names;
  // Between begin_shared_appends and end_shared_appends: ids up to
  // `reserved` are handed out, those from count_ on not published yet.
  bool shared = false;
  NodeId reserved = 0;
  std::deque<Counts> counts;
  std::unordered_map<uint64_t, int64_t> wide_times;  // key id*3+which
  std::unordered_map<NodeId, uint64_t> raw_names;    // id -> arena offset
  // File ids by node: the inodes in a chunk of kChunkSize beside each chunk
  // of records, made when the first id of its range is set (inode 0 is no
  // id), and one device per chunk, the first it was given; the few nodes
  // whose device differs (several analysed roots, a tree merged from
  // another disk) have theirs in a side map. 8 bytes a node, not 16.
  struct FreeInodes {
    void operator()(uint64_t* p) const { std::free(p); }
  };
  struct IdChunk {
    std::unique_ptr<uint64_t[], FreeInodes> inodes;
    uint64_t device = 0;
    bool has_device = false;
  };
  std::vector<IdChunk> id_chunks;
  std::unordered_map<NodeId, uint64_t> other_devices;
  size_t id_count = 0;

  IdChunk* id_chunk(NodeId id, bool make) {
    const size_t c = id >> kChunkBits;
    if (c >= id_chunks.size()) {
      if (!make) return nullptr;
      id_chunks.resize(c + 1);
    }
    IdChunk& chunk = id_chunks[c];
    if (!chunk.inodes) {
      if (!make) return nullptr;
      // calloc: zeroed pages that only an id written costs.
      auto* block = static_cast<uint64_t*>(std::calloc(kChunkSize, sizeof(uint64_t)));
      invariant(block != nullptr, "no memory for file ids");
      chunk.inodes.reset(block);
    }
    return &chunk;
  }
  FileId file_id(NodeId id) const {
    const size_t c = id >> kChunkBits;
    if (c >= id_chunks.size() || !id_chunks[c].inodes) return {};
    const uint64_t inode = id_chunks[c].inodes[id & (kChunkSize - 1)];
    if (inode == 0) return {};
    if (!other_devices.empty())
      if (const auto it = other_devices.find(id); it != other_devices.end()) return {it->second, inode};
    return {id_chunks[c].device, inode};
  }
  // The ids of one listing: consecutive nodes, mostly of one chunk and one
  // device, so the chunk and its device are looked up once per run.
  void set_file_ids(const std::vector<std::pair<NodeId, FileId>>& ids) {
    IdChunk* chunk = nullptr;
    size_t at = SIZE_MAX;
    for (const auto& [id, file] : ids) {
      if ((id >> kChunkBits) != at || file.inode == 0 || !chunk->has_device || file.device != chunk->device ||
          !other_devices.empty()) {
        set_file_id(id, file);
        chunk = id_chunk(id, false);
        at = chunk ? id >> kChunkBits : SIZE_MAX;
        continue;
      }
      uint64_t& inode = chunk->inodes[id & (kChunkSize - 1)];
      if (inode == 0) ++id_count;
      inode = file.inode;
    }
  }
  void set_file_id(NodeId id, const FileId& file) {
    const bool none = file.inode == 0;
    IdChunk* chunk = id_chunk(id, !none);
    if (!chunk) return;
    uint64_t& inode = chunk->inodes[id & (kChunkSize - 1)];
    id_count += (inode == 0 ? 0 : -1) + (none ? 0 : 1);
    if (!other_devices.empty()) other_devices.erase(id);
    inode = file.inode;
    if (none) return;
    if (!chunk->has_device) {
      chunk->device = file.device;
      chunk->has_device = true;
    }
    if (file.device != chunk->device) other_devices[id] = file.device;
  }

  NodeRec& rec(NodeId id) { return chunks[id >> kChunkBits][id & (kChunkSize - 1)]; }
  const NodeRec& rec(NodeId id) const { return chunks[id >> kChunkBits][id & (kChunkSize - 1)]; }

  int64_t time(NodeId id, int which) const {
    const uint32_t v = rec(id).times[which];
    if (v != kTimeEscape) return v;
    const auto it = wide_times.find(uint64_t{id} * 3 + static_cast<uint64_t>(which));
    return it == wide_times.end() ? 0 : it->second;
  }
  void set_time(NodeId id, int which, int64_t t) {
    const uint64_t key = uint64_t{id} * 3 + static_cast<uint64_t>(which);
    if (t >= 0 && t < static_cast<int64_t>(kTimeEscape)) {
      if (rec(id).times[which] == kTimeEscape) wide_times.erase(key);
      rec(id).times[which] = static_cast<uint32_t>(t);
    } else {
      rec(id).times[which] = kTimeEscape;
      wide_times[key] = t;
    }
  }

  void set_name(NodeId id, std::string_view name, std::string_view raw) {
    NodeRec& r = rec(id);
    const uint64_t off = names.add(name);
    r.name_lo = static_cast<uint32_t>(off);
    r.name_hi = static_cast<uint16_t>(off >> 32);
    if (raw.empty()) {
      if (r.ext & kExtRawName) raw_names.erase(id);
      r.ext &= static_cast<uint8_t>(~kExtRawName);
    } else {
      raw_names[id] = names.add(raw);
      r.ext |= kExtRawName;
    }
  }

  uint64_t files(NodeId id) const {
    const NodeRec& r = rec(id);
    return r.aux == kNone32 ? 1 : counts[r.aux].files;
  }
  uint64_t folders(NodeId id) const {
    const NodeRec& r = rec(id);
    return r.aux == kNone32 ? 0 : counts[r.aux].folders;
  }
  void set_counts(NodeId id, uint64_t f, uint64_t d) {
    NodeRec& r = rec(id);
    if (r.aux == kNone32) {
      if (f == 1 && d == 0 && !(r.flags & kFolder)) return;
      invariant(counts.size() < kNone32, "count table exhausted");
      r.aux = static_cast<uint32_t>(counts.size());
      counts.push_back({f, d});
      return;
    }
    counts[r.aux] = {f, d};
  }
};

namespace {
TreeNode root_node(const std::string& display) {
  TreeNode root;
  root.name = display;
  root.files = 0;
  root.flags = kFolder;
  return root;
}
}  // namespace

Tree::Tree(std::string root_path) : impl_(std::make_unique<Impl>()), root_path_(std::move(root_path)) {
  const std::string display = display_text(root_path_);
  append_node(root_node(display));
}

Tree::~Tree() = default;
Tree::Tree(Tree&&) noexcept = default;
Tree& Tree::operator=(Tree&&) noexcept = default;

NodeId Tree::append_node(const TreeNode& init) {
  invariant(!impl_->shared, "a node appended alone while appends are shared");
  invariant(count_ < kNoNode - 1, "node array exhausted");
  const NodeId id = count_;
  impl_->make_room(id);
  ++count_;
  NodeRec& r = impl_->rec(id);
  r.size = init.size;
  r.allocated = init.allocated;
  r.parent = init.parent;
  r.first = r.next = r.prev = kNone32;
  r.aux = kNone32;
  r.flags = init.flags;
  r.ext = 0;
  impl_->set_name(id, init.name, init.raw_name);
  impl_->set_counts(id, init.files, init.folders);
  r.times[0] = r.times[1] = r.times[2] = 0;
  if (init.modified) impl_->set_time(id, 0, init.modified);
  if (init.accessed) impl_->set_time(id, 1, init.accessed);
  if (init.created) impl_->set_time(id, 2, init.created);
  return id;
}

Tree Tree::copy() const {
  invariant(!impl_->shared, "a tree copied while appends are shared");
  Tree out(root_path_);
  const TreeNode root = node(0);
  out.set_name(0, root.name, root.raw_name);
  out.set_totals(0, root.size, root.allocated, root.files, root.folders);
  out.set_times(0, root.modified, root.accessed, root.created);
  out.set_flags(0, root.flags);
  for (NodeId id = 1; id < count_; ++id) out.append_node(node(id));
  for (NodeId id = 0; id < count_; ++id) {
    NodeId tail = kNoNode;
    for (NodeId c = impl_->rec(id).first; c != kNone32; c = impl_->rec(c).next) {
      out.link_child_after(id, tail, c);
      tail = c;
    }
    if (const FileId file = file_id(id); !file.empty()) out.set_file_id(id, file);
  }
  out.errors_ = errors_;
  out.error_count_ = error_count_;
  out.generation_ = generation_;
  return out;
}

#define TRW_CHECK_ID(id) invariant((id) < count_, "node id out of range")

TreeNode Tree::node(NodeId id) const {
  TRW_CHECK_ID(id);
  const NodeRec& r = impl_->rec(id);
  TreeNode n;
  n.name = name(id);
  n.raw_name = raw_name(id);
  n.size = r.size;
  n.allocated = r.allocated;
  n.files = impl_->files(id);
  n.folders = impl_->folders(id);
  n.modified = impl_->time(id, 0);
  n.accessed = impl_->time(id, 1);
  n.created = impl_->time(id, 2);
  n.parent = r.parent;
  n.flags = r.flags;
  return n;
}

std::string_view Tree::name(NodeId id) const {
  TRW_CHECK_ID(id);
  const NodeRec& r = impl_->rec(id);
  return impl_->names.get((uint64_t{r.name_hi} << 32) | r.name_lo);
}

std::string_view Tree::raw_name(NodeId id) const {
  TRW_CHECK_ID(id);
  if (!(impl_->rec(id).ext & kExtRawName)) return {};
  return impl_->names.get(impl_->raw_names.at(id));
}

uint64_t Tree::size(NodeId id) const {
  TRW_CHECK_ID(id);
  return impl_->rec(id).size;
}
uint64_t Tree::allocated(NodeId id) const {
  TRW_CHECK_ID(id);
  return impl_->rec(id).allocated;
}
uint64_t Tree::files(NodeId id) const {
  TRW_CHECK_ID(id);
  return impl_->files(id);
}
uint64_t Tree::folders(NodeId id) const {
  TRW_CHECK_ID(id);
  return impl_->folders(id);
}
int64_t Tree::modified(NodeId id) const {
  TRW_CHECK_ID(id);
  return impl_->time(id, 0);
}
int64_t Tree::accessed(NodeId id) const {
  TRW_CHECK_ID(id);
  return impl_->time(id, 1);
}
int64_t Tree::created(NodeId id) const {
  TRW_CHECK_ID(id);
  return impl_->time(id, 2);
}
NodeId Tree::parent(NodeId id) const {
  TRW_CHECK_ID(id);
  return impl_->rec(id).parent;
}
NodeFlags Tree::flags(NodeId id) const {
  TRW_CHECK_ID(id);
  return impl_->rec(id).flags;
}

FileId Tree::file_id(NodeId id) const {
  TRW_CHECK_ID(id);
  return impl_->file_id(id);
}

void Tree::set_file_id(NodeId id, const FileId& file_id) {
  TRW_CHECK_ID(id);
  impl_->set_file_id(id, file_id);
}

size_t Tree::file_id_count() const { return impl_->id_count; }

bool Tree::is_live(NodeId id) const {
  for (NodeId p = id; p != kNoNode;) {
    if (p >= count_) return false;
    const NodeRec& r = impl_->rec(p);
    if (r.flags & kRemoved) return false;
    p = r.parent;
  }
  return true;
}

Tree::ChildRange Tree::children(NodeId id) const { return ChildRange(this, first_child(id)); }

NodeId Tree::first_child(NodeId id) const {
  TRW_CHECK_ID(id);
  return impl_->rec(id).first;
}
NodeId Tree::next_sibling(NodeId id) const {
  TRW_CHECK_ID(id);
  return impl_->rec(id).next;
}
size_t Tree::child_count(NodeId id) const {
  size_t n = 0;
  for (NodeId c = first_child(id); c != kNoNode; c = impl_->rec(c).next) ++n;
  return n;
}

size_t Tree::read_children(NodeId& cursor, Figure figure, std::span<std::pair<uint64_t, NodeId>> out) const {
  size_t n = 0;
  NodeId id = cursor;
  for (; id != kNoNode && n < out.size(); ++n) {
    TRW_CHECK_ID(id);
    const NodeRec& r = impl_->rec(id);
    uint64_t value = r.allocated;
    if (figure == Figure::Size) value = r.size;
    else if (figure == Figure::Files) value = impl_->files(id);
    out[n] = {value, id};
    // Lists mostly hold consecutive ids. Taking that path as a predicted
    // branch instead of waiting for the loaded link lets the reads of many
    // records overlap rather than follow the chain one record at a time.
    if (r.next == id + 1) [[likely]] {
      ++id;
      asm("" : "+r"(id));  // keeps the compiler from folding the branch back into the load
    } else {
      id = r.next;
    }
  }
  cursor = id;
  return n;
}

std::vector<NodeId> Tree::ChildRange::to_vector() const {
  std::vector<NodeId> out;
  for (NodeId c : *this) out.push_back(c);
  return out;
}

void Tree::set_name(NodeId id, std::string_view name, std::string_view raw_name) {
  TRW_CHECK_ID(id);
  invariant(!impl_->shared, "a name added while appends are shared");
  impl_->set_name(id, name, raw_name);
}

void Tree::set_totals(NodeId id, uint64_t size, uint64_t allocated, uint64_t files, uint64_t folders) {
  TRW_CHECK_ID(id);
  NodeRec& r = impl_->rec(id);
  r.size = size;
  r.allocated = allocated;
  impl_->set_counts(id, files, folders);
}

void Tree::add_totals(NodeId id, const TotalsDelta& delta) {
  TRW_CHECK_ID(id);
  Impl& m = *impl_;
  NodeRec& r = m.rec(id);
  r.size = saturating_add(r.size, delta.size);
  r.allocated = saturating_add(r.allocated, delta.allocated);
  m.set_counts(id, saturating_add(m.files(id), delta.files), saturating_add(m.folders(id), delta.folders));
  if (delta.newest > m.time(id, 0)) m.set_time(id, 0, delta.newest);
}

void Tree::set_times(NodeId id, int64_t modified, int64_t accessed, int64_t created) {
  TRW_CHECK_ID(id);
  impl_->set_time(id, 0, modified);
  impl_->set_time(id, 1, accessed);
  impl_->set_time(id, 2, created);
}

void Tree::set_modified(NodeId id, int64_t modified) {
  TRW_CHECK_ID(id);
  impl_->set_time(id, 0, modified);
}

void Tree::set_flags(NodeId id, NodeFlags flags) {
  TRW_CHECK_ID(id);
  impl_->rec(id).flags = flags;
}

void Tree::set_parent(NodeId id, NodeId parent) {
  TRW_CHECK_ID(id);
  impl_->rec(id).parent = parent;
}

void Tree::set_children(NodeId id, const std::vector<NodeId>& children) {
  TRW_CHECK_ID(id);
  NodeId prev = kNoNode;
  for (NodeId c : children) {
    TRW_CHECK_ID(c);
    NodeRec& r = impl_->rec(c);
    r.prev = prev;
    r.next = kNoNode;
    if (prev == kNoNode)
      impl_->rec(id).first = c;
    else
      impl_->rec(prev).next = c;
    prev = c;
  }
  if (prev == kNoNode) impl_->rec(id).first = kNoNode;
}

void Tree::link_child_after(NodeId parent, NodeId tail, NodeId child) {
  TRW_CHECK_ID(parent);
  TRW_CHECK_ID(child);
  NodeRec& c = impl_->rec(child);
  c.next = kNoNode;
  c.prev = tail;
  if (tail == kNoNode) {
    impl_->rec(parent).first = child;
  } else {
    TRW_CHECK_ID(tail);
    impl_->rec(tail).next = child;
  }
}

void Tree::unlink_child(NodeId parent, NodeId child) {
  TRW_CHECK_ID(parent);
  TRW_CHECK_ID(child);
  NodeRec& c = impl_->rec(child);
  if (c.prev == kNoNode) {
    if (impl_->rec(parent).first != child) return;  // not in this list
    impl_->rec(parent).first = c.next;
  } else {
    impl_->rec(c.prev).next = c.next;
  }
  if (c.next != kNoNode) impl_->rec(c.next).prev = c.prev;
  c.prev = c.next = kNoNode;
}

size_t Tree::memory_bytes() const {
  const size_t records = impl_->chunks.empty() ? 0 : (impl_->chunks.size() - 1) * kChunkSize + impl_->first_capacity;
  return records * sizeof(NodeRec) + impl_->names.memory_bytes() + impl_->counts.size() * sizeof(Counts) +
         impl_->wide_times.size() * 32 + impl_->raw_names.size() * 32 +
         static_cast<size_t>(std::count_if(impl_->id_chunks.begin(), impl_->id_chunks.end(),
                                           [](const Impl::IdChunk& c) { return c.inodes != nullptr; })) *
             kChunkSize * sizeof(uint64_t) +
         impl_->other_devices.size() * 32;
}

void Tree::begin_shared_appends() {
  Impl& m = *impl_;
  invariant(!m.shared, "appends are shared already");
  // The first chunk moves while it grows, and the tables of chunks and of
  // name blocks move when they outgrow their room: none of that may happen
  // under a record or a name being written outside the lock.
  if (m.first_capacity < kChunkSize) {
    // Whole at once, and with small pages: only the records written touch
    // memory, so a small scan (a folder refresh) stays cheap.
    void* block = allocate_block(kChunkBytes, BlockPages::kLargeLater);
    if (count_) std::memcpy(block, m.chunks[0], size_t{count_} * sizeof(NodeRec));
    m.chunks[0] = static_cast<NodeRec*>(block);
    m.chunk_blocks[0].reset(block);
    m.deferred_chunks.emplace_back(block, kChunkBytes);
    m.first_capacity = kChunkSize;
  }
  m.chunks.reserve(size_t{1} << (32 - kChunkBits));
  m.names.reserve_table(4096);
  m.names.use_pages(BlockPages::kLargeLater);
  m.chunk_pages = BlockPages::kLargeLater;
  m.reserved = count_;
  m.shared = true;
}

void Tree::end_shared_appends() {
  Impl& m = *impl_;
  invariant(m.shared && m.reserved == count_, "reserved nodes left unpublished");
  m.shared = false;
  m.names.use_pages(BlockPages::kLarge);
  for (const auto& [block, bytes] : m.deferred_chunks) allow_large_pages(block, bytes);
  m.deferred_chunks.clear();
  m.chunk_pages = BlockPages::kLarge;
}

bool Tree::reserve_children(NodeId parent, PreparedChildren& c, bool readers_excluded) {
  Impl& m = *impl_;
  invariant(m.shared && c.first_ == kNoNode, "a reservation outside shared appends");
  invariant(parent < m.reserved, "node id out of range");
  const size_t n = c.entries_.size();
  invariant(n < size_t{kNoNode} - 1 - m.reserved, "node array exhausted");
  if (c.name_bytes_ > 0 &&
      !m.names.reserve(c.name_bytes_, readers_excluded, c.name_offset_, c.name_room_, c.name_block_, c.name_block_end_))
    return false;
  const uint64_t first = m.reserved;
  // The chunks that begin inside the range (the chunk table has room for all).
  for (uint64_t start = (first + kChunkSize - 1) & ~uint64_t{kChunkSize - 1}; start < first + n; start += kChunkSize)
    m.make_room(static_cast<NodeId>(start));
  m.reserved = static_cast<NodeId>(first + n);
  c.parent_ = parent;
  c.first_ = static_cast<NodeId>(first);
  return true;
}

void Tree::write_reserved(PreparedChildren& c) {
  Impl& m = *impl_;
  invariant(c.first_ != kNoNode, "records written without a reservation");
  const size_t n = c.entries_.size();
  c.descend_.clear();
  c.linked_folders_.clear();
  c.raw_name_offsets_.clear();
  c.file_ids_.clear();
  c.file_ids_.reserve(c.with_ids_);
  c.wide_times_.clear();
  c.reserved_count_ = n;
  char* room = c.name_room_;
  if (c.name_bytes_ > 0) fault_in_ahead(c.name_block_, c.name_block_end_, room, room + c.name_bytes_);
  for (NodeId id = c.first_; n > 0 && id < c.first_ + n;) {
    // The records of the range in one chunk.
    const NodeId in_chunk = std::min<NodeId>(c.first_ + static_cast<NodeId>(n), (id | (kChunkSize - 1)) + 1) - id;
    NodeRec* const chunk = m.chunks[id >> kChunkBits];
    if (id >= kChunkSize) {
      const auto at = reinterpret_cast<char*>(chunk + (id & (kChunkSize - 1)));
      fault_in_ahead(reinterpret_cast<char*>(chunk), reinterpret_cast<char*>(chunk + kChunkSize), at,
                     at + size_t{in_chunk} * sizeof(NodeRec));
    }
    id += in_chunk;
  }
  size_t display = 0;
  for (size_t i = 0; i < n; ++i) {
    const NodeId id = c.first_ + static_cast<NodeId>(i);
    const ScanEntry& e = c.entries_[i];
    const bool lossy = display < c.displays_.size() && c.displays_[display].first == i;
    const std::string_view name = lossy ? std::string_view(c.displays_[display++].second) : std::string_view(e.name);
    const bool file = !(e.flags & kFolder);
    // The chunk table never moves while appends are shared.
    NodeRec& r = m.chunks[id >> kChunkBits][id & (kChunkSize - 1)];
    r.size = file ? e.size : 0;
    r.allocated = file ? e.allocated : 0;
    r.parent = c.parent_;
    r.first = kNone32;
    r.next = i + 1 < n ? id + 1 : kNone32;
    r.prev = i > 0 ? id - 1 : kNone32;
    r.aux = kNone32;
    r.flags = e.flags;
    r.ext = 0;
    if (!e.file_id.empty()) c.file_ids_.emplace_back(id, e.file_id);
    const uint64_t name_at = c.name_offset_ + static_cast<uint64_t>(room - c.name_room_);
    r.name_lo = static_cast<uint32_t>(name_at);
    r.name_hi = static_cast<uint16_t>(name_at >> 32);
    room = write_prefixed(room, name);
    if (lossy) {
      r.ext |= kExtRawName;
      c.raw_name_offsets_.emplace_back(id, c.name_offset_ + static_cast<uint64_t>(room - c.name_room_));
      room = write_prefixed(room, e.name);
    }
    const int64_t times[3] = {e.modified, e.accessed, e.created};
    for (int w = 0; w < 3; ++w) {
      if (times[w] >= 0 && times[w] < static_cast<int64_t>(kTimeEscape)) {
        r.times[w] = static_cast<uint32_t>(times[w]);
      } else {
        r.times[w] = kTimeEscape;
        c.wide_times_.push_back({id, w, times[w]});
      }
    }
    if (!file) (e.flags & kLink ? c.linked_folders_ : c.descend_).push_back(id);
  }
  invariant(room == c.name_room_ + c.name_bytes_, "names outgrew their reservation");
}

void Tree::publish_reserved(PreparedChildren& c) {
  Impl& m = *impl_;
  invariant(m.shared && c.first_ == count_, "reserved nodes published out of order");
  const NodeId parent = c.parent_;
  TRW_CHECK_ID(parent);
  const size_t n = c.reserved_count_;
  count_ += static_cast<NodeId>(n);
  for (const NodeId id : c.descend_) m.set_counts(id, 0, 0);
  for (const NodeId id : c.linked_folders_) m.set_counts(id, 0, 0);
  for (const auto& [id, off] : c.raw_name_offsets_) m.raw_names[id] = off;
  if (!c.file_ids_.empty()) m.set_file_ids(c.file_ids_);
  for (const PreparedChildren::WideTime& t : c.wide_times_)
    m.wide_times[uint64_t{t.id} * 3 + static_cast<uint64_t>(t.which)] = t.value;
  // The records carry their sibling links already; a folder listed again
  // has its list replaced.
  NodeRec& p = m.rec(parent);
  if (p.first == kNone32) {
    p.first = n ? c.first_ : kNone32;
  } else {
    std::vector<NodeId> ids(n);
    for (size_t i = 0; i < n; ++i) ids[i] = c.first_ + static_cast<NodeId>(i);
    set_children(parent, ids);
  }
  c.first_ = kNoNode;
}

std::vector<ScanEntry> PreparedChildren::release_written() {
  invariant(first_ != kNoNode, "a listing released before it was written");
  std::vector<ScanEntry> entries = std::move(entries_);
  entries_ = {};
  std::vector<std::pair<size_t, std::string>>().swap(displays_);
  return entries;
}

#undef TRW_CHECK_ID

// ---------------------------------------------------------------------------
// Operations

Tree new_tree(std::string root_path) {
  Tree tree(root_path);
  if (!root_path.empty()) {
    if (auto st = stat_path(root_path, /*follow=*/true)) {
      tree.set_times(0, st->st_mtim.tv_sec, st->st_atim.tv_sec, 0);
    }
  }
  return tree;
}

PreparedChildren::PreparedChildren(std::vector<ScanEntry>&& entries) : entries_(std::move(entries)) {
  for (size_t i = 0; i < entries_.size(); ++i) {
    const ScanEntry& e = entries_[i];
    if (is_valid_utf8(e.name)) {
      name_bytes_ += prefixed_size(e.name);
    } else {
      displays_.emplace_back(i, display_text(e.name));
      name_bytes_ += prefixed_size(displays_.back().second) + prefixed_size(e.name);
    }
    if (e.flags & kFolder) {
      ++totals_.folders;
    } else {
      totals_.files = saturating_add(totals_.files, 1);
      totals_.size = saturating_add(totals_.size, e.size);
      totals_.allocated = saturating_add(totals_.allocated, e.allocated);
      totals_.newest = std::max(totals_.newest, e.modified);
      if (!e.file_id.empty()) ++with_ids_;
    }
  }
  descend_.reserve(totals_.folders);
}

TreeNode PreparedChildren::node_at(size_t i, size_t& display) const {
  const ScanEntry& e = entries_[i];
  TreeNode init;
  if (display < displays_.size() && displays_[display].first == i) {
    init.name = displays_[display++].second;
    init.raw_name = e.name;
  } else {
    init.name = e.name;
  }
  init.modified = e.modified;
  init.accessed = e.accessed;
  init.created = e.created;
  init.flags = e.flags;
  if (e.flags & kFolder) {
    init.files = 0;
  } else {
    init.size = e.size;
    init.allocated = e.allocated;
    init.files = 1;
  }
  return init;
}

void TotalsDelta::add(const TotalsDelta& other) {
  size = saturating_add(size, other.size);
  allocated = saturating_add(allocated, other.allocated);
  files = saturating_add(files, other.files);
  folders = saturating_add(folders, other.folders);
  newest = std::max(newest, other.newest);
}

NodeId add_to_ancestors(Tree& tree, NodeId from, const TotalsDelta& delta, size_t levels) {
  // An empty listing changes no total: its walk would only dirty the
  // ancestors' records, which every other insertion needs too.
  if (delta.empty()) return kNoNode;
  invariant(levels > 0, "a walk up must reach at least one folder");
  NodeId last = kNoNode;
  size_t reached = 0;
  for (NodeId p = from; p != kNoNode; p = tree.parent(p)) {
    if (reached++ == levels) return last;
    tree.add_totals(p, delta);
    last = p;
  }
  return kNoNode;
}

std::vector<NodeId> link_prepared_children(Tree& tree, NodeId parent, PreparedChildren&& children,
                                           TotalsDelta& delta) {
  if (children.first_ != kNoNode) {
    invariant(children.parent_ == parent, "reserved nodes published under another folder");
    tree.publish_reserved(children);
    delta = children.totals_;
    tree.bump_generation();
    return std::move(children.descend_);
  }
  invariant(tree.contains(parent), "node id out of range");
  // Both lists were reserved outside the caller's lock; the ids stay with
  // `children` so that they are also freed there.
  std::vector<NodeId> folders_out = std::move(children.descend_);
  std::vector<NodeId>& ids = children.ids_;
  folders_out.clear();
  ids.clear();
  ids.reserve(children.entries_.size());
  size_t display = 0;
  for (size_t i = 0; i < children.entries_.size(); ++i) {
    TreeNode init = children.node_at(i, display);
    init.parent = parent;
    const NodeId id = tree.append_node(init);
    if (!children.entries_[i].file_id.empty()) tree.set_file_id(id, children.entries_[i].file_id);
    ids.push_back(id);
    if ((init.flags & kFolder) && !(init.flags & kLink)) folders_out.push_back(id);
  }
  tree.set_children(parent, ids);
  delta = children.totals_;
  tree.bump_generation();
  return folders_out;
}

std::vector<NodeId> add_prepared_children(Tree& tree, NodeId parent, PreparedChildren&& children) {
  TotalsDelta delta;
  std::vector<NodeId> folders = link_prepared_children(tree, parent, std::move(children), delta);
  add_to_ancestors(tree, parent, delta);
  return folders;
}

std::vector<NodeId> add_scanned_children(Tree& tree, NodeId parent, std::vector<ScanEntry>&& entries) {
  return add_prepared_children(tree, parent, PreparedChildren(std::move(entries)));
}

void visit_files(const Tree& tree, NodeId start, const std::function<void(NodeId)>& visitor) {
  invariant(tree.contains(start), "node id out of range");
  std::vector<NodeId> stack{start};
  while (!stack.empty()) {
    const NodeId id = stack.back();
    stack.pop_back();
    if (tree.flags(id) & kFolder) {
      for (NodeId c : tree.children(id)) stack.push_back(c);
    } else {
      visitor(id);
    }
  }
}

bool LiveNodes::operator()(NodeId id) {
  if (id >= known_.size()) return false;
  if (known_[id] != kUnknown) return known_[id] == kLive;
  // Up to the first node whose answer is known (or past the root), then the
  // answer written down on the way back.
  NodeId up = id;
  uint8_t answer = kLive;
  std::vector<NodeId>& path = path_;
  path.clear();
  while (up != kNoNode) {
    if (up >= known_.size()) {
      answer = kGone;
      break;
    }
    if (known_[up] != kUnknown) {
      answer = known_[up];
      break;
    }
    if (tree_.flags(up) & kRemoved) {
      answer = kGone;
      known_[up] = kGone;
      break;
    }
    path.push_back(up);
    up = tree_.parent(up);
  }
  for (NodeId p : path) known_[p] = answer;
  return answer == kLive;
}

namespace {

std::string joined_path(const std::string& parent, const Tree& tree, NodeId id) {
  const std::string_view raw = tree.raw_name(id);
  const std::string_view name = raw.empty() ? tree.name(id) : raw;
  std::string path;
  path.reserve(parent.size() + 1 + name.size());
  path = parent;
  if (!path.empty() && path.back() != '/') path.push_back('/');
  path.append(name);
  return path;
}

}  // namespace

bool FileSliceWalk::next(const Tree& tree, size_t max_files, const std::function<void(NodeId, std::string&&)>& visit) {
  if (!started_) {
    started_ = true;
    generation_ = tree.generation();
    if (!tree.is_live(folder_)) return false;
    paths_.push_back(node_path(tree, folder_));
    if (!tree.is_folder(folder_)) {
      visit(folder_, std::move(paths_[0]));
      paths_ = {};
      return false;
    }
    for (NodeId c : tree.children(folder_)) stack_.push_back({c, 0});
  }
  if (tree.generation() != generation_) checking_ = true;
  generation_ = tree.generation();
  size_t taken = 0;
  while (!stack_.empty() && taken < max_files) {
    const Pending next = stack_.back();
    stack_.pop_back();
    if (checking_ && !tree.is_live(next.id)) continue;
    if (tree.is_folder(next.id)) {
      paths_.push_back(joined_path(paths_[next.parent], tree, next.id));
      const auto slot = static_cast<uint32_t>(paths_.size() - 1);
      for (NodeId c : tree.children(next.id)) stack_.push_back({c, slot});
    } else {
      visit(next.id, joined_path(paths_[next.parent], tree, next.id));
      ++taken;
    }
  }
  if (stack_.empty()) {
    paths_ = {};
    stack_ = {};
  }
  return !stack_.empty();
}

std::string node_name(const Tree& tree, NodeId id) {
  const std::string_view raw = tree.raw_name(id);
  return std::string(raw.empty() ? tree.name(id) : raw);
}

Tree extract_nodes(const Tree& tree, std::span<NodeId> ids) {
  Tree out(tree.root_path());
  const TreeNode root = tree.node(0);
  out.set_name(0, root.name, root.raw_name);
  out.set_totals(0, root.size, root.allocated, root.files, root.folders);
  out.set_times(0, root.modified, root.accessed, root.created);
  out.set_flags(0, root.flags);
  std::vector<NodeId> copied(tree.node_count(), kNoNode);
  copied[0] = 0;
  std::vector<NodeId> chain;
  for (NodeId& id : ids) {
    invariant(tree.contains(id), "node id out of range");
    if (copied[id] == kNoNode) {
      // The ancestors not copied yet, from the node up; then copied top down,
      // so a parent always comes before its children.
      chain.clear();
      for (NodeId up = id; copied[up] == kNoNode; up = tree.parent(up)) chain.push_back(up);
      for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        TreeNode node = tree.node(*it);
        node.parent = copied[node.parent];
        copied[*it] = out.append_node(node);
      }
    }
    id = copied[id];
  }
  return out;
}

std::string node_path(const Tree& tree, NodeId id) {
  invariant(tree.contains(id), "node id out of range");
  std::vector<NodeId> chain;
  for (NodeId p = id; p != 0 && p != kNoNode; p = tree.parent(p)) chain.push_back(p);
  // Appended in place: a copy per level would make deep paths cost the
  // square of their depth.
  std::string path = tree.root_path();
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const std::string_view raw = tree.raw_name(*it);
    const std::string_view name = raw.empty() ? std::string_view(tree.name(*it)) : raw;
    if (!path.empty() && path.back() != '/') path.push_back('/');
    path.append(name);
  }
  return path;
}

void mark_unreadable(Tree& tree, NodeId id, std::string message) {
  tree.set_flags(id, tree.flags(id) | kUnreadable);
  tree.set_error_count(tree.error_count() + 1);
  if (tree.errors().size() < kMaxErrorMessages) tree.errors().push_back(std::move(message));
  tree.bump_generation();
}

namespace {

// Whether `b` follows `a` in their folder's list.
bool listed_before(const Tree& tree, NodeId a, NodeId b) {
  for (NodeId s = tree.next_sibling(a); s != kNoNode; s = tree.next_sibling(s))
    if (s == b) return true;
  return false;
}

// Whether a scan with one worker meets file `a` before file `b`: it reads
// folders depth first, the sub-folders of each in the reverse of their
// listing order (the last listed is read next), and meets a folder's files,
// in listing order, when it reads that folder. With several workers the
// order varies; the tree settles on this one.
bool met_before(const Tree& tree, NodeId a, NodeId b) {
  std::vector<NodeId> up_a, up_b;  // from the file up to the root
  for (NodeId p = a; p != kNoNode; p = tree.parent(p)) up_a.push_back(p);
  for (NodeId p = b; p != kNoNode; p = tree.parent(p)) up_b.push_back(p);
  // Down from the root to the first level where the chains part.
  size_t i = up_a.size(), j = up_b.size();
  while (i > 0 && j > 0 && up_a[i - 1] == up_b[j - 1]) --i, --j;
  if (i == 0 || j == 0) return i == 0 && j != 0;  // one node is the other's folder: not two files
  const NodeId x = up_a[i - 1], y = up_b[j - 1];
  const bool x_file = i == 1, y_file = j == 1;
  if (x_file != y_file) return x_file;  // the common folder's own files come first
  return listed_before(tree, x, y) == x_file;
}

// Changes the allocated space of file `id` to `space`, and its folders' with it.
void set_allocation(Tree& tree, NodeId id, uint64_t space) {
  const uint64_t old = tree.allocated(id);
  if (old == space) return;
  for (NodeId p = id; p != kNoNode; p = tree.parent(p)) {
    const uint64_t a = tree.allocated(p);
    const uint64_t changed = space > old ? saturating_add(a, space - old) : saturating_sub(a, old - space);
    tree.set_totals(p, tree.size(p), changed, tree.files(p), tree.folders(p));
  }
}

// The files of several names whose space a name below `id` (or `id`
// itself) carries.
LinkedFiles space_carried_below(const Tree& tree, NodeId id) {
  LinkedFiles carried;
  std::vector<NodeId> stack{id};
  while (!stack.empty()) {
    const NodeId n = stack.back();
    stack.pop_back();
    const NodeFlags flags = tree.flags(n);
    if (flags & kFolder) {
      for (NodeId c : tree.children(n)) stack.push_back(c);
    } else if ((flags & kLinked) && tree.allocated(n) > 0) {
      const FileId file = tree.file_id(n);
      if (file.empty()) continue;
      uint64_t& space = carried[file].known_space;
      space = std::max(space, tree.allocated(n));
    }
  }
  return carried;
}

}  // namespace

void count_linked_files_once(Tree& tree, LinkedFiles&& files, const std::function<bool(NodeId)>& read_part) {
  files.erase(FileId{});
  if (files.empty()) return;
  // The names read again come first in each list.
  std::unordered_map<FileId, std::vector<NodeId>, FileIdHash> names;
  std::unordered_set<NodeId> listed;
  for (const auto& [file, known] : files) {
    names[file] = known.read_again;
    listed.insert(known.read_again.begin(), known.read_again.end());
  }
  // The other names: one pass over the analysis, since a name read while
  // its file had no other carries no mark.
  uint64_t inodes = 0;  // a quick first test on the inode's low bits
  for (const auto& [file, known] : files) inodes |= uint64_t{1} << (file.inode & 63);
  for (NodeId n = 0; n < tree.node_count(); ++n) {
    const NodeFlags flags = tree.flags(n);
    if (flags & (kFolder | kRemoved)) continue;
    const FileId file = tree.file_id(n);
    if (file.empty() || !(inodes & (uint64_t{1} << (file.inode & 63)))) continue;
    const auto it = names.find(file);
    if (it == names.end() || listed.contains(n) || !tree.is_live(n) || (read_part && read_part(n))) continue;
    it->second.push_back(n);
    if (!(flags & kLinked)) tree.set_flags(n, flags | kLinked);
  }
  for (auto& [file, list] : names) {
    if (list.empty()) continue;
    const LinkedFile& known = files.at(file);
    const size_t read_again = known.read_again.size();
    uint64_t space = read_again == 0 ? known.known_space : 0;
    for (size_t i = 0; i < list.size(); ++i)
      if (read_again == 0 || i < read_again) space = std::max(space, tree.allocated(list[i]));
    size_t carriers = 0;
    NodeId first = list[0];
    for (NodeId n : list) {
      if (tree.allocated(n) > 0) ++carriers;
      if (met_before(tree, n, first)) first = n;
    }
    const bool settled =
        space == 0 ? carriers == 0 : carriers == 1 && std::any_of(list.begin(), list.end(), [&](NodeId n) {
                                       return tree.allocated(n) == space;
                                     });
    if (settled) continue;
    for (NodeId n : list) set_allocation(tree, n, n == first ? space : 0);
  }
}

void remove_node(Tree& tree, NodeId id) {
  if (id == 0) return;
  for (NodeId p = id; p != kNoNode; p = tree.parent(p)) {
    if (!tree.contains(p)) return;
    if (tree.flags(p) & kRemoved) return;
  }
  // Read before the names leave: the walk below costs each node once, as a
  // node leaves the tree once.
  LinkedFiles carried = tree.file_id_count() > 0 ? space_carried_below(tree, id) : LinkedFiles{};
  const NodeId parent = tree.parent(id);
  const uint64_t size = tree.size(id), alloc = tree.allocated(id), files = tree.files(id);
  const uint64_t weight = (tree.flags(id) & kFolder) ? tree.folders(id) + 1 : 0;
  tree.set_flags(id, tree.flags(id) | kRemoved);
  tree.unlink_child(parent, id);
  for (NodeId p = parent; p != kNoNode; p = tree.parent(p)) {
    tree.set_totals(p, saturating_sub(tree.size(p), size), saturating_sub(tree.allocated(p), alloc), saturating_sub(tree.files(p), files),
                    saturating_sub(tree.folders(p), weight));
  }
  if (!carried.empty()) count_linked_files_once(tree, std::move(carried));
  tree.bump_generation();
}

namespace {

// The sums over a folder's children: size, allocated space and files over all
// of them, folders over the folder children (each counting itself), and the
// newest modified time of the file children (0 when there is none). Every
// sum saturates, as the scan's own additions do.
struct ChildSums {
  Totals totals;
  uint64_t folders = 0;
  int64_t newest_file = 0;
};

ChildSums sum_children(const Tree& tree, NodeId id) {
  ChildSums sums;
  for (NodeId c : tree.children(id)) {
    sums.totals.add(tree.size(c), tree.allocated(c), tree.files(c));
    if (tree.flags(c) & kFolder)
      sums.folders = saturating_add(sums.folders, saturating_add(tree.folders(c), 1));
    else
      sums.newest_file = std::max(sums.newest_file, tree.modified(c));
  }
  return sums;
}

void recompute_from_children(Tree& tree, NodeId id) {
  const ChildSums sums = sum_children(tree, id);
  const int64_t modified = std::max(sums.newest_file, tree.modified(id));
  tree.set_totals(id, sums.totals.size, sums.totals.allocated, sums.totals.files, sums.folders);
  tree.set_modified(id, modified);
}

struct NameKey {
  std::string_view name;
  bool folder;
  bool operator==(const NameKey&) const = default;
};
struct NameKeyHash {
  size_t operator()(const NameKey& k) const { return std::hash<std::string_view>{}(k.name) ^ (k.folder ? 0x9e37 : 0); }
};

std::string_view system_name(const Tree& t, NodeId id) {
  const std::string_view raw = t.raw_name(id);
  return raw.empty() ? t.name(id) : raw;
}

void copy_node_fields(Tree& tree, NodeId t, const Tree& other, NodeId c) {
  const TreeNode n = other.node(c);
  if (tree.name(t) != n.name || tree.raw_name(t) != n.raw_name) tree.set_name(t, n.name, n.raw_name);
  tree.set_totals(t, n.size, n.allocated, n.files, n.folders);
  tree.set_times(t, n.modified, n.accessed, n.created);
  tree.set_flags(t, n.flags);
  tree.set_file_id(t, other.file_id(c));
}

}  // namespace

void merge_subtree(Tree& tree, NodeId root_id, const Tree& other, NodeId root_other,
                   const std::unordered_set<NodeId>& kept) {
  invariant(tree.contains(root_id) && other.contains(root_other), "node id out of range");
  // An explicit stack: folders are merged before their parent recomputes its
  // totals (post-order), and no depth of folders can exhaust the call stack.
  struct Frame {
    NodeId id;
    NodeId other_id;
    bool expanded;
  };
  std::vector<Frame> stack{{root_id, root_other, false}};
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.expanded) {
      recompute_from_children(tree, f.id);
      stack.pop_back();
      continue;
    }
    f.expanded = true;
    const NodeId id = f.id, oid = f.other_id;
    const NodeFlags of = other.flags(oid);
    tree.set_flags(id, static_cast<NodeFlags>((tree.flags(id) & ~kUnreadable) | (of & kUnreadable)));
    tree.set_times(id, other.modified(oid), other.accessed(oid), tree.created(id));

    std::unordered_map<NameKey, NodeId, NameKeyHash> old;
    const std::vector<NodeId> old_children = tree.children(id).to_vector();
    old.reserve(old_children.size());
    for (NodeId t : old_children) old.emplace(NameKey{system_name(tree, t), (tree.flags(t) & kFolder) != 0}, t);

    std::vector<NodeId> fresh;
    std::vector<Frame> recurse;
    for (NodeId c : other.children(oid)) {
      const NodeFlags cf = other.flags(c);
      const bool c_folder = (cf & kFolder) != 0;
      const bool descend = c_folder && !(cf & kLink);
      const auto it = old.find(NameKey{system_name(other, c), c_folder});
      NodeId target;
      if (it != old.end()) {
        target = it->second;
        old.erase(it);
        if (!kept.empty() && kept.count(c)) {
          fresh.push_back(target);
          continue;
        }
        if (!descend) {
          for (NodeId g : tree.children(target).to_vector()) tree.set_flags(g, tree.flags(g) | kRemoved);
          tree.set_children(target, {});
        }
        copy_node_fields(tree, target, other, c);
      } else {
        TreeNode n = other.node(c);
        n.parent = id;
        target = tree.append_node(n);
        tree.set_file_id(target, other.file_id(c));
      }
      if (descend) recurse.push_back({target, c, false});
      fresh.push_back(target);
    }
    // Whatever is not listed again has gone. (Going by the old list rather
    // than the map also covers two old children with one name, which only a
    // damaged index file can bring.)
    if (!old_children.empty()) {
      const std::unordered_set<NodeId> kept_ids(fresh.begin(), fresh.end());
      for (NodeId t : old_children)
        if (!kept_ids.count(t)) tree.set_flags(t, tree.flags(t) | kRemoved);
    }
    tree.set_children(id, fresh);
    // Children are merged in their order: push them reversed onto the stack.
    for (auto it = recurse.rbegin(); it != recurse.rend(); ++it) stack.push_back(*it);
  }
}

void merge_and_reaggregate(Tree& tree, NodeId id, const Tree& other, const std::unordered_set<NodeId>& kept) {
  merge_subtree(tree, id, other, 0, kept);
  for (NodeId p = tree.parent(id); p != kNoNode; p = tree.parent(p)) recompute_from_children(tree, p);
  tree.bump_generation();
}

std::string check_tree(const Tree& tree) {
  const NodeId n = tree.node_count();
  std::vector<uint32_t> seen(n, 0);
  std::vector<NodeId> stack{0};
  seen[0] = 1;
  std::string problem;
  auto fail = [&](NodeId id, const std::string& what) {
    if (problem.empty()) problem = "node " + std::to_string(id) + ": " + what;
  };
  if (tree.parent(0) != kNoNode) fail(0, "root has a parent");
  while (!stack.empty() && problem.empty()) {
    const NodeId id = stack.back();
    stack.pop_back();
    bool in_range = true;
    for (NodeId c : tree.children(id)) {
      if (!tree.contains(c)) {
        fail(id, "child out of range");
        in_range = false;
        break;
      }
      if (++seen[c] > 1) fail(c, "listed twice");
      if (tree.parent(c) != id) fail(c, "parent field disagrees with the list");
      if (tree.flags(c) & kRemoved) fail(c, "removed node still listed");
      if (tree.flags(c) & kFolder)
        stack.push_back(c);
      else if (!tree.children(c).empty())
        fail(c, "a file has children");
    }
    if (!in_range || !(tree.flags(id) & kFolder)) continue;
    const ChildSums sums = sum_children(tree, id);
    if (tree.size(id) != sums.totals.size) fail(id, "size differs from the sum of its children");
    if (tree.allocated(id) != sums.totals.allocated) fail(id, "allocated differs from the sum of its children");
    if (tree.files(id) != sums.totals.files) fail(id, "files differs from the sum of its children");
    if (tree.folders(id) != sums.folders) fail(id, "folders differs from the sum of its children");
  }
  for (NodeId id = 1; id < n && problem.empty(); ++id) {
    if (!seen[id] && tree.is_live(id)) fail(id, "live node in no children list");
  }
  return problem;
}

}  // namespace tarnwick
