// The options dialog's page column: the small row widgets every page shares,
// the page bodies and the export-format section. Each control edits the
// dialog's working copy in the frame of the click or keystroke; nothing
// reaches the preferences in force before the dialog applies.
//
// Names and other texts that come from the user are painted, never passed as
// a label or a format. Number fields are the shared number_field (widgets.h):
// what is typed is clamped to the field's range, so "-5" in a field of 2..200
// stores 2, and a decimal comma is read and shown.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <span>
#include <string>

#include "ui/commands/commands.h"
#include "ui/dialogs/options_dialog.h"
#include "ui/widgets/focus.h"
#include "ui/widgets/widgets.h"

namespace tarnwick {

// [SECTION] Shared row widgets

// Space, the title at 14.5 and a rule to the right edge, space.
void options_section_heading(const char* title);
// A label wrapped to the page width, plain or in the weak text colour.
void options_label(const char* text);
void options_weak_label(const char* text);

inline void options_checkbox(const char* text, bool& value) {
  const FieldOutline outline;
  check_box(text, value);
}

// A radio choice; the choices of one value are one group. The
// accessibility click stores the choice as a mouse click does.
template <class T>
void options_radio(const char* text, T& value, T choice) {
  const FieldOutline outline;
  if (radio_button(text, value == choice, reinterpret_cast<AccessibleKey>(&value))) value = choice;
}

// A plain label, then a whole-number field on the same row.
void options_number_row(const char* label, const char* id, uint32_t& value, uint32_t min, uint32_t max);

// A drop-down list 230 points wide showing `preview`; `current` is the index of the
// marked entry (or none). Returns the picked index, or -1.
int options_combo(const char* id, const char* preview, std::span<const char* const> captions, int current,
                  std::string_view name = {});
// A plain label, then options_combo. `value` is an index into `captions`.
template <class T>
void options_choice_row(const char* label, const char* id, T& value, std::span<const char* const> captions) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(label);
  ImGui::SameLine();
  const int current = static_cast<int>(value);
  const char* preview = current >= 0 && static_cast<size_t>(current) < captions.size() ? captions[current] : "";
  if (int picked = options_combo(id, preview, captions, current, label); picked >= 0) value = static_cast<T>(picked);
}

// A plain label, then a one-line text field of `width` points.
void options_text_row(const char* label, const char* id, std::string& text, float width);
// A multi-line field as wide as the page and `rows` lines high. The hint
// lines show while the text is empty and the field is not being edited.
void options_multiline(const char* id, std::string& text, int rows, std::span<const char* const> hint = {});

// [SECTION] Page bodies

// The current page of `dialog` (any page number past the table shows
// Exibir). `elevated`: the program runs as administrator.
void options_page_body(bool elevated, OptionsDialogState& dialog, CommandQueue& queue);

// The pages of the group Ver.
void options_display_page(Preferences& prefs);
void options_tree_page(Preferences& prefs);
void options_groups_page(OptionsDialogState& dialog);
void options_ages_page(Preferences& prefs);
void options_charts_page(Preferences& prefs);
void options_largest_page(Preferences& prefs);

// The export-format section of one format's page; `show_extras` adds the
// extension list and largest-files boxes (printer, PDF, Excel, HTML). The
// values it does not show stay as they are.
void export_format_section(ExportOptions& options, bool show_extras);
// Pages 8 to 15 (one report format each) and 16 (e-mail).
void options_export_page(Preferences& prefs, ReportFormat format);
void options_email_page(Preferences& prefs);

// The pages of the groups Digitalizar and Sistema.
void options_scan_page(Preferences& prefs);
void options_filter_page(OptionsDialogState& dialog);
void options_application_page(bool elevated, OptionsDialogState& dialog, CommandQueue& queue);
void options_context_menu_page(OptionsDialogState& dialog);

}  // namespace tarnwick
