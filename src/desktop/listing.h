// Reading one folder: one entry per item, with sizes, times and flags.
//
// The only place where a scan touches the file system. Items are never
// opened and links are never followed into: a link (and a mount root, which
// is handled like a link) is listed with size 0 and never descended, so a
// scan stays on its own file system and cannot run into cycles. Runs on a
// scan worker or the refresh job, outside every lock.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/winutil.h"
#include "desktop/fs.h"
#include "engine/model.h"

struct statx;
struct open_how;

namespace tarnwick {

struct Listing {
  std::vector<ScanEntry> entries;  // in the order the system returned them
  // "leitura incompleta ({})" when the folder was read only in part: a later
  // batch failed, or an item's metadata could not be read (that item is kept
  // with its kind and zero values). Empty when the listing is complete.
  std::string trailing_error;
};

// The system calls behind a listing, replaceable in tests so that a batch can
// fail or an item can vanish at a chosen moment. Each returns what the system
// call returns (-1 with errno set on failure).
struct ListingOps {
  int (*open_folder)(int dirfd, const char* name, int flags);  // openat(2)
  long (*read_batch)(int fd, void* buffer, size_t size);  // getdents64(2)
  int (*query)(int dirfd, const char* name, int flags, unsigned mask, struct statx* out);  // statx(2)
  // openat2(2): a folder several names below `dirfd` in one call.
  long (*open_below)(int dirfd, const char* path, struct open_how* how, size_t size);
  // Set when open_below refused the call itself rather than a path (a
  // system without it, a sandbox that forbids it, flags it does not know):
  // from then on these calls walk folders one name at a time with
  // open_folder. The system's calls learn it once per process.
  mutable std::atomic<bool> open_below_refused{false};
};
const ListingOps& system_listing_ops();

// Opens a folder for listing by its path: the folders above it are reached
// as any path lookup reaches them, the folder itself only when it is not a
// link.
Result<UniqueFd, IoError> open_folder(std::string_view path, const ListingOps& ops = system_listing_ops());

// Opens the folder `below` (one name, or several joined by "/") under the
// open folder `parent`, in time independent of how deep `parent` lies. No
// link is followed at any step: a folder swapped for a link fails (ELOOP or
// ENOTDIR) instead of leading elsewhere.
Result<UniqueFd, IoError> open_folder_below(int parent, std::string_view below,
                                            const ListingOps& ops = system_listing_ops());

// Opens the folder at the absolute path `path` as a handle for the *at calls
// (O_PATH), reached from "/" without following a link at any step, the
// folder itself included: ELOOP when a folder of the path is a link (so a
// folder swapped for a link after a scan cannot lead elsewhere), ENOTDIR
// when one is some other kind of item.
Result<UniqueFd, IoError> open_folder_without_links(std::string_view path,
                                                    const ListingOps& ops = system_listing_ops());

// The device a listed folder lies on. A listing reads it when it meets its
// first sub-folder, to tell mount roots apart; a folder entered from another
// lies on the same device, so a scan hands it down instead.
struct FolderDeviceId {
  bool known = false;
  uint32_t major = 0;
  uint32_t minor = 0;
};

// Lists a folder opened by one of the two above; the handle stays open and
// can still serve open_folder_below. With `hard_link_ids` an item that has
// several names carries its file id; otherwise ids stay empty. Fails when
// the first batch cannot be read; an item that vanished between the batch
// and its metadata is left out. `device`, when given, is the folder's device
// if known, and is filled in when the listing reads it.
Result<Listing, IoError> read_folder_listing(int folder, bool hard_link_ids,
                                             const ListingOps& ops = system_listing_ops(),
                                             FolderDeviceId* device = nullptr);

// Gives the room of a listing's entries back once they are no longer needed,
// for the next listing on the same thread: a scan lists folder after folder.
void recycle_entries(std::vector<ScanEntry>&& entries);

// Lists a folder given by its path (open_folder, then read_folder_listing).
// With `hard_link_ids` an item that has several names carries
// its file id, so that it can be counted once; otherwise ids stay empty.
// Fails when the folder cannot be opened or its first batch cannot be read;
// an item that vanished between the batch and its metadata is left out.
Result<Listing, IoError> list_directory(std::string_view folder, bool hard_link_ids,
                                        const ListingOps& ops = system_listing_ops());

}  // namespace tarnwick
