// The per-frame update: the end of a scan, repaint scheduling, the splash,
// the status bar, the panel layout and the screenshot step.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "desktop/atomic_file.h"
#include "ui/frame/layout.h"
#include "ui/frame/screenshot.h"
#include "ui/jobs/move_job.h"
#include "ui/jobs/owners_job.h"
#include "ui/jobs/refresh_job.h"
#include "ui/panels/status_bar.h"
#include "ui/shell/png_codec.h"
#include "ui/ui_support.h"

namespace tarnwick {
namespace {

using namespace std::chrono_literals;
using testing::open_tree;
using testing::UiTest;
using testing::entry;

// Reads the profile's history file (at most 1 MiB) and splits it at newlines; an unreadable or
// missing file gives an empty list, and text after the last newline is never returned, so only
// finished lines count.
std::vector<std::string> history_lines(const std::string& profile) {
  auto text = read_whole_file(profile + "/historico.tsv", 1 << 20);
  std::vector<std::string> lines;
  if (!text) return lines;
  size_t start = 0;
  // Each pass takes the text from start up to the next newline and then moves start past that
  // newline; the loop stops when no newline is left.
  for (size_t end; (end = text->find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text->substr(start, end - start));
  return lines;
}

// [SECTION] Scan end and scheduling

class FrameTest : public UiTest {};

// A scan of a single root that ends normally writes one history line with the folder's path, one
// file and 1234 bytes. The frames also mark the end as handled, read the free space again and
// leave the history rows unset.
TEST_F(FrameTest, AFinishedScanOfOneRootAppendsOneHistoryLine) {
  const std::string folder = disk.dir("dados");
  disk.file("dados/a", std::string(1234, 'a'));
  AppState& state = make_app(parse_command_line({folder}));
  wait_for_scan();
  // A present but empty history and a cleared free space are set before the frames, so the checks
  // below show that the scan's end unsets the first and fills the second.
  state.history.rows = std::vector<HistoryRecord>{};
  state.free_space.reset();
  frame();
  frame();
  const auto lines = history_lines(profile());
  ASSERT_EQ(lines.size(), 1u);
  auto fields = parse_history_line(lines[0]);
  ASSERT_TRUE(fields);
  EXPECT_EQ(fields->record.size, 1234u);
  EXPECT_EQ(fields->record.files, 1u);
  EXPECT_EQ(fields->path, folder);
  EXPECT_TRUE(state.scan_end_handled);
  EXPECT_TRUE(state.free_space);
  EXPECT_FALSE(state.history.rows);
  EXPECT_FALSE(state.show_unreadable);
}

// Each case ends a scan that must write no history: a cancelled scan, two roots, or errors while
// the erros_ao_terminar option is off. Only the cancelled case, which has 3 errors and the option
// on, opens the unreadable window.
TEST_F(FrameTest, ScanEndWithoutHistory) {
  const std::string folder = disk.dir("raiz");
  struct Case {
    const char* what;
    std::vector<std::string> roots;
    bool cancelled;
    uint64_t errors;
    bool errors_at_end;
    bool unreadable_window;
  };
  const Case cases[] = {
      {"interrompida", {folder}, true, 3, true, true},
      {"duas raízes", {folder, folder}, false, 0, true, false},
      {"erros sem a opção", {folder, folder}, false, 5, false, false},
  };
  for (const Case& c : cases) {
    AppState& state = make_app();
    state.prefs.erros_ao_terminar = c.errors_at_end;
    // One root names the tree after the folder. Several roots give a tree whose root path is
    // empty.
    Tree tree(c.roots.size() == 1 ? folder : std::string());
    tree.set_error_count(c.errors);
    state.analysis = open_tree(std::move(tree));
    state.analysis->control->cancel.store(c.cancelled);
    state.roots = c.roots;
    // Free space is set before the frame, so the check below shows whether the frame read it again
    // (one root) or cleared it (several roots).
    state.free_space = std::pair<uint64_t, uint64_t>{1, 1};
    frame();
    EXPECT_TRUE(history_lines(profile()).empty()) << c.what;
    EXPECT_EQ(state.show_unreadable, c.unreadable_window) << c.what;
    // The free space is read again: the folder's volume, or nothing for the
    // empty root path of several roots.
    EXPECT_EQ(state.free_space.has_value(), c.roots.size() == 1) << c.what;
  }
}

TEST_F(FrameTest, FramesAreAskedForOnlyWhileWorkIsUnderWay) {
  AppState& state = make_app();
  // The first-steps window is measured in its first frame, unseen, and the
  // frame that shows it is asked for at once.
  frame();
  // The first frame asks for the next one at once (0 ms), because the first-steps window is
  // measured before it is shown.
  EXPECT_EQ(toolkit.window.repaint_after, 0ms);
  // It may take another frame to measure (its lists are sized from their
  // contents); it is drawn only once its size holds, and then nothing more
  // is asked.
  for (int i = 0; i < 3 && toolkit.window.repaint_after; ++i) frame();
  ImGuiWindow* window = ImGui::FindWindowByName("##janela-primeiros-passos");
  ASSERT_TRUE(window);
  EXPECT_FALSE(window->Hidden);
  EXPECT_FALSE(toolkit.window.repaint_after);
  EXPECT_FALSE(toolkit.window.commands_ran);

  // A scan that is not done asks for a frame every 200 ms. Pausing it keeps the same interval.
  state.analysis = open_tree(Tree("/x"), /*done=*/false);
  frame();
  EXPECT_EQ(toolkit.window.repaint_after, 200ms);
  state.analysis->control->paused.store(true);
  frame();
  EXPECT_EQ(toolkit.window.repaint_after, 200ms);

  state.analysis->control->done.store(true);
  frame();
  EXPECT_FALSE(toolkit.window.repaint_after);
  // A queued refresh counts as work under way, so 200 ms is asked again even though the scan is
  // done.
  state.refresh_queue.push_back({0, true, true});
  frame();
  EXPECT_EQ(toolkit.window.repaint_after, 200ms);
  state.refresh_queue.clear();
  auto [sender, receiver] = make_channel<std::vector<OwnerTotal>>();
  // An owners job whose channel is never sent on stays running, so it keeps frames coming.
  state.jobs.add(std::make_unique<OwnersJob>(testing::fed_job(std::move(receiver)),
                                             std::make_shared<std::atomic<uint64_t>>(0), 1, 0));
  frame();
  // The refresh of the missing /x may have ended by now with a notice, whose
  // window asks for its next frame at once.
  ASSERT_TRUE(toolkit.window.repaint_after);
  EXPECT_LE(*toolkit.window.repaint_after, 200ms);
}

// The splash stays through its first frame, which asks for the next frame at once and does not
// focus the window. The second frame closes it and focuses the window, and splash_frames counts
// both frames (2).
TEST_F(FrameTest, TheSplashClosesInTheSecondFrame) {
  AppState& state = make_app();
  frame();
  EXPECT_EQ(state.splash_frames, 0);
  state.splash.emplace();
  state.splash->open = true;
  frame();
  EXPECT_TRUE(state.splash);
  EXPECT_EQ(toolkit.window.repaint_after, 0ms);
  EXPECT_FALSE(toolkit.window.focus);
  frame();
  EXPECT_FALSE(state.splash);
  EXPECT_TRUE(toolkit.window.focus);
  EXPECT_EQ(state.splash_frames, 2);
}

// [SECTION] Status bar

Tree status_tree() {
  // The node ids follow the push order: 1 is Fotos, 2 is a.bin (1536 bytes) and 3 is b.bin (100
  // bytes). The status-bar tests below select by these ids.
  Tree t("/dados");
  std::vector<ScanEntry> top;
  top.push_back(entry("Fotos", 0, kFolder));
  top.push_back(entry("a.bin", 1536));
  top.push_back(entry("b.bin", 100));
  add_scanned_children(t, 0, std::move(top));
  return t;
}

// Keeps only the text of each item, so comparisons ignore its kind and its gap.
std::vector<std::string> texts(const std::vector<StatusItem>& items) {
  std::vector<std::string> out;
  for (const StatusItem& item : items) out.push_back(item.text);
  return out;
}

TEST(StatusBarTest, NothingOpenIsOneBlank) {
  AppState state;
  // With no tree there is a single blank label with no gap after it.
  EXPECT_EQ(status_bar_items(state, nullptr, std::chrono::steady_clock::now()),
            (std::vector<StatusItem>{{" ", StatusKind::Label, false}}));
}

TEST(StatusBarTest, ItemsOfAFinishedAnalysis) {
  AppState state;
  state.analysis = open_tree(status_tree());
  state.analysis->control->elapsed_ms.store(12345);
  // The pair is (total, free). 100 << 30 and 25 << 30 bytes show as "25,0 GB (de 100,0 GB)".
  state.free_space = std::pair<uint64_t, uint64_t>{uint64_t(100) << 30, uint64_t(25) << 30};
  state.cluster_size = 4096;
  // Id 99 is skipped, so the selection is the single a.bin: 1536 / 1024 gives "1,5 KB". The 12345
  // ms show as "12,3 s", and only the two files count in "2 Arquivos".
  state.selection = {2, 99};  // a.bin and an id that names no node
  auto tree = state.analysis->tree->read();
  const auto items = status_bar_items(state, &*tree, std::chrono::steady_clock::now());
  EXPECT_EQ(texts(items), (std::vector<std::string>{"Espaço livre: 25,0 GB (de 100,0 GB)", "2 Arquivos",
                                                    "4.096 Bytes por cluster", "1 selecionado(s), 1,5 KB",
                                                    "Concluído em 12,3 s"}));
  // Every item except the last has a gap after it.
  for (size_t i = 0; i + 1 < items.size(); ++i) EXPECT_TRUE(items[i].gap_after);
  EXPECT_FALSE(items.back().gap_after);
}

TEST(StatusBarTest, SelectionTotalSaturates) {
  // Two files of 2^63 bytes (only a damaged or crafted index holds such
  // sizes): their sum is the 64-bit maximum, never a wrapped "0 Bytes".
  Tree t("/dados");
  std::vector<ScanEntry> top;
  top.push_back(entry("a", uint64_t{1} << 63));
  top.push_back(entry("b", uint64_t{1} << 63));
  add_scanned_children(t, 0, std::move(top));
  AppState state;
  state.analysis = open_tree(std::move(t));
  state.selection = {1, 2};
  auto tree = state.analysis->tree->read();
  const auto items = texts(status_bar_items(state, &*tree, std::chrono::steady_clock::now()));
  // 2^63 + 2^63 would wrap to 0. Saturated at 2^64 − 1 bytes, the total divided by 2^40 is just
  // under 16777216, which shows with one decimal as 16.777.216,0 TB.
  const auto selection =
      std::find_if(items.begin(), items.end(), [](const std::string& t) { return t.starts_with("2 selecionado(s)"); });
  ASSERT_NE(selection, items.end());
  EXPECT_EQ(*selection, "2 selecionado(s), 16.777.216,0 TB");  // the 64-bit maximum
}

// A selection of a million ids is summed once per change: the memo of its
// figures serves only the selection and the tree it was made from.
TEST(StatusBarTest, TheSelectionFiguresFollowEveryChange) {
  Tree t("/dados");
  std::vector<ScanEntry> top;
  top.push_back(entry("a", 10));
  top.push_back(entry("b", 20));
  add_scanned_children(t, 0, std::move(top));
  AppState state;
  state.analysis = open_tree(std::move(t));
  auto line = [&] {
    const auto tree = state.analysis->tree->read();
    for (const std::string& text : texts(status_bar_items(state, &*tree, std::chrono::steady_clock::now())))
      if (text.find(" selecionado(s)") != std::string::npos) return text;
    return std::string();
  };
  auto remember = [&] { state.selection_totals = sum_selection(state, *state.analysis->tree->read()); };
  state.selection = {1};
  remember();
  EXPECT_EQ(line(), "1 selecionado(s), 10 Bytes");
  // The same count with another id must not reuse the memo made for {1}, so the line shows b's 20
  // bytes.
  state.selection = {2};  // as many ids, another file
  EXPECT_EQ(line(), "1 selecionado(s), 20 Bytes");
  remember();
  // The memo was made for the tree before the removal, so the line is summed again. The removed id
  // no longer counts, which gives 0 items and 0 bytes.
  remove_node(*state.analysis->tree->write(), 2);
  EXPECT_EQ(line(), "0 selecionado(s), 0 Bytes");
  remember();
  // A change to the selection after remembering is seen at once: 1 item of 10 bytes.
  state.selection.insert(1);
  EXPECT_EQ(line(), "1 selecionado(s), 10 Bytes");
}

TEST(StatusBarTest, ScanStates) {
  struct Case {
    const char* what;
    bool done, paused, cancelled;
    uint64_t errors;
    std::vector<StatusItem> expected;
  };
  const Case cases[] = {
      {"a correr", false, false, false, 0, {{"Analisando\u2026 2,0 s"}, {"2 Arquivos"}}},
      {"pausada", false, true, false, 0, {{"Varredura pausada"}, {"2 Arquivos"}}},
      {"interrompida",
       true,
       false,
       true,
       1234,
       {{"Varredura interrompida: totais incompletos", StatusKind::Warning},
        {"2 Arquivos"},
        {"1.234 locais não lidos (ver)", StatusKind::Link},
        {"Concluído em 0,8 s", StatusKind::Label, false}}},
  };
  for (const Case& c : cases) {
    AppState state;
    Tree t = status_tree();
    t.set_error_count(c.errors);
    state.analysis = open_tree(std::move(t), c.done);
    state.analysis->control->paused.store(c.paused);
    state.analysis->control->cancel.store(c.cancelled);
    state.analysis->control->elapsed_ms.store(750);
    // Now is two seconds after the start. A running scan shows that time ("2,0 s"), and a finished
    // one shows its elapsed 750 ms rounded to "0,8 s". Only the cancelled case adds the warning,
    // the link for its 1234 errors and the final item with no gap.
    const auto now = state.analysis->start + 2s;
    auto tree = state.analysis->tree->read();
    EXPECT_EQ(status_bar_items(state, &*tree, now), c.expected) << c.what;
  }
}

TEST(StatusBarTest, JobLine) {
  AppState state;
  state.analysis = open_tree(status_tree());
  auto tree = state.analysis->tree->read();
  const auto now = std::chrono::steady_clock::now();

  auto [refresh_sender, refresh_receiver] = make_channel<RefreshResult>();
  state.jobs.add(testing::fed_refresh(std::move(refresh_receiver), RefreshRequest{1, false, true},
                                      std::make_shared<ScanControl>()));
  // A refresh of node 1 names the folder Fotos in quotes, followed by an ellipsis.
  EXPECT_EQ(status_bar_items(state, &*tree, now).front().text, "Atualizando a pasta \u201CFotos\u201D\u2026");

  auto [sender, receiver] = make_channel<RecycleProgress>();
  state.jobs.add(testing::fed_move(std::move(receiver),
                                   {{"/dados/um.txt", 2, false}, {"/dados/dois", 3, true}, {"/dados/x", 4, false}}));
  // The queued requests hold 2 and 5 items, which gives "mais 7 na fila". The job itself reports
  // its first item of 3 by file name only.
  state.recycle_queue = {RecycleRequest{std::vector<RecycleItem>(2), {}}, RecycleRequest{std::vector<RecycleItem>(5), {}}};
  EXPECT_EQ(status_bar_items(state, &*tree, now).front().text,
            "Movendo para a Lixeira (1 de 3): um.txt (mais 7 na fila)");
  state.jobs.find<RecycleJob>()->current = 1;
  state.recycle_queue.clear();
  EXPECT_EQ(status_bar_items(state, &*tree, now).front().text, "Movendo para a Lixeira (2 de 3): dois");
  state.jobs.find<RecycleJob>()->current = 3;
  // current equal to the item count still shows "3 de 3", with an empty name.
  EXPECT_EQ(status_bar_items(state, &*tree, now).front().text, "Movendo para a Lixeira (3 de 3): ");
}

TEST(StatusBarTest, ARefreshOfARemovedFolderShowsNoJobLine) {
  AppState state;
  Tree t = status_tree();
  remove_node(t, 1);
  state.analysis = open_tree(std::move(t));
  auto [sender, receiver] = make_channel<RefreshResult>();
  state.jobs.add(
      testing::fed_refresh(std::move(receiver), RefreshRequest{1, true, true}, std::make_shared<ScanControl>()));
  state.selection = {1};
  auto tree = state.analysis->tree->read();
  EXPECT_EQ(texts(status_bar_items(state, &*tree, std::chrono::steady_clock::now())),
            (std::vector<std::string>{"2 Arquivos", "0 selecionado(s), 0 Bytes", "Concluído em 0,0 s"}));
}

TEST_F(FrameTest, TheUnreadableLinkOpensTheirList) {
  AppState& state = make_app();
  Tree t = status_tree();
  t.set_error_count(2);
  state.analysis = open_tree(std::move(t));
  // The scan's end is marked as already handled, so only the click on the link can open the list.
  state.scan_end_handled = true;
  ImGuiIO& io = ImGui::GetIO();
  // Find the link: the status bar is the last line of the window.
  for (float x = 10; x < 600 && !state.show_unreadable; x += 8) {
    io.MousePos = ImVec2(x, testing::kWindowHeight - 14);
    io.MouseDown[0] = true;
    frame();
    io.MouseDown[0] = false;
    frame();
  }
  EXPECT_TRUE(state.show_unreadable);
}

// [SECTION] Layout

class LayoutTest : public UiTest {
 protected:
  // Presses at `from`, moves to `to`, releases.
  void drag(ImVec2 from, ImVec2 to) {
    // Each change of position or button gets its own frame, so the toolkit sees hover, press, move
    // and release as separate events.
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = from;
    frame();
    io.MouseDown[0] = true;
    frame();
    io.MousePos = to;
    frame();
    io.MouseDown[0] = false;
    frame();
  }
  ImGuiMouseCursor cursor_at(ImVec2 at) {
    ImGui::GetIO().MousePos = at;
    frame();
    // A second frame lets the cursor show the hover that the first frame found.
    frame();
    return ImGui::GetMouseCursor();
  }
};

TEST_F(LayoutTest, TheLeftPanelStaysWithinItsLimits) {
  make_app();
  app->show_first_steps = false;  // its backdrop would take the drags
  frame();
  frame();
  const float y = 300;
  EXPECT_EQ(cursor_at(ImVec2(kLeftPanelWidth, y)), ImGuiMouseCursor_ResizeEW);
  // A drag to 40 stops at kLeftPanelMin, and the old edge no longer resizes. A drag to 1100 stops
  // at kLeftPanelMax, and one to 500 is kept as it is.
  drag(ImVec2(kLeftPanelWidth, y), ImVec2(40, y));
  EXPECT_EQ(cursor_at(ImVec2(kLeftPanelWidth, y)), ImGuiMouseCursor_Arrow);
  EXPECT_EQ(cursor_at(ImVec2(kLeftPanelMin, y)), ImGuiMouseCursor_ResizeEW);
  drag(ImVec2(kLeftPanelMin, y), ImVec2(1100, y));
  EXPECT_EQ(cursor_at(ImVec2(kLeftPanelMax, y)), ImGuiMouseCursor_ResizeEW);
  drag(ImVec2(kLeftPanelMax, y), ImVec2(500, y));
  EXPECT_EQ(cursor_at(ImVec2(500, y)), ImGuiMouseCursor_ResizeEW);
}

TEST_F(LayoutTest, TheDrivesStripStaysWithinItsLimits) {
  make_app();
  app->show_first_steps = false;  // its backdrop would take the drags
  frame();
  frame();
  // The grip lies just above the strip, whose bottom is the left panel's
  // inner bottom edge: find it by its cursor.
  auto grip = [&] {
    // The grip is found by scanning down 1 px at a time from y 200 at x 100 until the cursor is
    // the vertical resize cursor; -1 means none was found.
    for (float y = 200; y < testing::kWindowHeight; y += 1)
      if (cursor_at(ImVec2(100, y)) == ImGuiMouseCursor_ResizeNS) return y;
    return -1.0f;
  };
  const float start = grip();
  ASSERT_GT(start, 0);
  drag(ImVec2(100, start), ImVec2(100, 20));
  const float highest = grip();
  // Dragging up to y 20 grows the strip only to kDrivesMax, so the grip rises by kDrivesMax −
  // kDrivesHeight, within 1 px.
  EXPECT_NEAR(start - highest, kDrivesMax - kDrivesHeight, 1.0f);
  drag(ImVec2(100, highest), ImVec2(100, testing::kWindowHeight));
  const float lowest = grip();
  EXPECT_NEAR(lowest - start, kDrivesHeight - kDrivesMin, 1.0f);
}

TEST_F(LayoutTest, TheContextualRibbonTabNeedsAListView) {
  struct Case {
    bool open;
    ViewTab view;
    uint8_t tab;
  };
  // Tab 5 survives only while an analysis is open and the view is one of the lists (Detalhes,
  // Maiores, Buscar). Grafico, or no analysis, resets it to 0.
  const Case cases[] = {
      {true, ViewTab::Detalhes, 5}, {true, ViewTab::Maiores, 5}, {true, ViewTab::Buscar, 5},
      {true, ViewTab::Grafico, 0},  {false, ViewTab::Detalhes, 0},
  };
  for (const Case& c : cases) {
    AppState& state = make_app();
    if (c.open) state.analysis = open_tree(Tree("/x"));
    state.scan_end_handled = true;
    state.view = c.view;
    state.ribbon_tab = 5;
    frame();
    EXPECT_EQ(state.ribbon_tab, c.tab);
  }
}

// [SECTION] Screenshot runs

class ScreenshotTest : public UiTest {
 protected:
  AppState& screenshot_run(const std::string& name) {
    return make_app(parse_command_line({"--screenshot", home.path(name)}));
  }
  RgbaImage image() {
    // A 3×2 RGBA image: red goes 0, 40, … 200 across the six pixels, green is 10, blue is 200 and
    // alpha is 255.
    RgbaImage img{3, 2, std::vector<uint8_t>(24, 255)};
    for (size_t i = 0; i < 6; ++i) {
      img.pixels[i * 4] = static_cast<uint8_t>(40 * i);
      img.pixels[i * 4 + 1] = 10;
      img.pixels[i * 4 + 2] = 200;
    }
    return img;
  }
};

TEST_F(ScreenshotTest, CapturedAtFrame120ThenWrittenAndClosed) {
  AppState& state = screenshot_run("tela.PNG");
  // Frames 1 to 119 ask for no capture, and each asks for the next frame at once. The 120th asks
  // for the capture.
  for (int i = 1; i < 120; ++i) {
    frame();
    ASSERT_FALSE(toolkit.window.capture) << i;
    ASSERT_EQ(toolkit.window.repaint_after, 0ms);
  }
  frame();
  ASSERT_TRUE(toolkit.window.capture);
  toolkit.window.capture(image());
  frame();
  // The frame after the image arrives writes the PNG (the upper-case extension is accepted),
  // closes with status 0 and clears the path.
  EXPECT_TRUE(toolkit.window.close);
  EXPECT_EQ(toolkit.window.exit_status, 0);
  EXPECT_FALSE(state.screenshot_path);
  auto bytes = read_whole_file(home.path("tela.PNG"), 1 << 20);
  ASSERT_TRUE(bytes);
  auto decoded = decode_png(std::span(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width, 3u);
  EXPECT_EQ(decoded->pixels, image().pixels);
  frame();
  EXPECT_FALSE(toolkit.window.capture);  // asked once
}

TEST_F(ScreenshotTest, ARunningScanHoldsTheCountForThirtySeconds) {
  AppState& state = screenshot_run("a.png");
  state.analysis = open_tree(Tree("/x"), /*done=*/false);
  for (int i = 0; i < 200; ++i) frame();
  // While the scan runs and 30 s have not passed since created_at, the count stops at 60.
  EXPECT_EQ(state.screenshot_frames, 60u);
  EXPECT_FALSE(state.screenshot_requested);

  state.created_at -= 31s;  // the wait is over: counting goes on while it still scans
  // After created_at moves back 31 s, 59 frames bring the count to 119, and the next frame, the
  // 120th, asks for the capture.
  for (int i = 0; i < 59; ++i) frame();
  EXPECT_FALSE(state.screenshot_requested);
  frame();
  EXPECT_TRUE(state.screenshot_requested);
  EXPECT_TRUE(toolkit.window.capture);
  state.analysis->control->done.store(true);
}

TEST_F(ScreenshotTest, FailuresWriteOneLineAndEndWithStatusOne) {
  struct Case {
    std::string path;
    bool capture_fails;
    std::string reason;
  };
  const Case cases[] = {
      {"a.jpg", false, "o formato JPG não pode ser gravado; só PNG"},
      {"sem-extensao", false, "o nome do arquivo não tem a extensão de um formato de imagem"},
      {"a.xyz", false, "a extensão .xyz não é de um formato de imagem"},
      {"falta/a.png", false, "não encontrado"},
      {"a.png", true, "a leitura falhou"},
  };
  for (const Case& c : cases) {
    AppState& state = screenshot_run(c.path);
    // Starting at 119 makes the next frame the 120th, which asks for the capture.
    state.screenshot_frames = 119;
    frame();
    ASSERT_TRUE(toolkit.window.capture);
    if (c.capture_fails)
      toolkit.window.capture(Failure{std::string("a leitura falhou")});
    else
      toolkit.window.capture(image());
    ::testing::internal::CaptureStderr();
    frame();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "não foi possível salvar a captura: " + c.reason + "\n");
    EXPECT_TRUE(toolkit.window.close);
    EXPECT_EQ(toolkit.window.exit_status, 1);
    EXPECT_FALSE(state.screenshot_path);
    // No file is left at the chosen path in any failing case.
    EXPECT_FALSE(read_whole_file(home.path(c.path), 1 << 20).ok());
  }
}

}  // namespace
}  // namespace tarnwick
