#include "tree_csv.h"

#include "format.h"
#include "report_writers.h"

namespace tarnwick {

std::string escape_csv_cell(std::string_view text) { return escape_csv_report_cell(";", text); }

void format_node_csv_row(ByteSink& out, const Tree& tree, NodeId id) {
  std::string line = escape_csv_cell(display_text(node_path(tree, id)));
  line.append(tree.is_folder(id) ? ";Pasta;" : ";Arquivo;");
  line.append(std::to_string(tree.size(id))).push_back(';');
  line.append(std::to_string(tree.allocated(id))).push_back(';');
  line.append(std::to_string(tree.files(id))).push_back(';');
  line.append(std::to_string(tree.folders(id))).push_back(';');
  line.append(escape_csv_cell(format_timestamp(tree.modified(id), "%d/%m/%Y %H:%M")));
  line.append("\r\n");
  out.write(line);
}

Result<Ok, IoError> export_tree_csv(const Tree& tree, std::span<const NodeId> ids, const std::string& path) {
  AtomicFile file;
  if (auto r = file.open(path); !r) return r;
  AtomicFileSink out(file);
  out.write("\xEF\xBB\xBF" "Caminho;Tipo;Tamanho (bytes);Alocado (bytes);Arquivos;Pastas;Última modificação\r\n");
  for (NodeId id : ids) format_node_csv_row(out, tree, id);
  return file.commit();
}

}  // namespace tarnwick
