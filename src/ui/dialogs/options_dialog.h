// The options dialog's working state and its page table.
//
// The dialog edits a private copy of the preferences; nothing reaches the
// preferences in force, the profile or the file-manager entries until the
// user applies. The three list preferences are edited as multi-line texts
// and parsed back only when applying.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/integration.h"
#include "settings/prefs.h"
#include "ui/commands/commands.h"
#include "ui/dialogs/options_state.h"

namespace tarnwick {

struct AppState;
struct Toolkit;

struct OptionsPage {
  const char* group;
  const char* title;
  const char* id;  // what --pagina names
  const char* search_words;
  uint8_t icon;
  uint8_t index;
};
// The pages in their order: eight of what is shown and scanned ("exibir"
// first), then one per report format in ReportFormat's order, whose title
// and identifier are the format's caption and word (kReportFormats), then
// E-mail, Aplicativo and Menu de contexto ("menu-contexto" last). A format
// added to the table brings its page, and the pages after it move up.
inline constexpr uint8_t kOptionsFirstFormatPage = 8;
constexpr uint8_t options_format_page(ReportFormat format) {
  return static_cast<uint8_t>(kOptionsFirstFormatPage + static_cast<size_t>(format));
}
inline constexpr uint8_t kOptionsEmailPage = options_format_page(ReportFormat::Count);
inline constexpr uint8_t kOptionsApplicationPage = kOptionsEmailPage + 1;
inline constexpr uint8_t kOptionsContextMenuPage = kOptionsApplicationPage + 1;
inline constexpr size_t kOptionsPageCount = kOptionsContextMenuPage + 1;
const std::array<OptionsPage, kOptionsPageCount>& options_pages();
// The format whose export page `page` is; none for any other page.
constexpr std::optional<ReportFormat> options_page_format(uint8_t page) {
  if (page < kOptionsFirstFormatPage || page >= kOptionsEmailPage) return std::nullopt;
  return static_cast<ReportFormat>(page - kOptionsFirstFormatPage);
}
// The page whose identifier equals `id` byte for byte.
std::optional<uint8_t> options_page_by_id(std::string_view id);

// A dialog opened at `page` on a copy of `prefs`. Reads whether the two
// file-manager entries are installed; one that cannot be read counts as not
// installed. Cannot fail.
OptionsDialogState open_options_dialog(const Preferences& prefs, uint8_t page, const VerbOps& ops = system_verb_ops());

// [SECTION] The window

// Draws the dialog's whole contents into the window the caller has begun
// (the modal host's frame: centred, no title bar, sized to its contents):
// the header with the option search, the page list, the current page and
// the buttons, sized from the main window's display size. OK and Aplicar
// apply (`apply_options_dialog`) before it returns; F1 and "Ajuda (F1)"
// queue ShowHelp; F6 puts the keyboard in the search box. F1 and F6 are
// taken out of `toolkit.keys`.
//
// `close_requested`: on entry, the modal's close request of this frame (Esc,
// or a click on the dimmed area outside the dialog); on return, whether the
// caller must close the dialog (drop `dialog`): OK or Cancelar was pressed,
// or the request holds while no message box is pending, the help window is
// closed and none of the dialog's drop-down lists was open (a click into a
// list that hangs over the dimmed area, or the Esc that closes a list, is
// not meant for the dialog).
void options_window(OptionsDialogState& dialog, AppState& state, Toolkit& toolkit, CommandQueue& queue,
                    bool& close_requested);

// [SECTION] Page list and option search

// The description shown under the title for a page group ("Ver", ...); empty
// for any other text.
const char* options_group_description(std::string_view group);
// The search text as it is matched: trimmed of Unicode white space and lower
// cased with full Unicode rules. Empty means "no search".
std::string options_query(std::string_view search_text);
// Where the search jumps when its text changes: the first page whose title
// and search words contain the query (the group does not count). None for a
// blank text or when nothing matches: the page then stays.
std::optional<uint8_t> options_search_jump(std::string_view search_text);
// The pages the list shows for the search text, in table order: all of them
// for a blank text, else those whose group, title and search words contain
// the query.
std::vector<uint8_t> options_listed_pages(std::string_view search_text);

// [SECTION] Group editor

// Writes the editor's two texts into the group `editor_group` names (nothing
// when it names none): the name with "#" and ":" made blanks and trimmed (an
// empty result keeps the old name), the extensions from
// `next_extension_token` (an empty text leaves none). Only `prefs.grupos`
// changes; the texts and `editor_group` stay.
void commit_group_editor(OptionsDialogState& dialog);

// Walks an extensions text: pieces end at ",", ";", blank or line feed; each
// is trimmed, loses every leading "*." and then every leading ".", is lower
// cased and loses every "#" and ":". Empty pieces are skipped.
struct ExtensionSplit {
  std::string_view text;
  size_t pos = 0;
};
// The next clean extension; none once the text is used up.
std::optional<std::string> next_extension_token(ExtensionSplit& split);

// The editor's frame rules, in the order a frame applies them. `sync` clamps
// the selection and, when it moved away from the group the texts hold,
// commits them and loads the selected group (or empties the editor when
// there are no groups).
void sync_group_editor(OptionsDialogState& dialog);
// Commits, appends "Novo grupo" and selects it; the next sync loads it.
void add_group(OptionsDialogState& dialog);
// Drops the selected group without committing the editor (the texts belong
// to it); the first group becomes the selected one.
void remove_selected_group(OptionsDialogState& dialog);
// The eight built-in groups replace the list; unsaved editor texts are lost.
void restore_default_groups(OptionsDialogState& dialog);

// [SECTION] Age bands, CSV separator, e-mail format

inline constexpr size_t kMaxAgeBands = 12;
inline constexpr int64_t kMaxBandDay = 36500;
// The band that "+ Adicionar faixa" appends: 365 days after the last, or 365
// for an empty list. Callers offer it only below kMaxAgeBands.
int64_t next_age_band(const AgeBands& bands);

struct CsvSeparatorChoice {
  const char* stored;
  const char* caption;
};
const std::array<CsvSeparatorChoice, 3>& csv_separator_choices();
// The choice whose stored word equals `separator` exactly; none for any other.
std::optional<size_t> csv_separator_choice(std::string_view separator);

// The attachment format's caption in the e-mail page's list ("PDF" ...
// "XML"); the printer, which the list does not offer, shows "Impressora".
const char* email_format_caption(ReportFormat format);

// [SECTION] Applying

// The start paths the dialog keeps when applying.
inline constexpr size_t kMaxStartPaths = 5;

// "OK" and "Aplicar": commits the group editor, parses the three list texts
// (at most kMaxStartPaths start paths), normalises the age bands (bands that
// do not normalise stay as edited), writes each file-manager entry whose box
// differs from its last known state, then queues ApplyOptions with a copy of
// the preferences and, after it, one ShowMessage "Menu de contexto" with
// every failure, one per line, so that the failure is what stays on screen.
// A failed entry keeps its last known state, so the next apply retries it.
// The dialog's texts are left as typed.
void apply_options_dialog(OptionsDialogState& dialog, CommandQueue& queue, const VerbOps& ops = system_verb_ops());

// [SECTION] Text lists

// The entries of a multi-line list text: lines split at LF (a CR before it
// goes with the break), trimmed, stripped of double quotes at both ends and
// of every "|" (the list separator of the profile), empty ones left out.
std::vector<std::string> parse_text_lines(std::string_view text);

}  // namespace tarnwick
