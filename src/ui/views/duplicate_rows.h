// What the Duplicados page decides, apart from drawing it: the flattened
// rows of the group list, the texts of the summary, headers, files and the
// move button, the marks and the move of the marked files, and what the
// duplicates job (ui/jobs/duplicates_job.h) finds.
//
// GUI thread. Nothing here includes the toolkit.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/format.h"
#include "duplicates.h"
#include "engine/model.h"
#include "engine/node_set.h"
#include "ui/commands/commands.h"
#include "ui/jobs/job_registry.h"
#include "ui/views/duplicates_state.h"

namespace tarnwick {

struct AppState;

// [SECTION] Rows and texts

std::vector<DuplicateListRow> flatten_duplicate_rows(std::span<const DuplicateGroup> groups);

// "{} grupo(s). Até {} podem ser liberados." in the Auto unit, and
// " {} arquivo(s) não puderam ser lidos." when some could not be read.
std::string duplicates_summary(std::span<const DuplicateGroup> groups, uint64_t unreadable);
// The same line from the count of groups and the bytes they could free.
std::string duplicates_summary(size_t group_count, uint64_t reclaimable, uint64_t unreadable);
// "{name}: {n} cópias, até {} liberáveis", the name being the last
// component of the first file's path.
std::string duplicate_header_text(const DuplicateGroup& group, SizeUnit unit);
// Size, modification time and full path, three blanks apart.
std::string duplicate_file_text(const DuplicateEntry& entry, SizeUnit unit);
// The bytes of that text before the path: drawn in a narrow row they stay,
// and the path gives up its start (elide_path's lead).
size_t duplicate_file_path_start(const DuplicateEntry& entry, SizeUnit unit);
// The summed sizes of the listed files that are marked (saturating).
uint64_t marked_total(std::span<const DuplicateGroup> groups, const NodeSet& marked);
// "Mover marcados para a Lixeira ({count}, {size})…": the count is the whole
// marked set's, plain; the size is `marked_total`'s, in the Auto unit.
std::string move_marked_label(size_t marked_count, uint64_t total);

// [SECTION] Marks

struct MarkToggle {
  NodeId node = kNoNode;
  bool marked = false;
  bool operator==(const MarkToggle&) const = default;
};
// Every file but the first of each group, marked.
std::vector<MarkToggle> mark_copies_toggles(std::span<const DuplicateGroup> groups);
// In the order given: marked inserts, unmarked removes. `marked` is a set
// of ids (the page's NodeSelection, or a plain set).
template <class Marks>
void apply_mark_toggles(Marks& marked, std::span<const MarkToggle> toggles) {
  for (const MarkToggle& toggle : toggles) {
    if (toggle.marked)
      marked.insert(toggle.node);
    else
      marked.erase(toggle.node);
  }
}

// The marked ids that a group lists, in list order. A mark outside every
// group is never moved: no keep-one-copy check could vouch for it.
std::vector<NodeId> listed_marks(std::span<const DuplicateGroup> groups, const NodeSet& marked);
// The command of the move button: none when no listed file is marked; the
// "Exclusão não permitida" message when the keep-one-copy check refuses
// (it reads the disk); otherwise the move to the trash of `listed_marks`,
// whose confirmation is where anything actually moves.
std::optional<Command> move_marked_command(const std::vector<DuplicateGroup>& groups,
                                           const NodeSet& marked);

// [SECTION] What the job finds

// What the job sends: the groups with their list rows and the bytes they
// could free, made on the job's thread, so that taking a result of a
// million files costs the window no pass over them.
struct DuplicatesFound {
  std::vector<DuplicateGroup> groups;
  std::vector<DuplicateListRow> rows;
  uint64_t reclaimable = 0;
};

using DuplicateFinder =
    std::function<std::vector<DuplicateGroup>(std::vector<DuplicateCandidate>, DuplicateCriterion, DuplicateProgress&)>;

// Removes the files that are no longer live, then the groups left with
// fewer than two.
void drop_dead_duplicates(std::vector<DuplicateGroup>& groups, const Tree& tree);

// The bytes the groups could free.
uint64_t reclaimable_total(std::span<const DuplicateGroup> groups);

}  // namespace tarnwick
