/*
 * Holds the options dialog's page table and the edits made in the dialog until they are applied.
 * The pages form a compile-time array: the fixed pages come first, then one page per report format
 * built from that format's row, then three more fixed pages. Each page gets its position as its
 * index, and static checks ensure that the formats and the named pages land where the shared
 * constants say. Opening the dialog copies the preferences and turns their lists into newline
 * text. The group editor ties its two text fields to one group through editor_group. Applying
 * parses every text back, writes the file-manager verbs that changed, and queues the commands.
 */
#include "ui/dialogs/options_dialog.h"

#include <algorithm>

#include "base/text.h"

namespace tarnwick {
namespace {

// The pages around the export formats' pages. Their index is their place,
// set when the table is put together.
constexpr OptionsPage kPagesBefore[] = {
    {"Ver", "Exibir", "exibir",
     "tema escuro claro modo simples especialista linha compacta azul comprimidos vermelho negrito data usuário "
     "custo recentes idioma",
     42, 0},
    {"Ver", "Árvore de pastas", "arvore", "arquivos individuais barras cor dicas expandir", 11, 0},
    {"Ver", "Grupos de arquivos", "grupos", "extensões grupo", 18, 0},
    {"Ver", "Idade dos arquivos", "idades", "faixas intervalos data modificação acesso criação", 20, 0},
    {"Ver", "Gráficos", "graficos", "pizza barras mapa legenda rótulos espaço livre", 16, 0},
    {"Ver", "Arquivos principais", "principais", "maiores quantidade", 21, 0},
    {"Digitalizar", "Geral", "geral", "hard links ocultos proprietário erros", 15, 0},
    {"Digitalizar", "Filtro", "filtro", "excluir incluir máscara", 13, 0},
};
// The index is left 0 here as in kPagesBefore; building kPages overwrites it with the page's final
// position.
constexpr OptionsPage kPagesAfter[] = {
    {"Exportação", "E-mail", "email", "destinatário assunto anexo", 39, 0},
    {"Sistema", "Aplicativo", "aplicativo", "administrador iniciar inicialização primeiros passos", 42, 0},
    {"Sistema", "Menu de contexto", "menu-contexto",
     "gerenciador de arquivos dolphin nemo explorer explorador botão direito", 43, 0},
};

// What an export format's page adds to its row of kReportFormats, in
// ReportFormat's order.
struct FormatPage {
  // Must equal this entry's position in kFormatPages; the check after kPages fails the build
  // otherwise.
  ReportFormat format;
  const char* search_words;
  uint8_t icon;
};
constexpr auto kFormatPages = std::to_array<FormatPage>({
    {ReportFormat::Impressora, "imprimir", 40},
    {ReportFormat::Pdf, "paisagem retrato", 12},
    {ReportFormat::Excel, "xlsx planilha", 12},
    {ReportFormat::Html, "página", 12},
    {ReportFormat::Csv, "separador", 12},
    {ReportFormat::Sqlite, "banco de dados", 12},
    {ReportFormat::Texto, "txt", 12},
    {ReportFormat::Xml, "xml", 12},
});
static_assert(kFormatPages.size() == kReportFormatCount, "one export page per report format");
static_assert(std::size(kPagesBefore) == kOptionsFirstFormatPage, "the export pages start at kOptionsFirstFormatPage");
static_assert(std::size(kPagesAfter) == kOptionsPageCount - kOptionsEmailPage, "three pages after the export pages");

// Copies the pages before, then builds one "Exportação" page per format from its row's caption and
// word plus the local search words and icon, then appends the pages after. Finally it numbers
// every page by position, so the first format page gets index kOptionsFirstFormatPage.
constexpr std::array<OptionsPage, kOptionsPageCount> kPages = [] {
  std::array<OptionsPage, kOptionsPageCount> pages{};
  size_t at = 0;
  for (const OptionsPage& page : kPagesBefore) pages[at++] = page;
  for (const FormatPage& page : kFormatPages) {
    const ReportFormatRow& format = report_format_row(page.format);
    pages[at++] = {"Exportação", format.caption, format.word, page.search_words, page.icon, 0};
  }
  for (const OptionsPage& page : kPagesAfter) pages[at++] = page;
  for (size_t i = 0; i < pages.size(); ++i) pages[i].index = static_cast<uint8_t>(i);
  return pages;
}();

// Compares C strings by content; equal literals need not share one address, so comparing pointers
// would not do.
constexpr bool same_text(const char* a, const char* b) { return std::string_view(a) == std::string_view(b); }
static_assert(
    [] {
      // For every format, checks that kFormatPages lists it at its own position and that
      // options_format_page leads to the page whose id is that format's word. It then checks that
      // the three pages after sit at their named constants.
      for (size_t f = 0; f < kReportFormatCount; ++f)
        if (static_cast<size_t>(kFormatPages[f].format) != f ||
            !same_text(kPages[options_format_page(static_cast<ReportFormat>(f))].id, kReportFormats[f].word))
          return false;
      return same_text(kPages[kOptionsEmailPage].id, "email") &&
             same_text(kPages[kOptionsApplicationPage].id, "aplicativo") &&
             same_text(kPages[kOptionsContextMenuPage].id, "menu-contexto");
    }(),
    "each export page at its format's place, and the pages after them at theirs");

struct GroupDescription {
  const char* group;
  const char* text;
};
// options_group_description looks these up by group name; a group missing here gets an empty text.
constexpr std::array<GroupDescription, 4> kGroupDescriptions{{
    {"Ver", "Ajustes de como as informações aparecem na janela principal."},
    {"Digitalizar", "O que a análise considera. Mudanças aqui valem a partir da próxima análise."},
    {"Exportação", "O que entra em cada tipo de relatório, na impressão e no e-mail."},
    {"Sistema", "Como o aplicativo inicia e como ele aparece no menu de contexto do gerenciador de arquivos."},
}};

// The first field is the text kept in the preferences, and csv_separator_choice maps it back to
// its position here.
constexpr std::array<CsvSeparatorChoice, 3> kCsvChoices{{
    {";", "Ponto e vírgula (Excel em português)"},
    {",", "Vírgula"},
    {"tab", "Tabulação"},
}};

// What the jump (title and words) or the list (group, title and words)
// matches the query against.
std::string haystack(const OptionsPage& page, bool with_group) {
  std::string text;
  if (with_group) {
    text += page.group;
    text += ' ';
  }
  text += page.title;
  text += ' ';
  text += page.search_words;
  // Both the page text and the query go through lower_unicode, so "ÁRVORE" typed by the user
  // matches the title "Árvore de pastas".
  return lower_unicode(text);
}

// The profile separates groups with "#" and a name from its extensions with
// ":"; neither may survive in a name or an extension.
void drop_separators(std::string& text) { std::erase_if(text, [](char c) { return c == '#' || c == ':'; }); }

// Puts "\n" only between entries, so {"a","b"} gives "a\nb" and an empty list gives an empty text.
std::string join_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    if (!text.empty()) text += '\n';
    text += line;
  }
  return text;
}

// Removes every leading and trailing quote, not one matched pair: `""a b"` gives `a b`. Quotes
// inside the text stay.
std::string_view strip_quotes(std::string_view s) {
  while (!s.empty() && s.front() == '"') s.remove_prefix(1);
  while (!s.empty() && s.back() == '"') s.remove_suffix(1);
  return s;
}

}  // namespace

const std::array<OptionsPage, kOptionsPageCount>& options_pages() { return kPages; }

// Returns the first page whose id equals id, or nothing for an unknown id.
std::optional<uint8_t> options_page_by_id(std::string_view id) {
  for (const OptionsPage& page : kPages)
    if (id == page.id) return page.index;
  return std::nullopt;
}

// The dialog edits a clone; the live preferences change only through the ApplyOptions that
// apply_options_dialog queues.
OptionsDialogState open_options_dialog(const Preferences& prefs, uint8_t page, const VerbOps& ops) {
  OptionsDialogState state;
  state.prefs = clone_preferences(prefs);
  state.exclude_text = join_lines(prefs.filtro_excluir);
  state.include_text = join_lines(prefs.filtro_incluir);
  state.start_paths_text = join_lines(prefs.caminhos_iniciais);
  for (ExplorerVerb verb : {ExplorerVerb::Analyse, ExplorerVerb::Search}) {
    const size_t i = static_cast<size_t>(verb);
    // verbs_at_open records what was installed on opening, so applying rewrites only the verbs the
    // user toggled.
    state.verbs_now[i] = state.verbs_at_open[i] = explorer_verbs_installed(verb, ops);
  }
  // An out-of-range page is clamped to the last one, the context menu page; for example, 200 opens
  // it.
  state.page = std::min<uint8_t>(page, kOptionsPageCount - 1);
  return state;
}

const char* options_group_description(std::string_view group) {
  for (const GroupDescription& d : kGroupDescriptions)
    if (group == d.group) return d.text;
  return "";
}

std::string options_query(std::string_view search_text) { return lower_unicode(trim_unicode(search_text)); }

// Jumps to the first page, in table order, whose title or search words contain the query. A page's
// group name alone does not make it a match here.
std::optional<uint8_t> options_search_jump(std::string_view search_text) {
  const std::string query = options_query(search_text);
  if (query.empty()) return std::nullopt;
  for (const OptionsPage& page : kPages)
    if (haystack(page, false).find(query) != std::string::npos) return page.index;
  return std::nullopt;
}

// An empty query lists every page. Otherwise group names count too, so "sistema" lists both pages
// of the "Sistema" group.
std::vector<uint8_t> options_listed_pages(std::string_view search_text) {
  const std::string query = options_query(search_text);
  std::vector<uint8_t> pages;
  for (const OptionsPage& page : kPages)
    if (query.empty() || haystack(page, true).find(query) != std::string::npos) pages.push_back(page.index);
  return pages;
}

// Returns one token per call, resuming from split.pos. Pieces are cut at a comma, a semicolon, a
// space or a newline. Leading "*." and "." are stripped, the token is lowercased and '#' and ':'
// are removed. Empty pieces are skipped. For example, " *.JPG; .png" yields "jpg", then "png",
// then nothing.
std::optional<std::string> next_extension_token(ExtensionSplit& split) {
  // When pos equals the size, one more empty last piece is taken; stop + 1 then leaves pos at size
  // + 1, which ends the loop.
  while (split.pos <= split.text.size()) {
    const size_t end = split.text.find_first_of(",; \n", split.pos);
    const size_t stop = end == std::string_view::npos ? split.text.size() : end;
    std::string_view piece = trim_unicode(split.text.substr(split.pos, stop - split.pos));
    split.pos = stop + 1;
    while (piece.starts_with("*.")) piece.remove_prefix(2);
    while (piece.starts_with('.')) piece.remove_prefix(1);
    std::string token = lower_unicode(piece);
    drop_separators(token);
    if (!token.empty()) return token;
  }
  return std::nullopt;
}

// Does nothing without an editor group, or when its index is past the list. '#' and ':' in the
// name become spaces, and a blank name keeps the old one. The extensions are replaced wholesale,
// so an empty field leaves the group with none.
void commit_group_editor(OptionsDialogState& dialog) {
  if (!dialog.editor_group || *dialog.editor_group >= dialog.prefs.grupos.size()) return;
  FileTypeGroup& group = dialog.prefs.grupos[*dialog.editor_group];
  std::string name = dialog.group_name_text;
  std::ranges::replace_if(name, [](char c) { return c == '#' || c == ':'; }, ' ');
  if (std::string_view trimmed = trim_unicode(name); !trimmed.empty()) group.name = std::string(trimmed);
  group.extensions.clear();
  ExtensionSplit split{dialog.group_extensions_text};
  while (std::optional<std::string> token = next_extension_token(split)) group.extensions.push_back(std::move(*token));
}

// Keeps the text fields bound to selected_group. When the selection has moved, it first commits
// the texts to the old group, then loads the new group's name and its extensions joined with ", ".
void sync_group_editor(OptionsDialogState& dialog) {
  const std::vector<FileTypeGroup>& groups = dialog.prefs.grupos;
  // With no groups, 0 is kept; the size check below then drops the editor instead of loading a
  // group.
  dialog.selected_group = groups.empty() ? 0 : std::min(dialog.selected_group, groups.size() - 1);
  if (dialog.editor_group == dialog.selected_group) return;
  commit_group_editor(dialog);
  if (dialog.selected_group >= groups.size()) {
    dialog.editor_group.reset();
    return;
  }
  const FileTypeGroup& group = groups[dialog.selected_group];
  dialog.group_name_text = group.name;
  dialog.group_extensions_text.clear();
  for (const std::string& extension : group.extensions) {
    if (!dialog.group_extensions_text.empty()) dialog.group_extensions_text += ", ";
    dialog.group_extensions_text += extension;
  }
  dialog.editor_group = dialog.selected_group;
}

// The pending edits go to the old group first. Resetting editor_group makes the next sync load
// "Novo grupo" rather than commit the old texts onto it.
void add_group(OptionsDialogState& dialog) {
  commit_group_editor(dialog);
  dialog.prefs.grupos.push_back({"Novo grupo", {}});
  dialog.selected_group = dialog.prefs.grupos.size() - 1;
  dialog.editor_group.reset();
}

// The editor is dropped without committing, so field edits for the removed group are lost and the
// selection returns to the first group.
void remove_selected_group(OptionsDialogState& dialog) {
  std::vector<FileTypeGroup>& groups = dialog.prefs.grupos;
  if (dialog.selected_group < groups.size()) groups.erase(groups.begin() + static_cast<ptrdiff_t>(dialog.selected_group));
  dialog.selected_group = 0;
  dialog.editor_group.reset();
}

// Replaces every group with the built-in ones; edits still in the text fields are discarded, not
// committed.
void restore_default_groups(OptionsDialogState& dialog) {
  dialog.prefs.grupos = builtin_file_type_groups();
  dialog.selected_group = 0;
  dialog.editor_group.reset();
}

// Proposes 365 past the last band: bands ending at 730 give 1095, and no bands give 365.
int64_t next_age_band(const AgeBands& bands) { return bands.empty() ? 365 : bands.back() + 365; }

const std::array<CsvSeparatorChoice, 3>& csv_separator_choices() { return kCsvChoices; }

// Returns the position of a stored separator, or nothing for one not offered in kCsvChoices.
std::optional<size_t> csv_separator_choice(std::string_view separator) {
  for (size_t i = 0; i < kCsvChoices.size(); ++i)
    if (separator == kCsvChoices[i].stored) return i;
  return std::nullopt;
}

const char* email_format_caption(ReportFormat format) { return report_format_row(format).caption; }

// Commits the group editor first, so edits still in its fields are applied. A verb is written only
// where it differs from the installed state. A success updates verbs_at_open, so a second apply
// does not write it again, and the failures are joined into one message.
void apply_options_dialog(OptionsDialogState& dialog, CommandQueue& queue, const VerbOps& ops) {
  commit_group_editor(dialog);
  Preferences& prefs = dialog.prefs;
  prefs.filtro_excluir = parse_text_lines(dialog.exclude_text);
  prefs.filtro_incluir = parse_text_lines(dialog.include_text);
  prefs.caminhos_iniciais = parse_text_lines(dialog.start_paths_text);
  // At most kMaxStartPaths start paths are kept; lines beyond that are dropped from the end.
  if (prefs.caminhos_iniciais.size() > kMaxStartPaths) prefs.caminhos_iniciais.resize(kMaxStartPaths);
  // When normalize_age_bands gives nothing, the edited bands are kept as they are.
  if (std::optional<AgeBands> bands = normalize_age_bands(prefs.idade_faixas)) prefs.idade_faixas = std::move(*bands);

  std::string errors;
  for (ExplorerVerb verb : {ExplorerVerb::Analyse, ExplorerVerb::Search}) {
    const size_t i = static_cast<size_t>(verb);
    if (dialog.verbs_now[i] == dialog.verbs_at_open[i]) continue;
    Result<Ok, std::string> written = set_explorer_verbs(verb, dialog.verbs_now[i], ops);
    if (written.ok()) {
      dialog.verbs_at_open[i] = dialog.verbs_now[i];
    } else {
      if (!errors.empty()) errors += '\n';
      errors += written.error();
    }
  }

  // The options first: applying them may raise a notice of its own, and a
  // failed entry must be the one left on screen.
  queue.push_back(ApplyOptions{std::make_unique<Preferences>(clone_preferences(prefs))});
  if (!errors.empty()) queue.push_back(ShowMessage{"Menu de contexto", std::move(errors)});
}

// Each line is trimmed and stripped of surrounding quotes and of every '|', and blank results are
// dropped. For example, ` "/home/x" ` gives `/home/x` and `a|b` gives `ab`.
std::vector<std::string> parse_text_lines(std::string_view text) {
  std::vector<std::string> lines;
  for (std::string_view line : split_lf_lines(text)) {
    std::string entry(strip_quotes(trim_unicode(line)));
    std::erase(entry, '|');
    if (!entry.empty()) lines.push_back(std::move(entry));
  }
  return lines;
}

}  // namespace tarnwick
