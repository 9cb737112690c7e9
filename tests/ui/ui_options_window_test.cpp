// The options dialog driven frame by frame without a display: keys, closing
// rules, typed numbers, same-frame enabling and the two list editors.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <functional>

#include "ui/dialogs/options_pages.h"
#include "ui/ui_support.h"

namespace tarnwick {
namespace {

using testing::UiTest;

class OptionsWindowTest : public UiTest {
 protected:
  OptionsDialogState& open(uint8_t page, const std::function<void(Preferences&)>& edit = {}) {
    AppState& state = make_app();
    state.show_first_steps = false;  // its window would lie under the dialog
    Preferences prefs = clone_preferences(state.prefs);
    if (edit) edit(prefs);
    state.options_dialog = open_options_dialog(prefs, page);
    frame();
    frame();  // the first frame of a window sized to its contents is hidden
    return dialog();
  }
  OptionsDialogState& dialog() {
    EXPECT_TRUE(app->options_dialog);
    return *app->options_dialog;
  }
  // A frame with these key presses (the shell refills the list each frame).
  void keys(KeyList list) {
    toolkit.keys = std::move(list);
    frame();
    toolkit.keys.clear();
  }
  void click(ImVec2 at, bool ctrl = false) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = at;
    frame();  // hover first, as a real pointer does
    io.KeyCtrl = ctrl;
    io.MouseDown[0] = true;
    frame();
    io.MouseDown[0] = false;
    io.KeyCtrl = false;
    frame();
    frame();  // what the click selected shows
  }
  void type(const char* text) {
    ImGui::GetIO().AddInputCharactersUTF8(text);
    frame();
  }

  // The window whose name holds `part` (the dialog "##janela-opcoes", the page
  // column "opcoes-pagina-...").
  ImGuiWindow* window(const char* part) {
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
      if (w->Active && std::string_view(w->Name).find(part) != std::string_view::npos) return w;
    ADD_FAILURE() << "no window " << part;
    return nullptr;
  }
  ImGuiID item(const char* part, const char* label, std::optional<int> pushed = std::nullopt) {
    ImGuiWindow* w = window(part);
    const ImGuiID seed = pushed ? ImHashData(&*pushed, sizeof(int), w->ID) : w->ID;
    return ImHashStr(label, 0, seed);
  }
  // The rectangle of item `id` of window `part`, found by moving the pointer
  // over the window until the item is hovered, then along its edges.
  bool hovers(ImGuiID id, float x, float y) {
    ImGui::GetIO().MousePos = ImVec2(x, y);
    frame();
    return ImGui::GetCurrentContext()->HoveredId == id;
  }
  ImRect locate_rect(const char* part, ImGuiID id) {
    ImGuiWindow* w = window(part);
    const ImVec2 min = w->Pos, max(w->Pos.x + w->Size.x, w->Pos.y + w->Size.y);
    for (float y = min.y + 3; y < max.y; y += 7) {
      for (float x = min.x + 6; x < max.x; x += 14) {
        if (!hovers(id, x, y)) continue;
        ImRect r(x, y, x, y);
        while (r.Min.x > min.x && hovers(id, r.Min.x - 2, y)) r.Min.x -= 2;
        while (r.Max.x < max.x && hovers(id, r.Max.x + 2, y)) r.Max.x += 2;
        while (r.Min.y > min.y && hovers(id, x, r.Min.y - 2)) r.Min.y -= 2;
        while (r.Max.y < max.y && hovers(id, x, r.Max.y + 2)) r.Max.y += 2;
        return r;
      }
    }
    ADD_FAILURE() << "item not found in " << part;
    return ImRect(-1, -1, -1, -1);
  }
  ImVec2 locate(const char* part, ImGuiID id) { return locate_rect(part, id).GetCenter(); }
  ImVec2 page_item(const char* label, std::optional<int> pushed = std::nullopt) {
    return locate("opcoes-pagina", item("opcoes-pagina", label, pushed));
  }
  ImRect page_rect(const char* label) { return locate_rect("opcoes-pagina", item("opcoes-pagina", label)); }
  // An empty place of the page column: a click there ends a text edit.
  ImVec2 page_blank() {
    ImGuiWindow* w = window("opcoes-pagina");
    return ImVec2(w->Pos.x + w->Size.x - 30, w->Pos.y + w->Size.y - 8);
  }
  // The texts the dialog's page `page` draws, alone in a window of its own,
  // from the toolkit's text log.
  std::string texts_of_page(uint8_t page) {
    std::string texts;
    CommandQueue queue;
    OptionsDialogState copy = dialog();
    copy.page = page;
    testing::panel_frame([&] {
      ImGui::LogToBuffer();
      options_page_body(false, copy, queue);
      texts = GImGui->LogBuffer.c_str();
      ImGui::LogFinish();
    });
    return texts;
  }
  // The most opaque vertex drawn inside `r` in the last frame: the toolkit
  // draws disabled widgets at a lower alpha.
  int alpha_in(const ImRect& r) {
    int best = 0;
    const ImDrawData* data = ImGui::GetDrawData();
    // Only the dialog's own drawing: other windows may lie under it.
    for (int l = 0; l < data->CmdListsCount; ++l) {
      const char* owner = data->CmdLists[l]->_OwnerName;
      if (!owner || std::string_view(owner).find("##janela-opcoes") == std::string_view::npos) continue;
      for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer)
        if (r.Contains(v.pos)) best = std::max(best, static_cast<int>((v.col >> IM_COL32_A_SHIFT) & 0xFF));
    }
    return best;
  }
};

// [SECTION] Keys and closing

TEST_F(OptionsWindowTest, F6FocusesTheSearchAndF1AsksForHelp) {
  open(0);
  keys({{GLFW_KEY_F6}});
  EXPECT_TRUE(toolkit.keys.empty());
  frame();
  type("GRÁFICOS");
  EXPECT_EQ(dialog().search_text, "GRÁFICOS");
  EXPECT_EQ(dialog().page, 4);
  ImGui::GetIO().AddInputCharacter(' ');
  frame();
  EXPECT_EQ(dialog().page, 4);  // a search that matches nowhere keeps the page

  EXPECT_FALSE(app->show_help);
  keys({{GLFW_KEY_F1}});
  EXPECT_TRUE(app->show_help);
  // Help is open over the dialog: Esc is meant for it.
  keys({{GLFW_KEY_ESCAPE}});
  EXPECT_TRUE(app->options_dialog);
}

TEST_F(OptionsWindowTest, EscAndOutsideClicksCloseOnlyWhenNothingIsOnTop) {
  struct Case {
    const char* what;
    bool notice;
    bool help;
    bool esc;  // else a click outside the dialog
    bool closes;
  };
  const Case cases[] = {
      {"Esc", false, false, true, true},
      {"clique fora", false, false, false, true},
      {"Esc com mensagem", true, false, true, false},
      {"clique fora com mensagem", true, false, false, false},
      {"Esc com a ajuda", false, true, true, false},
      {"clique fora com a ajuda", false, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open(7);
    dialog().exclude_text = "*.tmp";
    if (c.notice) app->notice = Notice{"Título", "Texto"};
    app->show_help = c.help;
    if (c.esc)
      keys({{GLFW_KEY_ESCAPE}});
    else
      click(ImVec2(4, testing::kWindowHeight - 4));
    EXPECT_EQ(!app->options_dialog, c.closes);
    EXPECT_TRUE(app->prefs.filtro_excluir.empty());  // closing never applies
  }
}

TEST_F(OptionsWindowTest, ButtonsApplyAndClose) {
  open(7);
  dialog().exclude_text = "*.tmp\n*.bak";
  click(locate("##janela-opcoes", item("##janela-opcoes", "Aplicar")));
  EXPECT_EQ(app->prefs.filtro_excluir, (std::vector<std::string>{"*.tmp", "*.bak"}));
  EXPECT_TRUE(app->options_dialog);
  dialog().exclude_text = "*.old";
  click(locate("##janela-opcoes", item("##janela-opcoes", "Cancelar")));
  EXPECT_FALSE(app->options_dialog);
  EXPECT_EQ(app->prefs.filtro_excluir.size(), 2u);
}

TEST_F(OptionsWindowTest, AFailedEntryIsReportedAfterTheScanOptionsNotice) {
  open(18);
  app->analysis = testing::open_tree(Tree(disk.dir("raiz")));
  // A file where the entries' folder should be: even root cannot write there.
  home.file("data/kio", "x");
  dialog().verbs_now[0] = true;
  dialog().exclude_text = "*.tmp";  // changes the scan options of the open analysis
  click(locate("##janela-opcoes", item("##janela-opcoes", "Aplicar")));
  // Both messages reach the user, the failure after the scan-options one.
  ASSERT_TRUE(app->notice);
  EXPECT_EQ(app->notice->title, "Opções de análise alteradas");
  ASSERT_EQ(app->notice_queue.size(), 1u);
  EXPECT_EQ(app->notice_queue.front(),
            (Notice{"Menu de contexto", "não foi possível gravar " + home.path("data/kio/servicemenus") +
                                            ": não encontrado"}));
  EXPECT_EQ(app->prefs.filtro_excluir, (std::vector<std::string>{"*.tmp"}));  // the rest still applies
  EXPECT_FALSE(dialog().verbs_at_open[0]);                                     // the next apply retries
}

// One Esc closes the dialog from a number or text field being typed into,
// whether or not the toolkit saw the key go down; nothing typed is applied,
// and no field is left taking the typing.
TEST_F(OptionsWindowTest, OneEscClosesTheDialogFromAFieldBeingTypedInto) {
  for (const bool number : {true, false}) {
    for (const bool toolkit_sees_it : {true, false}) {
      SCOPED_TRACE(std::string(number ? "number field" : "search field") +
                   (toolkit_sees_it ? ", the key seen down" : ", the key up by the frame"));
      open(4);
      const uint32_t items = dialog().prefs.grafico_itens;
      if (number) {
        click(page_item("##grafico_itens"), true);
        type("77");
        ASSERT_EQ(dialog().prefs.grafico_itens, 77u) << "the field takes the typing";
      } else {
        keys({{GLFW_KEY_F6}});
        frame();
        type("grafico");
      }
      ASSERT_TRUE(ImGui::GetIO().WantTextInput) << "a field is being typed into";
      ImGuiIO& io = ImGui::GetIO();
      io.KeysDown[GLFW_KEY_ESCAPE] = toolkit_sees_it;
      keys({{GLFW_KEY_ESCAPE}});
      io.KeysDown[GLFW_KEY_ESCAPE] = false;
      EXPECT_FALSE(app->options_dialog) << "one Esc closed it";
      EXPECT_EQ(app->prefs.grafico_itens, items);
      frame();
      frame();
      EXPECT_EQ(ImGui::GetCurrentContext()->ActiveId, 0u);
    }
  }
}

TEST_F(OptionsWindowTest, EscWhileADropDownListIsOpenKeepsTheDialog) {
  open(16);
  click(page_item("##email_formato"));
  ASSERT_TRUE(ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel));
  keys({{GLFW_KEY_ESCAPE}});
  EXPECT_TRUE(app->options_dialog);
}

// [SECTION] Number fields and same-frame enabling

TEST_F(OptionsWindowTest, TypedNumbersAreClamped) {
  open(4);
  const ImVec2 field = page_item("##grafico_itens");
  struct Case {
    const char* typed;
    uint32_t stored;
  };
  // "1e400" is beyond any range: the field's maximum.
  for (const Case& c : {Case{"-5", 2}, Case{"500", 200}, Case{"1", 2}, Case{"77", 77}, Case{"1e400", 200}}) {
    SCOPED_TRACE(c.typed);
    click(field, true);
    type(c.typed);
    click(page_blank());
    EXPECT_EQ(dialog().prefs.grafico_itens, c.stored);
  }
}

// The cost per GB takes a decimal comma and shows one; a typed operation
// whose result is not a number ("*1e400" on 0 is 0 × infinity) leaves it as
// it was, so neither the field, nor the saved preferences, nor the Custo
// column ever meet one.
TEST_F(OptionsWindowTest, TheCostTakesADecimalCommaAndNeverANonNumber) {
  open(0);
  // The field lies below the fold of the page: the wheel brings it up.
  ImGuiIO& io = ImGui::GetIO();
  io.MousePos = page_blank();
  io.MouseWheel = -30;
  frame();
  io.MouseWheel = 0;
  frame();
  const ImVec2 field = page_item("##custo");
  auto type_cost = [&](const char* text) {
    click(field, true);
    type(text);
    click(page_blank());
  };
  type_cost("*1e400");
  EXPECT_EQ(dialog().prefs.custo_por_gb, 0.0);
  type_cost("1,5");
  EXPECT_EQ(dialog().prefs.custo_por_gb, 1.5);
  const std::string shown = texts_of_page(0);
  EXPECT_NE(shown.find("R$ 1,50"), std::string::npos) << shown;
  frame();  // the dialog on screen again after the page drawn alone
  type_cost("*1e400");
  EXPECT_EQ(dialog().prefs.custo_por_gb, 1'000'000.0);

  type_cost("0");
  type_cost("*1e400");
  click(locate("##janela-opcoes", item("##janela-opcoes", "OK")));
  EXPECT_EQ(app->prefs.custo_por_gb, 0.0);
  const auto saved = read_whole_file(join_path(profile(), "preferencias.txt"), 1 << 20);
  ASSERT_TRUE(saved);
  EXPECT_NE(saved->find("custo_por_gb=0\n"), std::string::npos) << *saved;
}

TEST_F(OptionsWindowTest, ChoosingADepthOrTheStartPathsEnablesTheFieldInTheSameFrame) {
  struct Case {
    uint8_t page;
    const char* field;
    const char* enabling;
    const char* disabling;
    std::function<void(Preferences&, bool)> set;
    std::function<bool(const Preferences&)> enabled;
  };
  const Case cases[] = {
      {10, "##nivel", "Até o nível", "Árvore completa",
       [](Preferences& p, bool on) { p.options_for(ReportFormat::Excel).profundidade = on ? ExportDepth::Nivel : ExportDepth::Tudo; },
       [](const Preferences& p) { return p.options_for(ReportFormat::Excel).profundidade == ExportDepth::Nivel; }},
      {17, "##caminhos", "Sempre analisar estes caminhos", "Não fazer nada",
       [](Preferences& p, bool on) { p.ao_iniciar = on ? StartAction::Caminhos : StartAction::Nada; },
       [](const Preferences& p) { return p.ao_iniciar == StartAction::Caminhos; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    open(c.page, [&](Preferences& p) { c.set(p, true); });
    dialog().start_paths_text = "/dados";
    const ImRect field = page_rect(c.field);
    const ImVec2 on = page_item(c.enabling), off = page_item(c.disabling);
    ImGui::GetIO().MousePos = on;
    frame();
    const int enabled_alpha = alpha_in(field);
    c.set(dialog().prefs, false);
    frame();
    const int disabled_alpha = alpha_in(field);
    ASSERT_LT(disabled_alpha, enabled_alpha);

    ImGuiIO& io = ImGui::GetIO();
    io.MouseDown[0] = true;  // pressing and releasing the choice: the click frame
    frame();
    io.MouseDown[0] = false;
    frame();
    EXPECT_TRUE(c.enabled(dialog().prefs));
    EXPECT_EQ(alpha_in(field), enabled_alpha);

    io.MousePos = off;
    frame();
    io.MouseDown[0] = true;
    frame();
    io.MouseDown[0] = false;
    frame();
    EXPECT_FALSE(c.enabled(dialog().prefs));
    EXPECT_EQ(alpha_in(field), disabled_alpha);
  }
}

// [SECTION] Group and band editors

TEST_F(OptionsWindowTest, GroupEditor) {
  open(2, [](Preferences& p) { p.grupos = {{"a##b", {"x"}}, {"Dup", {"y"}}, {"Dup", {"z"}}}; });
  EXPECT_EQ(dialog().group_name_text, "a##b");

  // Two groups of one name are two buttons.
  click(page_item("##grupo", 2));
  EXPECT_EQ(dialog().selected_group, 2u);
  EXPECT_EQ(dialog().group_extensions_text, "z");

  // A typed name goes into the group when another one is selected.
  dialog().group_name_text.clear();
  click(page_item("##nome_grupo"));
  type("Cópias");
  click(page_item("##grupo", 0));
  EXPECT_EQ(dialog().prefs.grupos[2].name, "Cópias");
  // Leaving the first group committed its name, whose "#" the profile
  // cannot hold.
  EXPECT_EQ(dialog().group_name_text, "a  b");

  click(page_item("Adicionar grupo"));
  ASSERT_EQ(dialog().prefs.grupos.size(), 4u);
  EXPECT_EQ(dialog().selected_group, 3u);
  EXPECT_EQ(dialog().group_name_text, "Novo grupo");

  click(page_item("Remover grupo"));
  EXPECT_EQ(dialog().prefs.grupos.size(), 3u);
  EXPECT_EQ(dialog().selected_group, 0u);

  dialog().group_name_text = "perdido";
  click(page_item("Restaurar grupos padrão"));
  EXPECT_EQ(dialog().prefs.grupos, builtin_file_type_groups());
  EXPECT_EQ(dialog().group_name_text, "Vídeos");
}

TEST_F(OptionsWindowTest, BandEditor) {
  open(3, [](Preferences& p) { p.idade_faixas = {0, 30, 91}; });
  click(page_item("+ Adicionar faixa"));
  EXPECT_EQ(dialog().prefs.idade_faixas, (AgeBands{0, 30, 91, 456}));

  click(page_item("\xE2\x88\x92", 1));
  EXPECT_EQ(dialog().prefs.idade_faixas, (AgeBands{0, 91, 456}));

  // Band values are edited in place, unsorted, and clamped.
  click(page_item("##dia", 1), true);
  type("99999");
  click(page_blank());
  EXPECT_EQ(dialog().prefs.idade_faixas, (AgeBands{0, 36500, 456}));

  // At twelve bands the button, on the row of "Restaurar faixas padrão", is disabled.
  dialog().prefs.idade_faixas = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100};
  const float add_x = page_item("+ Adicionar faixa").x;
  click(page_item("+ Adicionar faixa"));
  ASSERT_EQ(dialog().prefs.idade_faixas.size(), 12u);
  click(ImVec2(add_x, page_item("Restaurar faixas padrão").y));
  EXPECT_EQ(dialog().prefs.idade_faixas.size(), 12u);

  click(page_item("Restaurar faixas padrão"));
  EXPECT_EQ(dialog().prefs.idade_faixas, default_age_bands());
}

}  // namespace
}  // namespace tarnwick
