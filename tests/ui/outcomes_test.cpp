// What a screen reader is told of, frame by frame, from the state alone:
// the end of an analysis, a move to the trash, a search, a duplicate
// search, the owners.
#include <gtest/gtest.h>

#include "base/format.h"
#include "support/tree_builder.h"
#include "ui/access/outcomes.h"
#include "ui/jobs/owners_job.h"
#include "ui/panels/find_rows.h"
#include "ui/panels/home.h"
#include "ui/state/app_state.h"
#include "ui/ui_support.h"
#include "ui/views/duplicate_rows.h"

namespace tarnwick {
namespace {

using testing::build_tree;
using Told = std::vector<std::string>;

class Outcomes : public ::testing::Test {
 protected:
  void open_analysis(bool done) {
    auto built = build_tree({{"a/grande.iso", 3000, 0, 4096}, {"b/carta.txt", 1000, 0, 4096}});
    state.analysis = OpenAnalysis{make_shared_tree(std::move(built.tree)), std::make_shared<ScanControl>(),
                                  std::chrono::steady_clock::now()};
    state.analysis->control->done.store(done);
    state.analysis->control->elapsed_ms.store(1500);
    ++state.view_generation;
  }
  Told tell() { return outcomes_to_tell(memory, state); }

  AppState state;
  OutcomeMemory memory;
  // In the size mode shown at first, the space allocated.
  const std::string totals = format_size(8192, SizeUnit::Auto) + " de espaço alocado em 2 arquivos e 2 pastas.";
};

TEST_F(Outcomes, AnAnalysisIsToldWhenItEndsOrStopsOrOpensFinished) {
  EXPECT_EQ(tell(), Told{}) << "what stands at the start is no news";
  open_analysis(false);
  EXPECT_EQ(tell(), Told{});
  EXPECT_EQ(tell(), Told{}) << "still running";
  state.analysis->control->done.store(true);
  EXPECT_EQ(tell(), Told{"Análise concluída em 1,5 s: " + totals});
  EXPECT_EQ(tell(), Told{}) << "once";

  open_analysis(false);
  tell();
  state.analysis->control->cancel.store(true);
  state.analysis->control->done.store(true);
  EXPECT_EQ(tell(), Told{"Varredura interrompida: totais incompletos. " + totals});

  open_analysis(true);  // read from an index file: finished when it opens
  state.source_index = "/tmp/analise.trwk";
  EXPECT_EQ(tell(), Told{"Análise aberta: " + totals});
  state.analysis.reset();
  EXPECT_EQ(tell(), Told{});
}

// An analysis that starts with the window (a folder on the command line,
// the start paths) is news at the first frame: a small folder is read
// before it, a larger one ends later.
TEST_F(Outcomes, AnAnalysisThatStartsWithTheWindowIsToldWhenItEnds) {
  open_analysis(true);
  EXPECT_EQ(tell(), Told{"Análise concluída em 1,5 s: " + totals}) << "ended before the first frame";
  EXPECT_EQ(tell(), Told{}) << "once";

  memory = {};
  open_analysis(false);
  EXPECT_EQ(tell(), Told{}) << "the first frame, the scan runs";
  state.analysis->control->done.store(true);
  EXPECT_EQ(tell(), Told{"Análise concluída em 1,5 s: " + totals});
}

// The total is the one the size mode shows: the size, the space
// allocated, the file count; the percentages are shares of the space
// allocated, which is what their total is.
TEST_F(Outcomes, TheTotalToldIsTheOneOfTheSizeModeShown) {
  const std::string counts = " em 2 arquivos e 2 pastas.";
  const struct {
    SizeMetric metric;
    std::string totals;
  } cases[] = {
      {SizeMetric::Tamanho, format_size(4000, SizeUnit::MB) + counts},
      {SizeMetric::Alocado, format_size(8192, SizeUnit::MB) + " de espaço alocado" + counts},
      {SizeMetric::Arquivos, "2 arquivos e 2 pastas."},
      {SizeMetric::Porcentagem, format_size(8192, SizeUnit::MB) + " de espaço alocado" + counts},
  };
  state.unit = SizeUnit::MB;  // the unit shown too
  tell();
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.metric));
    state.metric = c.metric;
    open_analysis(false);
    tell();
    state.analysis->control->done.store(true);
    EXPECT_EQ(tell(), Told{"Análise concluída em 1,5 s: " + c.totals});
  }
}

// One file and one folder are said in the singular.
TEST_F(Outcomes, OneFileAndOneFolderAreSaidInTheSingular) {
  tell();
  auto built = build_tree({{"a/carta.txt", 1000}});
  state.analysis = OpenAnalysis{make_shared_tree(std::move(built.tree)), std::make_shared<ScanControl>(),
                                std::chrono::steady_clock::now()};
  state.analysis->control->done.store(true);
  ++state.view_generation;
  state.metric = SizeMetric::Arquivos;
  EXPECT_EQ(tell(), Told{"Análise concluída em 0,0 s: 1 arquivo e 1 pasta."});
}

TEST_F(Outcomes, AnAnalysisReadFromAFileIsOpenedEvenOverAScanStillRunning) {
  tell();
  open_analysis(false);
  EXPECT_EQ(tell(), Told{}) << "the scan runs";
  open_analysis(true);  // "Carregar análise" replaces it
  state.source_index = "/tmp/analise.trwk";
  EXPECT_EQ(tell(), Told{"Análise aberta: " + totals});
  EXPECT_EQ(tell(), Told{}) << "once";
}

TEST_F(Outcomes, ASearchAndADuplicateSearchAreToldByTheirResults) {
  open_analysis(true);
  tell();
  FindResult found;
  found.match_count = 3;
  found.total_size = 2048;
  state.find.result = found;
  ++state.find.runs;
  state.duplicates.result.emplace();
  ++state.duplicates.found;
  EXPECT_EQ(tell(), (Told{find_count_line(found, SizeUnit::Auto), duplicates_summary(*state.duplicates.result, 0)}));
  EXPECT_EQ(tell(), Told{});
  ++state.duplicates.version;  // the groups repaired after a move to the trash
  EXPECT_EQ(tell(), Told{}) << "a repair is no new result";
}

TEST_F(Outcomes, AViewThatOpensIsToldByItsTitleBeforeTheOtherOutcomes) {
  tell();
  state.view = ViewTab::Duplicados;
  EXPECT_EQ(tell(), Told{"Duplicados"});
  EXPECT_EQ(tell(), Told{}) << "once";
  state.view = ViewTab::Buscar;
  FindResult found;
  state.find.result = found;
  ++state.find.runs;
  EXPECT_EQ(tell(), (Told{"Buscar", find_count_line(found, SizeUnit::Auto)}));
}

// The end of the Usuários computation is told with the owners found and
// their files, once; a computation still running tells nothing.
TEST_F(Outcomes, TheOwnersComputedAreTold) {
  open_analysis(true);
  tell();
  Toolkit toolkit;
  const auto compute = [&](std::vector<OwnerTotal> totals) {
    auto [sender, receiver] = make_channel<std::vector<OwnerTotal>>();
    state.jobs.add(std::make_unique<OwnersJob>(testing::fed_job(std::move(receiver)),
                                               std::make_shared<std::atomic<uint64_t>>(0), 2, 0));
    EXPECT_EQ(tell(), Told{}) << "running";
    sender.send(std::move(totals));
    state.jobs.step(state, toolkit);
    return tell();
  };
  Totals maria, other;
  maria.files = 2;
  other.files = 1;
  EXPECT_EQ(compute({{"maria", maria}, {"Não identificado", other}}),
            Told{"Proprietários calculados: 2 proprietários em 3 arquivos."});
  EXPECT_EQ(tell(), Told{}) << "once";
  EXPECT_EQ(compute({{"maria", other}}), Told{"Proprietários calculados: 1 proprietário em 1 arquivo."})
      << "the same folder again";
  EXPECT_EQ(compute({}), Told{"Proprietários calculados: nenhum arquivo na pasta."});
}

// The end of a move to the trash is told in one line: what went, in the
// singular or the plural, and what stayed, when something did.
TEST_F(Outcomes, AnEndedMoveSaysWhatMovedAndWhatStayedInTheRightNumber) {
  const struct {
    size_t moved, failed;
    const char* text;
  } cases[] = {
      {0, 0, "Nenhum item foi movido para a Lixeira."},
      {1, 0, "1 item movido para a Lixeira."},
      {2, 0, "2 itens movidos para a Lixeira."},
      {1500, 0, "1.500 itens movidos para a Lixeira."},
      {0, 1, "Nenhum item foi movido para a Lixeira. 1 item não foi movido."},
      {0, 2, "Nenhum item foi movido para a Lixeira. 2 itens não foram movidos."},
      {1, 1, "1 item movido para a Lixeira. 1 item não foi movido."},
      {1, 2, "1 item movido para a Lixeira. 2 itens não foram movidos."},
      {2, 1, "2 itens movidos para a Lixeira. 1 item não foi movido."},
      {3, 1234, "3 itens movidos para a Lixeira. 1.234 itens não foram movidos."},
  };
  tell();
  for (const auto& c : cases) {
    state.recycle_moved = c.moved;
    state.recycle_failed = c.failed;
    ++state.recycle_ends;
    EXPECT_EQ(tell(), Told{c.text}) << c.moved << " moved, " << c.failed << " not";
  }
  EXPECT_EQ(tell(), Told{}) << "once";
}

// A side page of the file page that opens on a choice is told by its
// heading; the recent analyses, the page's own list as it opens, are not.
TEST_F(Outcomes, ASidePageOfTheFilePageIsToldWhenItOpens) {
  tell();
  state.file_menu = 0;
  EXPECT_EQ(tell(), Told{}) << "the file page opened on its recent analyses";
  state.file_menu = 2;
  EXPECT_EQ(tell(), Told{file_menu_side_heading(2)});
  EXPECT_EQ(tell(), Told{}) << "once";
  state.file_menu = 1;
  EXPECT_EQ(tell(), Told{file_menu_side_heading(1)});
  state.file_menu = 255;
  EXPECT_EQ(tell(), Told{}) << "closed";
}

}  // namespace
}  // namespace tarnwick
