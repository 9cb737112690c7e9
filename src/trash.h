// Moving items to the trash, the only way items leave the disk, and the
// folders that must never be moved.
//
// move_to_recycle_bin refuses every path the trash might mishandle, moves
// the item (undoable from the desktop's trash; never a permanent delete),
// then checks on disk that the item is really gone. It runs on the trash
// job's thread, one item at a time; classify_protected_path also runs on the
// GUI thread. Neither keeps state between calls.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drives.h"
#include "owners.h"
#include "result.h"

namespace tarnwick {

// Success, or the reason in Portuguese, shown to the user as it is.
using RecycleOutcome = Result<Ok, std::string>;

// How one call of the system's trash operation ended.
struct TrashCall {
  enum class Status : uint8_t { Moved, Cancelled, Failed };
  Status status = Status::Moved;
  int code = 0;  // the system's error code when Failed
};

// The system calls behind a move, replaceable in tests so that any one of
// them can be made to fail.
struct TrashOps {
  TrashCall (*trash)(const char* path);
  int (*lstat)(const char* path, struct stat* st);
  std::optional<Volume> (*volume_of)(std::string_view path);
};
const TrashOps& system_trash_ops();

// The refusal of a path that is not valid UTF-8: the trash is given names as
// text. The request filter gives it too, before an item's protection.
inline constexpr std::string_view kTrashRefusesName = "O nome tem caracteres que a Lixeira não aceita.";

// Moves one item (its full path) to the trash. Every refusal happens before
// anything on disk is touched.
RecycleOutcome move_to_recycle_bin(std::string_view path, const TrashOps& ops = system_trash_ops());

// True when the item must not be moved: a system or personal folder, or a
// folder above one, compared as written and with links resolved. The
// variables SystemRoot, ProgramFiles, ProgramFiles(x86), ProgramData,
// USERPROFILE and HOME are read at every call, and the running account's
// home folder is protected whatever HOME says (account_home_folder, owners.h).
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
