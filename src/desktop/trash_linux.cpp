#include <fcntl.h>
#include <gio/gio.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "base/format.h"
#include "base/text.h"
#include "base/winutil.h"
#include "desktop/app_paths.h"
#include "desktop/fs.h"
#include "desktop/owners.h"
#include "desktop/session_bus.h"
#include "desktop/trash.h"

namespace tarnwick {
namespace {

constexpr const char* kProtected = "Item protegido.";
constexpr const char* kNoVolume = "Não foi possível identificar a unidade.";
constexpr const char* kNoTrashHere = "Esta unidade (rede ou removível) pode não ter Lixeira. Nada foi excluído.";
constexpr const char* kCancelled = "Operação cancelada.";
constexpr const char* kStillThere = "O item continua no disco.";

// The trash keeps, beside each item, a record named after the name it is
// kept under, with this suffix (its original place and the time it was
// deleted). The desktop's trash refuses an item whose record name would pass
// the file system's longest name.
constexpr std::string_view kInfoSuffix = ".trashinfo";
constexpr size_t kMaxTrashName = NAME_MAX - kInfoSuffix.size();
// GIO fills the record through a temporary file whose name adds seven
// characters to the record's; past that length the fill fails unseen and the
// item is kept with an empty record, from which it cannot be put back. The
// mover then writes the record itself.
constexpr size_t kMaxFilledName = kMaxTrashName - std::string_view(".XXXXXX").size();
// How far the numbered names of a name the trash already holds are followed.
constexpr int kMaxNumberedNames = 1000;

// System folders of this platform; folders above them are protected too.
constexpr const char* kSystemFolders[] = {"/",     "/bin",  "/boot", "/dev",  "/etc", "/home",
                                          "/lib",  "/lib32", "/lib64", "/opt", "/proc", "/root",
                                          "/run",  "/sbin", "/srv",  "/sys",  "/usr", "/var"};

constexpr const char* kFolderVariables[] = {"SystemRoot", "ProgramFiles", "ProgramFiles(x86)",
                                            "ProgramData", "USERPROFILE", "HOME"};

// The folder name the item's own name takes in the trash: the name itself,
// then, when the trash holds that already, the name with ".2", ".3" … put
// before its first dot ("a.tar.gz" becomes "a.2.tar.gz"), as GIO numbers it.
std::string numbered_name(std::string_view name, int number) {
  if (number == 1) return std::string(name);
  const std::string n = "." + std::to_string(number);
  const size_t dot = name.find('.');
  if (dot == std::string_view::npos) return std::string(name) + n;
  return std::string(name.substr(0, dot)) + n + std::string(name.substr(dot));
}

std::string_view item_name(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (const size_t slash = path.rfind('/'); slash != std::string_view::npos) path.remove_prefix(slash + 1);
  return path;
}

// The trash that takes the item at `path` (absolute), as GIO chooses it: the
// user's own when the item is on the home folder's drive, else the drive's
// ".Trash/{uid}" (below a ".Trash" with the sticky bit) or ".Trash-{uid}" at
// its top folder, whichever is there. `root` is the folder a record's path is
// written from (empty: the record holds the whole path). None when no trash
// is there yet: then it holds nothing.
struct TrashFolder {
  std::string folder;
  std::string root;
};
std::optional<TrashFolder> trash_folder_of(const std::string& path, dev_t device) {
  struct stat st {};
  const char* home = std::getenv("HOME");
  const std::optional<std::string> account = home && *home ? std::optional<std::string>(home) : account_home_folder();
  if (account && ::stat(account->c_str(), &st) == 0 && st.st_dev == device) {
    const std::optional<std::string> data = user_data_folder();
    if (!data) return std::nullopt;
    return TrashFolder{join_path(*data, "Trash"), {}};
  }
  // The top folder: the highest one above the item on the same drive.
  std::string top = path;
  for (;;) {
    const size_t slash = top.rfind('/');
    if (slash == std::string::npos) return std::nullopt;
    const std::string up = slash == 0 ? std::string("/") : top.substr(0, slash);
    if (::lstat(up.c_str(), &st) != 0 || st.st_dev != device) break;
    top = up;
    if (top == "/") break;
  }
  if (top == path) return std::nullopt;
  const std::string uid = std::to_string(::geteuid());
  const std::string shared = join_path(top, ".Trash");
  if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
    const std::string own = join_path(shared, uid);
    if (::lstat(own.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()) return TrashFolder{own, top};
  }
  const std::string own = join_path(top, ".Trash-" + uid);
  if (::lstat(own.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return TrashFolder{own, top};
  return std::nullopt;
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// After GIO moved the item whose file was `moved` (its drive and number from
// before the move): when the record it left for the item is empty, writes
// it as GIO would have, so that the desktop can put the item back.
void fill_empty_record(const std::string& path, const struct stat& moved) {
  const std::optional<TrashFolder> trash = trash_folder_of(path, moved.st_dev);
  if (!trash) return;
  const std::string_view name = item_name(path);
  for (int number = 1; number <= kMaxNumberedNames; ++number) {
    const std::string kept = numbered_name(name, number);
    const std::string record = join_path(join_path(trash->folder, "info"), kept + std::string(kInfoSuffix));
    if (!exists(record)) return;
    struct stat st {};
    const std::string file = join_path(join_path(trash->folder, "files"), kept);
    if (::lstat(file.c_str(), &st) != 0 || st.st_dev != moved.st_dev || st.st_ino != moved.st_ino) continue;
    const int fd = ::open(record.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0) {
      std::string original = path;
      if (!trash->root.empty() && trash->root != "/" && original.starts_with(trash->root + "/"))
        original = original.substr(trash->root.size() + 1);
      else if (trash->root == "/")
        original = original.substr(1);
      gchar* escaped = g_uri_escape_string(original.c_str(), "/", FALSE);
      char when[32] = {};
      const time_t now = ::time(nullptr);
      struct tm local {};
      ::localtime_r(&now, &local);
      std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%S", &local);
      const std::string text = std::string("[Trash Info]\nPath=") + escaped + "\nDeletionDate=" + when + "\n";
      g_free(escaped);
      size_t written = 0;
      while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += static_cast<size_t>(n);
      }
    }
    ::close(fd);
    return;
  }
}

TrashCall gio_trash(const char* path) {
  prepare_session_bus();  // with GVfs, GIO's file operations hold the shared bus connection
  struct stat before {};
  const bool known = ::lstat(path, &before) == 0;
  GFile* file = g_file_new_for_path(path);
  GError* error = nullptr;
  const bool moved = g_file_trash(file, nullptr, &error);
  g_object_unref(file);
  if (moved) {
    if (known && item_name(path).size() > kMaxFilledName) fill_empty_record(path, before);
    return {};
  }
  TrashCall call{TrashCall::Status::Failed, error ? error->code : 0};
  if (error && error->domain == G_IO_ERROR && error->code == G_IO_ERROR_CANCELLED)
    call.status = TrashCall::Status::Cancelled;
  if (error) g_error_free(error);
  return call;
}

int sys_lstat(const char* path, struct stat* st) { return ::lstat(path, st); }

const TrashOps kSystemOps{gio_trash, sys_lstat, volume_of};

std::optional<std::string> real_path(const std::string& path) {
  if (has_nul_byte(path)) return std::nullopt;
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
  if (has_nul_byte(path)) return nul_path_text(path);
  return trash_refusal(path.size(), item_name(path));
}

// Only a name this long has a numbered name too long for its record.
bool trash_name_can_be_taken(size_t name_bytes) {
  return name_bytes + 2 > kMaxTrashName && name_bytes <= kMaxTrashName;
}

std::optional<std::string> trash_name_taken_refusal(std::string_view path) {
  const std::string_view name = item_name(path);
  if (!trash_name_can_be_taken(name.size()) || has_nul_byte(path)) return std::nullopt;
  const std::string item = make_absolute(path);
  struct stat st {};
  if (::lstat(item.c_str(), &st) != 0) return std::nullopt;
  const std::optional<TrashFolder> trash = trash_folder_of(item, st.st_dev);
  if (!trash) return std::nullopt;
  const std::string info = join_path(trash->folder, "info");
  for (int number = 1; number <= kMaxNumberedNames; ++number) {
    const std::string kept = numbered_name(name, number);
    if (kept.size() > kMaxTrashName)
      return "A Lixeira já guarda um item com este nome; este ficaria nela como “" + display_text(kept) +
             "”, e o registro dele teria " + format_count(kept.size() + kInfoSuffix.size()) +
             " bytes de nome, mais que os " + format_count(NAME_MAX) + " que um nome pode ter.";
    if (!exists(join_path(info, kept + std::string(kInfoSuffix)))) return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> trash_refusal(size_t path_bytes, std::string_view name) {
  if (has_nul_byte(name)) return nul_path_text(name);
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
  // Also refuses a path with a NUL byte, which every call below would take
  // as ending there: a folder above the item would go instead of it.
  if (auto refused = trash_refusal(path)) return Failure{std::move(*refused)};
  if (auto refused = trash_name_taken_refusal(path)) return Failure{std::move(*refused)};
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
