// Who owns a file or folder, as the account name the user knows.
//
// Account names are cached by the owner's identity, so a folder of a million
// files owned by three accounts costs three account look-ups. A cache only
// grows and has no lock: each thread that looks owners up keeps its own.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tarnwick {

// The account text of an owner that exists but has no account.
inline constexpr std::string_view kUnknownAccount = "Conta desconhecida";

struct OwnerCache {
  // Key: the owner's identity as the system stores it (its bytes); value:
  // the account text, kUnknownAccount included, so a failed look-up is not
  // retried.
  std::unordered_map<std::string, std::string> names;
};

// The account that owns the item at `path` (a link itself, not its target):
// "domínio\conta" where the system has account domains, else the account
// name alone, or kUnknownAccount. None when the item's owner cannot be read
// (gone, access refused); callers show their own placeholder then.
std::optional<std::string> lookup_owner_name(std::string_view path, OwnerCache& cache);

// The home folder that the user database gives the running user's account
// (whatever HOME says); none when the account has no entry.
std::optional<std::string> account_home_folder();

}  // namespace tarnwick
