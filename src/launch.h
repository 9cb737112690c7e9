// Handing an item to the desktop: opening it with its default application,
// or showing it selected in the file manager.
//
// Both start the desktop's own programs and return without waiting for
// them; nothing is reported, because the desktop shows its own errors (a
// path that no longer exists, no application for a type). No shell ever
// sees a path, and no started process is left behind as a zombie. The one
// failure the desktop could not show, a path too long for any program to
// open, is told by check_desktop_path; both calls then do nothing.
#pragma once

#include <string>
#include <string_view>

#include "result.h"

namespace tarnwick {

// Whether the desktop's programs can take the path: one of PATH_MAX bytes or
// more (an item deep in a long chain of folders) is refused with a text for
// the user.
Result<Ok, std::string> check_desktop_path(std::string_view path);

// Opens the item with the desktop's default application: a folder in the
// file manager, a file in the program for its type (a report in the browser,
// an e-mail draft in the mail program). Any path is passed on as it is,
// names that are not valid UTF-8 included.
void open_in_explorer(std::string_view path);

// Shows the item selected in its folder in the file manager. When no file
// manager takes the request, its folder is opened instead. A path that is
// not valid UTF-8 is not shown (nothing happens). May wait a few seconds for
// a file manager that is being started.
void show_in_explorer(std::string_view path);

}  // namespace tarnwick
