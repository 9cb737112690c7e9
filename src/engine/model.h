// The analysis tree: one array of nodes addressed by `NodeId`.
//
// Ids are indexes that never change: nodes are only appended, and a removed
// node stays in the array with the removed flag, so any part of the program
// may keep a NodeId across frames. Every folder stores the totals of
// everything below it, updated along the chain of ancestors, so a folder's
// size is ready to show while the scan still runs.
//
// The operations take no lock: the caller holds a `SharedTree`'s read lock
// for the const ones and its write lock for the others. A NodeId out of range
// is an invariant violation. Scan workers, the folder refresh and the index
// loader all build nodes through the functions below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/saturating.h"

namespace tarnwick {

using NodeId = uint32_t;
inline constexpr NodeId kNoNode = 0xFFFFFFFFu;

using NodeFlags = uint8_t;
inline constexpr NodeFlags kFolder = 0x01;      // a folder (also with kLink)
inline constexpr NodeFlags kLink = 0x02;        // link or mount root: never descended, size 0
inline constexpr NodeFlags kUnreadable = 0x04;  // listing failed or stopped early
inline constexpr NodeFlags kRemoved = 0x08;     // left the tree; id never reused
inline constexpr NodeFlags kOffline = 0x10;     // data not on the local disk
inline constexpr NodeFlags kCompressed = 0x20;
inline constexpr NodeFlags kHidden = 0x40;
// A file known to have more than one name: it had when it was read, or a
// name read later holds its file id. Set only when hard links are counted
// once; never stored in an index file.
inline constexpr NodeFlags kLinked = 0x80;

// Hard-link identity of a file: (device, inode). Zero when not collected.
struct FileId {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileId&) const = default;
  bool empty() const { return device == 0 && inode == 0; }
};
struct FileIdHash {
  size_t operator()(const FileId& id) const {
    // Inodes of one device differ in their low bits; mix in the device.
    return std::hash<uint64_t>{}(id.inode * 0x9E3779B97F4A7C15ull ^ id.device);
  }
};

// One item of a folder listing.
struct ScanEntry {
  std::string name;  // as the system gave it: raw bytes, maybe not UTF-8
  uint64_t size = 0;
  uint64_t allocated = 0;
  int64_t modified = 0;
  int64_t accessed = 0;
  int64_t created = 0;
  FileId file_id;  // of every file, only when hard links are counted once (see kLinked)
  NodeFlags flags = 0;
};

// A copy of one node's fields, and the record a node is appended from. The
// string views of a copy stay valid while the tree lives (names are never
// freed, only superseded).
struct TreeNode {
  std::string_view name;      // display name, UTF-8
  std::string_view raw_name;  // the system's bytes when the name is not UTF-8, else empty
  uint64_t size = 0;
  uint64_t allocated = 0;
  uint64_t files = 0;
  uint64_t folders = 0;
  int64_t modified = 0;
  int64_t accessed = 0;
  int64_t created = 0;
  NodeId parent = kNoNode;
  NodeFlags flags = 0;
};

class PreparedChildren;
struct TotalsDelta;

class Tree {
 public:
  class ChildRange;

  // A tree whose root node carries `root_path` as name, with zero times.
  // `new_tree` is the form that reads the root's times from the disk.
  explicit Tree(std::string root_path);
  ~Tree();
  Tree(Tree&&) noexcept;
  Tree& operator=(Tree&&) noexcept;
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  // A copy that the original's ids, node fields, children lists (removed
  // nodes' included), file ids, messages, error count and generation all
  // hold for. Names superseded by renames are left behind. Not while
  // appends are shared.
  Tree copy() const;

  NodeId node_count() const { return count_; }
  bool contains(NodeId id) const { return id < count_; }

  TreeNode node(NodeId id) const;
  std::string_view name(NodeId id) const;
  std::string_view raw_name(NodeId id) const;
  uint64_t size(NodeId id) const;
  uint64_t allocated(NodeId id) const;
  uint64_t files(NodeId id) const;
  uint64_t folders(NodeId id) const;
  int64_t modified(NodeId id) const;
  int64_t accessed(NodeId id) const;
  int64_t created(NodeId id) const;
  NodeId parent(NodeId id) const;
  NodeFlags flags(NodeId id) const;
  bool is_folder(NodeId id) const { return (flags(id) & kFolder) != 0; }
  // True when neither the node nor an ancestor carries kRemoved (and the id is in range).
  bool is_live(NodeId id) const;

  ChildRange children(NodeId id) const;
  NodeId first_child(NodeId id) const;
  NodeId next_sibling(NodeId id) const;
  size_t child_count(NodeId id) const;
  // The figure `read_children` reads with each child.
  enum class Figure : uint8_t { Size, Allocated, Files };
  // Reads a children list in batches: `cursor` starts as first_child(folder)
  // and moves past what was read. Writes up to out.size() children, each
  // with its figure, and returns how many (0 once the list is over). For
  // loops over very long lists, where a call per child would dominate.
  size_t read_children(NodeId& cursor, Figure figure, std::span<std::pair<uint64_t, NodeId>> out) const;

  // With hard links counted once, every file holds its id, whatever number
  // of names it had when read (those with several carry kLinked); of the
  // names of one file, only one carries the file's allocated space and the
  // others have 0. Folders, and every node of a tree read without that
  // option, hold none (an empty id). A refresh reads these to keep each file
  // counted once. The ids take 8 bytes a node, only in a tree that has any.
  FileId file_id(NodeId id) const;
  void set_file_id(NodeId id, const FileId& file_id);  // an id with inode 0 (an empty one) clears it
  size_t file_id_count() const;                        // the nodes holding an id

  const std::string& root_path() const { return root_path_; }
  const std::vector<std::string>& errors() const { return errors_; }
  std::vector<std::string>& errors() { return errors_; }
  uint64_t error_count() const { return error_count_; }
  void set_error_count(uint64_t n) { error_count_ = n; }
  uint64_t generation() const { return generation_; }
  void bump_generation() { ++generation_; }

  // Low-level edits for the model operations and the loaders.
  // Appends a node with every field of `node` (its parent included; the
  // names are copied) without linking it into any children list, and
  // returns its id. The scan, the refresh merge and the index loader all
  // add their nodes through this one call.
  NodeId append_node(const TreeNode& node);
  void set_name(NodeId id, std::string_view name, std::string_view raw_name);
  void set_totals(NodeId id, uint64_t size, uint64_t allocated, uint64_t files, uint64_t folders);
  // Adds a listing's totals to one folder (sums saturate; the modified time
  // becomes the newest).
  void add_totals(NodeId id, const TotalsDelta& delta);
  void set_times(NodeId id, int64_t modified, int64_t accessed, int64_t created);
  void set_modified(NodeId id, int64_t modified);
  void set_flags(NodeId id, NodeFlags flags);
  void set_parent(NodeId id, NodeId parent);
  // Replaces a node's children list; the ids keep their parent fields.
  void set_children(NodeId id, const std::vector<NodeId>& children);
  // Appends `child` at the end of `parent`'s list; `tail` is the parent's
  // current last child (kNoNode when it has none).
  void link_child_after(NodeId parent, NodeId tail, NodeId child);
  void unlink_child(NodeId parent, NodeId child);

  // Bytes of memory the tree holds, for measurements.
  size_t memory_bytes() const;

  // Several threads appending at once (the scan's workers). Between
  // begin_shared_appends and end_shared_appends, both called under the
  // write lock, nodes come only through these three steps:
  // - reserve_children gives a prepared listing its ids and name bytes. Its
  //   callers take turns (under a lock of their own) but need not hold the
  //   tree's lock; when it returns false the storage has to move, and the
  //   call is repeated with `readers_excluded`, under the write lock.
  // - write_reserved fills the reserved records, outside every lock.
  // - link_prepared_children publishes them, under the write lock and in the
  //   order of the reservations. Until then no reader can reach them:
  //   node_count() covers only published nodes.
  void begin_shared_appends();
  void end_shared_appends();
  bool reserve_children(NodeId parent, PreparedChildren& children, bool readers_excluded);
  void write_reserved(PreparedChildren& children);

 private:
  friend std::vector<NodeId> link_prepared_children(Tree&, NodeId, PreparedChildren&&, TotalsDelta&);
  void publish_reserved(PreparedChildren& children);

  struct Impl;
  std::unique_ptr<Impl> impl_;
  NodeId count_ = 0;
  std::string root_path_;
  std::vector<std::string> errors_;
  uint64_t error_count_ = 0;
  uint64_t generation_ = 1;
};

class Tree::ChildRange {
 public:
  class iterator {
   public:
    using value_type = NodeId;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    iterator(const Tree* t, NodeId id) : t_(t), id_(id) {}
    NodeId operator*() const { return id_; }
    iterator& operator++() {
      id_ = t_->next_sibling(id_);
      return *this;
    }
    iterator operator++(int) {
      iterator old = *this;
      ++*this;
      return old;
    }
    bool operator==(const iterator& o) const { return id_ == o.id_; }

   private:
    const Tree* t_ = nullptr;
    NodeId id_ = kNoNode;
  };
  ChildRange(const Tree* t, NodeId first) : t_(t), first_(first) {}
  iterator begin() const { return {t_, first_}; }
  iterator end() const { return {t_, kNoNode}; }
  bool empty() const { return first_ == kNoNode; }
  std::vector<NodeId> to_vector() const;

 private:
  const Tree* t_;
  NodeId first_;
};

// The most error messages a tree keeps; all are counted.
inline constexpr size_t kMaxErrorMessages = 500;

// A tree whose root takes its modified and accessed times from the disk
// (links followed); unreadable metadata leaves them 0.
Tree new_tree(std::string root_path);

// Adds one listing below `parent`, replacing its children, and adds the
// listing's totals to the parent and every ancestor. Returns the new children
// that are folders and not links, in listing order.
std::vector<NodeId> add_scanned_children(Tree& tree, NodeId parent, std::vector<ScanEntry>&& entries);

// What a listing adds to the folders above it: the sums of its files, its
// file and folder counts and the newest modified time of its files.
struct TotalsDelta {
  uint64_t size = 0, allocated = 0, files = 0, folders = 0;
  int64_t newest = 0;
  bool empty() const { return files == 0 && folders == 0 && size == 0 && allocated == 0; }
  void add(const TotalsDelta& other);  // sums saturate; newest is the larger
};

// Adds `delta` to `from` and its ancestors, to `levels` folders at most.
// Returns the highest folder reached when folders above it were left out,
// else kNoNode (the root was reached). The generation is not changed.
NodeId add_to_ancestors(Tree& tree, NodeId from, const TotalsDelta& delta, size_t levels = SIZE_MAX);

// A listing turned into node records ahead of insertion: the per-entry work
// (name checks, lossy display names, the listing's totals) is done here,
// without the tree, so that scan workers do it before taking the write lock.
// add_scanned_children(t, p, e) is add_prepared_children(t, p, PreparedChildren(e)).
class PreparedChildren {
 public:
  explicit PreparedChildren(std::vector<ScanEntry>&& entries);
  PreparedChildren(PreparedChildren&&) noexcept = default;
  PreparedChildren& operator=(PreparedChildren&&) noexcept = default;

  // After Tree::write_reserved: the ids of the folders that are not links,
  // in listing order.
  const std::vector<NodeId>& reserved_folders() const { return descend_; }
  // After Tree::write_reserved: frees what only the writing needed, on the
  // thread that made it, and gives back the entries (emptied is up to the
  // caller). What the publication needs stays.
  std::vector<ScanEntry> release_written();

 private:
  friend class Tree;
  friend std::vector<NodeId> link_prepared_children(Tree&, NodeId, PreparedChildren&&, TotalsDelta&);
  // Entry i's record; `display` walks displays_ along with i.
  TreeNode node_at(size_t i, size_t& display) const;

  std::vector<ScanEntry> entries_;
  // The lossy names of the entries that are not UTF-8, by entry index.
  std::vector<std::pair<size_t, std::string>> displays_;
  std::vector<NodeId> ids_, descend_;  // the results: all ids, and the folders to descend into
  TotalsDelta totals_;
  size_t name_bytes_ = 0;  // what the names take in the tree, raw names included
  size_t with_ids_ = 0;    // entries that carry a file id
  // Set by a reservation:
  NodeId parent_ = kNoNode;
  NodeId first_ = kNoNode;  // the first id; kNoNode when not reserved
  uint64_t name_offset_ = 0;
  char* name_room_ = nullptr;
  char* name_block_ = nullptr;  // the block of name_room_, up to name_block_end_
  char* name_block_end_ = nullptr;
  // Set by write_reserved, for the steps only a publication may take:
  size_t reserved_count_ = 0;
  std::vector<NodeId> linked_folders_;  // folders that are links: counted, never descended
  std::vector<std::pair<NodeId, uint64_t>> raw_name_offsets_;
  std::vector<std::pair<NodeId, FileId>> file_ids_;
  struct WideTime {
    NodeId id;
    int which;
    int64_t value;
  };
  std::vector<WideTime> wide_times_;
};
// add_scanned_children for a prepared listing; the records are consumed.
std::vector<NodeId> add_prepared_children(Tree& tree, NodeId parent, PreparedChildren&& children);
// The same without the walk up: the listing's totals are left in `delta` for
// the caller to pass on with add_to_ancestors (the generation does change).
std::vector<NodeId> link_prepared_children(Tree& tree, NodeId parent, PreparedChildren&& children,
                                           TotalsDelta& delta);

// Every file below `start` (depth first, last child first); `start` itself
// when it is a file.
void visit_files(const Tree& tree, NodeId start, const std::function<void(NodeId)>& visitor);

// The operating-system path of a node: the root path plus one component per
// node below the root (raw names where present).
std::string node_path(const Tree& tree, NodeId id);

// Tree::is_live for many nodes of one unchanged tree: every answer is kept,
// so the folders that the nodes asked about share are looked at once (a
// million files of a deep tree cost a walk up per folder, not per file).
class LiveNodes {
 public:
  explicit LiveNodes(const Tree& tree) : tree_(tree), known_(tree.node_count(), kUnknown) {}
  bool operator()(NodeId id);

 private:
  static constexpr uint8_t kUnknown = 0, kLive = 1, kGone = 2;
  const Tree& tree_;
  std::vector<uint8_t> known_;
  std::vector<NodeId> path_;  // kept between calls: no allocation per id
};

// The files below a folder in the order of visit_files, taken a slice at a
// time, each with its path (each folder's path built once, from its
// parent's). The caller holds the tree's read lock for one call and may let
// it go between calls, so that a walk of a million files never holds the
// lock for long: the jobs that read the open tree walk it so. Nodes removed
// between two calls are skipped; files added below a folder already walked
// are not seen.
class FileSliceWalk {
 public:
  explicit FileSliceWalk(NodeId folder) : folder_(folder) {}
  // Hands up to `max_files` files to `visit` with their paths; false once the
  // walk is over (`folder` itself, when it is a file, is its one file).
  bool next(const Tree& tree, size_t max_files, const std::function<void(NodeId, std::string&&)>& visit);

 private:
  struct Pending {
    NodeId id;
    uint32_t parent;  // index into paths_
  };
  NodeId folder_;
  bool started_ = false;
  bool checking_ = false;  // the tree changed since the walk began: pending nodes may be gone
  uint64_t generation_ = 0;
  std::vector<std::string> paths_;
  std::vector<Pending> stack_;
};
// The raw name when present, else the display name.
std::string node_name(const Tree& tree, NodeId id);

// The nodes `ids` and their ancestors copied into a tree of their own, for
// work that reads their names, paths and figures after the analysis's lock
// is let go: every field of each node (its parent the copy's), the root
// path; no children lists, file ids or messages. Each id in `ids` is
// rewritten to its id in the copy. An id out of range is an invariant
// violation.
Tree extract_nodes(const Tree& tree, std::span<NodeId> ids);

void mark_unreadable(Tree& tree, NodeId id, std::string message);
// Flags the node removed and subtracts its totals from its ancestors
// (saturating). Does nothing for the root or a node already gone. With hard
// links counted once, the space a removed name carried for a file that
// keeps a name elsewhere goes to that name (count_linked_files_once).
void remove_node(Tree& tree, NodeId id);

// With hard links counted once, a file of several names has its allocated
// space carried by one of its live names, the one a scan with one worker
// meets first, and 0 on the others. After names of such files came or
// went, count_linked_files_once brings each file of `files` back to that:
// - its names are those in `read_again` (live names just read, whose
//   allocated space is fresh) and every other live name holding its id,
//   less those for which `read_part` is true (names of the part read again
//   that are not in `read_again`). Each of these others is marked kLinked:
//   the file is known to have several names, even where a name was read
//   while it had one;
// - its space is the largest a name read again carries when there is one,
//   else the largest any name or `known_space` holds;
// - unless exactly one name carries that space, the first met takes it and
//   the others 0, and their folders' totals follow.
// One pass over the tree finds the names. The generation is not changed.
struct LinkedFile {
  uint64_t known_space = 0;
  std::vector<NodeId> read_again;
};
using LinkedFiles = std::unordered_map<FileId, LinkedFile, FileIdHash>;
void count_linked_files_once(Tree& tree, LinkedFiles&& files, const std::function<bool(NodeId)>& read_part = {});

// Makes node `id` match node `other_id` of `other`, keeping the ids of the
// children that still exist (their fields, file ids included, come from
// `other`); `kept` holds ids of `other` whose counterpart keeps its current
// subtree untouched.
void merge_subtree(Tree& tree, NodeId id, const Tree& other, NodeId other_id,
                   const std::unordered_set<NodeId>& kept);
// merge_subtree of `other`'s root into `id`, then the ancestors' totals are
// recomputed from their children.
void merge_and_reaggregate(Tree& tree, NodeId id, const Tree& other, const std::unordered_set<NodeId>& kept);

// Checks the structural invariants (each live node in exactly one children
// list, its parent's; folder totals equal the sums over live children).
// Returns an empty text when they hold, else what is wrong. For tests.
std::string check_tree(const Tree& tree);

// A Tree behind a reader-writer lock, shared by the window, the scan thread
// and its workers.
class LockedTree {
 public:
  explicit LockedTree(Tree tree) : tree_(std::move(tree)) {}

  class Read {
   public:
    explicit Read(const LockedTree& t) : lock_(t.mutex_), tree_(&t.tree_) {}
    const Tree& operator*() const { return *tree_; }
    const Tree* operator->() const { return tree_; }

   private:
    std::shared_lock<std::shared_mutex> lock_;
    const Tree* tree_;
  };
  class Write {
   public:
    explicit Write(LockedTree& t) : lock_(t.mutex_), tree_(&t.tree_) {}
    Write(LockedTree& t, std::try_to_lock_t) : lock_(t.mutex_, std::try_to_lock), tree_(&t.tree_) {}
    bool owns_lock() const { return lock_.owns_lock(); }
    Tree& operator*() const { return *tree_; }
    Tree* operator->() const { return tree_; }

   private:
    std::unique_lock<std::shared_mutex> lock_;
    Tree* tree_;
  };
  Read read() const { return Read(*this); }
  Write write() { return Write(*this); }
  // The tree without its lock, only for the calls it allows without one
  // (reserve_children and write_reserved while appends are shared).
  Tree& unlocked() { return tree_; }
  // The write lock when it is free right now, else nothing.
  std::optional<Write> try_write() {
    std::optional<Write> w(std::in_place, *this, std::try_to_lock);
    if (!w->owns_lock()) w.reset();
    return w;
  }

 private:
  mutable std::shared_mutex mutex_;
  Tree tree_;
};
using SharedTree = std::shared_ptr<LockedTree>;

inline SharedTree make_shared_tree(Tree tree) { return std::make_shared<LockedTree>(std::move(tree)); }

}  // namespace tarnwick
