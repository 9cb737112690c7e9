// The file menu page behind the "  Arquivo  " button and the first-steps
// window: their bodies (drawn inside the frames the dialog host gives them,
// see dialog_windows.h) and the decisions behind them, which need no toolkit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "settings/profile.h"
#include "ui/commands/commands.h"

namespace tarnwick {

// [SECTION] File menu page

// The side page values; 255 in the state means the page is closed.
inline constexpr uint8_t kFileMenuClosed = 255;
inline constexpr uint8_t kFileMenuSidePages = 5;

// One entry of the column or of a side page, or a separator line. An entry
// either queues its command (and the page closes) or switches the side page.
struct FileMenuEntry {
  bool separator = false;
  uint8_t icon = 0;
  std::string caption;
  bool enabled = true;
  std::optional<uint8_t> side_page;
  std::optional<Command> command;
  bool operator==(const FileMenuEntry&) const = default;
};

// The column. `finished`: an analysis is open and its scan has ended;
// `open`: an analysis is open.
std::vector<FileMenuEntry> file_menu_entries(bool finished, bool open);
// The side page `page` (0 to 4; any other value shows nothing).
std::vector<FileMenuEntry> file_menu_side_entries(uint8_t page, const RecentList& recent);
const char* file_menu_side_heading(uint8_t page);

// [SECTION] First steps

struct FirstStepsTask {
  uint8_t id = 0;  // the payload of RunTask
  uint8_t icon = 0;
  const char* text = "";
};
// The three groups of tasks, in showing order.
const std::vector<std::vector<FirstStepsTask>>& first_steps_tasks();
// The task list's height: its content, at most max(window − 170, 160)
// (points, as pixels at `zoom`).
float first_steps_list_height(float content, float window_height, float zoom = 1.0f);

// [SECTION] Bodies (drawn by home.cpp; declared for the host in dialog_windows.h)

}  // namespace tarnwick
