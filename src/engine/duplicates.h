// Duplicate files below one folder of an analysis, and the check that lets
// marked copies go to the trash only while every group keeps a real copy.
//
// Use from the Duplicados view and its job:
//   job thread, tree read-locked a slice at a time: DuplicateCandidateWalk w(folder, min_bytes); w.next(...)
//   job thread (owns the candidates): auto groups = find_duplicates(std::move(c), criterion, *progress);
//   GUI thread, before trashing:   check_keep_one_copy(groups, marked)
// After collecting, nothing here touches the tree: node ids in the groups may
// later name removed nodes, and repairing them is the caller's business.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/result.h"
#include "engine/model.h"

namespace tarnwick {

enum class DuplicateCriterion : uint8_t {
  content = 0,         // size, SHA-256 of the first 64 KiB, SHA-256 of the whole file
  name_size_date = 1,  // lower-case name, size and modification time (whole seconds)
  name_size = 2,
  name_only = 3,
};
// The choice's caption in the Duplicados view ("Conteúdo (SHA-256)", ...).
std::string_view duplicate_criterion_caption(DuplicateCriterion criterion);

struct DuplicateCandidate {
  std::string path;  // node_path: the system's bytes
  std::string name;  // display name lower-cased with full Unicode rules
  uint64_t size = 0;
  int64_t modified = 0;
  NodeId node = kNoNode;
  NodeFlags flags = 0;
};

struct DuplicateEntry {
  std::string path;
  std::string name;
  uint64_t size = 0;
  int64_t modified = 0;  // whole seconds, 0 when unknown or before 1970
  NodeId node = kNoNode;
};

// Two or more files judged equal, in path order. A content search records
// each file's size and time as it read the file; the name criteria read
// nothing and keep the analysis's.
struct DuplicateGroup {
  std::vector<DuplicateEntry> entries;
  bool read_by_search = false;
};

// Progress and cancel of one content search, shared by the job and the view
// (the view makes a fresh one per search). The counters only grow; `total`
// is stored once, after grouping by size. The name criteria leave all of it
// untouched.
struct DuplicateProgress {
  std::atomic<uint64_t> gathered{0};    // candidates gathered so far, before the comparison
  std::atomic<uint64_t> total{0};       // files of every size shared by two or more
  std::atomic<uint64_t> processed{0};   // of those, done with their first 64 KiB
  std::atomic<uint64_t> unreadable{0};  // files left out because a read failed
  std::atomic<bool> cancel{false};
};

using Sha256Digest = std::array<unsigned char, 32>;

// Every file below `start` (visit_files order) with a size of at least
// max(1, minimum) bytes that is not a link. The caller holds the read lock.
std::vector<DuplicateCandidate> collect_duplicate_candidates(const Tree& tree, NodeId start, uint64_t minimum);
// The same a slice at a time (FileSliceWalk), for a job that lets the
// tree's read lock go between slices.
class DuplicateCandidateWalk {
 public:
  DuplicateCandidateWalk(NodeId start, uint64_t minimum) : walk_(start), minimum_(minimum) {}
  // Appends the candidates among up to `max_files` files; false once over.
  bool next(const Tree& tree, size_t max_files, std::vector<DuplicateCandidate>& out);

 private:
  FileSliceWalk walk_;
  uint64_t minimum_;
};

// Groups of duplicates ordered by compare_duplicate_groups (a criterion
// byte outside the four values means content). Never fails:
// files that cannot be read are counted in `progress.unreadable` and left
// out. A raised cancel gives an empty list. Content mode leaves offline
// files out, reads only regular files, and treats further hard links of one
// file (same device and inode) as that file, never as copies of it. It may
// hash on several threads; the result does not depend on that.
std::vector<DuplicateGroup> find_duplicates(std::vector<DuplicateCandidate> candidates, DuplicateCriterion criterion,
                                            DuplicateProgress& progress);

// SHA-256 of a regular file's first 64 KiB (`partial`) or of all of it. No
// result when it cannot be opened or read, is not a regular file, or
// `cancel` is raised (tested before every read).
std::optional<Sha256Digest> hash_file_sha256(std::string_view path, bool partial, const std::atomic<bool>& cancel);

// Path order: component by component, each compared by its bytes, a path
// before any longer path that it begins. So "/x/a/f" sorts before "/x/a b/f".
bool path_order_less(std::string_view a, std::string_view b);

// The sum of the entries' sizes minus the largest one (0 when empty): the
// bytes freed by keeping only the largest copy.
uint64_t group_reclaimable_bytes(const DuplicateGroup& group);

// True when `a` goes first: larger reclaimable bytes, then the first entry's
// path in path order.
bool compare_duplicate_groups(const DuplicateGroup& a, const DuplicateGroup& b);

// Whether the marked files may go to the trash: every group with marks must
// keep an unmarked copy that is still on disk unchanged (a regular file, not
// a link, same size, modified within 1 s of the recorded time unless that
// was 0, and not the same file as a marked one), and every marked file must
// itself be unchanged. Fails with the Portuguese text to show under
// "Exclusão não permitida": no copy would be left ("Mantenha pelo menos uma
// cópia…"), or a kept or marked file changed ("A cópia que ficaria mudou…",
// "Um arquivo mudou…") with the step that clears it: a new search when the
// group's sizes and times are the search's own, else a refresh of the folder
// first. Groups without marks are not looked at.
Result<Ok, std::string> check_keep_one_copy(const std::vector<DuplicateGroup>& groups,
                                            const std::unordered_set<NodeId>& selected);

}  // namespace tarnwick
