// Handing an item to the desktop: opening it with its default application,
// or showing it selected in the file manager.
//
// Both return without waiting for the started program, and both learn
// whether the desktop took the item: when no application is registered for
// its type, or the one that is could not be started, the failure comes back
// with a text that names the item's path, so the user can open it by hand.
// What the desktop's programs print goes nowhere: the program's own
// standard streams carry only its own lines. No shell ever sees a path, and
// no started process is left behind as a zombie.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace tarnwick {

// Whether the desktop's programs can take the path: one of PATH_MAX bytes or
// more (an item deep in a long chain of folders), or one that holds a NUL
// byte, is refused with a text for the user.
Result<Ok, std::string> check_desktop_path(std::string_view path);

// Opens the item with the desktop's default application: a folder in the
// file manager, a file in the program for its type (a report in the browser,
// an e-mail draft in the mail program). Any path is passed on as it is,
// names that are not valid UTF-8 included. Fails with check_desktop_path's
// text, with "O item não existe mais. …" and the path when nothing is there
// any more, or with "Nenhum programa da área de trabalho abriu o item. …"
// and the path. An empty path (the root of several analysed folders) opens
// nothing and succeeds.
Result<Ok, std::string> open_in_explorer(std::string_view path);

// Shows the item selected in its folder in the file manager. When no file
// manager takes the request, its folder is opened instead; when nothing
// opens that either, fails with "Nenhum gerenciador de arquivos abriu a
// pasta do item. …" and the item's path. An item that is not there any more
// is handed to nobody: it fails with "O item não existe mais. …" and the
// path, as open_in_explorer does. Names that are not valid UTF-8 go
// to the file manager as the bytes they are (escaped in the item's URI).
// May wait a few seconds for a file manager that is being started.
Result<Ok, std::string> show_in_explorer(std::string_view path);

}  // namespace tarnwick
