// The decisions of the target bar, the navigation bar, the drives list, the
// file menu page and the first steps, without the toolkit.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <limits>

#include "support/tree_builder.h"
#include "ui/panels/drives_list.h"
#include "ui/panels/home.h"
#include "ui/panels/nav_bar.h"
#include "ui/panels/target_bar.h"

namespace tarnwick {
namespace {

using testing::build_tree;

// [SECTION] Target bar

TEST(TargetText, TrimsBlanksThenQuotes) {
  // Blanks are trimmed first, the ideographic space among them, and only then are quotes stripped,
  // repeatedly, from both ends. So blanks inside the quotes survive, and a pair of quotes alone
  // yields an empty path rather than none.
  struct Case {
    const char* text;
    std::optional<std::string> path;
  } cases[] = {
      {"", std::nullopt},
      {"   \t ", std::nullopt},
      {"\xE3\x80\x80", std::nullopt},                   // ideographic space only
      {"/srv/dados", "/srv/dados"},
      {"  \"/srv/meus dados\"  ", "/srv/meus dados"},  // blanks first, then the quotes
      {"\" /srv \"", " /srv "},                         // blanks inside the quotes stay
      {"\"\"", ""},                                     // analyses an empty path (the start refuses it)
      {"\"\"\"/a\"\"", "/a"},                           // every quote at both ends
      {"dados/fotos", "dados/fotos"},                   // relative: unchanged
      {"/srv/dados\n", "/srv/dados"},                   // pasted with a line feed
      {"/a\nb", "/a\nb"},                               // a line feed inside is part of the path
      {"/x/\"y\"/z", "/x/\"y\"/z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(target_path_from_text(c.text), c.path);
    // Any path, even an empty one, makes both Enter and the play button queue Analyze. With no
    // path, Enter does nothing and play opens the folder chooser.
    if (c.path) {
      EXPECT_EQ(target_enter_command(c.text), std::optional<Command>(Analyze{*c.path}));
      EXPECT_EQ(target_play_command(c.text), Command(Analyze{*c.path}));
    } else {
      EXPECT_EQ(target_enter_command(c.text), std::nullopt);
      EXPECT_EQ(target_play_command(c.text), Command(ChooseFolder{}));
    }
  }
}

// Of the three keys, Ctrl+Enter stays in the list and keypad Enter with Shift is taken out. A
// second call then finds no Enter it takes and returns false.
TEST(TargetText, EnterKeyTakesOnlyPlainEnters) {
  KeyList keys{{GLFW_KEY_ENTER, GLFW_MOD_CONTROL, false}, {GLFW_KEY_A, 0, false}, {GLFW_KEY_KP_ENTER, GLFW_MOD_SHIFT, false}};
  EXPECT_TRUE(take_enter_key(keys));
  EXPECT_EQ(keys, (KeyList{{GLFW_KEY_ENTER, GLFW_MOD_CONTROL, false}, {GLFW_KEY_A, 0, false}}));
  EXPECT_FALSE(take_enter_key(keys));
}

// The item's numbers are its size, its modification time, its allocated size and its access time.
// Folder "a" gets six pieces in a fixed order: size, allocated, files, folders and the two dates.
TEST(TargetTotals, PiecesInOrderWithTheChosenUnitAndDates) {
  auto built = build_tree({{"a/x", 3 * 1024 * 1024, 86400 * 365, 4 * 1024 * 1024, 86400 * 400}});
  const NodeId a = built.id("a");
  const auto pieces = target_totals(built.tree, a, SizeUnit::KB, "%d/%m/%Y %H:%M:%S");
  ASSERT_EQ(pieces.size(), 6u);
  EXPECT_EQ(pieces[0], (TotalsPiece{"Tamanho:", format_size(3 * 1024 * 1024, SizeUnit::KB)}));
  EXPECT_EQ(pieces[1], (TotalsPiece{"Alocados:", format_size(4 * 1024 * 1024, SizeUnit::KB)}));
  EXPECT_EQ(pieces[2], (TotalsPiece{"Arquivos:", "1"}));
  EXPECT_EQ(pieces[3], (TotalsPiece{"Pastas:", "0"}));
  EXPECT_EQ(pieces[4].caption, "Última modificação:");
  EXPECT_EQ(pieces[5].caption, "Último acesso:");
  // Both dates follow the pattern given (here with seconds).
  const auto file = target_totals(built.tree, built.id("a/x"), SizeUnit::KB, "%d/%m/%Y %H:%M:%S");
  EXPECT_EQ(file[4].value, format_timestamp(86400 * 365, "%d/%m/%Y %H:%M:%S"));
  EXPECT_EQ(file[5].value, format_timestamp(86400 * 400, "%d/%m/%Y %H:%M:%S"));
  // Two colons in the access date show that the seconds of the given pattern were kept.
  EXPECT_EQ(std::count(file[5].value.begin(), file[5].value.end(), ':'), 2) << file[5].value;
  // The pieces join as caption, a space and value, with three spaces between pieces.
  EXPECT_EQ(target_totals_text({{"A:", "1"}, {"B:", "2"}}), "A: 1   B: 2");
}

// [SECTION] Drives

TEST(DriveTexts, MenuLabelAndRow) {
  // The share is the free fraction: 100 GB free of 400 GB gives 0.25, shown as "25,0 %". A total
  // of 0 gives 0, and free above total stops at 1. The label is the root, three spaces and the
  // free size in parentheses, with "%s" and "##" printed as they stand.
  const uint64_t gb = 1024ull * 1024 * 1024;
  struct Case {
    const char* root;
    uint64_t total, free;
    const char* label;
    float share;
    const char* percent;
  } cases[] = {
      {"/", 400 * gb, 100 * gb, "/   (100,0 GB livres)", 0.25f, "25,0 %"},
      {"/media/ana/PEN 2", 0, 0, "/media/ana/PEN 2   (0 Bytes livres)", 0.0f, "0,0 %"},  // total 0
      {"/mnt/x", 10 * gb, 20 * gb, "/mnt/x   (20,0 GB livres)", 1.0f, "100,0 %"},   // free above total
      {"/mnt/a%s##b", 0, 0, "/mnt/a%s##b   (0 Bytes livres)", 0.0f, "0,0 %"},
      {"/mnt/\xFF", 0, 0, "/mnt/\xEF\xBF\xBD   (0 Bytes livres)", 0.0f, "0,0 %"},  // invalid UTF-8 shown replaced
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root);
    const DriveInfo drive{c.root, true, c.total, c.free};
    EXPECT_EQ(drive_menu_label(drive), c.label);
    const DriveRow row = drive_row(drive);
    EXPECT_EQ(row.total, format_size(c.total, SizeUnit::Auto));
    EXPECT_EQ(row.free, format_size(c.free, SizeUnit::Auto));
    EXPECT_FLOAT_EQ(row.share, c.share);
    EXPECT_EQ(row.percent, c.percent);
  }
}

// [SECTION] Breadcrumbs

std::vector<std::string> labels(const std::vector<BreadcrumbSegment>& s) {
  std::vector<std::string> out;
  for (const auto& x : s) out.push_back(x.label);
  return out;
}
// Keeps each segment's node, which is empty for the folders climbed above the analysed root.
std::vector<std::optional<NodeId>> nodes(const std::vector<BreadcrumbSegment>& s) {
  std::vector<std::optional<NodeId>> out;
  for (const auto& x : s) out.push_back(x.node);
  return out;
}

// The root path is split into segments that carry no node, except the last one, the root itself,
// which carries node 0. Doubled or trailing "/" and "." are folded, a relative path climbs only to
// its first name, and "\" stays inside a name.
TEST(Breadcrumbs, RootPathClimbsToTheTopThenTheTreeBelow) {
  using V = std::vector<std::string>;
  const auto none = std::optional<NodeId>();
  struct Case {
    std::string root;
    V labels;
  } cases[] = {
      {"/", V{"/"}},
      {"/srv/dados/fotos", V{"/", "srv", "dados", "fotos"}},
      {"/srv/dados/fotos/", V{"/", "srv", "dados", "fotos"}},  // from an index: trailing "/" folded
      {"//srv/./dados//", V{"/", "srv", "dados"}},
      {"dados/fotos", V{"dados", "fotos"}},                    // relative: climbs to its first name
      {"C:\\Dados", V{"C:\\Dados"}},                           // "\" is part of a Linux name
      {"/mnt/a b/x\ny/%s##z", V{"/", "mnt", "a b", "x\ny", "%s##z"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root);
    auto built = build_tree({{"f/", 0}}, c.root);
    const auto root_only = build_breadcrumb_segments(built.tree, 0);
    EXPECT_EQ(labels(root_only), c.labels);
    // Every segment is expected to be nodeless except the last one, which is root node 0.
    std::vector<std::optional<NodeId>> want(c.labels.size(), none);
    want.back() = 0;
    EXPECT_EQ(nodes(root_only), want);
    const auto below = build_breadcrumb_segments(built.tree, built.id("f"));
    // Opening folder "f" adds exactly one segment, carrying f's id, after the root's segments.
    ASSERT_EQ(below.size(), c.labels.size() + 1);
    EXPECT_EQ(below.back(), (BreadcrumbSegment{"f", built.id("f")}));
  }
}

TEST(Breadcrumbs, DeepFolderAndSeveralRoots) {
  auto built = build_tree({{"2024/viagem/a.jpg", 1}}, "/srv/dados/fotos");
  const auto s = build_breadcrumb_segments(built.tree, built.id("2024/viagem"));
  EXPECT_EQ(labels(s), (std::vector<std::string>{"/", "srv", "dados", "fotos", "2024", "viagem"}));
  // Only "fotos", the analysed root, and the levels below it carry nodes; "/", "srv" and "dados"
  // carry none.
  EXPECT_EQ(nodes(s), (std::vector<std::optional<NodeId>>{std::nullopt, std::nullopt, std::nullopt, 0,
                                                          built.id("2024"), built.id("2024/viagem")}));
  // Several roots: the root path is empty and the root node's name stands for it.
  auto multi = build_tree({{"x/", 0}}, "");
  multi.tree.set_name(0, "Caminhos selecionados", "");
  EXPECT_EQ(build_breadcrumb_segments(multi.tree, multi.id("x")),
            (std::vector<BreadcrumbSegment>{{"Caminhos selecionados", 0}, {"x", multi.id("x")}}));
  // An invalid name in the root path is shown replaced.
  auto bad = build_tree({}, "/mnt/\xFF");
  EXPECT_EQ(labels(build_breadcrumb_segments(bad.tree, 0)), (std::vector<std::string>{"/", "mnt", "\xEF\xBF\xBD"}));
}

// The last segment always stays. When the whole row is too wide, an overflow mark of the given
// width is added and segments hide from the front. For example, 40+40+40 in 119 does not fit;
// 44+40 fits and 44+40+40 = 124 does not, so 2 hide. Ten-wide segments in 39 still keep the last
// one, even though 44+10 overflows.
TEST(Breadcrumbs, HiddenCount) {
  using W = std::vector<float>;
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    W widths;
    float available, overflow;
    size_t hidden;
  } cases[] = {
      {W{}, 0, 44, 0},
      {W{500}, 100, 44, 0},              // a single segment is never hidden
      {W{40, 40, 40}, 120, 44, 0},       // all fit exactly
      {W{40, 40, 40}, 119, 44, 2},       // "…" + 40 + 40 + 40 = 164: only "…" and the last fit
      {W{30, 30, 30, 30}, 110, 44, 2},   // "…" + 30 + 30 = 104 fits, one more does not
      {W{10, 10, 10, 10}, 39, 44, 3},
      {W{20, 20, 300}, 100, 44, 2},      // the last alone is too wide: every other one hides
      {W{50, 50, 50, 50}, 199, 0, 1},
      {W{20, 20, 20}, inf, 44, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.widths) + " in " + std::to_string(c.available));
    EXPECT_EQ(breadcrumb_hidden_count(c.widths, c.available, c.overflow), c.hidden);
  }
}

// A "/" is added only when the text does not already end with one, and empty text stays empty. "\"
// is not a separator, so "C:\Dados\" still gains a "/"; an invalid byte is shown replaced.
TEST(Breadcrumbs, TrailingSeparator) {
  EXPECT_EQ(path_text_with_trailing_separator(""), "");
  EXPECT_EQ(path_text_with_trailing_separator("/"), "/");
  EXPECT_EQ(path_text_with_trailing_separator("/srv/dados"), "/srv/dados/");
  EXPECT_EQ(path_text_with_trailing_separator("/srv/dados/"), "/srv/dados/");
  EXPECT_EQ(path_text_with_trailing_separator("C:\\Dados\\"), "C:\\Dados\\/");
  EXPECT_EQ(path_text_with_trailing_separator("/a\xFF"), "/a\xEF\xBF\xBD/");
}

// [SECTION] Navigation bar

TEST(NavBar, ColoursByStatePressedFirst) {
  // With the first flag off, the state is Disabled whatever the others say. Otherwise pressed wins
  // over hovered, and neither gives Normal.
  EXPECT_EQ(nav_button_state(false, true, true), NavButtonState::Disabled);
  EXPECT_EQ(nav_button_state(true, true, true), NavButtonState::Pressed);
  EXPECT_EQ(nav_button_state(true, false, true), NavButtonState::Hovered);
  EXPECT_EQ(nav_button_state(true, false, false), NavButtonState::Normal);
  // Each state has three colours, the first optional: Disabled has none, and Pressed uses the same
  // colours in both themes.
  struct Case {
    NavButtonState state;
    bool dark;
    NavButtonColours colours;
  } cases[] = {
      {NavButtonState::Disabled, true, {std::nullopt, {60, 60, 60}, {112, 112, 112}}},
      {NavButtonState::Disabled, false, {std::nullopt, {212, 212, 212}, {150, 150, 150}}},
      {NavButtonState::Pressed, true, {Rgb{255, 176, 46}, {255, 176, 46}, {30, 42, 74}}},
      {NavButtonState::Pressed, false, {Rgb{255, 176, 46}, {255, 176, 46}, {30, 42, 74}}},
      {NavButtonState::Hovered, true, {Rgb{92, 92, 92}, {170, 170, 170}, {255, 255, 255}}},
      {NavButtonState::Hovered, false, {Rgb{214, 214, 214}, {120, 120, 120}, {10, 10, 10}}},
      {NavButtonState::Normal, true, {Rgb{64, 64, 64}, {112, 112, 112}, {240, 240, 240}}},
      {NavButtonState::Normal, false, {Rgb{255, 255, 255}, {160, 160, 160}, {24, 24, 24}}},
  };
  for (const Case& c : cases) {
    // A single number tells the eight state-and-theme cases apart in a failure.
    SCOPED_TRACE(static_cast<int>(c.state) * 2 + c.dark);
    EXPECT_EQ(nav_button_colours(c.state, c.dark), c.colours);
  }
}

TEST(NavBar, AddressFrameWidth) {
  // With the third argument at 4, true takes 144 from 1000 where false takes 40 from 500. Any
  // result below 80, including one from a width of 0, becomes 80.
  EXPECT_FLOAT_EQ(address_frame_width(1000, true, 4), 856);
  EXPECT_FLOAT_EQ(address_frame_width(500, false, 4), 460);
  EXPECT_FLOAT_EQ(address_frame_width(100, false, 4), 80);  // never narrower than 80
  EXPECT_FLOAT_EQ(address_frame_width(0, true, 4), 80);
}

// The bar's folder counts only when a tree is given, the id is below node_count and the node was
// not removed with a removed ancestor; the root stays after "a" is removed.
TEST(NavBar, DisplayableOnlyWhenLive) {
  auto built = build_tree({{"a/b/c", 1}});
  EXPECT_FALSE(current_folder_displayable(nullptr, 0));
  EXPECT_TRUE(current_folder_displayable(&built.tree, built.id("a/b")));
  EXPECT_FALSE(current_folder_displayable(&built.tree, built.tree.node_count()));
  remove_node(built.tree, built.id("a"));
  EXPECT_FALSE(current_folder_displayable(&built.tree, built.id("a/b")));
  EXPECT_TRUE(current_folder_displayable(&built.tree, 0));
}

// [SECTION] File menu page

TEST(FileMenu, ColumnEnabledByFinishedAndOpen) {
  // Before the analysis is finished, the fourth to eighth real entries are off, whether or not it
  // is open. Finished but not open turns off only the seventh, Exportação.
  struct Case {
    bool finished, open;
    std::vector<bool> enabled;  // the eleven entries, separators left out
  } cases[] = {
      {false, false, {true, true, true, false, false, false, false, false, true, true, true}},
      {false, true, {true, true, true, false, false, false, false, false, true, true, true}},  // scan running
      {true, true, {true, true, true, true, true, true, true, true, true, true, true}},
      {true, false, {true, true, true, true, true, true, false, true, true, true, true}},  // Exportação needs both
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.finished << c.open);
    std::vector<bool> enabled;
    for (const FileMenuEntry& e : file_menu_entries(c.finished, c.open))
      if (!e.separator) enabled.push_back(e.enabled);
    EXPECT_EQ(enabled, c.enabled);
  }
  // The fifteen entries include separators at 2, 6, 10 and 13. Each real entry either opens a side
  // page or queues a command, never both and never neither.
  const auto entries = file_menu_entries(true, true);
  ASSERT_EQ(entries.size(), 15u);
  for (size_t i : {2u, 6u, 10u, 13u}) EXPECT_TRUE(entries[i].separator) << i;
  EXPECT_EQ(entries[0].command, std::optional<Command>(ChooseFolder{}));
  EXPECT_EQ(entries[5].side_page, 1);
  EXPECT_EQ(entries[8].side_page, 2);
  EXPECT_EQ(entries[9].side_page, 3);
  EXPECT_EQ(entries[11].side_page, 4);
  EXPECT_EQ(entries[12].command, std::optional<Command>(ShowHelp{}));
  EXPECT_EQ(entries[14].caption, "Sair");
  EXPECT_EQ(entries[14].command, std::optional<Command>(Exit{}));
  for (const FileMenuEntry& e : entries) {
    if (!e.separator) {
      EXPECT_NE(e.side_page.has_value(), e.command.has_value()) << e.caption;
    }
  }
}

// Page 0 lists the recent paths and is empty without any; each path is queued as stored, even one
// with a line feed. Every real side entry is enabled and holds a command, and page 5 yields
// nothing.
TEST(FileMenu, SidePages) {
  EXPECT_TRUE(file_menu_side_entries(0, {}).empty());
  const RecentList recent{"/srv/novo", "/mnt/a\nb"};
  const auto page0 = file_menu_side_entries(0, recent);
  ASSERT_EQ(page0.size(), 2u);
  EXPECT_EQ(page0[1].caption, "/mnt/a\nb");
  EXPECT_EQ(page0[1].command, std::optional<Command>(Analyze{"/mnt/a\nb"}));  // queued as stored

  EXPECT_EQ(file_menu_side_entries(1, recent)[0].command, std::optional<Command>(CompareWithSaved{}));
  const auto page2 = file_menu_side_entries(2, recent);
  ASSERT_EQ(page2.size(), 9u);
  EXPECT_EQ(page2[0].caption, "PDF (.pdf)");
  EXPECT_EQ(page2[0].command, std::optional<Command>(ExportReport{ReportFormat::Pdf}));
  EXPECT_EQ(page2[4].caption, "SQLite (.db)");
  EXPECT_EQ(page2[6].caption, "XML (.xml)");
  EXPECT_EQ(page2[6].command, std::optional<Command>(ExportReport{ReportFormat::Xml}));
  EXPECT_TRUE(page2[7].separator);
  EXPECT_EQ(page2[8].command, std::optional<Command>(OpenOptions{12}));
  const auto page3 = file_menu_side_entries(3, recent);
  EXPECT_EQ(page3.size(), 2u);
  EXPECT_EQ(page3[0].command, std::optional<Command>(PrintReport{}));
  EXPECT_EQ(page3[1].command, std::optional<Command>(OpenOptions{8}));
  const auto page4 = file_menu_side_entries(4, recent);
  ASSERT_EQ(page4.size(), 4u);
  EXPECT_EQ(page4[0].command, std::optional<Command>(OpenOptions{0}));
  EXPECT_EQ(page4[1].command, std::optional<Command>(ExportOptionsFile{}));
  EXPECT_EQ(page4[2].command, std::optional<Command>(ImportOptionsFile{}));
  EXPECT_EQ(page4[3].command, std::optional<Command>(RestoreDefaults{}));
  for (uint8_t p = 0; p < kFileMenuSidePages; ++p) {
    for (const FileMenuEntry& e : file_menu_side_entries(p, recent)) {
      if (!e.separator) {
        EXPECT_TRUE(e.enabled && e.command && !e.side_page) << e.caption;
      }
    }
  }
  EXPECT_TRUE(file_menu_side_entries(5, recent).empty());
  EXPECT_STREQ(file_menu_side_heading(0), "Analisados recentemente");
  EXPECT_STREQ(file_menu_side_heading(2), "Exportar a pasta selecionada");
}

// [SECTION] First steps

TEST(FirstSteps, TasksAndListHeight) {
  // The three groups hold 4, 3 and 1 tasks, and their ids run 0 to 7 across the groups in order.
  const auto& groups = first_steps_tasks();
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].size(), 4u);
  EXPECT_EQ(groups[1].size(), 3u);
  EXPECT_EQ(groups[2].size(), 1u);
  uint8_t next = 0;
  for (const auto& g : groups)
    for (const FirstStepsTask& t : g) EXPECT_EQ(t.id, next++);
  EXPECT_STREQ(groups[1][0].text, "Encontrar arquivos duplicados");
  EXPECT_EQ(groups[1][0].icon, 14);

  // The four cases fit min(content, max(available − 170, 160)): 400 gives 230, 300 gives the floor
  // of 160, and content of 100 stays 100.
  EXPECT_FLOAT_EQ(first_steps_list_height(330, 716), 330);  // shrinks to its content
  EXPECT_FLOAT_EQ(first_steps_list_height(330, 400), 230);
  EXPECT_FLOAT_EQ(first_steps_list_height(330, 300), 160);  // under 330 high: still 160
  EXPECT_FLOAT_EQ(first_steps_list_height(100, 200), 100);
}

}  // namespace
}  // namespace tarnwick
