#include "ui/commands/commands_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <map>
#include <new>
#include <utility>

#include "base/format.h"
#include "base/text.h"
#include "base/winutil.h"
#include "desktop/atomic_file.h"
#include "desktop/fs.h"
#include "engine/compare.h"
#include "engine/index.h"
#include "engine/roots.h"
#include "reports/email_draft.h"
#include "reports/report.h"
#include "reports/report_temp.h"
#include "reports/tree_csv.h"
#include "settings/prefs.h"
#include "settings/profile.h"
#include "ui/commands/commands_internal.h"
#include "ui/jobs/comparison_job.h"
#include "ui/jobs/export_job.h"
#include "ui/jobs/file_job.h"
#include "ui/jobs/load_job.h"
#include "ui/jobs/save_job.h"
#include "ui/jobs/start_registered.h"
#include "ui/state/analysis.h"
#include "ui/state/app_state.h"

namespace tarnwick {
namespace {

// [SECTION] Dialogs

// The user's choice; none when the dialog was cancelled or could not open
// (then the notice says so).
std::optional<std::string> answer_of(AppState& state, DialogAnswer answer) {
  switch (answer.status) {
    case DialogStatus::Chosen:
      return std::move(answer.path);
    case DialogStatus::Cancelled:
      return std::nullopt;
    case DialogStatus::Unavailable:
      show_message(state, "Não foi possível abrir a janela de arquivos",
                   "A janela de escolha de arquivos do sistema não pôde ser aberta.");
      return std::nullopt;
  }
  return std::nullopt;
}

// Where a chooser starts. The analyses and the reports share one folder,
// that of the file last saved or opened through one of their choosers, so
// that an analysis just saved is where "Comparar" looks; the options and
// the path lists start in the home folder.
enum class StartIn : uint8_t { FileFolder, Home };

std::string start_folder(const AppState& state, StartIn start) {
  return start == StartIn::FileFolder ? state.file_folder : std::string();
}

// The file chosen, whose folder the next chooser of analyses and reports
// starts in.
std::optional<std::string> remember_folder(AppState& state, StartIn start, std::optional<std::string> path) {
  if (path && start == StartIn::FileFolder) state.file_folder = folder_of_file(*path);
  return path;
}

std::optional<std::string> choose_file_to_open(AppState& state, Toolkit& toolkit, StartIn start, std::string_view title,
                                               std::string filter_name, const std::vector<std::string>& extensions) {
  if (!toolkit.file_dialogs) return std::nullopt;
  FileFilter filter{std::move(filter_name), {}};
  for (const std::string& extension : extensions) filter.patterns.push_back("*." + extension);
  return remember_folder(
      state, start, answer_of(state, toolkit.file_dialogs->open_file(title, {filter}, start_folder(state, start))));
}

// The one filter is named by its extension, unless the command names it.
std::optional<std::string> choose_file_to_save(AppState& state, Toolkit& toolkit, StartIn start, std::string_view title,
                                               std::string_view proposed_name, const std::string& extension,
                                               std::string filter_name = {}) {
  if (!toolkit.file_dialogs) return std::nullopt;
  if (filter_name.empty()) filter_name = extension;
  const FileFilter filter{std::move(filter_name), {"*." + extension}};
  return remember_folder(
      state, start,
      answer_of(state, toolkit.file_dialogs->save_file(title, proposed_name, {filter}, start_folder(state, start))));
}

// The calls behind the files a command writes (the test's or the
// system's), with the window's list of the temporary files being written,
// which the close removes. A job holds a copy for as long as it writes,
// and with it the list.
struct JobFileOps {
  std::shared_ptr<TemporaryFiles> temporaries;
  FileOps ops;
};
JobFileOps job_file_ops(const AppState& state) {
  JobFileOps files{state.temporaries, state.file_ops ? *state.file_ops : system_file_ops()};
  files.ops.temporaries = files.temporaries.get();
  return files;
}

constexpr std::string_view kFolderLeftText = "a pasta saiu da análise antes de ser exportada";

// The lines left out of a path list that its notice lists.
constexpr size_t kLeftOutShown = 20;
// A line left out is quoted up to this many bytes: enough to tell one path
// from another, and a list of them still reads as a list.
constexpr size_t kQuotedLineLimit = 200;

// An analysis is open and its scan has ended; otherwise says "Aguarde".
bool has_finished_analysis(AppState& state) {
  if (state.analysis && is_scan_done(*state.analysis)) return true;
  show_message(state, "Aguarde", "É preciso ter uma análise concluída.");
  return false;
}

// A notice that must not replace the one just set by what the command
// called (apply_options): it waits its turn.
void show_message_after(AppState& state, std::string_view title, std::string_view text) {
  if (state.notice)
    state.notice_queue.push_back(bounded_notice(title, std::string(text)));
  else
    show_message(state, title, text);
}

// [SECTION] Exports

// Builds and writes on a thread of its own: a report or a list of a million
// items takes longer than a frame. `copy(tree)` runs under the analysis's
// read lock and gives everything the file is made of, or the failure's
// text; `write(copy, cancel)` makes the file from it with the tree let go,
// looking at the cancel flag (raised by the close, never by Stop) before it
// replaces the file. The result is taken in the job step (ExportJob::step).
template <class Copy, class Write>
void start_export(AppState& state, Toolkit& toolkit, const std::string& path, Copy copy, Write write,
                  ExportEnding ending = ExportEnding::Notice, std::shared_ptr<HandedFile> written = nullptr) {
  auto body = [copy = std::move(copy), write = std::move(write), path](
                  TreeAccess& analysis, const std::atomic<bool>& cancel, const Sender<ExportMessage>& sender) {
    if (cancel.load()) return;
    ExportMessage message = Ok{};
    try {
      auto copied = analysis.read(copy);
      analysis.let_go();
      if (!copied)
        message = Failure{std::move(copied.error())};
      else if (!cancel.load())
        message = write(std::move(*copied), cancel);
    } catch (const std::bad_alloc&) {
      const std::string reason = io_error_text(IoError::os(ENOMEM));
      message = Failure{path.empty() ? reason : failed_on(path, reason)};
    }
    // Also when the flag was raised meanwhile: the close asks whether the
    // file was written.
    sender.send(std::move(message));
  };
  const JobStart start{.repaint = toolkit.repaint, .tree = state.analysis->tree};
  const ExportJob* job =
      ending == ExportEnding::Notice
          ? static_cast<ExportJob*>(start_registered<FileExportJob>(state.jobs, start, std::move(body), path))
          : start_registered<PageOrDraftJob>(state.jobs, start, std::move(body), ending, std::move(written));
  if (!job) {
    const std::string reason = io_error_text(IoError::os(EAGAIN));
    show_message(state, export_failure_title(ending), path.empty() ? reason : failed_on(path, reason));
  }
}

// The printable page or the e-mail draft of the current folder: `copy`
// takes what it holds of the analysis, `write` writes it where it names
// and the job hands it to the desktop there: a program that is slow to
// start holds the job, not the window. The job step then says how it went.
template <class Copy, class Write>
void start_own_file_export(AppState& state, Toolkit& toolkit, ExportEnding ending, Copy copy, Write write) {
  auto written = std::make_shared<HandedFile>();
  start_export(
      state, toolkit, {},
      [copy = std::move(copy), start = state.current](const Tree& tree) {
        using Content = decltype(copy(tree, start));
        if (!tree.is_live(start)) return Result<Content, std::string>(Failure{std::string(kFolderLeftText)});
        return Result<Content, std::string>(copy(tree, start));
      },
      [write = std::move(write), written, open = command_ops(state).open_in_explorer](
          auto&& content, const std::atomic<bool>& cancel) -> ExportMessage {
        Result<std::string, std::string> file = write(content);
        if (!file) return Failure{std::move(file.error())};
        written->path = std::move(*file);
        if (!cancel.load()) written->opened = static_cast<bool>(open(written->path));
        return Ok{};
      },
      ending, written);
}

// [SECTION] Reports

const char* format_name(ReportFormat format) { return report_format_row(format).caption; }

// The report of the current folder, as it stands when the job reads it,
// written to the chosen file.
void export_report_command(AppState& state, Toolkit& toolkit, ReportFormat format) {
  if (!has_finished_analysis(state)) return;
  const std::string extension = report_extension(format);
  const auto path =
      choose_file_to_save(state, toolkit, StartIn::FileFolder, std::string("Exportar para ") + format_name(format),
                          "tarnwick." + extension, extension);
  if (!path) return;
  // The preferences the report points to live as long as the job.
  auto prefs = std::make_shared<const Preferences>(state.prefs);
  start_export(
      state, toolkit, *path,
      [path = *path, format, start = state.current, prefs,
       expanded = state.tree_view.expanded_folders](const Tree& tree) -> Result<Report, std::string> {
        // The folder may have left the analysis since the command.
        if (!tree.is_live(start)) return Failure{failed_on(path, kFolderLeftText)};
        Report report = build_report(tree, start, format, *prefs, expanded);
        detach_report(report);
        return report;
      },
      [path = *path, format, prefs, files = job_file_ops(state)](Report report, const std::atomic<bool>& cancel) {
        return export_report(report, format, path, &cancel, files.ops);
      });
}

void print_report(AppState& state, Toolkit& toolkit) {
  if (!has_finished_analysis(state)) return;
  auto prefs = std::make_shared<const Preferences>(state.prefs);
  start_own_file_export(
      state, toolkit, ExportEnding::OpenPrintablePage,
      [prefs, expanded = state.tree_view.expanded_folders](const Tree& tree, NodeId start) {
        Report report = build_report(tree, start, ReportFormat::Impressora, *prefs, expanded);
        detach_report(report);
        return report;
      },
      [prefs, files = job_file_ops(state)](const Report& report) { return write_printable_report(report, files.ops); });
}

void email_draft(AppState& state, Toolkit& toolkit) {
  if (!has_finished_analysis(state)) return;
  auto prefs = std::make_shared<const Preferences>(state.prefs);
  start_own_file_export(
      state, toolkit, ExportEnding::OpenEmailDraft,
      [prefs, expanded = state.tree_view.expanded_folders](const Tree& tree, NodeId start) {
        return email_draft_content(tree, start, *prefs, expanded);
      },
      [prefs, files = job_file_ops(state)](const EmailDraftContent& content) {
        return write_email_draft(content, *prefs, files.ops);
      });
}

// [SECTION] Index files and the comparison
//
// Saving, loading and comparing run on threads of their own: a million
// nodes take a quarter of a second or more to write or read. Each is a
// FileJob whose one message its step takes in; until then the window stays
// as it was.

// Why a job's thread could not start, as the notice names the file.
std::string no_thread_text(const std::string& path) { return failed_on(path, io_error_text(IoError::os(EAGAIN))); }

void save_index(AppState& state, Toolkit& toolkit) {
  if (!has_finished_analysis(state)) return;
  // The save under way is one the user asked for too: it is not replaced.
  if (state.jobs.running(JobKind::Save)) {
    show_message(state, "Aguarde", "Espere o salvamento da análise terminar.");
    return;
  }
  const auto path =
      choose_file_to_save(state, toolkit, StartIn::FileFolder, "Salvar a análise", "analise.trwk", "trwk");
  if (!path) return;
  if (!start_registered<SaveJob>(
          state.jobs, {.repaint = toolkit.repaint, .tree = state.analysis->tree},
          [file = *path, repaint = toolkit.repaint, files = job_file_ops(state)](
              TreeAccess& analysis, const std::atomic<bool>& cancel, const Sender<SaveMessage>& sender) {
            run_save_job(analysis, file, cancel, sender, repaint, files.ops);
          },
          *path))
    show_message(state, "Não foi possível salvar", no_thread_text(*path));
}

void load_index(AppState& state, Toolkit& toolkit) {
  const auto path =
      choose_file_to_open(state, toolkit, StartIn::FileFolder, "Carregar análise", "Análise do Tarnwick", {"trwk"});
  if (!path) return;
  if (refuse_while_recycling(state)) return;
  // A load asked for before is superseded: dropping it raises its flag, and
  // its tree never arrives.
  if (!start_registered<LoadJob>(
          state.jobs, {.repaint = toolkit.repaint, .replace = true},
          [file = *path, repaint = toolkit.repaint](const std::atomic<bool>& cancel,
                                                    const Sender<LoadMessage>& sender) {
            run_load_job(file, cancel, sender, repaint);
          },
          *path))
    show_message(state, "Não foi possível carregar", no_thread_text(*path));
}

void compare_with_saved(AppState& state, Toolkit& toolkit) {
  if (!has_finished_analysis(state)) return;
  const auto path = choose_file_to_open(state, toolkit, StartIn::FileFolder, "Comparar com uma análise salva",
                                        "Análise do Tarnwick", {"trwk"});
  if (!path) return;
  // A running comparison gives way: dropping it raises its flag.
  if (!start_registered<ComparisonJob>(
          state.jobs, {.repaint = toolkit.repaint, .tree = state.analysis->tree, .replace = true},
          [file = *path, repaint = toolkit.repaint](TreeAccess& analysis, const std::atomic<bool>& cancel,
                                                    const Sender<ComparisonMessage>& sender) {
            run_comparison_job(file, analysis, cancel, sender, repaint);
          },
          *path))
    show_message(state, "Não foi possível carregar", display_text(*path));
}

// [SECTION] Path lists

void import_path_list(AppState& state, Toolkit& toolkit) {
  const auto path =
      choose_file_to_open(state, toolkit, StartIn::Home, "Importar caminhos", "Lista de caminhos", {"txt", "csv"});
  if (!path) return;
  // A list asked for before gives way.
  if (!start_registered<PathListJob>(
          state.jobs, {.repaint = toolkit.repaint, .replace = true},
          [path = *path](const std::atomic<bool>& cancel, const Sender<PathListMessage>& sender) {
            PathListMessage read = read_path_list_file(path, cancel);
            if (!cancel.load()) sender.send(std::move(read));
          }))
    show_message(state, "Não foi possível ler", no_thread_text(*path));
}

// [SECTION] Options files

void export_options_file(AppState& state, Toolkit& toolkit) {
  const auto path = choose_file_to_save(state, toolkit, StartIn::Home, "Exportar opções", "opcoes-tarnwick.txt", "txt");
  if (!path) return;
  if (auto written = write_file_atomically(*path, export_options_text(state.prefs), job_file_ops(state).ops); !written)
    show_message(state, "Não foi possível salvar", failed_on(*path, io_error_description(written.error())));
  else
    show_message(state, "Opções exportadas", saved_in(*path));
}

void import_options_file(AppState& state, Toolkit& toolkit) {
  const auto path = choose_file_to_open(state, toolkit, StartIn::Home, "Importar opções", "Opções", {"txt"});
  if (!path) return;
  auto text = read_whole_file(*path, kProfileFileLimit);
  if (!text && text.error().kind == IoError::Kind::InvalidData) {
    show_message(state, "Arquivo grande demais", "O arquivo de opções deve ter no máximo 16 MB.");
    return;
  }
  if (text && !is_valid_utf8(*text)) text = Failure{IoError::of(IoError::Kind::InvalidData)};
  if (!text) {
    show_message(state, "Não foi possível ler", failed_on(*path, io_error_description(text.error())));
    return;
  }
  if (text->find("modo_aplicacao=") == std::string::npos) {
    show_message(state, "Arquivo não reconhecido", "Ele não parece um arquivo de opções do Tarnwick.");
    return;
  }
  Preferences prefs = import_options_text(*text);
  // Whether the program starts elevated and what it opens at start stay the
  // user's own decision on this computer.
  prefs.sempre_admin = state.prefs.sempre_admin;
  prefs.ao_iniciar = state.prefs.ao_iniciar;
  prefs.caminhos_iniciais = state.prefs.caminhos_iniciais;
  apply_options(state, toolkit, std::move(prefs));
  show_message_after(state, "Opções importadas", "As opções de início e de administrador não são importadas.");
}

void restore_defaults(AppState& state, Toolkit& toolkit) {
  apply_options(state, toolkit, default_preferences());
  show_message_after(
      state, "Opções restauradas",
      "Todas as opções voltaram ao padrão. O menu de contexto do gerenciador de arquivos não foi alterado.");
}

// [SECTION] CSV list

void export_list_csv(AppState& state, Toolkit& toolkit, std::vector<NodeId> ids) {
  if (!state.analysis) return;
  const auto path = choose_file_to_save(state, toolkit, StartIn::FileFolder, "Exportar lista para CSV",
                                        "tarnwick-lista.csv", "csv", "CSV");
  if (!path) return;
  // The listed nodes and their folders, copied with their names and figures.
  struct Listed {
    Tree nodes;
    std::vector<NodeId> ids;
  };
  start_export(
      state, toolkit, *path,
      [ids = std::move(ids)](const Tree& tree) -> Result<Listed, std::string> {
        // Ids from before the analysis changed, or of items gone since, are
        // left out.
        std::vector<NodeId> live;
        live.reserve(ids.size());
        for (NodeId id : ids)
          if (tree.is_live(id)) live.push_back(id);
        Tree nodes = extract_nodes(tree, live);
        return Listed{std::move(nodes), std::move(live)};
      },
      [path = *path, files = job_file_ops(state)](Listed listed, const std::atomic<bool>& cancel) -> ExportMessage {
        const Result<Ok, IoError> written = export_tree_csv(listed.nodes, listed.ids, path, &cancel, files.ops);
        if (!written) return Failure{failed_on(path, io_error_description(written.error()))};
        return Ok{};
      });
}

template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

std::vector<std::string_view> path_components(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= path.size()) {
    const size_t slash = std::min(path.find('/', start), path.size());
    if (slash > start) parts.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return parts;
}

}  // namespace

void execute_file_command(AppState& state, Toolkit& toolkit, Command& command) {
  std::visit(Overloaded{
                 [&](ExportReport& c) { export_report_command(state, toolkit, c.format); },
                 [&](PrintReport&) { print_report(state, toolkit); },
                 [&](EmailDraft&) { email_draft(state, toolkit); },
                 [&](SaveIndex&) { save_index(state, toolkit); },
                 [&](LoadIndex&) { load_index(state, toolkit); },
                 [&](ImportPathList&) { import_path_list(state, toolkit); },
                 [&](CompareWithSaved&) { compare_with_saved(state, toolkit); },
                 [&](ExportOptionsFile&) { export_options_file(state, toolkit); },
                 [&](ImportOptionsFile&) { import_options_file(state, toolkit); },
                 [&](RestoreDefaults&) { restore_defaults(state, toolkit); },
                 [&](ExportListCsv& c) { export_list_csv(state, toolkit, std::move(c.nodes)); },
                 [&](auto&) {},
             },
             command);
}

PathList read_path_list(std::string_view bytes, const std::atomic<bool>* cancel) {
  std::string_view rest = bytes;
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  while (rest.starts_with(kBom)) rest.remove_prefix(kBom.size());

  PathList list;
  // Only the lines the notice shows are kept, the first by number; the
  // others are counted. A line taken may be let go later, for a line after
  // it that holds its folder, so a line may come in before those kept.
  const auto leave_out = [&](PathListLine line) {
    const auto at = std::upper_bound(list.left_out.begin(), list.left_out.end(), line.number,
                                     [](size_t number, const PathListLine& l) { return number < l.number; });
    if (at == list.left_out.end() && list.left_out.size() >= kLeftOutShown) {
      ++list.more_left_out;
      return;
    }
    list.left_out.insert(at, std::move(line));
    if (list.left_out.size() > kLeftOutShown) {
      list.left_out.pop_back();
      ++list.more_left_out;
    }
  };
  const auto inside_line = [](size_t number) { return "está dentro da pasta da linha " + format_count(number); };
  RootSet taken;
  std::map<size_t, std::string> taken_lines;  // the lines of the folders taken, by number
  for (size_t number = 1; !rest.empty(); ++number) {
    if (cancel && cancel->load(std::memory_order_relaxed)) break;
    const size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);

    line = line.substr(0, line.find_first_of(";\t"));
    line = trim_unicode(line);
    while (line.starts_with('"')) line.remove_prefix(1);
    while (line.ends_with('"')) line.remove_suffix(1);
    if (line.empty()) continue;
    if (taken.size() == kPathListMaxFolders) {
      list.cut_at_line = number;
      break;
    }
    const auto left_out = [&](std::string reason) { leave_out({number, std::string(line), std::move(reason)}); };
    // A NUL would cut the path short where the system reads it.
    if (line.find('\0') != std::string_view::npos) {
      left_out("tem um caractere nulo");
      continue;
    }
    if (line.front() != '/') {
      left_out("não é um caminho completo");
      continue;
    }
    // Judged in the form the analysis reads: "/a/elo/" is the link "/a/elo",
    // "/a/sub/l2/.." is "/a/sub" whatever "l2" is.
    std::string folder = normalize_absolute(line);
    const auto st = stat_path(folder, /*follow=*/false);
    if (!st) {
      left_out(io_error_text(st.error()));
      continue;
    }
    if (S_ISLNK(st->st_mode)) {
      left_out("é um atalho simbólico");
      continue;
    }
    if (!S_ISDIR(st->st_mode)) {
      left_out("não é uma pasta");
      continue;
    }
    // The same folder twice, or one inside another, would be counted twice.
    const RootSet::Added added = taken.add(std::move(folder), number);
    if (added.verdict == RootSet::Verdict::Same) {
      left_out("repete uma pasta da lista");
      continue;
    }
    if (added.verdict == RootSet::Verdict::Inside) {
      left_out(inside_line(added.other));
      continue;
    }
    for (size_t inner : added.displaced) {
      auto node = taken_lines.extract(inner);
      leave_out({inner, std::move(node.mapped()), inside_line(number)});
    }
    taken_lines.emplace(number, std::string(line));
  }
  list.folders = taken.paths();
  return list;
}

std::string path_list_left_out_text(const PathList& list) {
  std::string text;
  if (!list.left_out.empty()) {
    text = "Estas linhas ficaram de fora:";
    for (size_t i = 0; i < list.left_out.size() && i < kLeftOutShown; ++i) {
      const PathListLine& line = list.left_out[i];
      text += "\nLinha " + format_count(line.number) + ": " + cut_text(display_text(line.text), kQuotedLineLimit) +
              " (" + line.reason + ")";
    }
    const size_t total = list.left_out.size() + list.more_left_out;
    if (total > kLeftOutShown) text += "\n… e mais " + format_count(total - kLeftOutShown) + ".";
  }
  if (list.cut_at_line != 0) {
    if (!text.empty()) text += "\n";
    text += "A lista passa de " + std::to_string(kPathListMaxFolders) + " pastas: a leitura parou na linha " +
            format_count(list.cut_at_line) + ", e o resto não foi analisado.";
  }
  return text;
}

std::string saved_in(const std::string& path) { return "Arquivo salvo em:\n" + display_text(path); }

std::string failed_on(const std::string& path, std::string_view reason) {
  return display_text(path) + ":\n" + std::string(reason);
}

bool same_root_path(std::string_view a, std::string_view b) { return path_components(a) == path_components(b); }

}  // namespace tarnwick
