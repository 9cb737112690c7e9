#include <fcntl.h>
#include <gio/gio.h>
#include <limits.h>
#include <stdio.h>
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
#include "desktop/listing.h"
#include "desktop/owners.h"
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
// How far the numbered names of a name the trash already holds are followed:
// by the check of a long name, and by the move (the desktop's trash goes on
// for as long as it must; a name trashed over and over, "Thumbs.db", takes
// a number each time).
constexpr int kMaxNumberedNames = 1000;
constexpr int kMaxKeptNumber = 1'000'000;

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
// its top folder. `root` is the folder a record's path is written from
// (empty: the record holds the whole path). Without `make`, none when no
// trash is there yet (then it holds nothing); with it, the trash is made
// where GIO would make it, and none when it cannot be.
struct TrashFolder {
  std::string folder;
  std::string root;
};
std::optional<TrashFolder> trash_folder_of(const std::string& path, dev_t device, bool make) {
  struct stat st {};
  const char* home = std::getenv("HOME");
  const std::optional<std::string> account = home && *home ? std::optional<std::string>(home) : account_home_folder();
  if (account && ::stat(account->c_str(), &st) == 0 && st.st_dev == device) {
    const std::optional<std::string> data = user_data_folder();
    if (!data) return std::nullopt;
    TrashFolder trash{join_path(*data, "Trash"), {}};
    if (make && !create_folder_tree(trash.folder) && !(::stat(trash.folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
      return std::nullopt;
    return trash;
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
  const uid_t uid = ::geteuid();
  // A folder of the user's own, made when missing (and asked for).
  const auto own_folder = [&](const std::string& folder) {
    if (::lstat(folder.c_str(), &st) != 0 &&
        (!make || ::mkdir(folder.c_str(), 0700) != 0 || ::lstat(folder.c_str(), &st) != 0))
      return false;
    return S_ISDIR(st.st_mode) && st.st_uid == uid;
  };
  const std::string shared = join_path(top, ".Trash");
  if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
    const std::string own = join_path(shared, std::to_string(uid));
    if (own_folder(own)) return TrashFolder{own, top};
  }
  const std::string own = join_path(top, ".Trash-" + std::to_string(uid));
  if (own_folder(own)) return TrashFolder{own, top};
  return std::nullopt;
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// The item at `path`, reached from "/" without following a link at any
// step: its folder's handle, its name, and its absolute path. An errno on
// failure: ELOOP when a folder of the path is a link.
struct ItemAt {
  UniqueFd folder;
  std::string name;
  std::string path;
};
Result<ItemAt, int> reach_item(std::string_view path) {
  if (has_nul_byte(path)) return Failure{EINVAL};
  std::string item = make_absolute(path);
  const size_t slash = item.rfind('/');
  if (slash == std::string::npos || slash + 1 >= item.size()) return Failure{EINVAL};  // no name: "/" or nothing
  auto folder = open_folder_without_links(slash == 0 ? std::string_view("/") : std::string_view(item).substr(0, slash));
  if (!folder) return Failure{folder.error().kind == IoError::Kind::Os ? folder.error().code : EINVAL};
  std::string name = item.substr(slash + 1);
  return ItemAt{std::move(*folder), std::move(name), std::move(item)};
}

int sys_lstat(const char* path, struct stat* st) {
  auto item = reach_item(path);
  if (!item) {
    errno = item.error();
    return -1;
  }
  return ::fstatat(item->folder.get(), item->name.c_str(), st, AT_SYMLINK_NOFOLLOW);
}

// What a record says of an item the trash keeps: where it was (the path,
// escaped as a URI; from the trash's root folder when it has one) and when
// it went.
std::string trash_record(const std::string& path, const std::string& root) {
  std::string original = path;
  if (root == "/")
    original = original.substr(1);
  else if (!root.empty() && original.starts_with(root + "/"))
    original = original.substr(root.size() + 1);
  gchar* escaped = g_uri_escape_string(original.c_str(), "/", FALSE);
  char when[32] = {};
  const time_t now = ::time(nullptr);
  struct tm local {};
  ::localtime_r(&now, &local);
  std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%S", &local);
  std::string text = std::string("[Trash Info]\nPath=") + escaped + "\nDeletionDate=" + when + "\n";
  g_free(escaped);
  return text;
}

bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// renameat that never replaces an item already at the new name (EEXIST):
// an item kept in the trash without its record must not be lost.
int rename_without_replacing(int from_dir, const char* from, int to_dir, const char* to) {
  if (::renameat2(from_dir, from, to_dir, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // A file system that cannot be asked not to replace.
  struct stat st {};
  if (::fstatat(to_dir, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return -1;
  }
  return ::renameat(from_dir, from, to_dir, to);
}

// A folder of the trash ("files", "info"), made when missing.
Result<UniqueFd, int> trash_part(int trash, const char* name) {
  if (::mkdirat(trash, name, 0700) != 0 && errno != EEXIST) return Failure{errno};
  const int fd = ::openat(trash, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return Failure{errno};
  return UniqueFd(fd);
}

TrashCall trash_failure(int err) {
  // Across drives the trash of the item's drive is not there to take it.
  if (err == EXDEV) return {TrashCall::Status::Failed, G_IO_ERROR_NOT_SUPPORTED};
  return {TrashCall::Status::Failed, static_cast<int>(g_io_error_from_errno(err))};
}

// The move itself, as the desktop's trash (GIO) keeps an item: its record
// "{kept}.trashinfo" made first under "info" (the first numbered name not
// taken), then the item renamed to "{kept}" under "files". The item is
// renamed from the handle of its folder, reached without links, so that
// nothing on its path can be swapped between the check and the move.
TrashCall move_to_trash(const char* path, const struct stat* seen) {
  auto item = reach_item(path);
  if (!item) return item.error() == ELOOP ? TrashCall{TrashCall::Status::ThroughLink, 0} : trash_failure(item.error());
  struct stat st {};
  if (::fstatat(item->folder.get(), item->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return trash_failure(errno);
  if (seen && (st.st_dev != seen->st_dev || st.st_ino != seen->st_ino)) return {TrashCall::Status::Changed, 0};
  const std::optional<TrashFolder> trash = trash_folder_of(item->path, st.st_dev, /*make=*/true);
  if (!trash) return {TrashCall::Status::Failed, G_IO_ERROR_NOT_SUPPORTED};
  const UniqueFd folder(::open(trash->folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!folder.valid()) return {TrashCall::Status::Failed, G_IO_ERROR_NOT_SUPPORTED};
  auto files = trash_part(folder.get(), "files");
  auto info = trash_part(folder.get(), "info");
  if (!files || !info) return {TrashCall::Status::Failed, G_IO_ERROR_NOT_SUPPORTED};
  const std::string record_text = trash_record(item->path, trash->root);
  for (int number = 1;; ++number) {
    const std::string kept = numbered_name(item->name, number);
    const std::string record = kept + std::string(kInfoSuffix);
    const UniqueFd fd(
        ::openat(info->get(), record.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid()) {
      if (errno == EEXIST && number < kMaxKeptNumber) continue;
      return trash_failure(errno);
    }
    // The record is whole before the item is in the trash: the desktop can
    // always put back what it finds there.
    if (!write_all(fd.get(), record_text)) {
      const int err = errno;
      ::unlinkat(info->get(), record.c_str(), 0);
      return trash_failure(err);
    }
    if (rename_without_replacing(item->folder.get(), item->name.c_str(), files->get(), kept.c_str()) == 0) return {};
    const int err = errno;
    ::unlinkat(info->get(), record.c_str(), 0);
    if ((err == EEXIST || err == ENOTEMPTY) && number < kMaxKeptNumber) continue;
    return trash_failure(err);
  }
}

const TrashOps kSystemOps{move_to_trash, sys_lstat, volume_of};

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
  const std::optional<TrashFolder> trash = trash_folder_of(item, st.st_dev, /*make=*/false);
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

RecycleOutcome move_to_recycle_bin(std::string_view path, const TrashOps& ops, const struct stat* seen) {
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
  const TrashCall call = ops.trash(item.c_str(), seen);
  switch (call.status) {
    case TrashCall::Status::Moved:
      break;
    case TrashCall::Status::Cancelled:
      return Failure{std::string(kCancelled)};
    case TrashCall::Status::Failed:
      return Failure{trash_failure_text(call.code)};
    case TrashCall::Status::ThroughLink:
      return Failure{std::string(kThroughLinkText)};
    case TrashCall::Status::Changed:
      return Failure{std::string(kItemChangedText)};
  }
  // Only an item that is not there any more has left the disk.
  struct stat st {};
  if (ops.lstat(item.c_str(), &st) == 0) return Failure{std::string(kStillThere)};
  const int err = errno;
  if (err == ENOENT || err == ENOTDIR) return Ok{};
  return Failure{"Não foi possível confirmar que o item saiu do disco (" + io_error_text(IoError::os(err)) + ")."};
}

}  // namespace tarnwick
