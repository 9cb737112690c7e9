#include "reports/tree_csv.h"

#include "base/format.h"
#include "reports/report_writers.h"

namespace tarnwick {
namespace {

// Writes lines of the list; each line reuses what the previous ones worked
// out (the path, the hour's offset).
class RowWriter {
 public:
  explicit RowWriter(const Tree& tree) : tree_(tree), paths_(tree) {}

  void append(std::string& out, NodeId id) {
    append_csv_report_cell(out, ";", paths_.display_path(id));
    out.append(tree_.is_folder(id) ? ";Pasta;" : ";Arquivo;");
    append_integer(out, tree_.size(id));
    out.push_back(';');
    append_integer(out, tree_.allocated(id));
    out.push_back(';');
    append_integer(out, tree_.files(id));
    out.push_back(';');
    append_integer(out, tree_.folders(id));
    out.push_back(';');
    date_.clear();
    dates_.append(date_, tree_.modified(id));
    append_csv_report_cell(out, ";", date_);
    out.append("\r\n");
  }

 private:
  const Tree& tree_;
  NodePaths paths_;
  ReportDates dates_;
  std::string date_;
};

}  // namespace

std::string escape_csv_cell(std::string_view text) { return escape_csv_report_cell(";", text); }

void format_node_csv_row(ByteSink& out, const Tree& tree, NodeId id) {
  std::string line;
  RowWriter(tree).append(line, id);
  out.write(line);
}

Result<Ok, IoError> export_tree_csv(const Tree& tree, std::span<const NodeId> ids, const std::string& path,
                                    const std::atomic<bool>* cancel, const FileOps& ops) {
  AtomicFile file(ops);
  if (auto r = file.open(path); !r) return r;
  {
    AtomicFileSink sink(file, cancel);
    ReportOutput out(sink);
    out.text.append("\xEF\xBB\xBF" "Caminho;Tipo;Tamanho (bytes);Alocado (bytes);Arquivos;Pastas;Última modificação\r\n");
    const auto formatter = [&] {
      return LineFormatter(
          [&ids, rows = RowWriter(tree)](std::string& text, size_t index) mutable { rows.append(text, ids[index]); });
    };
    format_lines(ids.size(), formatter, out);
    out.flush();
  }
  if (cancel && cancel->load()) return Failure{IoError{IoError::Kind::Other, 0, "exportação cancelada"}};
  return file.commit();
}

}  // namespace tarnwick
