// The folder list: a node list drawn as a table of the columns a list asks
// for, with its own sort header, multiple selection, double click and the
// rows' context menu. Also the row pieces the folder tree shares with it.
//
// Call between the toolkit's NewFrame and Render, with the tree under its
// read lock for the whole call.
#pragma once

#include <imgui.h>

#include <span>
#include <string_view>

#include "engine/model.h"
#include "ui/commands/commands.h"
#include "ui/panels/table_rows.h"
#include "ui/widgets/widget_geometry.h"

namespace tarnwick {

struct AppState;

// Draws the table `list_id` ("detalhes", "maiores", "busca": each keeps its
// own column widths and scroll position) over the available area: the ids
// in the given order, the columns of `columns` (ascending column numbers),
// the header arrow of `sort`. A `content` other than the one the list last
// showed scrolls it back to its top row. Clicks change the selection and
// queue commands. Returns the sort change a header click asked for
// (direction 2: none); the caller stores it and sorts again.
ListSort build_folder_table(AppState& state, const Tree& tree, const char* list_id, std::span<const ListColumn> columns,
                            std::span<const NodeId> ids, ListSort sort, uint64_t content, CommandQueue& queue);

// One line of row text in `style`, cut with "…" to the rectangle (keeping
// the end of a name that is a whole path) and vertically centred; the bold
// family when the style says so.
void layout_elided_text(ImVec2 min, ImVec2 max, std::string_view text, const RowStyle& style,
                        TextCut cut = TextCut::AtEnd);
// The folder or page icon of a row, centred on `centre`.
void paint_node_icon(ImDrawList* draw, ImVec2 centre, bool folder, bool dark);
// The entries of the row context menu (inside an open popup): each asks
// `can_run`, a click queues its command.
void show_row_context_menu(const AppState& state, const Tree& tree, std::span<const NodeId> ids, bool folder,
                           CommandQueue& queue);
// The toolkit's text colour, and its weak (dimmed) text colour.
Colour text_colour();
Colour weak_text_colour();
ImU32 to_u32(Colour colour);

}  // namespace tarnwick
