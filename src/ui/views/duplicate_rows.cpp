/*
 * Turns the groups a duplicates search found into what the Duplicados page shows and does, without
 * drawing anything. flatten_duplicate_rows lays the groups out as one list of header and file rows
 * that index back into the groups. The text helpers build the summary, header, file and button
 * lines, and duplicate_file_path_start gives the byte offset where the path starts in a file line.
 * The marking helpers turn the groups and the marked set into toggles, listed ids, a byte total
 * and the move command. drop_dead_duplicates trims the groups to files still live in the tree.
 */
#include "ui/views/duplicate_rows.h"

#include "base/saturating.h"
#include "base/winutil.h"
#include "ui/state/app_state.h"

namespace tarnwick {

// [SECTION] Rows and texts

std::vector<DuplicateListRow> flatten_duplicate_rows(std::span<const DuplicateGroup> groups) {
  std::vector<DuplicateListRow> rows;
  // Starts at the group count for the header rows, then adds every entry, so groups of 3 and 2
  // files reserve 7 rows.
  size_t count = groups.size();
  for (const DuplicateGroup& group : groups) count += group.entries.size();
  rows.reserve(count);
  for (uint32_t g = 0; g < groups.size(); ++g) {
    // The header row is followed by its files in entry order, so each row's index matches its
    // place in the list.
    rows.push_back({0, g, 0});
    for (uint32_t m = 0; m < groups[g].entries.size(); ++m) rows.push_back({1, g, m});
  }
  return rows;
}

uint64_t reclaimable_total(std::span<const DuplicateGroup> groups) {
  uint64_t reclaimable = 0;
  // Saturating, so a huge total stops at the maximum instead of wrapping to a small number.
  for (const DuplicateGroup& group : groups) reclaimable = saturating_add(reclaimable, group_reclaimable_bytes(group));
  return reclaimable;
}

std::string duplicates_summary(std::span<const DuplicateGroup> groups, uint64_t unreadable) {
  return duplicates_summary(groups.size(), reclaimable_total(groups), unreadable);
}

std::string duplicates_summary(size_t group_count, uint64_t reclaimable, uint64_t unreadable) {
  std::string text = format_count(group_count) + " grupo(s). Até " + format_size(reclaimable, SizeUnit::Auto) +
                     " podem ser liberados.";
  // The unreadable clause is added only when some file failed, so a clean search gives a
  // one-sentence summary.
  if (unreadable != 0) text += " " + format_count(unreadable) + " arquivo(s) não puderam ser lidos.";
  return text;
}

std::string duplicate_header_text(const DuplicateGroup& group, SizeUnit unit) {
  std::string name;
  if (!group.entries.empty()) {
    const std::string& path = group.entries.front().path;
    // A path with no slash is used whole; an empty group gives an empty name, so the header starts
    // with ": ".
    const size_t slash = path.rfind('/');
    name = display_text(slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1));
  }
  return name + ": " + std::to_string(group.entries.size()) + " cópias, até " +
         format_size(group_reclaimable_bytes(group), unit) + " liberáveis";
}

namespace {

std::string duplicate_file_lead(const DuplicateEntry& entry, SizeUnit unit) {
  // The file line and the path offset both come from this lead, so the offset always matches the
  // text it points into.
  return format_size(entry.size, unit) + "   " + format_timestamp(entry.modified, "%d/%m/%Y %H:%M") + "   ";
}

}  // namespace

std::string duplicate_file_text(const DuplicateEntry& entry, SizeUnit unit) {
  return duplicate_file_lead(entry, unit) + display_text(entry.path);
}

size_t duplicate_file_path_start(const DuplicateEntry& entry, SizeUnit unit) {
  // This is the length of the lead alone, so it is the byte where display_text(entry.path) starts
  // in duplicate_file_text.
  return duplicate_file_lead(entry, unit).size();
}

uint64_t marked_total(std::span<const DuplicateGroup> groups, const NodeSet& marked) {
  uint64_t total = 0;
  // An empty set skips the scan over every entry.
  if (marked.empty()) return total;
  for (const DuplicateGroup& group : groups)
    for (const DuplicateEntry& entry : group.entries)
      if (marked.contains(entry.node)) total = saturating_add(total, entry.size);
  return total;
}

std::string move_marked_label(size_t marked_count, uint64_t total) {
  return "Mover marcados para a Lixeira (" + std::to_string(marked_count) + ", " + format_size(total, SizeUnit::Auto) +
         ")\xE2\x80\xA6";
}

// [SECTION] Marks

std::vector<MarkToggle> mark_copies_toggles(std::span<const DuplicateGroup> groups) {
  std::vector<MarkToggle> toggles;
  // Starting at index 1 leaves the first file of each group unticked, so a group of 3 gives 2
  // toggles, and the toggles only ever mark.
  for (const DuplicateGroup& group : groups)
    for (size_t i = 1; i < group.entries.size(); ++i) toggles.push_back({group.entries[i].node, true});
  return toggles;
}

std::vector<NodeId> listed_marks(std::span<const DuplicateGroup> groups, const NodeSet& marked) {
  // A file belongs to one group at most, so no id comes twice.
  std::vector<NodeId> ids;
  if (marked.empty()) return ids;
  for (const DuplicateGroup& group : groups)
    for (const DuplicateEntry& entry : group.entries)
      if (marked.contains(entry.node)) ids.push_back(entry.node);
  return ids;
}

std::optional<Command> move_marked_command(const std::vector<DuplicateGroup>& groups,
                                           const NodeSet& marked) {
  std::vector<NodeId> ids = listed_marks(groups, marked);
  if (ids.empty()) return std::nullopt;
  // The check gets the ids as a set, while the command keeps them in list order.
  const std::unordered_set<NodeId> listed(ids.begin(), ids.end());
  auto kept = check_keep_one_copy(groups, listed);
  if (!kept) return ShowMessage{"Exclusão não permitida", std::move(kept.error())};
  return MoveToRecycleBin{std::move(ids)};
}

void drop_dead_duplicates(std::vector<DuplicateGroup>& groups, const Tree& tree) {
  LiveNodes live(tree);
  for (DuplicateGroup& group : groups)
    std::erase_if(group.entries, [&](const DuplicateEntry& e) { return !live(e.node); });
  // Runs after the dead files are gone, so a group of 3 that lost 2 files is removed instead of
  // listing a single copy.
  std::erase_if(groups, [](const DuplicateGroup& g) { return g.entries.size() < 2; });
}

}  // namespace tarnwick
