// The longest frame of each command and page of the main window on two
// analyses of a million nodes: the synthetic bench tree (folders of 10 to 40
// entries, 1,000,000 nodes) and one folder of 1,000,000 files. The window is
// driven headless through its per-frame update: a key goes into the frame's
// key list, a command is executed after the frame's panels as the executor
// does, a page's button does what its click does while the page is drawn.
// From the press, frames are drawn (with a short pause between them, as the
// window waits for its jobs) until the work has ended and its result has
// been drawn once; the figure is the longest of those frames, in wall-clock
// milliseconds, the maximum over `runs` repetitions (default 3).
//
// The synthetic trees have no files on disk: the owners lookups and the
// content reads of Duplicados fail at once (every file "Não identificado",
// every candidate unreadable), so those rows measure what the window's own
// thread does for them: gathering the inputs, starting the job, taking and
// drawing the result. The by-name search finds real groups in both trees.
//
// Usage: bench_longest_frame [runs] [only-this-label]
// Prints one line per measure ("label: max_ms=... frames=... runs=...") and a
// last line of key=value pairs.
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "desktop/atomic_file.h"
#include "engine/index.h"
#include "headless_window.h"
#include "ui/commands/commands.h"
#include "ui/commands/commands_files.h"
#include "ui/dialogs/dialog_windows.h"
#include "ui/dialogs/file_dialogs.h"
#include "ui/frame/app.h"
#include "ui/jobs/duplicates_job.h"
#include "ui/jobs/export_job.h"
#include "ui/jobs/owners_job.h"
#include "ui/jobs/refresh_job.h"
#include "ui/jobs/sort_job.h"
#include "ui/panels/table_rows.h"
#include "ui/state/app_state.h"
#include "ui/views/duplicate_rows.h"
#include "ui/views/stats_pages.h"
#include "ui/views/view_memo.h"
#include "ui/views/views.h"

using namespace tarnwick;
using Clock = std::chrono::steady_clock;

namespace {

// Answers every save and open dialog with one path.
class AnsweringDialogs : public FileDialogs {
 public:
  std::string path;
  DialogAnswer pick_folder(std::string_view, std::string_view) override { return {DialogStatus::Cancelled, {}}; }
  DialogAnswer open_file(std::string_view, const std::vector<FileFilter>&, std::string_view) override {
    return {DialogStatus::Chosen, path};
  }
  DialogAnswer save_file(std::string_view, std::string_view, const std::vector<FileFilter>&,
                         std::string_view) override {
    return {DialogStatus::Chosen, path};
  }
};

struct Figure {
  std::string label;
  double max_ms = 0;
  int frames = 0;
  int runs = 0;
  bool ended = true;
};

class Bench {
 public:
  Bench(int runs, std::string only) : runs_(runs), only_(std::move(only)) {
    window_.toolkit.file_dialogs = &dialogs_;
  }

  AppState& state() { return *window_.state; }
  bench::HeadlessWindow& window() { return window_; }
  AnsweringDialogs& dialogs() { return dialogs_; }

  void open(Tree tree) {
    state().analysis.reset();
    execute_command(state(), window_.toolkit, CloseAnalysis{});
    OpenAnalysis analysis = wrap_loaded_tree(std::move(tree));
    analysis.control->elapsed_ms.store(1000);
    state().analysis = std::move(analysis);
    state().roots = {state().analysis->tree->read()->root_path()};
    state().source_index.reset();
    state().scan_end_handled = true;
    state().show_first_steps = false;
    state().view = ViewTab::Detalhes;
    state().current = 0;
    ++state().view_generation;
    settle();
  }

  // Frames until nothing is under way, so one measure starts where the last
  // one's work has ended.
  void settle() {
    for (int i = 0; i < 3; ++i) frame();
    // The rows of a large folder come from a sort job some frames later.
    for (int i = 0; i < 5000 && state().jobs.find<DetailSortJob>() && state().view == ViewTab::Detalhes; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      frame();
    }
  }

  double frame(const std::function<void()>& before = {}, const std::function<void()>& after = {}) {
    const auto start = Clock::now();
    if (before) before();
    window_.frame();
    if (after) after();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  }

  // `prepare` (not timed) sets the scene; `press` runs in the first timed
  // frame, after the frame's panels; frames follow until `done` holds, then
  // one more draws the result. `reset` (not timed) puts things back.
  void measure(const std::string& label, const std::function<void()>& prepare, const std::function<void()>& press,
               const std::function<bool()>& done, const std::function<void()>& reset = {}, double limit_s = 300) {
    if (!only_.empty() && label.find(only_) == std::string::npos) return;
    Figure figure{label};
    for (int run = 0; run < runs_; ++run) {
      if (prepare) prepare();
      settle();
      double longest = frame({}, press);
      int frames = 1;
      const auto start = Clock::now();
      while (!done()) {
        if (std::chrono::duration<double>(Clock::now() - start).count() > limit_s) {
          figure.ended = false;
          break;
        }
        // The window sleeps until a job asks for a frame or 200 ms pass.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        longest = std::max(longest, frame());
        ++frames;
      }
      longest = std::max(longest, frame());  // the result drawn
      ++frames;
      figure.max_ms = std::max(figure.max_ms, longest);
      figure.frames = std::max(figure.frames, frames);
      ++figure.runs;
      if (reset) reset();
      settle();
    }
    std::printf("%s: max_ms=%.1f frames=%d runs=%d%s\n", label.c_str(), figure.max_ms, figure.frames, figure.runs,
                figure.ended ? "" : " (did not end)");
    std::fflush(stdout);
    figures_.push_back(figure);
  }

  // The median and the longest of `count` frames of the scene as it stands.
  void steady(const std::string& label, int count) {
    if (!only_.empty() && label.find(only_) == std::string::npos) return;
    std::vector<double> times;
    for (int i = 0; i < count; ++i) times.push_back(frame());
    std::sort(times.begin(), times.end());
    std::printf("%s: median_ms=%.2f max_ms=%.1f frames=%d\n", label.c_str(), times[times.size() / 2], times.back(),
                count);
    std::fflush(stdout);
    figures_.push_back({label, times.back(), count, 1, true});
  }

  void key(int code) { window_.toolkit.keys.push_back(KeyPress{code, 0, false}); }

  const std::vector<Figure>& figures() const { return figures_; }

 private:
  bench::HeadlessWindow window_;
  AnsweringDialogs dialogs_;
  int runs_;
  std::string only_;
  std::vector<Figure> figures_;
};

bool page_ready(const AppState& s) {
  return s.views.folder_stats_cache.stats != nullptr && s.views.folder_stats_cache.folder == s.current;
}

void run_all(Bench& b, const char* tag, Tree tree, const std::string& scratch) {
  AppState& s = b.state();
  const std::string prefix = std::string(tag) + " ";
  b.open(std::move(tree));
  auto with_tree = [&](const std::function<void(const Tree&)>& f) {
    const SharedTree shared = s.analysis->tree;
    const auto locked = shared->read();
    f(*locked);
  };
  std::vector<NodeId> root_children;
  with_tree([&](const Tree& t) { root_children = t.children(0).to_vector(); });

  // Every row of the root's list selected, then Delete, up to the
  // confirmation drawn.
  b.measure(
      prefix + "selecionar tudo + Delete ate a confirmacao",
      [&] {
        s.view = ViewTab::Detalhes;
        s.selection.clear();
        s.recycle_confirmation.reset();
      },
      [&] {
        const std::vector<NodeId> rows = s.listed_rows;
        if (rows.empty()) return;
        list_primary_click(s, rows, rows.front(), false, false);
        list_primary_click(s, rows, rows.back(), false, true);
        b.key(GLFW_KEY_DELETE);
      },
      [&] {
        // Shown, with its whole list made and measured.
        return s.recycle_confirmation.has_value() && s.recycle_confirmation_memo != nullptr &&
               s.recycle_confirmation_memo->complete();
      },
      [&] {
        s.recycle_confirmation.reset();
        s.selection.clear();
      });

  // Frames with every row of the list selected.
  s.view = ViewTab::Detalhes;
  s.selection.clear();
  b.settle();
  {
    const std::vector<NodeId> rows = s.listed_rows;
    s.selection.insert(rows.begin(), rows.end());
  }
  b.steady(prefix + "quadro com todas as linhas selecionadas", 50);
  s.selection.clear();

  for (const auto& [criterion, name] : {std::pair{DuplicateCriterion::content, "conteudo"},
                                        std::pair{DuplicateCriterion::name_only, "nome"}}) {
    b.measure(
        prefix + "Duplicados por " + name + " ate os grupos",
        [&, criterion = criterion] {
          s.view = ViewTab::Duplicados;
          s.duplicates.criterion = criterion;
          s.duplicates.result.reset();
        },
        [&] { with_tree([&](const Tree& t) { start_duplicates_search(s, t); }); },
        [&] { return !s.jobs.find<DuplicatesJob>() && s.duplicates.result.has_value(); },
        [&] {
          s.duplicates.result.reset();
          s.duplicates.marks.marked.clear();
          s.view = ViewTab::Detalhes;
        });
  }

  // The comparison with a saved copy of the same analysis.
  const std::string saved = scratch + "/" + tag + ".trwk";
  with_tree([&](const Tree& t) { (void)write_index_file(t, saved); });
  b.measure(
      prefix + "Comparar com analise salva",
      [&] {
        b.dialogs().path = saved;
        s.comparison.reset();
      },
      [&] { execute_command(s, b.window().toolkit, CompareWithSaved{}); },
      [&] { return s.comparison.has_value() && s.view == ViewTab::Comparacao; },
      [&] {
        s.comparison.reset();
        s.view = ViewTab::Detalhes;
      });
  std::remove(saved.c_str());

  // "Salvar analise" up to its notice.
  b.measure(
      prefix + "Salvar analise",
      [&] {
        b.dialogs().path = saved;
        s.notice.reset();
        s.notice_queue.clear();
      },
      [&] { execute_command(s, b.window().toolkit, SaveIndex{}); },
      [&] { return s.notice.has_value(); },
      [&] {
        s.notice.reset();
        s.notice_queue.clear();
      });

  b.measure(
      prefix + "Usuarios ate a tabela",
      [&] {
        s.view = ViewTab::Usuarios;
        s.users.owners = idle_owners_state();
      },
      [&] { with_tree([&](const Tree& t) { start_owners_job(s, t); }); },
      [&] { return !s.jobs.find<OwnersJob>() && s.users.owners.result.has_value(); },
      [&] {
        s.users.owners = idle_owners_state();
        s.view = ViewTab::Detalhes;
      });

  for (const auto& [view, name] : {std::pair{ViewTab::Idade, "Idade"}, std::pair{ViewTab::Extensoes, "Extensoes"},
                                   std::pair{ViewTab::Maiores, "Arquivos principais"},
                                   std::pair{ViewTab::Grafico, "Grafico"}}) {
    b.measure(
        prefix + name + " (primeira vez)", [&] { clear_view_caches(s); },
        [&, view = view] { execute_command(s, b.window().toolkit, SelectView{view}); },
        [&, view = view] { return view == ViewTab::Grafico || page_ready(s); },
        [&] { s.view = ViewTab::Detalhes; });
  }

  for (const auto& [text, regex, name] : {std::tuple{"*relatorio*;*.iso", false, "mascara"},
                                          std::tuple{"(foto|video)[0-9]+\\.(jpg|mp4|dat)$", true, "expressao"}}) {
    b.measure(
        prefix + "Buscar com " + name,
        [&, text = text, regex = regex] {
          s.view = ViewTab::Buscar;
          s.find.result.reset();
          s.find.query.text = text;
          s.find.query.is_regex = regex;
          s.find.query.kind = FindKind::Arquivos;
        },
        [&] { s.find.rerun = true; }, [&] { return s.find.result.has_value() && !s.find.rerun; },
        [&] {
          s.find.result.reset();
          s.view = ViewTab::Detalhes;
        });
  }

  for (size_t c = 0; c < kListColumnCount; ++c) {
    const auto column = static_cast<ListColumn>(c);
    const ListSort sort{kAscending, column};
    b.measure(
        prefix + "ordenar por " + column_info(column, DateFormat::Data).caption,
        [&] {
          s.view = ViewTab::Detalhes;
          s.detail_sort = {kDescending, ListColumn::Alocado};
        },
        [&] { s.detail_sort = sort; },
        [&] { return s.views.detail_rows_cache.sort == sort && s.views.detail_rows_cache.folder == s.current; });
  }
  s.detail_sort = {kDescending, ListColumn::Alocado};

  b.measure(
      prefix + "Expandir ate o nivel 4", [&] { execute_command(s, b.window().toolkit, ExpandToLevel{0}); },
      [&] { execute_command(s, b.window().toolkit, ExpandToLevel{4}); },
      [&] { return !s.tree_view.rows_dirty; }, [&] { execute_command(s, b.window().toolkit, ExpandToLevel{0}); });

  // A refresh of the analysed folder whose result is the same tree again,
  // merged in the job step.
  std::optional<Tree> rescanned;
  b.measure(
      prefix + "atualizacao da pasta mesclada",
      [&] {
        with_tree([&](const Tree& t) { (void)write_index_file(t, scratch + "/copia.trwk"); });
        auto loaded = read_index_file(scratch + "/copia.trwk");
        std::remove((scratch + "/copia.trwk").c_str());
        if (loaded) rescanned.emplace(std::move(*loaded));
      },
      [&] {
        if (!rescanned) return;
        auto [sender, receiver] = make_channel<RefreshResult>();
        auto control = std::make_shared<ScanControl>();
        // The end of the refresh job, on a thread as there: a big re-read is
        // merged ahead into a copy of the analysis.
        std::thread([outcome = RefreshOutcome(RefreshRescanned{std::move(*rescanned), {}}), tree = s.analysis->tree,
                     control, sender = std::move(sender), drives = s.drives]() mutable {
          merge_ahead(outcome, *tree, 0, control->cancel);
          sender.send(RefreshResult{std::nullopt, std::move(drives), std::move(outcome)});
        }).detach();
        rescanned.reset();
        std::shared_ptr<std::atomic<bool>> cancel(control, &control->cancel);
        s.jobs.add(
            std::make_unique<RefreshJob>(JobHandle<RefreshResult>{std::move(receiver), JobThread(cancel, nullptr)},
                                         RefreshRequest{0, true, true}, std::move(control)));
      },
      [&] { return !s.jobs.find<RefreshJob>(); });

  b.measure(
      prefix + "Exportar HTML", [&] { b.dialogs().path = scratch + "/relatorio.html"; },
      [&] { execute_command(s, b.window().toolkit, ExportReport{ReportFormat::Html}); },
      [&] { return s.notice.has_value(); },
      [&] {
        s.notice.reset();
        s.notice_queue.clear();
        std::remove((scratch + "/relatorio.html").c_str());
      });
  b.measure(
      prefix + "Exportar lista CSV", [&] { b.dialogs().path = scratch + "/lista.csv"; },
      [&] { execute_command(s, b.window().toolkit, ExportListCsv{root_children}); },
      [&] { return s.notice.has_value(); },
      [&] {
        s.notice.reset();
        s.notice_queue.clear();
        std::remove((scratch + "/lista.csv").c_str());
      });

  // The printable page and the e-mail draft, up to the file handed to the
  // desktop (here to nothing: no browser or mail program is started).
  static const CommandOps kNoDesktop{nullptr, [](std::string_view) -> Result<Ok, std::string> { return Ok{}; },
                                     nullptr};
  s.command_ops = &kNoDesktop;
  for (const auto& [command, name] :
       {std::pair{Command{PrintReport{}}, "Imprimir"}, std::pair{Command{EmailDraft{}}, "E-mail"}}) {
    b.measure(
        prefix + name, [] {}, [&] { execute_command(s, b.window().toolkit, command); },
        [&] { return !s.jobs.find<ExportJob>(); },
        [&] {
          s.notice.reset();
          s.notice_queue.clear();
        });
  }
  s.command_ops = nullptr;

  // Last: "Carregar analise" replaces the analysis with the saved copy (its
  // ids differ), up to the loaded analysis drawn with its list sorted.
  with_tree([&](const Tree& t) { (void)write_index_file(t, saved); });
  b.measure(
      prefix + "Carregar analise",
      [&] {
        b.dialogs().path = saved;
        s.source_index.reset();
      },
      [&] { execute_command(s, b.window().toolkit, LoadIndex{}); },
      [&] { return s.source_index == saved && !(s.jobs.find<DetailSortJob>() && s.view == ViewTab::Detalhes); });
  std::remove(saved.c_str());

  // "Importar caminhos" of a list of 1 MB of "/" lines (the longest list
  // taken; every line but the first repeats it), up to the analysis of "/"
  // started and its notice of the lines left out; that scan is then stopped.
  const std::string list = scratch + "/caminhos.txt";
  {
    std::string bytes;
    for (size_t i = 0; i < kPathListLimit / 2; ++i) bytes += "/\n";
    (void)write_file_atomically(list, bytes);
  }
  b.measure(
      prefix + "Importar caminhos (1 MB)",
      [&] {
        b.dialogs().path = list;
        s.notice.reset();
        s.notice_queue.clear();
      },
      [&] { execute_command(s, b.window().toolkit, ImportPathList{}); },
      [&] { return s.roots == std::vector<std::string>{"/"} && s.notice.has_value(); },
      [&] {
        execute_command(s, b.window().toolkit, Stop{});
        s.roots.clear();
        s.notice.reset();
        s.notice_queue.clear();
      });
  std::remove(list.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const std::string only = argc > 2 ? argv[2] : "";
  char scratch[] = "/tmp/tarnwick-quadros-XXXXXX";
  if (!mkdtemp(scratch)) return 1;

  // The printable pages and e-mail drafts go to the scratch folder.
  setenv("XDG_RUNTIME_DIR", scratch, 1);
  Bench b(runs, only);
  double load[3] = {0, 0, 0};
  getloadavg(load, 3);
  std::printf("load_before=%.2f,%.2f,%.2f\n", load[0], load[1], load[2]);
  run_all(b, "arvore", bench::build_synthetic_tree(1000000), scratch);
  run_all(b, "pasta", bench::build_big_folder(1000000, 50), scratch);
  getloadavg(load, 3);
  std::printf("load_after=%.2f,%.2f,%.2f\n", load[0], load[1], load[2]);

  double worst = 0;
  std::string worst_label;
  for (const Figure& f : b.figures())
    if (f.max_ms > worst) {
      worst = f.max_ms;
      worst_label = f.label;
    }
  size_t over = 0;
  for (const Figure& f : b.figures()) over += f.max_ms > 50 ? 1 : 0;
  std::printf("measures=%zu over_50ms=%zu worst_ms=%.1f worst=\"%s\"\n", b.figures().size(), over, worst,
              worst_label.c_str());
  std::filesystem::remove_all(scratch);
  return 0;
}
