#include "commands_files.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <new>
#include <set>
#include <utility>

#include "analysis.h"
#include "atomic_file.h"
#include "commands_internal.h"
#include "compare.h"
#include "email_draft.h"
#include "format.h"
#include "fs.h"
#include "index.h"
#include "mod.h"
#include "prefs.h"
#include "profile.h"
#include "report.h"
#include "report_temp.h"
#include "text.h"
#include "tree_csv.h"
#include "winutil.h"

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

std::optional<std::string> choose_file_to_open(AppState& state, Toolkit& toolkit, std::string_view title,
                                               std::string filter_name, const std::vector<std::string>& extensions) {
  if (!toolkit.file_dialogs) return std::nullopt;
  FileFilter filter{std::move(filter_name), {}};
  for (const std::string& extension : extensions) filter.patterns.push_back("*." + extension);
  return answer_of(state, toolkit.file_dialogs->open_file(title, {filter}));
}

// The one filter is named by its extension, unless the command names it.
std::optional<std::string> choose_file_to_save(AppState& state, Toolkit& toolkit, std::string_view title,
                                               std::string_view proposed_name, const std::string& extension,
                                               std::string filter_name = {}) {
  if (!toolkit.file_dialogs) return std::nullopt;
  if (filter_name.empty()) filter_name = extension;
  const FileFilter filter{std::move(filter_name), {"*." + extension}};
  return answer_of(state, toolkit.file_dialogs->save_file(title, proposed_name, {filter}));
}

std::string saved_in(const std::string& path) { return "Arquivo salvo em:\n" + display_text(path); }

constexpr std::string_view kFolderLeftText = "a pasta saiu da análise antes de ser exportada";

// A failure that names the file it concerns.
std::string failed_on(const std::string& path, std::string_view reason) {
  return display_text(path) + ":\n" + std::string(reason);
}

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
    state.notice_queue.push_back(Notice{std::string(title), std::string(text)});
  else
    show_message(state, title, text);
}

// [SECTION] Exports

// Builds and writes on a thread of its own: a report or a list of a million
// items takes longer than a frame. `work` gets the analysis, which it reads
// under its read lock, and the job's cancel flag, which it looks at before
// it replaces the file; the result is taken in the job step
// (take_export_results).
using ExportWork = std::function<ExportMessage(const LockedTree& analysis, const std::atomic<bool>& cancel)>;

const char* export_failure_title(ExportEnding ending) {
  switch (ending) {
    case ExportEnding::OpenPrintablePage: return "Não foi possível imprimir";
    case ExportEnding::OpenEmailDraft: return "Não foi possível criar o e-mail";
    case ExportEnding::Notice: break;
  }
  return "Falha ao exportar";
}

void start_export(AppState& state, Toolkit& toolkit, const std::string& path, ExportWork work,
                  ExportEnding ending = ExportEnding::Notice, std::shared_ptr<HandedFile> written = nullptr) {
  std::optional<JobHandle<ExportMessage>> handle = start_job_thread<ExportMessage>(
      std::make_shared<std::atomic<bool>>(false),
      [tree = state.analysis->tree, work = std::move(work), repaint = toolkit.repaint, path](
          const std::atomic<bool>& cancel, Sender<ExportMessage> sender) {
        if (cancel.load()) return;
        ExportMessage message = Ok{};
        try {
          message = work(*tree, cancel);
        } catch (const std::bad_alloc&) {
          const std::string reason = io_error_text(IoError::os(ENOMEM));
          message = Failure{path.empty() ? reason : failed_on(path, reason)};
        }
        if (cancel.load()) return;
        sender.send(std::move(message));
        repaint.request();
      });
  if (!handle) {
    const std::string reason = io_error_text(IoError::os(EAGAIN));
    show_message(state, export_failure_title(ending), path.empty() ? reason : failed_on(path, reason));
    return;
  }
  state.export_jobs.push_back(ExportJob{std::move(*handle), path, ending, std::move(written)});
}

// The printable page or the e-mail draft of the current folder, written on
// the export job's thread by `write` (which names its own file) and handed
// to the desktop there: a program that is slow to start holds the job, not
// the window. The job step then says how it went.
using WriteOwnFile = Result<std::string, std::string> (*)(const Tree&, NodeId, const Preferences&,
                                                          const std::unordered_set<NodeId>&);
void start_own_file_export(AppState& state, Toolkit& toolkit, ExportEnding ending, WriteOwnFile write) {
  auto written = std::make_shared<HandedFile>();
  start_export(
      state, toolkit, {},
      [write, written, open = command_ops(state).open_in_explorer, start = state.current, prefs = state.prefs,
       expanded = state.tree_view.expanded_folders](const LockedTree& analysis,
                                                    const std::atomic<bool>& cancel) -> ExportMessage {
        Result<std::string, std::string> file = Failure{std::string(kFolderLeftText)};
        {
          const auto locked = analysis.read();
          if (locked->is_live(start)) file = write(*locked, start, prefs, expanded);
        }
        if (!file) return Failure{std::move(file.error())};
        written->path = std::move(*file);
        if (!cancel.load()) written->opened = static_cast<bool>(open(written->path));
        return Ok{};
      },
      ending, written);
}

// [SECTION] Reports

const char* format_name(ReportFormat format) {
  static constexpr const char* kNames[kReportFormatCount] = {"Impressora", "PDF",    "Excel", "HTML",
                                                             "CSV",        "SQLite", "Texto", "XML"};
  return kNames[static_cast<size_t>(format)];
}

// The report of the current folder, as it stands when the job reads it,
// written to the chosen file.
void export_report_command(AppState& state, Toolkit& toolkit, ReportFormat format) {
  if (!has_finished_analysis(state)) return;
  const std::string extension = report_extension(format);
  const auto path = choose_file_to_save(state, toolkit, std::string("Exportar para ") + format_name(format),
                                        "tarnwick." + extension, extension);
  if (!path) return;
  start_export(state, toolkit, *path,
               [path = *path, format, start = state.current, prefs = state.prefs,
                expanded = state.tree_view.expanded_folders](const LockedTree& analysis,
                                                             const std::atomic<bool>& cancel) -> ExportMessage {
                 std::optional<Report> report;
                 {
                   const auto locked = analysis.read();
                   // The folder may have left the analysis since the command.
                   if (!locked->is_live(start)) return Failure{failed_on(path, kFolderLeftText)};
                   report.emplace(build_report(*locked, start, format, prefs, expanded));
                 }
                 if (cancel.load()) return Ok{};  // not sent
                 return export_report(*report, format, path);
               });
}

void print_report(AppState& state, Toolkit& toolkit) {
  if (!has_finished_analysis(state)) return;
  start_own_file_export(state, toolkit, ExportEnding::OpenPrintablePage, write_printable_report);
}

// The page's own script opens the browser's print dialog.
void printable_page_notice(AppState& state, const HandedFile& page) {
  if (page.opened) return;
  std::string text =
      "A página de impressão foi salva, mas nenhum navegador a abriu. Abra-a num navegador para "
      "imprimir:\n";
  show_message_owned_text(state, "Não foi possível imprimir", text + display_text(page.path));
}

void email_draft(AppState& state, Toolkit& toolkit) {
  if (!has_finished_analysis(state)) return;
  start_own_file_export(state, toolkit, ExportEnding::OpenEmailDraft, write_email_draft);
}

void email_draft_notice(AppState& state, const HandedFile& draft) {
  if (!draft.opened) {
    std::string text =
        "O rascunho foi salvo, mas nenhum programa de e-mail o abriu. Abra este arquivo no seu "
        "programa de e-mail:\n";
    show_message_owned_text(state, "Rascunho criado", text + display_text(draft.path));
    return;
  }
  show_message(state, "Rascunho criado",
               "O rascunho foi aberto no programa associado a arquivos de e-mail (.eml). Revise e envie por lá.\n" +
                   saved_in(draft.path));
}

// [SECTION] Index files and the comparison
//
// Saving, loading and comparing run on threads of their own: a million
// nodes take a quarter of a second or more to write or read. Each is a
// FileJob whose one message the job step takes (take_index_file_results,
// take_comparison_result); until then the window stays as it was.

// Starts `body(cancel flag, sender)` on a thread of its own, never joined;
// none when no thread could be made.
template <class T, class Body>
std::optional<FileJob<T>> start_file_job(const std::string& file, Body body) {
  std::optional<JobHandle<T>> handle = start_job_thread<T>(std::make_shared<std::atomic<bool>>(false), std::move(body));
  if (!handle) return std::nullopt;
  return FileJob<T>{std::move(*handle), file};
}

// A file job's one message once it has come; the job is then gone.
template <class T>
struct Delivered {
  T message;
  std::string file;
  bool cancelled = false;  // the cancel flag was raised before it came
};

// A job that ended without a word (stopped, or it could not finish) is
// dropped and gives nothing.
template <class T>
std::optional<Delivered<T>> take_delivered(std::optional<FileJob<T>>& job) {
  if (!job) return std::nullopt;
  std::optional<T> message = job->handle.receiver.try_receive();
  if (!message) {
    if (job->handle.receiver.disconnected()) job.reset();
    return std::nullopt;
  }
  Delivered<T> delivered{std::move(*message), std::move(job->file), job->handle.cancel_flag()->load()};
  job.reset();
  return delivered;
}

// Why a job's thread could not start, as the notice names the file.
std::string no_thread_text(const std::string& path) { return failed_on(path, io_error_text(IoError::os(EAGAIN))); }

void save_index(AppState& state, Toolkit& toolkit) {
  if (!has_finished_analysis(state)) return;
  // The save under way is one the user asked for too: it is not replaced.
  if (state.save_job) {
    show_message(state, "Aguarde", "Espere o salvamento da análise terminar.");
    return;
  }
  const auto path = choose_file_to_save(state, toolkit, "Salvar a análise", "analise.trwk", "trwk");
  if (!path) return;
  auto job = start_file_job<SaveMessage>(
      *path, [file = *path, tree = state.analysis->tree, repaint = toolkit.repaint](
                 const std::atomic<bool>& cancel, const Sender<SaveMessage>& sender) mutable {
        run_save_job(std::move(tree), file, cancel, sender, repaint);
      });
  if (!job) {
    show_message(state, "Não foi possível salvar", no_thread_text(*path));
    return;
  }
  state.save_job = std::move(job);
}

// The paths F5 analyses again: the root's, or for an analysis of several
// roots (no root path) those of its top folders.
std::vector<std::string> loaded_roots(const Tree& tree) {
  if (!tree.root_path().empty()) return {tree.root_path()};
  std::vector<std::string> roots;
  for (NodeId child : tree.children(0))
    if (tree.flags(child) & kFolder) roots.push_back(node_path(tree, child));
  return roots;
}

// The analysis replaced by the one read from `path`, in one step.
void open_loaded_index(AppState& state, Tree tree, const std::string& path) {
  reset_analysis_view(state);
  state.target_text = display_text(tree.root_path());
  state.target_path = tree.root_path();
  state.roots = loaded_roots(tree);
  state.cluster_size.reset();
  state.free_space.reset();
  if (state.analysis) cancel_scan(*state.analysis);
  state.analysis = wrap_loaded_tree(std::move(tree));
  // No history line, unreadable-places window or free-space reading.
  state.scan_end_handled = true;
  state.source_index = path;
  state.show_first_steps = false;
}

void load_index(AppState& state, Toolkit& toolkit) {
  const auto path = choose_file_to_open(state, toolkit, "Carregar análise", "Análise do Tarnwick", {"trwk"});
  if (!path) return;
  if (refuse_while_recycling(state)) return;
  auto job = start_file_job<LoadMessage>(
      *path, [file = *path, repaint = toolkit.repaint](const std::atomic<bool>& cancel,
                                                        const Sender<LoadMessage>& sender) {
        run_load_job(file, cancel, sender, repaint);
      });
  if (!job) {
    show_message(state, "Não foi possível carregar", no_thread_text(*path));
    return;
  }
  // A load asked for before is superseded: replacing its handle raises its
  // flag, and its tree never arrives.
  state.load_job = std::move(job);
}

void compare_with_saved(AppState& state, Toolkit& toolkit) {
  if (!has_finished_analysis(state)) return;
  const auto path =
      choose_file_to_open(state, toolkit, "Comparar com uma análise salva", "Análise do Tarnwick", {"trwk"});
  if (!path) return;
  auto job = start_file_job<ComparisonMessage>(
      *path, [file = *path, tree = state.analysis->tree, repaint = toolkit.repaint](
                 const std::atomic<bool>& cancel, const Sender<ComparisonMessage>& sender) mutable {
        run_comparison_job(file, std::move(tree), cancel, sender, repaint);
      });
  if (!job) {
    show_message(state, "Não foi possível carregar", display_text(*path));
    return;
  }
  // Replacing a running comparison drops its handle, which raises its flag.
  state.comparison_job = std::move(job);
}

void take_saved_index(AppState& state) {
  auto saved = take_delivered(state.save_job);
  if (!saved) return;
  if (saved->message)
    show_message(state, "Análise salva", saved_in(saved->file));
  else if (!saved->cancelled)  // a stopped save ends silently; the earlier file stays
    show_message(state, "Não foi possível salvar", failed_on(saved->file, io_error_description(saved->message.error())));
}

void take_loaded_index(AppState& state) {
  auto loaded = take_delivered(state.load_job);
  if (!loaded) return;
  if (!loaded->message) {
    show_message(state, "Não foi possível carregar", loaded->message.error());
    return;
  }
  // A move to the trash confirmed while the file was read holds the open
  // analysis: the loaded one is refused as the command refuses it.
  if (refuse_while_recycling(state)) return;
  open_loaded_index(state, std::move(*loaded->message), loaded->file);
}

}  // namespace

void take_export_results(AppState& state) {
  std::erase_if(state.export_jobs, [&](ExportJob& job) {
    std::optional<ExportMessage> message = job.handle.receiver.try_receive();
    if (!message) return job.handle.receiver.disconnected();  // stopped: the window stays as it was
    if (!*message) {
      show_message_owned_text(state, export_failure_title(job.ending), std::move(message->error()));
      return true;
    }
    switch (job.ending) {
      case ExportEnding::Notice: show_message(state, "Exportação concluída", saved_in(job.path)); break;
      case ExportEnding::OpenPrintablePage: printable_page_notice(state, *job.written); break;
      case ExportEnding::OpenEmailDraft: email_draft_notice(state, *job.written); break;
    }
    return true;
  });
}

void take_comparison_result(AppState& state) {
  auto delivered = take_delivered(state.comparison_job);
  if (!delivered) return;
  if (!delivered->message) {
    show_message(state, "Não foi possível carregar", delivered->message.error());
    return;
  }
  const std::string& path = delivered->file;
  ComparisonFound& found = *delivered->message;
  bool same_place = false;
  if (state.analysis) {
    const SharedTree tree = state.analysis->tree;
    same_place = same_root_path(found.saved_root, tree->read()->root_path());
  }
  std::string title = "Comparação com " + display_text(path);
  if (!same_place) title += "\nAtenção: a análise salva é de outro local (" + display_text(found.saved_root) + ").";
  state.comparison = Comparison{path, std::move(title), std::move(found.rows)};
  state.view = ViewTab::Comparacao;
}

void take_index_file_results(AppState& state) {
  take_saved_index(state);
  take_loaded_index(state);
}

void finish_saving(AppState& state, std::chrono::milliseconds limit) {
  if (!state.save_job) return;
  Receiver<SaveMessage>& receiver = state.save_job->handle.receiver;
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!receiver.try_receive() && !receiver.disconnected() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

namespace {

// [SECTION] Path lists

void import_path_list(AppState& state, Toolkit& toolkit) {
  const auto path = choose_file_to_open(state, toolkit, "Importar caminhos", "Lista de caminhos", {"txt", "csv"});
  if (!path) return;
  // Read no further than one byte past the limit.
  auto bytes = read_whole_file(*path, kPathListLimit);
  if (!bytes && bytes.error().kind == IoError::Kind::InvalidData) {
    show_message(state, "Arquivo grande demais", "A lista de caminhos deve ter no máximo 1 MB.");
    return;
  }
  if (!bytes) {
    show_message(state, "Não foi possível ler", failed_on(*path, io_error_text(bytes.error())));
    return;
  }
  PathList list = read_path_list(*bytes);
  std::string left_out = path_list_left_out_text(list);
  if (list.folders.empty()) {
    std::string text = "O arquivo precisa ter um caminho completo de pasta existente em cada linha.";
    if (!left_out.empty()) text += "\n" + left_out;
    show_message_owned_text(state, "Nenhum caminho válido", std::move(text));
    return;
  }
  const SharedTree before = state.analysis ? state.analysis->tree : nullptr;
  start_analysis(state, toolkit.repaint, std::move(list.folders));
  // Said once the analysis of the rest is under way (a refusal speaks for
  // itself).
  const bool started = state.analysis && state.analysis->tree != before;
  if (started && !left_out.empty())
    show_message_owned_text(state, "Alguns caminhos ficaram de fora", std::move(left_out));
}

// [SECTION] Options files

void export_options_file(AppState& state, Toolkit& toolkit) {
  const auto path = choose_file_to_save(state, toolkit, "Exportar opções", "opcoes-tarnwick.txt", "txt");
  if (!path) return;
  if (auto written = write_file_atomically(*path, export_options_text(state.prefs)); !written)
    show_message(state, "Não foi possível salvar", failed_on(*path, io_error_text(written.error())));
  else
    show_message(state, "Opções exportadas", saved_in(*path));
}

void import_options_file(AppState& state, Toolkit& toolkit) {
  const auto path = choose_file_to_open(state, toolkit, "Importar opções", "Opções", {"txt"});
  if (!path) return;
  auto text = read_whole_file(*path, kProfileFileLimit);
  if (!text && text.error().kind == IoError::Kind::InvalidData) {
    show_message(state, "Arquivo grande demais", "O arquivo de opções deve ter no máximo 16 MB.");
    return;
  }
  if (text && !is_valid_utf8(*text)) text = Failure{IoError::of(IoError::Kind::InvalidData)};
  if (!text) {
    show_message(state, "Não foi possível ler", failed_on(*path, io_error_text(text.error())));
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
  const auto path =
      choose_file_to_save(state, toolkit, "Exportar lista para CSV", "tarnwick-lista.csv", "csv", "CSV");
  if (!path) return;
  start_export(state, toolkit, *path,
               [path = *path, ids = std::move(ids)](const LockedTree& analysis,
                                                    const std::atomic<bool>& cancel) -> ExportMessage {
                 const auto locked = analysis.read();
                 // Ids from before the analysis changed, or of items gone
                 // since, are left out.
                 std::vector<NodeId> live;
                 live.reserve(ids.size());
                 for (NodeId id : ids)
                   if (locked->is_live(id)) live.push_back(id);
                 const Result<Ok, IoError> written = export_tree_csv(*locked, live, path, &cancel);
                 if (!written) return Failure{failed_on(path, io_error_text(written.error()))};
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

PathList read_path_list(std::string_view bytes) {
  std::string_view rest = bytes;
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  while (rest.starts_with(kBom)) rest.remove_prefix(kBom.size());

  PathList list;
  std::set<std::pair<dev_t, ino_t>> taken;
  for (size_t number = 1; !rest.empty(); ++number) {
    const size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);

    line = line.substr(0, line.find_first_of(";\t"));
    line = trim_unicode(line);
    while (line.starts_with('"')) line.remove_prefix(1);
    while (line.ends_with('"')) line.remove_suffix(1);
    if (line.empty()) continue;
    if (list.folders.size() == kPathListMaxFolders) {
      list.cut_at_line = number;
      break;
    }
    const auto leave_out = [&](std::string reason) {
      list.left_out.push_back(PathListLine{number, std::string(line), std::move(reason)});
    };
    // A NUL would cut the path short where the system reads it.
    if (line.find('\0') != std::string_view::npos) {
      leave_out("tem um caractere nulo");
      continue;
    }
    if (line.front() != '/') {
      leave_out("não é um caminho completo");
      continue;
    }
    const auto st = stat_path(line, /*follow=*/false);
    if (!st) {
      leave_out(io_error_text(st.error()));
      continue;
    }
    if (S_ISLNK(st->st_mode)) {
      leave_out("é um atalho simbólico");
      continue;
    }
    if (!S_ISDIR(st->st_mode)) {
      leave_out("não é uma pasta");
      continue;
    }
    // The same folder twice would count everything in it twice.
    if (!taken.insert({st->st_dev, st->st_ino}).second) {
      leave_out("repete uma pasta da lista");
      continue;
    }
    list.folders.emplace_back(line);
  }
  return list;
}

std::string path_list_left_out_text(const PathList& list) {
  constexpr size_t kShownLines = 20;
  std::string text;
  if (!list.left_out.empty()) {
    text = "Estas linhas ficaram de fora:";
    for (size_t i = 0; i < list.left_out.size() && i < kShownLines; ++i) {
      const PathListLine& line = list.left_out[i];
      text += "\nLinha " + format_count(line.number) + ": " + display_text(line.text) + " (" + line.reason + ")";
    }
    if (list.left_out.size() > kShownLines)
      text += "\n… e mais " + format_count(list.left_out.size() - kShownLines) + ".";
  }
  if (list.cut_at_line != 0) {
    if (!text.empty()) text += "\n";
    text += "A lista passa de " + std::to_string(kPathListMaxFolders) + " pastas: a leitura parou na linha " +
            format_count(list.cut_at_line) + ", e o resto não foi analisado.";
  }
  return text;
}

bool same_root_path(std::string_view a, std::string_view b) { return path_components(a) == path_components(b); }

}  // namespace tarnwick
