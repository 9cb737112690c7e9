// The program's one statistics table: the Extensões (by extension and by
// group), Idade dos arquivos and Usuários pages draw their rows through it.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "base/format.h"
#include "ui/shell/keys.h"
#include "ui/views/stats_rows.h"

namespace tarnwick {

// Draws the table `id` over the rest of the page: the rows in the order
// given, sizes and counts right-aligned, a share bar of each row's measure
// against the rows' sum. `second_title` null: no second column. Returns the
// index of the row double-clicked in this frame. The header never sorts.
// Where the page leaves less room, the table still takes its header and
// `least_rows` rows (all of them when there are fewer) and the page scrolls
// down to it: a small window never shrinks it to its header. The table is
// one stop of the Tab order whose rows `keys` walk; Enter on a row is its
// double click.
std::optional<size_t> build_extension_table(const char* id, const char* first_title,
                                            std::span<const StatsTableRow> rows, const char* second_title,
                                            SizeMetric metric, SizeUnit unit, bool dark, size_t least_rows = 3,
                                            KeyList* keys = nullptr);

}  // namespace tarnwick
