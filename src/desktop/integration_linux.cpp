/*
 * Writes and removes the per-verb folder context-menu entries for KDE and Nemo, and reports
 * whether they are installed. Each verb has one file per place in kPlaces, built as a GKeyFile by
 * entry_content around the command from command_of. Installing writes the shared icon first, then
 * for each place makes its folder, writes the file atomically and marks the KDE file executable.
 * Removing unlinks the three files, then the icon only when no file of the other verb is left.
 * Every system call goes through the VerbOps passed in.
 */
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>

#include "base/winutil.h"
#include "desktop/app_paths.h"
#include "desktop/elevation.h"
#include "desktop/fs.h"
#include "desktop/icon.h"
#include "desktop/integration.h"

namespace tarnwick {
namespace {

int sys_mkdir(const char* p, mode_t m) { return ::mkdir(p, m); }
int sys_chmod(const char* p, mode_t m) { return ::chmod(p, m); }
int sys_unlink(const char* p) { return ::unlink(p); }

// The real calls behind system_verb_ops; tests pass their own VerbOps instead.
const VerbOps kSystemOps{current_exe_path, system_file_ops(), sys_mkdir, sys_chmod, sys_unlink};

enum class Place : uint8_t { KdeFolders, NemoFolders, NemoBackground };
// Files are written and removed in this order, and a failure stops there, so the places before it
// stay as written.
constexpr Place kPlaces[] = {Place::KdeFolders, Place::NemoFolders, Place::NemoBackground};

struct VerbText {
  const char* file_stem;
  const char* caption;
  const char* extra_arguments;
};
// Indexed by the ExplorerVerb value (Analyse 0, Search 1), so the order must follow the enum.
// extra_arguments starts with a space because it is appended straight after the quoted program:
// Search in NemoFolders gives "<program> --aba buscar %F".
constexpr VerbText kVerbs[] = {
    {"tarnwick", "Analisar com Tarnwick", ""},
    {"tarnwick-busca", "Buscar arquivos com Tarnwick", " --aba buscar"},
};
// The icon the entries name, installed with them in the user's icon theme
// folder (the hicolor theme every desktop falls back to), at its own size.
constexpr const char* kIcon = "tarnwick";
constexpr const char* kIconFolder = "/icons/hicolor/256x256/apps";
constexpr const char* kKdeGroup = "Desktop Entry";
constexpr const char* kNemoGroup = "Nemo Action";

const VerbText& text_of(ExplorerVerb verb) { return kVerbs[static_cast<size_t>(verb)]; }

std::string write_error(const std::string& file, const IoError& error) {
  return "não foi possível gravar " + display_text(file) + ": " + io_error_text(error);
}
std::string write_error(const std::string& file, int code) { return write_error(file, IoError::os(code)); }
std::string remove_error(const std::string& file, int code) {
  return "não foi possível remover " + display_text(file) + ": " + io_error_text(IoError::os(code));
}
constexpr const char* kNoDataFolder =
    "não foi possível gravar as entradas do gerenciador de arquivos: a pasta de dados do usuário não é conhecida";

// With data folder H this gives H/icons/hicolor/256x256/apps/tarnwick.png, the one file both verbs
// share.
std::string icon_file(const std::string& home) { return home + kIconFolder + "/" + kIcon + ".png"; }

std::string folder_of(Place place) {
  return place == Place::KdeFolders ? "/kio/servicemenus" : "/nemo/actions";
}

// Analyse gives tarnwick.desktop, tarnwick.nemo_action and tarnwick-fundo.nemo_action; Search
// gives the same names with tarnwick-busca. The final empty return is reached only for a value
// outside the enum.
std::string file_of(const std::string& home, ExplorerVerb verb, Place place) {
  const std::string stem = text_of(verb).file_stem;
  switch (place) {
    case Place::KdeFolders:
      return home + folder_of(place) + "/" + stem + ".desktop";
    case Place::NemoFolders:
      return home + folder_of(place) + "/" + stem + ".nemo_action";
    case Place::NemoBackground:
      return home + folder_of(place) + "/" + stem + "-fundo.nemo_action";
  }
  return {};
}

// The KDE group name is "Desktop Action " plus the action id; entry_content strips that prefix to
// fill Actions, and explorer_verbs_installed reads Exec from this same group.
const char* group_of(ExplorerVerb verb, Place place) {
  if (place != Place::KdeFolders) return kNemoGroup;
  return verb == ExplorerVerb::Analyse ? "Desktop Action tarnwick" : "Desktop Action tarnwick-busca";
}

// The command each entry runs: the program, the verb's own arguments, then
// the file manager's code for the folder (a selected folder, or the folder
// whose background was clicked).
std::string command_of(const std::string& program, ExplorerVerb verb, Place place) {
  // explorer_verbs_installed compares stored Exec lines against this output, so any change to the
  // format makes existing entries count as not installed until they are written again.
  const char* field = place == Place::KdeFolders ? "%f" : place == Place::NemoFolders ? "%F" : "%P";
  return quote_exec_argument(program) + text_of(verb).extra_arguments + " " + field;
}

std::string entry_content(const std::string& program, ExplorerVerb verb, Place place) {
  const VerbText& t = text_of(verb);
  const std::string exec = command_of(program, verb, place);
  GKeyFile* kf = g_key_file_new();
  if (place == Place::KdeFolders) {
    // Strips the "Desktop Action " prefix, leaving "tarnwick" or "tarnwick-busca", which Actions
    // lists with a trailing ";".
    const std::string action = std::string(group_of(verb, place)).substr(std::string("Desktop Action ").size());
    g_key_file_set_string(kf, kKdeGroup, "Type", "Service");
    g_key_file_set_string(kf, kKdeGroup, "MimeType", "inode/directory;");
    g_key_file_set_string(kf, kKdeGroup, "X-KDE-ServiceTypes", "KonqPopupMenu/Plugin");
    g_key_file_set_string(kf, kKdeGroup, "X-KDE-Priority", "TopLevel");
    g_key_file_set_string(kf, kKdeGroup, "Actions", (action + ";").c_str());
    const char* group = group_of(verb, place);
    g_key_file_set_string(kf, group, "Name", t.caption);
    g_key_file_set_string(kf, group, "Icon", kIcon);
    g_key_file_set_string(kf, group, "Exec", exec.c_str());
  } else {
    g_key_file_set_string(kf, kNemoGroup, "Name", t.caption);
    g_key_file_set_string(kf, kNemoGroup, "Comment", t.caption);
    g_key_file_set_string(kf, kNemoGroup, "Exec", exec.c_str());
    g_key_file_set_string(kf, kNemoGroup, "Icon-Name", kIcon);
    if (place == Place::NemoFolders) {
      g_key_file_set_string(kf, kNemoGroup, "Selection", "s");
      g_key_file_set_string(kf, kNemoGroup, "Extensions", "dir;");
    } else {
      g_key_file_set_string(kf, kNemoGroup, "Selection", "none");
      g_key_file_set_string(kf, kNemoGroup, "Extensions", "any;");
    }
  }
  // The serialised text is copied into the string, then the GLib buffer and key file are freed.
  gsize size = 0;
  gchar* data = g_key_file_to_data(kf, &size, nullptr);
  std::string out(data, size);
  g_free(data);
  g_key_file_free(kf);
  return out;
}

// mkdir -p; 0 or the errno of the first folder that could not be made.
int make_folders(const std::string& path, const VerbOps& ops) {
  // Tries each prefix ending before a '/' and the whole path; i starts at 1, so the leading "/"
  // alone is never tried. For "/a/b" this makes "/a" (i=2), then "/a/b" (i=4). EEXIST is passed
  // over, so folders that already exist are fine.
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i != path.size() && path[i] != '/') continue;
    const std::string part = path.substr(0, i);
    if (ops.mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return errno;
  }
  return 0;
}

// Empty when the file cannot be loaded as a key file, or the group or its Exec key is missing.
std::optional<std::string> stored_command(const std::string& file, const char* group) {
  GKeyFile* kf = g_key_file_new();
  std::optional<std::string> out;
  if (g_key_file_load_from_file(kf, file.c_str(), G_KEY_FILE_NONE, nullptr)) {
    if (gchar* exec = g_key_file_get_string(kf, group, "Exec", nullptr)) {
      out = exec;
      g_free(exec);
    }
  }
  g_key_file_free(kf);
  return out;
}

}  // namespace

const VerbOps& system_verb_ops() { return kSystemOps; }

// Quotes only an empty argument or one holding a reserved character; % is doubled either way.
// "/opt/a b/t%x" becomes "\"/opt/a b/t%%x\"", while /usr/bin/t%1 becomes /usr/bin/t%%1.
std::string quote_exec_argument(std::string_view arg) {
  constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  const bool quote = arg.empty() || arg.find_first_of(kReserved) != std::string_view::npos;
  std::string out;
  if (quote) out.push_back('"');
  for (char c : arg) {
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out.push_back('\\');
    out.push_back(c);
    if (c == '%') out.push_back('%');
  }
  if (quote) out.push_back('"');
  return out;
}

Result<Ok, std::string> set_explorer_verbs(ExplorerVerb verb, bool install, const VerbOps& ops) {
  // With no known data folder, removal succeeds because there is nothing to remove, while
  // installing fails with kNoDataFolder.
  const std::string home = user_data_folder().value_or(std::string());
  if (!install) {
    if (home.empty()) return Ok{};
    for (Place place : kPlaces) {
      const std::string file = file_of(home, verb, place);
      // ENOENT and ENOTDIR mean the file is already gone, which counts as removed.
      if (ops.unlink(file.c_str()) != 0 && errno != ENOENT && errno != ENOTDIR)
        return Failure{remove_error(file, errno)};
    }
    // The icon serves both verbs: it goes with the last of their entries.
    const ExplorerVerb other = verb == ExplorerVerb::Analyse ? ExplorerVerb::Search : ExplorerVerb::Analyse;
    // Any one file of the other verb still present keeps the icon in place.
    for (Place place : kPlaces)
      if (::access(file_of(home, other, place).c_str(), F_OK) == 0) return Ok{};
    const std::string icon = icon_file(home);
    if (ops.unlink(icon.c_str()) != 0 && errno != ENOENT && errno != ENOTDIR) return Failure{remove_error(icon, errno)};
    return Ok{};
  }
  if (home.empty()) return Failure{std::string(kNoDataFolder)};
  // The icon first, so that no entry ever names an icon that is not there.
  if (const int err = make_folders(home + kIconFolder, ops)) return Failure{write_error(home + kIconFolder, err)};
  const std::span<const uint8_t> png = window_icon_png();
  const std::string icon = icon_file(home);
  if (auto written = write_file_atomically(
          icon, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()), ops.files);
      !written)
    return Failure{write_error(icon, written.error())};
  for (Place place : kPlaces) {
    // Asked again for each place; a failure returns its text unchanged.
    auto program = ops.program_path();
    if (!program) return Failure{program.error()};
    if (const int err = make_folders(home + folder_of(place), ops))
      return Failure{write_error(home + folder_of(place), err)};
    const std::string file = file_of(home, verb, place);
    auto written = write_file_atomically(file, entry_content(*program, verb, place), ops.files);
    if (!written) return Failure{write_error(file, written.error())};
    // KDE runs service menus from the user's folders only when executable.
    if (place == Place::KdeFolders && ops.chmod(file.c_str(), 0755) != 0) return Failure{write_error(file, errno)};
  }
  return Ok{};
}

bool explorer_verbs_installed(ExplorerVerb verb, const VerbOps& ops) {
  // Every file must hold exactly the command this program would write now; a missing program, data
  // folder or file, or any mismatch, gives false.
  auto program = ops.program_path();
  const std::string home = user_data_folder().value_or(std::string());
  if (!program || home.empty()) return false;
  for (Place place : kPlaces) {
    const auto stored = stored_command(file_of(home, verb, place), group_of(verb, place));
    if (!stored || *stored != command_of(*program, verb, place)) return false;
  }
  return true;
}

}  // namespace tarnwick
