// Moving items to the trash, the only way items leave the disk, and the
// folders that must never be moved.
//
// move_to_recycle_bin refuses what the desktop's trash cannot take, moves
// the item (undoable from the desktop's trash; never a permanent delete),
// then checks on disk that the item is really gone. Any name the system
// allows goes, whatever its characters (names that are not UTF-8 too). The
// item is reached without following a link anywhere in its path, so that a
// folder of the path swapped for a link cannot send another item to the
// trash. It runs on the trash job's thread, one item at a time;
// classify_protected_path also runs on the GUI thread. Neither keeps state
// between calls.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "desktop/drives.h"
#include "desktop/owners.h"

namespace tarnwick {

// Success, or the reason in Portuguese, shown to the user as it is.
using RecycleOutcome = Result<Ok, std::string>;

// Why an item is not the one the scan found: it changed, or a folder of its
// path is a link (one swapped in since the scan, or one above the analysed
// folder), which could lead to another item.
inline constexpr const char* kItemChangedText = "O item mudou desde a varredura. Atualize e tente de novo.";
inline constexpr const char* kThroughLinkText =
    "O caminho deste item passa por um atalho simbólico, que poderia levar a outro item.";

// How one call of the system's trash operation ended.
struct TrashCall {
  enum class Status : uint8_t {
    Moved,
    Cancelled,
    Failed,
    ThroughLink,  // a folder of the item's path is a link: nothing moved
    Changed,      // the item is not the one seen before: nothing moved
  };
  Status status = Status::Moved;
  int code = 0;  // GIO's error code (GIOErrorEnum) when Failed
};

// The system calls behind a move, replaceable in tests so that any one of
// them can be made to fail. The system's reach the item from "/" without
// following a link at any step: a folder of its path that is a link fails
// (lstat with ELOOP, trash with ThroughLink).
struct TrashOps {
  // Moves the item to the trash when it is still the file `seen` (its
  // device and number; null: not compared).
  TrashCall (*trash)(const char* path, const struct stat* seen);
  int (*lstat)(const char* path, struct stat* st);
  std::optional<Volume> (*volume_of)(std::string_view path);
};
const TrashOps& system_trash_ops();

// Why the trash cannot take the item at `path` (its full path), known from
// the path alone: a path that holds a NUL byte (nul_path_text, fs.h), a path
// of PATH_MAX bytes or more, or a name of more than
// 245 bytes, too long for the trash's record beside it ("{name}.trashinfo"
// within the 255 bytes a name may have). None when the path is fine. Asked
// before the confirmation and again by the mover.
std::optional<std::string> trash_refusal(std::string_view path);
// Why the trash that would take the item refuses it now: it holds an item of
// the same name already, and the numbered name the new one would be kept
// under ("{stem}.2{extension}" …) leaves its record too long a name. Known
// only for names of 244 and 245 bytes, and read from that trash's records
// (one look for each numbered name); none when the item or the trash is not
// there. Asked before the confirmation and again by the mover.
std::optional<std::string> trash_name_taken_refusal(std::string_view path);
// Whether trash_name_taken_refusal can refuse a name of this many bytes: a
// request of many items makes the path of those names only.
bool trash_name_can_be_taken(size_t name_bytes);
// The same from the length in bytes of the item's full path and its name, for
// a caller that holds the folder's path and not the item's.
std::optional<std::string> trash_refusal(size_t path_bytes, std::string_view name);

// Moves one item (its full path) to the trash. Every refusal happens before
// anything on disk is touched; when the trash itself does not take the item,
// the text says why ("A Lixeira da área de trabalho não recebeu o item: …").
// `seen`, when given, is the item as a check made just before read it: an
// item that is another file by now stays where it is (kItemChangedText).
// The system operation moves the item as the desktop's trash keeps items
// (the freedesktop.org trash: the item under "files", its record under
// "info"), from the handle of its folder, and writes its record itself.
RecycleOutcome move_to_recycle_bin(std::string_view path, const TrashOps& ops = system_trash_ops(),
                                   const struct stat* seen = nullptr);

// True when the item must not be moved: a system or personal folder, a trash
// folder of the desktop, or a folder above one, compared as written and with
// links resolved. The variables SystemRoot, ProgramFiles, ProgramFiles(x86),
// ProgramData, USERPROFILE, HOME and XDG_DATA_HOME are read at every call;
// the running account's home folder is protected whatever HOME says
// (account_home_folder, owners.h); the trash folders are the user's
// ($XDG_DATA_HOME/Trash, ~/.local/share/Trash) and each drive's (.Trash/{uid}
// and .Trash-{uid} at its mount point).
bool classify_protected_path(std::string_view path);
// The same with the account's home folder looked up by `account_home`
// (none: the account has no entry), so that a test running as root, whose
// home is a system folder anyway, can still watch that rule.
using AccountHomeLookup = std::optional<std::string> (*)();
bool classify_protected_path(std::string_view path, AccountHomeLookup account_home);

// The protected folders as they stand now, in their comparison forms (as
// written and with links resolved). Reading the variables and resolving the
// folders is what a test costs: a request of many items works them out
// once and tests every item against the same list.
struct ProtectedFolders {
  std::vector<std::string> folders;       // an item at or above one of these is protected
  std::vector<std::string> system_roots;  // an item inside one of these is protected
};
ProtectedFolders protected_folders(AccountHomeLookup account_home = account_home_folder);
// classify_protected_path against a list worked out before.
bool classify_protected_path(std::string_view path, const ProtectedFolders& protected_now);

// What the entries of one folder are, as far as protection goes: none of
// them protected, all of them, or each one to be asked (the folder lies at
// or above a protected folder). A request of many items in a few folders
// resolves each folder once instead of each item.
enum class EntriesProtection : uint8_t { None, All, Ask };
EntriesProtection entries_protection(std::string_view folder_path, const ProtectedFolders& protected_now);

// The comparison form of a path: invalid UTF-8 replaced, every trailing "\"
// and "/" removed, lower case.
std::string trim_trailing_separators(std::string_view path);

}  // namespace tarnwick
