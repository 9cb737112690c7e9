// The file commands through a scripted file chooser: what they ask, what
// they write and read, and how each bad input is reported.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>
#include <tuple>

#include "desktop/atomic_file.h"
#include "desktop/fs.h"
#include "engine/index.h"
#include "settings/profile.h"
#include "support/child_process.h"
#include "support/drawn_text.h"
#include "support/tree_builder.h"
#include "ui/commands/commands_files.h"
#include "ui/jobs/comparison_job.h"
#include "ui/jobs/load_job.h"
#include "ui/jobs/move_job.h"
#include "ui/jobs/save_job.h"
#include "ui/ui_support.h"

namespace tarnwick {
namespace {

using testing::FakeFileDialogs;
using testing::UiTest;

class FileCommandsTest : public UiTest {
 protected:
  FileCommandsTest() {
    make_app();
    app->show_first_steps = false;
    toolkit.file_dialogs = &dialogs;
  }
  // The command, and the job step of the frames after it until its export
  // or path list (if it started one) has ended, for at most 20 s.
  void run(Command command) {
    execute_file_command(*app, toolkit, command);
    testing::finish_exports(*app);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (app->jobs.find<PathListJob>() && std::chrono::steady_clock::now() < until) {
      app->jobs.step(*app, toolkit);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(app->jobs.find<PathListJob>()) << "a path list still read after 20 s";
  }
  // A save or a load, with the job steps until its job has delivered (at
  // most 20 s).
  void run_job(Command command) {
    run(std::move(command));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((app->jobs.find<SaveJob>() || app->jobs.find<LoadJob>()) && std::chrono::steady_clock::now() < until) {
      app->jobs.step(*app, toolkit);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(app->jobs.find<SaveJob>() || app->jobs.find<LoadJob>());
  }
  // A finished analysis of a small tree rooted at `root`.
  void open_small_tree(const std::string& root = "/r") {
    app->analysis = testing::open_tree(testing::build_tree({{"a/x", 100}, {"b/y", 50}}, root).tree);
    app->roots = {root};
    app->scan_end_handled = true;
  }
  // The newest message: earlier ones wait in the queue behind the one shown.
  Notice notice() const {
    if (!app->notice_queue.empty()) return app->notice_queue.back();
    return app->notice.value_or(Notice{"(nenhum)", ""});
  }

  FakeFileDialogs dialogs;
};

TEST_F(FileCommandsTest, WithoutAFinishedAnalysisTheyAskToWaitBeforeAnyDialog) {
  const std::vector<std::function<Command()>> commands{
      [] { return ExportReport{ReportFormat::Pdf}; }, [] { return PrintReport{}; }, [] { return EmailDraft{}; },
      [] { return SaveIndex{}; }, [] { return CompareWithSaved{}; }};
  for (bool scanning : {false, true}) {
    app->analysis.reset();
    if (scanning) app->analysis = testing::open_tree(testing::build_tree({{"f", 1}}).tree, /*done=*/false);
    for (const auto& make : commands) {
      app->notice.reset();
      run(make());
      EXPECT_EQ(notice(), (Notice{"Aguarde", "É preciso ter uma análise concluída."}));
    }
  }
  EXPECT_TRUE(dialogs.calls.empty());
  // The CSV list only needs an open analysis, and says nothing without one.
  app->analysis.reset();
  app->notice.reset();
  run(ExportListCsv{{0}});
  EXPECT_FALSE(app->notice);
  EXPECT_TRUE(dialogs.calls.empty());
}

TEST_F(FileCommandsTest, EachDialogAsksItsQuestionAndACancelEndsSilently) {
  open_small_tree();
  struct Case {
    std::function<Command()> command;
    std::string kind, title, proposed, filter;
    std::vector<std::string> patterns;
  };
  const std::vector<Case> cases{
      {[] { return ExportReport{ReportFormat::Excel}; }, "save", "Exportar para Excel", "tarnwick.xlsx", "xlsx",
       {"*.xlsx"}},
      {[] { return ExportReport{ReportFormat::Sqlite}; }, "save", "Exportar para SQLite", "tarnwick.db", "db",
       {"*.db"}},
      {[] { return SaveIndex{}; }, "save", "Salvar a análise", "analise.trwk", "trwk", {"*.trwk"}},
      {[] { return LoadIndex{}; }, "open", "Carregar análise", "", "Análise do Tarnwick", {"*.trwk"}},
      {[] { return ImportPathList{}; }, "open", "Importar caminhos", "", "Lista de caminhos", {"*.txt", "*.csv"}},
      {[] { return CompareWithSaved{}; }, "open", "Comparar com uma análise salva", "", "Análise do Tarnwick",
       {"*.trwk"}},
      {[] { return ExportOptionsFile{}; }, "save", "Exportar opções", "opcoes-tarnwick.txt", "txt", {"*.txt"}},
      {[] { return ImportOptionsFile{}; }, "open", "Importar opções", "", "Opções", {"*.txt"}},
      {[] { return ExportListCsv{{1}}; }, "save", "Exportar lista para CSV", "tarnwick-lista.csv", "CSV", {"*.csv"}},
  };
  const Preferences prefs = app->prefs;
  for (const Case& c : cases) {
    dialogs.calls.clear();
    dialogs.cancel();
    run(c.command());
    ASSERT_EQ(dialogs.calls.size(), 1u) << c.title;
    const testing::DialogCall& call = dialogs.calls[0];
    EXPECT_EQ(call.kind, c.kind);
    EXPECT_EQ(call.title, c.title);
    EXPECT_EQ(call.proposed_name, c.proposed);
    ASSERT_EQ(call.filters.size(), 1u);
    EXPECT_EQ(call.filters[0].name, c.filter);
    EXPECT_EQ(call.filters[0].patterns, c.patterns);
    EXPECT_FALSE(app->notice) << c.title;
  }
  EXPECT_EQ(app->prefs, prefs);
  EXPECT_EQ(app->roots, std::vector<std::string>{"/r"});
  // A chooser that cannot start says so.
  dialogs.fail();
  run(SaveIndex{});
  EXPECT_EQ(notice().title, "Não foi possível abrir a janela de arquivos");
  // No chooser at all answers "cancelled".
  app->notice.reset();
  toolkit.file_dialogs = nullptr;
  run(LoadIndex{});
  EXPECT_FALSE(app->notice);
}

// Every chooser of an analysis or a report starts in the folder where the
// last such file was saved or opened (none yet: the home folder), so that
// an analysis just saved is where "Comparar" looks; the options and the
// path lists start in the home folder.
TEST_F(FileCommandsTest, TheChoosersOfAnalysesAndReportsStartWhereTheLastOneWasSavedOrOpened) {
  open_small_tree(disk.dir("origem"));
  using Commands = std::vector<std::function<Command()>>;
  const Commands shared{[] { return SaveIndex{}; },
                        [] { return LoadIndex{}; },
                        [] { return CompareWithSaved{}; },
                        [] { return ExportReport{ReportFormat::Pdf}; },
                        [] { return ExportReport{ReportFormat::Csv}; },
                        [] { return ExportListCsv{{1}}; }};
  const Commands apart{[] { return ImportPathList{}; }, [] { return ExportOptionsFile{}; },
                       [] { return ImportOptionsFile{}; }};
  // Where each chooser opens, cancelled.
  const auto starts = [&](const Commands& commands) {
    std::vector<std::string> folders;
    for (const auto& make : commands) {
      dialogs.calls.clear();
      dialogs.cancel();
      run(make());
      folders.push_back(dialogs.calls.empty() ? "(nenhuma)" : dialogs.calls[0].start_folder);
    }
    return folders;
  };
  const auto all = [](const Commands& commands, const std::string& folder) {
    return std::vector<std::string>(commands.size(), folder);
  };
  EXPECT_EQ(starts(shared), all(shared, "")) << "none saved or opened yet";

  const std::string saved = home.dir("salvas");
  dialogs.choose(saved + "/analise.trwk");
  run_job(SaveIndex{});
  ASSERT_EQ(notice().title, "Análise salva");
  EXPECT_EQ(starts(shared), all(shared, saved));
  EXPECT_EQ(starts(apart), all(apart, ""));

  const std::string reports = disk.dir("relatorios");
  dialogs.choose(reports + "/tarnwick.csv");
  run(ExportReport{ReportFormat::Csv});
  ASSERT_EQ(notice().title, "Exportação concluída");
  EXPECT_EQ(starts(shared), all(shared, reports));

  dialogs.choose(saved + "/analise.trwk");
  run_job(LoadIndex{});
  ASSERT_EQ(app->source_index, saved + "/analise.trwk");
  EXPECT_EQ(starts(shared), all(shared, saved)) << "opened";
}

TEST_F(FileCommandsTest, ASavedAnalysisLoadsAsAFinishedOneWithoutHistory) {
  open_small_tree(disk.dir("origem"));
  app->view_generation = 0;
  const std::string file = home.path("salva.trwk");
  dialogs.choose(file);
  run_job(SaveIndex{});
  EXPECT_EQ(notice(), (Notice{"Análise salva", "Arquivo salvo em:\n" + file}));

  app->notice.reset();
  app->analysis.reset();
  app->show_first_steps = true;
  app->free_space = std::pair<uint64_t, uint64_t>{1, 2};
  app->current = 3;
  dialogs.choose(file);
  run_job(LoadIndex{});
  EXPECT_FALSE(app->notice);
  ASSERT_TRUE(app->analysis);
  EXPECT_TRUE(is_scan_done(*app->analysis));
  EXPECT_EQ(app->analysis->tree->read()->size(0), 150u);
  EXPECT_EQ(app->source_index, file);
  EXPECT_TRUE(app->scan_end_handled);
  EXPECT_FALSE(app->show_first_steps);
  EXPECT_FALSE(app->free_space);
  EXPECT_EQ(app->current, 0u);
  EXPECT_EQ(app->target_text, disk.path("origem"));
  EXPECT_EQ(app->roots, std::vector<std::string>{disk.path("origem")});
  frame();
  frame();
  EXPECT_TRUE(read_history_for_path(app->store, disk.path("origem")).empty()) << "no history line";
}

TEST_F(FileCommandsTest, AnIndexOfSeveralRootsReanalysesItsTopFolders) {
  const std::string a = disk.dir("a"), b = disk.dir("b");
  AnalysisSeed seed = build_analysis_tree({a, b});
  ASSERT_TRUE(write_index_file(seed.tree, home.path("varios.trwk")).ok());
  dialogs.choose(home.path("varios.trwk"));
  run_job(LoadIndex{});
  EXPECT_EQ(app->roots, (std::vector<std::string>{a, b}));
}

// A new analysis started while an index file is read supersedes the load:
// the loaded tree never replaces it.
TEST_F(FileCommandsTest, AnAnalysisStartedMeanwhileSupersedesTheLoad) {
  const std::string folder = disk.dir("pasta");
  disk.file("pasta/um.txt", "abc");
  const std::string file = home.path("salva.trwk");
  ASSERT_TRUE(write_index_file(testing::build_tree({{"a/x", 10}}, "/salva").tree, file).ok());
  dialogs.choose(file);
  run(LoadIndex{});
  ASSERT_TRUE(app->jobs.find<LoadJob>());
  execute_command(*app, toolkit, Analyze{folder});
  EXPECT_FALSE(app->jobs.find<LoadJob>());
  wait_for_scan();
  for (int i = 0; i < 50; ++i) {
    frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(app->analysis);
  EXPECT_EQ(app->analysis->tree->read()->root_path(), folder);
  EXPECT_FALSE(app->source_index);
  EXPECT_FALSE(app->notice);
}

TEST_F(FileCommandsTest, LoadingIsRefusedAfterTheChoiceWhileTheTrashMoveRuns) {
  open_small_tree();
  auto [move_sender, move_receiver] = make_channel<RecycleProgress>();
  app->jobs.add(testing::fed_move(std::move(move_receiver)));
  dialogs.choose(home.file("x.trwk", "qualquer"));
  run(LoadIndex{});
  EXPECT_EQ(dialogs.calls.size(), 1u);
  EXPECT_EQ(notice().title, "Aguarde");
  EXPECT_EQ(app->roots, std::vector<std::string>{"/r"});
  EXPECT_FALSE(app->source_index);
}

TEST_F(FileCommandsTest, ABadIndexLeavesTheOpenAnalysis) {
  open_small_tree();
  const std::string good = home.path("boa.trwk");
  ASSERT_TRUE(write_index_file(*app->analysis->tree->read(), good).ok());
  std::string bytes = *read_whole_file(good, 1 << 20);
  const std::string cut = home.file("cortada.trwk", bytes.substr(0, bytes.size() - 3));
  const std::string fifo = home.path("fila.trwk");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto tree_before = app->analysis->tree;
  for (const auto& [path, error] : std::vector<std::pair<std::string, std::string>>{
           {cut, "arquivo de índice incompleto"},
           {home.file("outra.trwk", "TRWKIDX0" + bytes.substr(8)),
            "arquivo de índice inválido: o arquivo não começa com a marca de uma análise salva"},
           // Refused in words, without waiting for a writer or opening a device.
           {fifo, "não é um arquivo comum"},
           {"/dev/null", "não é um arquivo comum"},
           {home.dir("pasta.trwk"), "é uma pasta"},
           {home.path("nenhum.trwk"), "não encontrado"}}) {
    dialogs.choose(path);
    run_job(LoadIndex{});
    EXPECT_EQ(notice(), (Notice{"Não foi possível carregar", path + ":\n" + error}));
    EXPECT_EQ(app->analysis->tree, tree_before);
  }
}

TEST_F(FileCommandsTest, ASaveThatFailsKeepsTheEarlierFile) {
  open_small_tree();
  const std::string folder = home.dir("somente-leitura");
  const std::string file = home.file("somente-leitura/analise.trwk", "anterior");
  ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
  // The superuser writes anywhere: the save runs as an ordinary user.
  EXPECT_TRUE(testing::child_succeeds(
      [&] {
        dialogs.choose(file);
        run_job(SaveIndex{});
        return notice() == Notice{"Não foi possível salvar", file + ":\nacesso negado"};
      },
      {.as_nobody = true}));
  EXPECT_EQ(*read_whole_file(file, 100), "anterior");
  ::chmod(folder.c_str(), 0755);
}

TEST_F(FileCommandsTest, ANameThatIsNotUtf8IsWrittenAsChosen) {
  open_small_tree();
  const std::string file = home.dir("nomes") + "/an\xE1lise.trwk";
  dialogs.choose(file);
  run_job(SaveIndex{});
  EXPECT_EQ(notice(), (Notice{"Análise salva", "Arquivo salvo em:\n" + home.path("nomes") + "/an\uFFFDlise.trwk"}));
  EXPECT_TRUE(read_index_file(file).ok());
}

TEST_F(FileCommandsTest, ReportsAndTheCsvListAreWrittenOrTheirFailureShown) {
  open_small_tree();
  dialogs.choose(home.path("tarnwick.csv"));
  run(ExportReport{ReportFormat::Csv});
  EXPECT_EQ(notice(), (Notice{"Exportação concluída", "Arquivo salvo em:\n" + home.path("tarnwick.csv")}));
  EXPECT_TRUE(read_whole_file(home.path("tarnwick.csv"), 1 << 20).ok());

  // A folder that is not there: the text names the file it could not write.
  for (const auto& [format, name, reason] : std::vector<std::tuple<ReportFormat, std::string, std::string>>{
           {ReportFormat::Texto, "tarnwick.txt", "não encontrado"},
           {ReportFormat::Csv, "tarnwick.csv", "não encontrado"},
           {ReportFormat::Sqlite, "tarnwick.db", "não foi possível criar o banco: não encontrado"},
           {ReportFormat::Excel, "tarnwick.xlsx", "não foi possível criar a planilha: não encontrado"}}) {
    const std::string file = home.path("falta/" + name);
    dialogs.choose(file);
    run(ExportReport{format});
    EXPECT_EQ(notice(), (Notice{"Falha ao exportar", file + ":\n" + reason}));
  }

  // A removed item and an id from another analysis are left out.
  remove_node(*app->analysis->tree->write(), 3);
  dialogs.choose(home.path("lista.csv"));
  run(ExportListCsv{{1, 3, 999, 2}});
  EXPECT_EQ(notice(), (Notice{"Exportação concluída", "Arquivo salvo em:\n" + home.path("lista.csv")}));
  const std::string csv = *read_whole_file(home.path("lista.csv"), 1 << 20);
  size_t lines = 0;
  for (size_t at = csv.find("\r\n"); at != std::string::npos; at = csv.find("\r\n", at + 2)) ++lines;
  EXPECT_EQ(lines, 3u) << csv;  // the header, 1 and 2

  dialogs.choose(home.path("falta/lista.csv"));
  run(ExportListCsv{{1}});
  EXPECT_EQ(notice(), (Notice{"Falha ao exportar", home.path("falta/lista.csv") + ":\nnão encontrado"}));
}

// The commands that hand their own file to the desktop, on a desktop where
// nothing opens anything and no opener is on PATH: each says so and names
// the file, so that the user can open it by hand, and nothing reaches
// standard error. Each runs in a process of its own, which reads the
// desktop's folders from the environment it starts with.
TEST_F(FileCommandsTest, WhereNothingOpensFilesTheNoticeNamesTheFile) {
  testing::TempTree desktop;
  const std::string folder = desktop.dir("pasta");
  desktop.file("pasta/um.txt", "abc");
  const std::string temporary = desktop.dir("execucao");
  const std::vector<testing::EnvChange> env{{"XDG_DATA_HOME", desktop.dir("dados")},
                                            {"XDG_DATA_DIRS", desktop.path("dados")},
                                            {"XDG_CONFIG_HOME", desktop.dir("config")},
                                            {"XDG_CONFIG_DIRS", desktop.path("config")},
                                            {"PATH", desktop.dir("sem-programas")},
                                            {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nenhum/barramento"},
                                            {"XDG_RUNTIME_DIR", temporary}};
  struct Case {
    const char* how;
    std::string notice;  // without the path that ends it
    std::string file;    // the file's folder and extension, or the whole path
  } cases[] = {
      {"email",
       "Rascunho criado\nO rascunho foi salvo, mas nenhum programa de e-mail o abriu. Abra este arquivo no seu "
       "programa de e-mail:\n",
       temporary + "/Tarnwick/relatorio-*.eml"},
      {"print",
       "Não foi possível imprimir\nA página de impressão foi salva, mas nenhum navegador a abriu. Abra-a num "
       "navegador para imprimir:\n",
       temporary + "/Tarnwick/relatorio-*.html"},
      {"open", "Não foi possível abrir\nNenhum programa da área de trabalho abriu o item. Ele está em:\n",
       folder + "/um.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    const testing::ProgramRun run = testing::run_program({COMMAND_PROBE, c.how, folder}, env);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, "");
    ASSERT_EQ(run.output.substr(0, c.notice.size()), c.notice);
    const std::string named = run.output.substr(c.notice.size());
    const size_t star = c.file.find('*');
    if (star == std::string::npos) {
      EXPECT_EQ(named, c.file);
    } else {
      EXPECT_EQ(named.substr(0, star), c.file.substr(0, star));
      EXPECT_TRUE(named.ends_with(c.file.substr(star + 1))) << named;
    }
    struct stat st {};
    EXPECT_TRUE(::stat(named.c_str(), &st) == 0 && S_ISREG(st.st_mode)) << named;
  }
}

TEST_F(FileCommandsTest, TheComparisonWarnsOnlyAboutAnotherPlace) {
  // A saved root is always in its folded form (the index refuses "/r/" and
  // "//r"); the roots are compared by component all the same.
  EXPECT_TRUE(same_root_path("/r/", "/r"));
  EXPECT_TRUE(same_root_path("//r", "/r"));
  EXPECT_FALSE(same_root_path("/rr", "/r"));
  for (const auto& [saved_root, warned] :
       std::vector<std::pair<std::string, bool>>{{"/r", false}, {"/rr", true}, {"/R", true}}) {
    const std::string file = home.path("comparar.trwk");
    ASSERT_TRUE(write_index_file(testing::build_tree({{"a/x", 10}}, saved_root).tree, file).ok());
    open_small_tree("/r");
    app->view = ViewTab::Detalhes;
    dialogs.choose(file);
    run(CompareWithSaved{});
    // Compared on a thread of its own; the job step takes the rows.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (app->jobs.find<ComparisonJob>() && std::chrono::steady_clock::now() < until) {
      app->jobs.step(*app, toolkit);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(app->comparison) << saved_root;
    std::string title = "Comparação com " + file;
    if (warned) title += "\nAtenção: a análise salva é de outro local (" + saved_root + ").";
    EXPECT_EQ(app->comparison->heading, title);
    EXPECT_FALSE(app->comparison->rows.empty());
    EXPECT_EQ(app->view, ViewTab::Comparacao);
  }
}

TEST_F(FileCommandsTest, PathListsTakeExistingFoldersOnlyAndSayWhyALineWasLeftOut) {
  const std::string dados = disk.dir("dados"), outra = disk.dir("outra");
  // On this system a line's bytes are the path: a folder whose name is not
  // UTF-8 is taken as it is.
  const std::string raw = disk.dir("nome-\xFF\xFE");
  disk.file("arquivo.txt", "x");
  disk.symlink("elo", dados);
  std::string list = "\xEF\xBB\xBF\xEF\xBB\xBF\"" + dados + "\";comentário\r\n";  // 1: two marks, CRLF
  list += "  " + outra + "\t coluna\n";                                           // 2: TAB, spaces
  list += "dados\n";                                                              // 3: relative
  list += disk.path("arquivo.txt") + "\n";                                        // 4: a file
  list += disk.path("elo") + "\n";                                                // 5: a link
  list += disk.path("nenhuma") + "\n";                                            // 6: missing
  list += outra + std::string("\0/x", 3) + "\n";                                  // 7: a NUL
  list += dados + "/\n";                                                          // 8: taken already
  list += "\n;só comentário\n";                                                   // 9, 10: nothing
  list += raw + "\n";                                                             // 11
  list += std::string("\xFF") + dados + "\n";                                     // 12
  const PathList read = read_path_list(list);
  EXPECT_EQ(read.folders, (std::vector<std::string>{dados, outra, raw}));
  const std::vector<PathListLine> left_out{
      {3, "dados", "não é um caminho completo"},
      {4, disk.path("arquivo.txt"), "não é uma pasta"},
      {5, disk.path("elo"), "é um atalho simbólico"},
      {6, disk.path("nenhuma"), "não encontrado"},
      {7, outra + std::string("\0/x", 3), "tem um caractere nulo"},
      {8, dados + "/", "repete uma pasta da lista"},
      {12, "\xFF" + dados, "não é um caminho completo"},
  };
  EXPECT_EQ(read.left_out, left_out);
  EXPECT_EQ(read.cut_at_line, 0u);

  // The 51st folder is not read; blank lines after the 50th cut nothing.
  std::string many;
  for (int i = 0; i < 51; ++i) many += disk.dir("muitas/" + std::to_string(i)) + "\n\n";
  const PathList taken = read_path_list(many);
  ASSERT_EQ(taken.folders.size(), 50u);
  EXPECT_EQ(taken.folders.back(), disk.path("muitas/49"));
  EXPECT_EQ(taken.cut_at_line, 101u);
  many.resize(many.rfind(disk.path("muitas/50")));
  EXPECT_EQ(read_path_list(many + "\n  \n").cut_at_line, 0u);
}

// Each line is judged as the analysis will read it, folded, links not
// followed: a link is left out however it is written, and a line whose
// ".." leaves a link is the folder above it.
TEST_F(FileCommandsTest, APathListLineIsJudgedInTheFormTheAnalysisReads) {
  const std::string dados = disk.dir("dados"), sub = disk.dir("dados/sub"), outra = disk.dir("outra");
  const std::string elo = disk.symlink("elo", dados);
  disk.symlink("dados/sub/l2", outra);
  const struct {
    std::string line;
    std::string taken;  // or else
    std::string reason;
  } cases[] = {
      {elo + "/", "", "é um atalho simbólico"},
      {elo + "/.", "", "é um atalho simbólico"},
      {elo + "//", "", "é um atalho simbólico"},
      {disk.root() + "//elo", "", "é um atalho simbólico"},
      {outra + "/../elo", "", "é um atalho simbólico"},
      {sub + "/l2/..", sub, ""},
      {sub + "/l2/../", sub, ""},
      {dados + "/./sub//", sub, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const PathList read = read_path_list(c.line + "\n");
    if (c.taken.empty()) {
      EXPECT_TRUE(read.folders.empty());
      EXPECT_EQ(read.left_out, (std::vector<PathListLine>{{1, c.line, c.reason}}));
    } else {
      EXPECT_EQ(read.folders, std::vector<std::string>{c.taken});
      EXPECT_TRUE(read.left_out.empty());
    }
  }

  // A link between two folders is left out, and the two are analysed.
  dialogs.choose(home.file("lista.txt", dados + "\n" + elo + "/\n" + outra + "\n"));
  run(ImportPathList{});
  ASSERT_TRUE(app->analysis);
  EXPECT_EQ(app->roots, (std::vector<std::string>{dados, outra}));
  EXPECT_EQ(notice(), (Notice{"Alguns caminhos ficaram de fora",
                              "Estas linhas ficaram de fora:\nLinha 2: " + elo + "/ (é um atalho simbólico)"}));
  wait_for_scan();
}

// A folder inside another of the list, as written or as the system reaches
// it, is left out with the line it lies in, and its files are counted once;
// a line that holds folders taken before lets them go.
TEST_F(FileCommandsTest, AFolderInsideAnotherOfTheListIsLeftOutAndCountedOnce) {
  const std::string a = disk.dir("a"), ab = disk.dir("a/b"), c = disk.dir("c");
  disk.file_of_size("a/b/f", 10);
  disk.file_of_size("c/g", 3);
  disk.symlink("x", a);
  disk.symlink("y", disk.root());
  const std::string list = ab + "\n" + c + "\n" + a + "\n" + ab + "/.\n" + disk.path("x/b") + "\n" + a + "//\n" +
                           disk.path("ab") + "\n" + disk.path("y/a") + "\n";
  const PathList read = read_path_list(list);
  EXPECT_EQ(read.folders, (std::vector<std::string>{c, a}));
  const std::string inside = "está dentro da pasta da linha 3";
  EXPECT_EQ(read.left_out, (std::vector<PathListLine>{{1, ab, inside},
                                                      {4, ab + "/.", inside},
                                                      {5, disk.path("x/b"), inside},
                                                      {6, a + "//", "repete uma pasta da lista"},
                                                      {7, disk.path("ab"), "não encontrado"},
                                                      {8, disk.path("y/a"), "repete uma pasta da lista"}}));

  dialogs.choose(home.file("lista.txt", list));
  run(ImportPathList{});
  ASSERT_TRUE(app->analysis);
  EXPECT_EQ(app->roots, (std::vector<std::string>{c, a}));
  wait_for_scan();
  EXPECT_EQ(app->analysis->tree->read()->size(0), 13u);

  // The line let go comes first among those the notice shows.
  std::string many = ab + "\n";
  for (int i = 0; i < 21; ++i) many += disk.path("falta") + "\n";
  const PathList cut = read_path_list(many + a + "\n");
  ASSERT_EQ(cut.left_out.size(), 20u);
  EXPECT_EQ(cut.left_out.front(), (PathListLine{1, ab, "está dentro da pasta da linha 23"}));
  EXPECT_EQ(cut.left_out.back().number, 20u);
  EXPECT_EQ(cut.more_left_out, 2u);
}

// Importing a list analyses the folders it names and says, in one notice,
// which lines were left out and why, and where the list was cut.
TEST_F(FileCommandsTest, ImportingAPathListSaysWhatWasLeftOut) {
  const std::string raw = disk.dir("nome-\xFF");
  std::string text = raw + "\n" + disk.path("nenhuma") + "\nrelativo\n";
  for (int i = 0; i < 49; ++i) text += disk.dir("muitas/" + std::to_string(i)) + "\n";
  text += disk.dir("sobra") + "\n";  // line 53: the 51st folder
  dialogs.choose(home.file("lista.txt", text));
  run(ImportPathList{});
  ASSERT_TRUE(app->analysis);
  ASSERT_EQ(app->roots.size(), 50u);
  EXPECT_EQ(app->roots.front(), raw);
  EXPECT_EQ(notice(), (Notice{"Alguns caminhos ficaram de fora",
                              "Estas linhas ficaram de fora:\nLinha 2: " + disk.path("nenhuma") +
                                  " (não encontrado)\nLinha 3: relativo (não é um caminho completo)\n"
                                  "A lista passa de 50 pastas: a leitura parou na linha 53, e o resto não foi "
                                  "analisado."}));
  wait_for_scan();

  // Nothing usable: the reasons follow the usual text.
  app->notice.reset();
  dialogs.choose(home.file("nada.txt", "relativo\n"));
  run(ImportPathList{});
  EXPECT_EQ(notice(), (Notice{"Nenhum caminho válido",
                              "O arquivo precisa ter um caminho completo de pasta existente em cada linha.\n"
                              "Estas linhas ficaram de fora:\nLinha 1: relativo (não é um caminho completo)"}));

  // More than 20 lines left out: the first 20, then how many more.
  PathList list;
  for (size_t i = 1; i <= 23; ++i) list.left_out.push_back({i, "x" + std::to_string(i), "não encontrado"});
  const std::string listed = path_list_left_out_text(list);
  EXPECT_NE(listed.find("Linha 20: x20 (não encontrado)\n… e mais 3."), std::string::npos) << listed;
  EXPECT_EQ(listed.find("x21"), std::string::npos);
}

// A line of the whole megabyte is quoted cut short in its notice, and the
// box that shows it draws: the window goes on.
TEST_F(FileCommandsTest, AMegabyteLineIsQuotedCutShortAndItsNoticeDraws) {
  const std::string line = "/" + std::string(kPathListLimit - 2, 'a');
  dialogs.choose(home.file("longa.txt", line + "\n"));
  run(ImportPathList{});
  const Notice shown = notice();
  EXPECT_EQ(shown.title, "Nenhum caminho válido");
  const std::string quote = "Linha 1: /" + std::string(199, 'a') + "… (";
  EXPECT_NE(shown.text.find(quote), std::string::npos) << shown.text.substr(0, 400);
  EXPECT_LT(shown.text.size(), 1000u);

  for (int i = 0; i < 4; ++i) frame();
  ASSERT_TRUE(app->notice);
  std::string drawn;
  for (const testing::DrawnText& t : testing::drawn_texts_in("##janela-mensagem")) drawn += t.text;
  EXPECT_NE(drawn.find(std::string(20, 'a') + "…"), std::string::npos) << drawn.substr(0, 400);
}

TEST_F(FileCommandsTest, APathListIsReadUpToOneMegabyte) {
  const std::string folder = disk.dir("dados");
  std::string text = folder + "\n";
  text.resize(kPathListLimit, ' ');
  const std::string exact = home.file("exata.txt", text);
  const std::string over = home.file("maior.txt", text + " ");
  const std::string fifo = home.path("fila.txt");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  dialogs.choose(over);
  run(ImportPathList{});
  EXPECT_EQ(notice(), (Notice{"Arquivo grande demais", "A lista de caminhos deve ter no máximo 1 MB."}));
  for (const auto& [path, reason] : std::vector<std::pair<std::string, std::string>>{
           {fifo, "não é um arquivo comum"}, {"/dev/null", "não é um arquivo comum"}, {folder, "é uma pasta"}}) {
    dialogs.choose(path);
    run(ImportPathList{});
    EXPECT_EQ(notice(), (Notice{"Não foi possível ler", path + ":\n" + reason}));
  }
  dialogs.choose(home.file("vazia.txt", "relativo\n"));
  run(ImportPathList{});
  EXPECT_EQ(notice().title, "Nenhum caminho válido");
  EXPECT_FALSE(app->analysis);

  app->notice.reset();
  dialogs.choose(exact);
  run(ImportPathList{});
  EXPECT_FALSE(app->notice);
  ASSERT_TRUE(app->analysis);
  EXPECT_EQ(app->roots, std::vector<std::string>{folder});
  wait_for_scan();
}

TEST_F(FileCommandsTest, OptionsFilesKeepTheStartAndAdministratorChoices) {
  Preferences mine = app->prefs;
  mine.sempre_admin = false;
  mine.ao_iniciar = StartAction::Caminhos;
  mine.caminhos_iniciais = {"/minha"};
  mine.recentes = 7;
  app->prefs = mine;

  dialogs.choose(home.path("opcoes.txt"));
  run(ExportOptionsFile{});
  EXPECT_EQ(notice(), (Notice{"Opções exportadas", "Arquivo salvo em:\n" + home.path("opcoes.txt")}));

  // Another computer's file: administrator always, other start paths, and
  // one key changed; every missing key takes its default.
  const std::string other = home.file("outras.txt", "modo_aplicacao=avancado\nsempre_admin=sim\nao_iniciar=nada\n"
                                                    "caminhos_iniciais=/outra\nrecentes=3\n");
  app->notice.reset();
  dialogs.choose(other);
  run(ImportOptionsFile{});
  EXPECT_EQ(notice(), (Notice{"Opções importadas", "As opções de início e de administrador não são importadas."}));
  EXPECT_FALSE(app->prefs.sempre_admin);
  EXPECT_EQ(app->prefs.ao_iniciar, StartAction::Caminhos);
  EXPECT_EQ(app->prefs.caminhos_iniciais, std::vector<std::string>{"/minha"});
  EXPECT_EQ(app->prefs.recentes, 3u);
  Preferences expected = default_preferences();
  expected.recentes = 3;
  expected.ao_iniciar = StartAction::Caminhos;
  expected.caminhos_iniciais = {"/minha"};
  expected.modo_aplicacao = app->prefs.modo_aplicacao;
  EXPECT_EQ(app->prefs, expected);

  // Files that are not options change nothing.
  const Preferences before = app->prefs;
  std::string big(17u << 20, 'x');
  big.insert(0, "modo_aplicacao=simples\n");
  for (const auto& [file, expected_notice] : std::vector<std::pair<std::string, Notice>>{
           {home.file("sem.txt", "recentes=1\n"),
            {"Arquivo não reconhecido", "Ele não parece um arquivo de opções do Tarnwick."}},
           {home.file("grande.txt", big), {"Arquivo grande demais", "O arquivo de opções deve ter no máximo 16 MB."}},
           {home.file("latin1.txt", "modo_aplicacao=simples\nfiltro_excluir=s\xE3o\n"),
            {"Não foi possível ler", home.path("latin1.txt") + ":\nerro do sistema 0"}},
       }) {
    dialogs.choose(file);
    run(ImportOptionsFile{});
    EXPECT_EQ(notice(), expected_notice);
    EXPECT_EQ(app->prefs, before);
  }
}

TEST_F(FileCommandsTest, RestoringDefaultsAlsoShowsWhatApplyingThemSays) {
  open_small_tree();
  app->prefs.filtro_excluir = {"*.tmp"};
  run(RestoreDefaults{});
  EXPECT_EQ(app->prefs, default_preferences());
  ASSERT_TRUE(app->notice);
  EXPECT_EQ(app->notice->title, "Opções de análise alteradas");
  ASSERT_EQ(app->notice_queue.size(), 1u);
  EXPECT_EQ(app->notice_queue.front().title, "Opções restauradas");
}

}  // namespace
}  // namespace tarnwick
