// The flat CSV list of chosen items: one row per given node with its totals
// in plain bytes, for a spreadsheet set up for Brazilian Portuguese.
//
// Only the given nodes are written, never what lies below them, in the order
// given (a repeated id is written again). The caller holds the tree's read
// lock for the whole call.
//
// The file: UTF-8 with a byte-order mark, ";" as separator whatever the
// preferences say, CR LF line ends, the header
// "Caminho;Tipo;Tamanho (bytes);Alocado (bytes);Arquivos;Pastas;Última modificação".
#pragma once

#include <atomic>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/winutil.h"
#include "desktop/atomic_file.h"
#include "engine/model.h"
#include "reports/byte_sink.h"

namespace tarnwick {

// Writes the list to `path`. An existing file is replaced only once the new
// one is complete, so a failed export leaves it as it was, and so does a
// `cancel` flag raised meanwhile, which also stops the writing to the disk
// (the result is then an error too). The file is made through `ops`. A node
// id outside the tree is an invariant violation; removed nodes are written
// like others.
Result<Ok, IoError> export_tree_csv(const Tree& tree, std::span<const NodeId> ids, const std::string& path,
                                    const std::atomic<bool>* cancel = nullptr, const FileOps& ops = system_file_ops());

// One line of the list, CR LF included.
void format_node_csv_row(ByteSink& out, const Tree& tree, NodeId id);

// A cell with ";" as separator: the formula guard and quoting of the report
// CSV (escape_csv_report_cell in report_writers.h).
std::string escape_csv_cell(std::string_view text);

}  // namespace tarnwick
