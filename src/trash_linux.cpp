#include <gio/gio.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "app_paths.h"
#include "format.h"
#include "fs.h"
#include "owners.h"
#include "session_bus.h"
#include "text.h"
#include "trash.h"
#include "winutil.h"

namespace tarnwick {
namespace {

constexpr const char* kProtected = "Item protegido.";
constexpr const char* kNoVolume = "Não foi possível identificar a unidade.";
constexpr const char* kNoTrashHere = "Esta unidade (rede ou removível) pode não ter Lixeira. Nada foi excluído.";
constexpr const char* kCancelled = "Operação cancelada.";
constexpr const char* kStillThere = "O item continua no disco.";

// The trash keeps, beside each item, a record named after it with this
// suffix (its original place and the time it was deleted), written through
// a temporary file whose name adds seven more characters. A name must leave
// room for both within the file system's longest name: with a longer one
// the desktop's trash either refuses the item or moves it with an empty
// record, from which it cannot be put back.
constexpr std::string_view kInfoSuffix = ".trashinfo";
constexpr std::string_view kTemporarySuffix = ".XXXXXX";
constexpr size_t kMaxTrashName = NAME_MAX - kInfoSuffix.size() - kTemporarySuffix.size();

// System folders of this platform; folders above them are protected too.
constexpr const char* kSystemFolders[] = {"/",     "/bin",  "/boot", "/dev",  "/etc", "/home",
                                          "/lib",  "/lib32", "/lib64", "/opt", "/proc", "/root",
                                          "/run",  "/sbin", "/srv",  "/sys",  "/usr", "/var"};

constexpr const char* kFolderVariables[] = {"SystemRoot", "ProgramFiles", "ProgramFiles(x86)",
                                            "ProgramData", "USERPROFILE", "HOME"};

TrashCall gio_trash(const char* path) {
  prepare_session_bus();  // with GVfs, GIO's file operations hold the shared bus connection
  GFile* file = g_file_new_for_path(path);
  GError* error = nullptr;
  const bool moved = g_file_trash(file, nullptr, &error);
  g_object_unref(file);
  if (moved) return {};
  TrashCall call{TrashCall::Status::Failed, error ? error->code : 0};
  if (error && error->domain == G_IO_ERROR && error->code == G_IO_ERROR_CANCELLED)
    call.status = TrashCall::Status::Cancelled;
  if (error) g_error_free(error);
  return call;
}

int sys_lstat(const char* path, struct stat* st) { return ::lstat(path, st); }

const TrashOps kSystemOps{gio_trash, sys_lstat, volume_of};

std::optional<std::string> real_path(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return std::nullopt;
  std::string out(real);
  std::free(real);
  return out;
}

// The comparison forms of one protected folder: as written and resolved.
void add_folder(std::vector<std::string>& forms, const std::string& folder) {
  forms.push_back(trim_trailing_separators(folder));
  if (auto real = real_path(folder)) forms.push_back(trim_trailing_separators(*real));
}

bool is_same_or_above(const std::string& item, const std::string& folder) {
  return folder == item ||
         (folder.size() > item.size() && folder.compare(0, item.size(), item) == 0 && folder[item.size()] == '/');
}

bool is_below(const std::string& item, const std::string& folder) {
  return item.size() > folder.size() && item.compare(0, folder.size(), folder) == 0 && item[folder.size()] == '/';
}

const char* variable(const char* name) {
  const char* v = std::getenv(name);
  return v && *v && is_valid_utf8(v) ? v : nullptr;
}

// The desktop's trash folders, of the user and of every drive: moving one of
// them (or a folder above one) would take the trash into itself.
void add_trash_folders(std::vector<std::string>& forms, const std::optional<std::string>& account_home) {
  if (auto data = user_data_folder()) {
    add_folder(forms, join_path(*data, "Trash"));
    // Also before the trash is first made, wherever links lead.
    if (auto real = real_path(*data)) forms.push_back(trim_trailing_separators(join_path(*real, "Trash")));
  }
  if (account_home) add_folder(forms, join_path(*account_home, ".local/share/Trash"));
  // Each volume's own trash, as the mount table names it: no volume is
  // touched, so a share that stopped answering holds nothing up.
  const std::string uid = std::to_string(::getuid());
  for (const std::string& mount : drive_mount_points()) {
    forms.push_back(trim_trailing_separators(join_path(join_path(mount, ".Trash"), uid)));
    forms.push_back(trim_trailing_separators(join_path(mount, ".Trash-" + uid)));
  }
}

// Why the desktop's trash did not take an item, from its error code.
std::string trash_failure_text(int code) {
  std::string reason;
  switch (code) {
    case G_IO_ERROR_NOT_FOUND:
      reason = "não encontrado";
      break;
    case G_IO_ERROR_PERMISSION_DENIED:
      reason = "acesso negado";
      break;
    case G_IO_ERROR_FILENAME_TOO_LONG:
      reason = "nome longo demais";
      break;
    case G_IO_ERROR_NO_SPACE:
      reason = "sem espaço no disco";
      break;
    case G_IO_ERROR_NOT_SUPPORTED:
      reason = "este local não tem Lixeira";
      break;
    case G_IO_ERROR_INVALID_ARGUMENT:
      reason = "o sistema recusou a mudança de lugar";
      break;
    default:
      reason = "erro";
      break;
  }
  return "A Lixeira da área de trabalho não recebeu o item: " + reason + " (código " + std::to_string(code) + ").";
}

}  // namespace

const TrashOps& system_trash_ops() { return kSystemOps; }

std::optional<std::string> trash_refusal(std::string_view path) {
  std::string_view name = path;
  while (name.size() > 1 && name.back() == '/') name.remove_suffix(1);
  if (const size_t slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  return trash_refusal(path.size(), name);
}

std::optional<std::string> trash_refusal(size_t path_bytes, std::string_view name) {
  if (path_bytes >= PATH_MAX)
    return "O caminho deste item tem " + format_count(path_bytes) + " bytes, mais que os " +
           format_count(PATH_MAX - 1) + " que a Lixeira aceita.";
  if (name.size() > kMaxTrashName)
    return "O nome deste item tem " + format_count(name.size()) + " bytes, mais que os " + format_count(kMaxTrashName) +
           " que a Lixeira aceita.";
  return std::nullopt;
}

std::string trim_trailing_separators(std::string_view path) {
  std::string text = display_text(path);
  while (!text.empty() && (text.back() == '/' || text.back() == '\\')) text.pop_back();
  return lower_unicode(text);
}

ProtectedFolders protected_folders(AccountHomeLookup account_home) {
  ProtectedFolders protected_now;
  std::vector<std::string>& folders = protected_now.folders;
  for (const char* name : kFolderVariables)
    if (const char* value = variable(name)) add_folder(folders, value);
  for (const char* folder : kSystemFolders) add_folder(folders, folder);
  const std::optional<std::string> home = account_home();
  if (home) add_folder(folders, *home);
  add_trash_folders(folders, home);
  // Everything inside the Windows folder belongs to the system.
  if (const char* system_root = variable("SystemRoot")) add_folder(protected_now.system_roots, system_root);
  return protected_now;
}

bool classify_protected_path(std::string_view path) { return classify_protected_path(path, account_home_folder); }

bool classify_protected_path(std::string_view path, AccountHomeLookup account_home) {
  return classify_protected_path(path, protected_folders(account_home));
}

bool classify_protected_path(std::string_view path, const ProtectedFolders& protected_now) {
  // Names that are not UTF-8 compare by their display text: another such
  // name may then match a protected folder too, never the other way.
  std::vector<std::string> items{trim_trailing_separators(path)};
  const std::string located = resolve_item_folder(path);
  if (!located.empty()) items.push_back(trim_trailing_separators(located));

  for (const auto& item : items) {
    for (const auto& folder : protected_now.folders)
      if (is_same_or_above(item, folder)) return true;
    for (const auto& root : protected_now.system_roots)
      if (is_below(item, root)) return true;
  }
  return false;
}

EntriesProtection entries_protection(std::string_view folder_path, const ProtectedFolders& protected_now) {
  // An entry's forms are the folder's forms, "/" and the entry's name: the
  // folder as written, and resolved as resolve_item_folder resolves an
  // entry's folder.
  std::vector<std::string> forms{trim_trailing_separators(folder_path)};
  if (auto real = real_path(make_absolute(folder_path))) forms.push_back(trim_trailing_separators(*real));
  for (const auto& form : forms)
    for (const auto& root : protected_now.system_roots)
      if (form == root || is_below(form, root)) return EntriesProtection::All;
  // An entry is at or above a protected folder only when the folder itself
  // is at or above it.
  for (const auto& form : forms)
    for (const auto& folder : protected_now.folders)
      if (is_same_or_above(form, folder)) return EntriesProtection::Ask;
  return EntriesProtection::None;
}

RecycleOutcome move_to_recycle_bin(std::string_view path, const TrashOps& ops) {
  if (auto refused = trash_refusal(path)) return Failure{std::move(*refused)};
  // The callers check this before; checked again here so that no caller can
  // ever send a system or personal folder to the trash.
  if (classify_protected_path(path)) return Failure{std::string(kProtected)};
  const auto volume = ops.volume_of(path);
  if (!volume) return Failure{std::string(kNoVolume)};
  if (volume->kind != VolumeKind::Fixed) return Failure{std::string(kNoTrashHere)};

  const std::string item(path);
  const TrashCall call = ops.trash(item.c_str());
  if (call.status == TrashCall::Status::Cancelled) return Failure{std::string(kCancelled)};
  if (call.status == TrashCall::Status::Failed) return Failure{trash_failure_text(call.code)};
  // Only an item that is not there any more has left the disk.
  struct stat st {};
  if (ops.lstat(item.c_str(), &st) == 0) return Failure{std::string(kStillThere)};
  const int err = errno;
  if (err == ENOENT || err == ENOTDIR) return Ok{};
  return Failure{"Não foi possível confirmar que o item saiu do disco (" + io_error_text(IoError::os(err)) + ")."};
}

}  // namespace tarnwick
