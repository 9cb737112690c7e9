// Index of this file:
// [SECTION] Shared row widgets
// [SECTION] Page dispatch
// [SECTION] Exibir, Árvore de pastas
// [SECTION] Grupos de arquivos (the group editor)
// [SECTION] Idade dos arquivos (the band editor), Gráficos, Arquivos principais
#include "ui/dialogs/options_pages.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>
#include <array>

#include "base/format.h"
#include "ui/shell/fonts.h"
#include "ui/widgets/widgets.h"

namespace tarnwick {
namespace {

// Widths in unscaled units; px scales them where they are used.
constexpr float kComboWidth = 230;
constexpr float kNumberWidth = 120;

// A span over the array itself, not a copy; each call here passes a static constexpr array, which
// outlives the span.
template <size_t N>
std::span<const char* const> captions(const std::array<const char*, N>& list) {
  return {list.data(), list.size()};
}

// The height of a multi-line field of `rows` lines.
float rows_height(int rows) {
  // Example: a line height of 16 and a vertical frame padding of 3 give, for 5 rows, 16 × 5 + 3 ×
  // 2 = 86.
  return ImGui::GetTextLineHeight() * static_cast<float>(rows) + ImGui::GetStyle().FramePadding.y * 2;
}

}  // namespace

// [SECTION] Shared row widgets

void options_section_heading(const char* title) {
  // Draws an 8-pixel gap, the title in the 14.5 font, and a rule from just past the title to the
  // right edge of the content region, level with the title's middle.
  ImGui::Dummy(px(0, 8));
  ImGui::PushFont(font_of_size(14.5f));
  text_label(title);
  ImGui::PopFont();
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  const float left = max.x + ImGui::GetStyle().ItemSpacing.x;
  // A title wider than the window still gets a rule at least 4 pixels long.
  const float right = std::max(left + px(4), ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x);
  // Flooring and adding 0.5 puts the one-pixel line on a pixel centre, so it does not blur across
  // two rows.
  const float y = std::floor((min.y + max.y) * 0.5f) + 0.5f;
  ImGui::GetWindowDrawList()->AddLine(ImVec2(left, y), ImVec2(right, y), ImGui::GetColorU32(ImGuiCol_Border));
  ImGui::Dummy(px(0, 2));
}

void options_label(const char* text) { text_label(text, true); }

void options_weak_label(const char* text) {
  // The push is matched by the pop below; the label takes the colour of disabled text.
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetColorU32(ImGuiCol_TextDisabled));
  options_label(text);
  ImGui::PopStyleColor();
}

void options_number_row(const char* label, const char* id, uint32_t& value, uint32_t min, uint32_t max) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(label);
  ImGui::SameLine();
  // The row's label also names the field for screen readers; the unsigned bounds are widened to
  // the doubles the range takes.
  number_field(id, value, {.range = {double(min), double(max)}, .width = kNumberWidth, .name = label});
}

// Returns the index clicked this frame, or -1; it never writes the value, and current only marks
// an entry, so callers map the index back themselves. The preview is passed apart so a value
// outside the list can still show a caption.
int options_combo(const char* id, const char* preview, std::span<const char* const> list, int current,
                  std::string_view name) {
  int picked = -1;
  ImGui::SetNextItemWidth(px(kComboWidth));
  bool open = false;
  {
    const FieldOutline outline;
    open = begin_drop_down(id, preview, name);
  }
  if (open) {
    for (size_t i = 0; i < list.size(); ++i) {
      // Entries are told apart by index, so two equal captions keep separate identifiers.
      ImGui::PushID(static_cast<int>(i));
      if (drop_down_entry(list[i], static_cast<int>(i) == current)) picked = static_cast<int>(i);
      ImGui::PopID();
    }
    end_drop_down();
  }
  return picked;
}

void options_text_row(const char* label, const char* id, std::string& text, float width) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(label);
  ImGui::SameLine();
  ImGui::SetNextItemWidth(px(width));
  const FieldOutline outline;
  text_field(id, text, {.name = label});
}

// The field spans the full width (-FLT_MIN) and rows lines of height; the hint lines are painted
// only over an empty field that is not being edited.
void options_multiline(const char* id, std::string& text, int rows, std::span<const char* const> hint) {
  {
    const FieldOutline outline;
    text_field(id, text, {.size = ImVec2(-FLT_MIN, rows_height(rows))});
  }
  // The toolkit has no hint for multi-line fields: paint one.
  if (hint.empty() || !text.empty() || ImGui::IsItemActive()) return;
  const ImVec2 padding = ImGui::GetStyle().FramePadding;
  ImVec2 at(ImGui::GetItemRectMin().x + padding.x, ImGui::GetItemRectMin().y + padding.y);
  const ImU32 colour = ImGui::GetColorU32(ImGuiCol_TextDisabled);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  // Clipped to the field, so hint lines longer or more numerous than the field stay inside it.
  draw->PushClipRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), true);
  for (const char* line : hint) {
    draw->AddText(at, colour, line);
    at.y += ImGui::GetTextLineHeight();
  }
  draw->PopClipRect();
}

// [SECTION] Page dispatch

void options_page_body(bool elevated, OptionsDialogState& dialog, CommandQueue& queue) {
  Preferences& prefs = dialog.prefs;
  // Format pages are matched first, because their numbers move with the format table; the e-mail,
  // application and context-menu cases use the constants that follow them.
  if (const std::optional<ReportFormat> format = options_page_format(dialog.page)) {
    options_export_page(prefs, *format);
    return;
  }
  // The fixed pages are 1 to 7; page 0 and any number no case takes fall to the display page.
  switch (dialog.page) {
    case 1: options_tree_page(prefs); break;
    case 2: options_groups_page(dialog); break;
    case 3: options_ages_page(prefs); break;
    case 4: options_charts_page(prefs); break;
    case 5: options_largest_page(prefs); break;
    case 6: options_scan_page(prefs); break;
    case 7: options_filter_page(dialog); break;
    case kOptionsEmailPage:
      options_email_page(prefs);
      break;
    case kOptionsApplicationPage:
      // The application page is the one here given the elevation flag and the command queue.
      options_application_page(elevated, dialog, queue);
      break;
    case kOptionsContextMenuPage:
      options_context_menu_page(dialog);
      break;
    default: options_display_page(prefs); break;
  }
}

// [SECTION] Exibir, Árvore de pastas

void options_display_page(Preferences& prefs) {
  options_section_heading("Modo de aplicação");
  options_radio("Simples", prefs.modo_aplicacao, AppMode::Simples);
  options_radio("Normal", prefs.modo_aplicacao, AppMode::Normal);
  options_radio("Especialista", prefs.modo_aplicacao, AppMode::Especialista);
  options_weak_label("Simples esconde Usuários, Histórico e colunas avançadas. Especialista mostra a coluna Atributos.");

  options_section_heading("Aparência");
  options_radio("Usar o tema escuro", prefs.tema, Theme::Escuro);
  options_radio("Usar o tema claro", prefs.tema, Theme::Claro);
  options_radio("Detectar automaticamente", prefs.tema, Theme::Auto);
  options_checkbox("Usar altura de linha compacta", prefs.linha_compacta);

  options_section_heading("Efeitos visuais");
  options_checkbox("Mostrar elementos comprimidos em azul", prefs.comprimidos_azul);
  options_checkbox("Mostrar em vermelho caminhos com mais de", prefs.caminhos_longos);
  ImGui::SameLine();
  number_field("##caminho_longo", prefs.caminho_longo_tamanho,
               {.range = {10, 32000},
                .suffix = " caracteres",
                .width = 150,
                .name = "Mostrar em vermelho caminhos com mais de"});
  // The box comes first, so a click on it enables the number in its own frame.
  options_checkbox("Mostrar em negrito os elementos maiores que", prefs.negrito);
  // A 22-pixel spacer indents the bold threshold under its box.
  ImGui::Dummy(px(22, 0));
  ImGui::SameLine();
  ImGui::BeginDisabled(!prefs.negrito);
  number_field("##negrito_valor", prefs.negrito_valor,
               {.range = {1, 1000000}, .width = kNumberWidth, .name = "Mostrar em negrito os elementos maiores que"});
  ImGui::EndDisabled();
  ImGui::SameLine();
  // negrito_unidade is a flag: false is index 0 (percent of the folder), true is index 1 (MB);
  // picking 1 stores true.
  static constexpr std::array<const char*, 2> kUnits{"% da pasta analisada", "MB (espaço alocado)"};
  if (int picked = options_combo("##negrito_unidade", kUnits[prefs.negrito_unidade ? 1 : 0], captions(kUnits),
                                 prefs.negrito_unidade ? 1 : 0, "Unidade do negrito");
      picked >= 0)
    prefs.negrito_unidade = picked == 1;

  options_section_heading("Idioma");
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted("Usar idioma");
  ImGui::SameLine();
  ImGui::BeginDisabled();
  push_button("Português (Brasil)", ImVec2(0, 0), "Usar idioma: Português (Brasil)");
  ImGui::EndDisabled();

  options_section_heading("Formatos");
  static constexpr std::array<const char*, 3> kDates{"Data", "Data e hora", "Data e hora com segundos"};
  options_choice_row("Data e hora:", "##formato_data", prefs.formato_data, captions(kDates));
  static constexpr std::array<const char*, 2> kUsers{"DOMÍNIO\\usuário", "Somente o usuário"};
  options_choice_row("Nomes de usuários:", "##formato_usuario", prefs.formato_usuario, captions(kUsers));

  options_section_heading("Custos");
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted("Custo por GB alocado:");
  ImGui::SameLine();
  number_field(
      "##custo", prefs.custo_por_gb,
      {.range = {0, 1000000, 2}, .speed = 0.01f, .prefix = "R$ ", .width = 150, .name = "Custo por GB alocado:"});
  options_weak_label("Com valor maior que zero, a lista de Detalhes ganha a coluna Custo.");

  options_section_heading("Opções de especialista");
  options_number_row("Locais na lista de analisados recentemente:", "##recentes", prefs.recentes, 0, 20);
  options_checkbox("Atualizar o painel direito durante a análise", prefs.atualizar_durante);
}

void options_tree_page(Preferences& prefs) {
  options_section_heading("Arquivos na árvore de pastas");
  // arvore_arquivos false groups files under [arquivos]; true lists them one by one.
  options_radio("Agrupar os arquivos no item [arquivos]", prefs.arvore_arquivos, false);
  options_radio("Mostrar arquivos individuais na árvore", prefs.arvore_arquivos, true);
  options_checkbox("Abrir também os itens [arquivos] ao expandir até um nível", prefs.arvore_expandir_grupos);

  options_section_heading("Barras");
  options_checkbox("Mostrar barras como indicadores de tamanho", prefs.arvore_barras);
  static constexpr std::array<const char*, 4> kColours{"Cor do tema", "Azul", "Verde", "Cinza"};
  options_choice_row("Cor das barras:", "##arvore_cor", prefs.arvore_cor, captions(kColours));

  options_section_heading("Dicas");
  options_checkbox("Mostrar uma dica com os detalhes ao passar o mouse", prefs.arvore_dicas);
}

// [SECTION] Grupos de arquivos (the group editor)

namespace {

// One button per group, its name painted (never a label: "a##b" and two
// groups of one name stay whole and apart), wrapped to the page by hand.
void group_buttons(OptionsDialogState& dialog) {
  const ImGuiStyle& style = ImGui::GetStyle();
  // The right edge of the content region in screen coordinates; buttons wrap before crossing it.
  const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
  const float line_start = ImGui::GetCursorScreenPos().x;
  const float height = ImGui::GetFrameHeight();
  for (size_t i = 0; i < dialog.prefs.grupos.size(); ++i) {
    const std::string& name = dialog.prefs.grupos[i].name;
    const float text = ImGui::CalcTextSize(name.data(), name.data() + name.size()).x;
    // A button is as wide as its name plus padding, but no wider than the room from line start to
    // the right edge, and at least 20 pixels: a 300-pixel name with padding 4 in a 250-pixel line
    // gets 250 and is elided.
    const float width = std::min(text + style.FramePadding.x * 2, std::max(px(20), right - line_start));
    // Every button after the first tries the same line and moves to a new one when it would cross
    // the right edge; the first always starts the line.
    if (i > 0) {
      ImGui::SameLine();
      if (ImGui::GetCursorScreenPos().x + width > right) ImGui::NewLine();
    }
    // The index, not the name, identifies the button, so groups sharing a name do not clash.
    ImGui::PushID(static_cast<int>(i));
    // Read before the clicks below, so this frame paints the selection it began with.
    const bool selected = i == dialog.selected_group;
    if (ImGui::InvisibleButton("##grupo", ImVec2(width, height))) dialog.selected_group = i;
    // A tab-stop activation selects as a click does; the button reports itself checked while
    // selected.
    if (tab_stop({.role = AccessibleRole::ToggleButton,
                  .name = name,
                  .states = selected ? kAccessibleChecked : AccessibleStates(0)}))
      dialog.selected_group = i;
    const bool focused = keyboard_focus_shown();
    ImGui::PopID();
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    // A selected button uses the header colours, brighter when hovered; an unselected one gets a
    // fill only on hover.
    if (selected || ImGui::IsItemHovered()) {
      const ImGuiCol fill = selected ? (ImGui::IsItemHovered() ? ImGuiCol_HeaderHovered : ImGuiCol_Header)
                                     : ImGuiCol_ButtonHovered;
      draw->AddRectFilled(min, max, ImGui::GetColorU32(fill), style.FrameRounding);
      draw->AddRect(min, max, ImGui::GetColorU32(ImGuiCol_Border), style.FrameRounding);
    }
    // The focus ring is drawn over the border so it stays visible on a selected button.
    if (focused) draw->AddRect(min, max, ImGui::GetColorU32(ImGuiCol_NavHighlight), style.FrameRounding);
    // The name is painted within the horizontal padding and elided when it does not fit the
    // button.
    paint_elided_text(draw, ImVec2(min.x + style.FramePadding.x, min.y),
                      ImVec2(max.x - style.FramePadding.x + 1, max.y), name, ImGui::GetColorU32(ImGuiCol_Text),
                      ImGui::GetFont());
  }
}

}  // namespace

// Order matters: sync_group_editor clamps the selection and loads the selected group before the
// buttons and fields read it.
void options_groups_page(OptionsDialogState& dialog) {
  options_section_heading("Definições de grupos de arquivos");
  sync_group_editor(dialog);
  group_buttons(dialog);

  // The name and extension fields appear only while the editor holds a group; with no groups there
  // is nothing to edit.
  if (dialog.editor_group) {
    options_text_row("Nome:", "##nome_grupo", dialog.group_name_text, 300);
    options_label("Extensões do grupo (separadas por vírgula):");
    options_multiline("##extensoes_grupo", dialog.group_extensions_text, 5);
  }

  bool added = false;
  if (push_button("Adicionar grupo")) {
    add_group(dialog);
    added = true;
  }
  ImGui::SameLine();
  // In the frame of an add the selection already points at the new group while the texts still
  // belong to the previous one, which the next sync settles; Remover waits until then, and is also
  // off when the editor holds no group.
  ImGui::BeginDisabled(added || !dialog.editor_group);
  if (push_button("Remover grupo")) remove_selected_group(dialog);
  ImGui::EndDisabled();
  ImGui::SameLine();
  if (push_button("Restaurar grupos padrão")) restore_default_groups(dialog);
}

// [SECTION] Idade dos arquivos (the band editor), Gráficos, Arquivos principais

void options_ages_page(Preferences& prefs) {
  options_section_heading("Data usada para a idade");
  options_radio("Data da última modificação", prefs.idade_data, AgeDateKind::Modificacao);
  options_radio("Data do último acesso", prefs.idade_data, AgeDateKind::Acesso);
  options_radio("Data de criação", prefs.idade_data, AgeDateKind::Criacao);

  options_section_heading("Faixas (início de cada uma, em dias)");
  AgeBands& bands = prefs.idade_faixas;
  const size_t count = bands.size();  // the rows of this frame, whatever a click does
  std::optional<size_t> removed;
  for (size_t i = 0; i < count; ++i) {
    ImGui::PushID(static_cast<int>(i));
    // To a screen reader the day field is named by the band it begins.
    const std::string label = age_band_label(bands, i);
    const std::string name = "Início da faixa " + std::to_string(i + 1) + " (" + label + ")";
    // The first band's start cannot be edited here.
    ImGui::BeginDisabled(i == 0);
    // Each start is limited to 0 to kMaxBandDay, 36500 days.
    number_field("##dia", bands[i],
                 {.range = {0, double(kMaxBandDay)}, .suffix = " dias", .width = kNumberWidth, .name = name.c_str()});
    ImGui::EndDisabled();
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(label.data(), label.data() + label.size());
    // Removal is offered from the second band on and only while more than two remain, so this
    // editor never brings the list below two: with three bands, rows 2 and 3 get a button, and
    // after one removal none do.
    if (i > 0 && count > 2) {
      ImGui::SameLine();
      const std::string remove = "Remover faixa " + std::to_string(i + 1);
      // The button's caption is a single glyph; its accessible name gives the band number.
      if (push_button("\xE2\x88\x92", ImVec2(0, 0), remove)) removed = i;
      if (ImGui::IsItemHovered()) ImGui::SetTooltip("Remover faixa");
    }
    ImGui::PopID();
  }
  // Erased after the loop, so every row of this frame kept its index; at most one band goes per
  // frame.
  if (removed) bands.erase(bands.begin() + static_cast<ptrdiff_t>(*removed));

  // Adding stops at kMaxAgeBands, 12 bands.
  ImGui::BeginDisabled(count >= kMaxAgeBands);
  // The new band starts 365 days after the last: a last start of 730 gives 1095.
  if (push_button("+ Adicionar faixa")) bands.push_back(next_age_band(bands));
  ImGui::EndDisabled();
  ImGui::SameLine();
  if (push_button("Restaurar faixas padrão")) bands = default_age_bands();
}

void options_charts_page(Preferences& prefs) {
  options_section_heading("Tipo de gráfico");
  options_radio("Mapa de blocos", prefs.grafico, ChartKind::Mapa);
  options_radio("Barras", prefs.grafico, ChartKind::Barras);
  options_radio("Pizza", prefs.grafico, ChartKind::Pizza);

  options_section_heading("Opções gerais");
  options_number_row("Quantidade máxima de itens:", "##grafico_itens", prefs.grafico_itens, 2, 200);
  options_checkbox("Mostrar rótulos nos itens", prefs.grafico_rotulos);
  options_checkbox("Mostrar legenda", prefs.grafico_legenda);
  options_checkbox("Mostrar o espaço livre quando a pasta analisada é uma unidade", prefs.grafico_espaco_livre);
}

void options_largest_page(Preferences& prefs) {
  options_section_heading("Arquivos principais");
  options_number_row("Quantidade de arquivos:", "##maiores_quantidade", prefs.maiores_quantidade, 10, 10000);
  options_label("Escolher os maiores por:");
  options_radio("Conforme o modo escolhido", prefs.maiores_por, LargestFilesBy::Modo);
  options_radio("Tamanho", prefs.maiores_por, LargestFilesBy::Tamanho);
  options_radio("Espaço alocado", prefs.maiores_por, LargestFilesBy::Alocado);
}

}  // namespace tarnwick
