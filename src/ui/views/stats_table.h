// The program's one statistics table: the Extensões (by extension and by
// group), Idade dos arquivos and Usuários pages draw their rows through it.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "format.h"
#include "views/stats_rows.h"

namespace tarnwick {

// Draws the table `id` over the rest of the page: the rows in the order
// given, sizes and counts right-aligned, a share bar of each row's measure
// against the rows' sum. `second_title` null: no second column. Returns the
// index of the row double-clicked in this frame. The header never sorts.
std::optional<size_t> build_extension_table(const char* id, const char* first_title,
                                            std::span<const StatsTableRow> rows, const char* second_title,
                                            SizeMetric metric, SizeUnit unit, bool dark);

}  // namespace tarnwick
