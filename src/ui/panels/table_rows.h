// What the folder list decides, apart from drawing it: its twelve columns
// and the column set of each list, the header's sort changes, the order of
// rows (`compare_rows`), the texts and styles of cells, the selection rules
// of clicks and the entries of the rows' context menu. Node styles are
// shared with the folder tree.
//
// GUI thread; the tree is read under the caller's read lock. Nothing here
// includes the toolkit.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/format.h"
#include "desktop/owners.h"
#include "engine/model.h"
#include "settings/prefs.h"
#include "ui/commands/commands.h"
#include "ui/panels/list_sort.h"
#include "ui/widgets/widget_geometry.h"

namespace tarnwick {

struct AppState;

// [SECTION] Columns and sort state

struct ColumnInfo {
  const char* caption;
  float width;  // initial width in points
  bool right_aligned;
};
// The date columns start as wide as the date format in force needs.
ColumnInfo column_info(ListColumn column, DateFormat dates);
// The texts a date column must hold in the format: its pattern written with
// each digit in turn (the widest digit makes the widest date) and "—".
std::vector<std::string> date_width_texts(DateFormat dates);

// The column set of each list, in display order.
std::vector<ListColumn> detail_columns(const Preferences& prefs);
std::vector<ListColumn> largest_columns();
std::vector<ListColumn> find_columns();

// The header text: the caption, with " ↑" or " ↓" on the sorted column.
std::string header_caption(ListSort sort, ListColumn column);
// Whether a click on the header of `column` can change the sort.
bool header_clickable(ListSort sort, ListColumn column);
// The sort change of a click on that header (direction 2 when it does
// nothing): the same column flips; another column starts descending, except
// "Nome" and "Pasta", which start ascending.
ListSort header_click(ListSort sort, ListColumn column);

// [SECTION] Order

// One id with its sort key, built once per sort: a number, or for the text
// columns the first 16 bytes of the text as two big-endian numbers, with the
// rest of the text in the context's arena. A prefix that every text of the
// sort shares (the folder of a path) is left out of the keys.
struct SortRow {
  uint64_t key = 0;
  uint64_t key2 = 0;
  uint32_t text_begin = 0, text_end = 0;  // the text after the 16 key bytes
  NodeId id = 0;
};
struct SortContext {
  ListColumn column = ListColumn::Nome;
  bool descending = false;
  std::string texts;  // arena of the text keys
};
// The keys of `ids` for the column: "Nome" the name lower-cased by the
// Unicode rules (compared by UTF-8 bytes, a prefix first); "Pasta" the
// node's own path compared component by component; "% do pai" the node's
// own measure; "Custo" the allocated space; "Atributos" the flag byte;
// "Proprietário" nothing (all equal). Resets the context's arena.
std::vector<SortRow> make_sort_rows(const Tree& tree, std::span<const NodeId> ids, SizeMetric metric,
                                    SortContext& context);
// True when `a` goes before `b`; equal keys keep ascending ids in both
// directions, so the order is total.
bool compare_rows(const SortContext& context, const SortRow& a, const SortRow& b);
// Sorts the ids by the list's sort state, in the order `compare_rows`
// defines; direction 2 leaves them as they are. Number columns take a radix
// sort of (key, id), text columns a radix sort on their first key bytes.
// It is `gather_sort_keys` and `sort_gathered` in a row.
void sort_node_list(const Tree& tree, std::vector<NodeId>& ids, ListSort sort, SizeMetric metric);

// The sort in two steps, so that a job can do the long part away from the
// window's thread and without the tree's lock. `gather_sort_keys` reads,
// under the caller's read lock, what the order needs: the number keys; the
// names of one folder's children, copied (once the lock is let go, a
// refresh may put another tree in the analysis's place and free the old
// one's names); for a list across folders, the path keys, made there and
// then. `sort_gathered` needs no tree and gives the ids in order, or none
// when `cancel` was raised (checked between steps).
struct SortKeys {
  ListSort sort;
  std::vector<std::pair<uint64_t, NodeId>> numbers;  // a number column: the key, direction applied
  // "Nome", or "Pasta" in one folder: each name's end in `name_bytes`,
  // where the names lie one after the other.
  std::vector<std::pair<size_t, NodeId>> names;
  std::string name_bytes;
  SortContext context;  // "Pasta" across folders: keys made
  std::vector<SortRow> rows;
  std::vector<NodeId> unsorted;  // direction 2: the ids as they came
};
SortKeys gather_sort_keys(const Tree& tree, std::span<const NodeId> ids, ListSort sort, SizeMetric metric);
std::optional<std::vector<NodeId>> sort_gathered(SortKeys keys, const std::atomic<bool>* cancel = nullptr);

// [SECTION] Cells

struct Colour {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  bool operator==(const Colour&) const = default;
};
struct RowStyle {
  Colour colour;
  bool bold = false;
  bool operator==(const RowStyle&) const = default;
};
// A node's text colour and boldness: `text` (the theme's text colour),
// blue for a compressed item, red for a path longer than the limit (that
// test comes last), bold above a size or a share of the root.
RowStyle node_row_style(const AppState& app, Colour text, const Tree& tree, NodeId id);
Colour folder_icon_colour(bool dark);
Colour tree_bar_colour(TreeBarColor colour, bool dark);

// The texts that decide how wide sizes up to `largest` are drawn in `unit`:
// the largest's own text and, in Auto, the longest text each smaller unit
// reaches (999.9 KB and more is "1.024,0 KB"). A size column or cell is
// as wide as the widest of them.
std::vector<std::string> size_width_texts(SizeUnit unit, uint64_t largest);

// How a row's name is cut where it does not fit: names that are whole
// paths (the root of an analysis of one folder, the roots of an analysis of
// several) keep their ends, which tell them apart ("/srv/da…/d07" rather
// than fifty rows of "/srv/dados/…"); other names are cut at their end.
TextCut name_cut(const Tree& tree, NodeId id);
// The name with "  (atalho)", "  (incompleta)" and the trash suffix.
std::string list_name_text(const AppState& app, const Tree& tree, NodeId id);
// The text of a plain cell (every column but "Nome", "% do pai" and
// "Proprietário").
std::string list_cell_text(const AppState& app, const Tree& tree, NodeId id, ListColumn column);
// The share of the parent: the fraction filled and its percentage label.
struct Share {
  float fraction = 0;
  std::string label;
};
Share list_share(const AppState& app, const Tree& tree, NodeId id);
// The owner's text, looked up once per node and kept in the owner-name
// cache ("—" when it cannot be read); `shown` is the part after the last
// "\" in the short format, `full` the whole text for the hover.
using OwnerLookup = std::optional<std::string> (*)(std::string_view path, OwnerCache& cache);
struct OwnerText {
  std::string shown;
  std::string full;
};
OwnerText list_owner_text(AppState& app, const Tree& tree, NodeId id, OwnerLookup lookup = lookup_owner_name);

// [SECTION] Clicks and the context menu

// A primary click on a row of `list`: Shift extends from the anchor when the
// anchor is in the list; Ctrl toggles the row; otherwise the row alone.
void list_primary_click(AppState& app, std::span<const NodeId> list, NodeId id, bool ctrl, bool shift);
// A double click: a folder is opened in Detalhes, a file shown in the file
// manager.
void list_double_click(const Tree& tree, NodeId id, CommandQueue& queue);
// The row the keyboard moves a focused list to: `delta` rows on from the
// anchor's row (the row last clicked or stepped to), held within the list;
// with the anchor not in the list, from just before the first row (so End
// goes to the last, Home and Up to the first). None for an empty list.
std::optional<size_t> list_key_row(std::span<const NodeId> list, std::optional<NodeId> anchor, int64_t delta);
// A secondary click selects the row alone unless it is already selected.
void list_secondary_click(AppState& app, NodeId id);
// The ids a row's menu acts on: the selected rows of the list, in list
// order, when the row is selected; else the row alone.
std::vector<NodeId> context_menu_ids(const AppState& app, std::span<const NodeId> list, NodeId row);

struct MenuEntry {
  const char* label;
  Command command;
};
// The entries of the row context menu for `ids` (at least one); `folder`
// tells whether the first id is a folder.
std::vector<MenuEntry> row_menu_entries(std::span<const NodeId> ids, bool folder);

}  // namespace tarnwick
