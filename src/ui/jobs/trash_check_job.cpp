#include "ui/jobs/trash_check_job.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <unordered_map>
#include <utility>

#include "base/winutil.h"
#include "desktop/listing.h"
#include "desktop/trash.h"
#include "ui/dialogs/dialog_windows.h"
#include "ui/state/app_state.h"

namespace tarnwick {
namespace {

bool lies_below_any(const Tree& tree, NodeId id, const NodeSet& folders) {
  if (folders.empty()) return false;
  for (NodeId up = tree.parent(id); up != kNoNode; up = tree.parent(up))
    if (folders.contains(up)) return true;
  return false;
}

// The ids that may be offered for a move, topmost items only, ascending.
// One flag per node of the tree stands for the list, so a request of a
// million ids is neither sorted nor hashed; what an id's folder says (moving,
// or below a listed folder) is worked out once per run of ids with the same
// folder, and when no listed item is a folder, none can lie below another
// and the flags alone give the list.
std::vector<NodeId> clean_recycle_list(const Tree& tree, const std::vector<NodeId>& ids, const NodeSet& recycling_ids) {
  const size_t count = tree.node_count();
  std::vector<bool> listed(count, false);
  LiveNodes live(tree);
  NodeId last_parent = kNoNode;
  bool parent_moving = false;
  size_t listed_count = 0;
  bool folder_listed = false;
  for (NodeId id : ids) {
    if (!live(id) || recycling_ids.contains(id) || listed[id]) continue;
    if (!recycling_ids.empty()) {
      const NodeId parent = tree.parent(id);
      if (parent != last_parent) {
        last_parent = parent;
        parent_moving =
            parent != kNoNode && (recycling_ids.contains(parent) || lies_below_any(tree, parent, recycling_ids));
      }
      if (parent_moving) continue;
    }
    listed[id] = true;
    ++listed_count;
    folder_listed = folder_listed || tree.is_folder(id);
  }
  std::vector<NodeId> out;
  out.reserve(listed_count);
  last_parent = kNoNode;
  bool parent_below = false;  // the folder or one above it is listed
  for (NodeId id = 0; id < count; ++id) {
    if (!listed[id]) continue;
    if (folder_listed) {
      const NodeId parent = tree.parent(id);
      if (parent != last_parent) {
        last_parent = parent;
        parent_below = false;
        for (NodeId up = parent; up != kNoNode && !parent_below; up = tree.parent(up)) parent_below = listed[up];
      }
      if (parent_below) continue;
    }
    out.push_back(id);
  }
  return out;
}

// The analysed folder, or one of several analysed roots.
bool is_analysed_root(const Tree& tree, NodeId id, size_t root_count) {
  return id == 0 || (root_count > 1 && tree.parent(id) == 0);
}

// What one folder's entries are, as far as the request filter goes: the
// length of the folder's path, its entries' protection, and whether a
// folder of its path is a link (the move would refuse its entries). Worked
// out once per folder of a request.
struct FolderVerdict {
  size_t path_bytes = 0;
  EntriesProtection protection = EntriesProtection::Ask;
  bool through_link = false;
};

// Whether the folder at `path` is reached only through a link, as the move
// reaches items: without following any.
bool reached_through_link(const std::string& path) {
  const auto folder = open_folder_without_links(path);
  return !folder && folder.error().kind == IoError::Kind::Os && folder.error().code == ELOOP;
}

// The notice that refuses the cleaned list `ids`, if one does: a protected
// item or one the trash cannot take (the first such item in list order), a
// link. The protected folders are worked out once for the request and each
// parent folder is resolved once, so a million files of one folder cost one
// resolution and no path of their own.
std::optional<Notice> recycle_refusal(const Tree& tree, const std::vector<NodeId>& ids, size_t root_count) {
  if (ids.empty()) return std::nullopt;
  const ProtectedFolders protected_now = protected_folders();
  std::unordered_map<NodeId, FolderVerdict> folders;
  NodeId last_parent = kNoNode;
  FolderVerdict last{};
  bool any_link = false;
  for (NodeId id : ids) {
    const bool root = is_analysed_root(tree, id, root_count);
    const NodeId parent = tree.parent(id);
    if (!root && parent != last_parent) {
      auto [at, added] = folders.try_emplace(parent);
      if (added) {
        const std::string folder = node_path(tree, parent);
        // The entries' paths are the folder's, a "/" unless it ends in one, and the name.
        const size_t separator = !folder.empty() && folder.back() == '/' ? 0 : 1;
        at->second = {folder.size() + separator, entries_protection(folder, protected_now),
                      reached_through_link(folder)};
      }
      last_parent = parent;
      last = at->second;
    }
    const bool is_protected =
        root || last.protection == EntriesProtection::All ||
        (last.protection == EntriesProtection::Ask && classify_protected_path(node_path(tree, id), protected_now));
    if (is_protected) {
      return Notice{"Item protegido",
                    "A pasta analisada, raízes de unidades, pastas do sistema, as pastas da Lixeira e a sua pasta "
                    "pessoal não podem ser excluídas por aqui:\n" +
                        display_text(node_path(tree, id))};
    }
    if (!root && last.through_link)
      return Notice{"Exclusão não permitida", std::string(kThroughLinkText) + "\n" + display_text(node_path(tree, id))};
    // A link is refused only when nothing else is.
    any_link = any_link || (tree.flags(id) & kLink);
    // What the trash cannot take is said now, not after the confirmation.
    const std::string_view raw = tree.raw_name(id);
    const std::string_view name = raw.empty() ? tree.name(id) : raw;
    std::optional<std::string> refused = trash_refusal(last.path_bytes + name.size(), name);
    if (!refused && trash_name_can_be_taken(name.size())) refused = trash_name_taken_refusal(node_path(tree, id));
    if (refused)
      return Notice{"Exclusão não permitida", std::move(*refused) + "\n" + display_text(node_path(tree, id))};
  }
  if (any_link) {
    return Notice{"Atalho ou junção",
                  "Atalhos simbólicos e junções não são excluídos por aqui. Use o gerenciador de arquivos."};
  }
  return std::nullopt;
}

}  // namespace

// The checks of a request, under the tree's read lock: the cleaned list,
// why it is refused, and the confirmation's memo.
TrashChecked check_trash_request(const Tree& tree, const std::vector<NodeId>& nodes, const NodeSet& moving,
                                 size_t root_count) {
  TrashChecked checked;
  checked.ids = clean_recycle_list(tree, nodes, moving);
  if (const std::optional<Notice> refused = recycle_refusal(tree, checked.ids, root_count)) {
    checked.refused_title = refused->title;
    checked.refused_text = refused->text;
    return checked;
  }
  if (!checked.ids.empty()) checked.memo = checked_recycle_confirmation_memo(tree, checked.ids, moving);
  return checked;
}

// The confirmation of what was checked, or the message that refuses it.
void open_trash_confirmation(AppState& state, TrashChecked checked) {
  if (!checked.refused_title.empty()) {
    show_message_owned_text(state, checked.refused_title, std::move(checked.refused_text));
    return;
  }
  if (checked.ids.empty()) return;
  release_recycle_confirmation_memo(state.recycle_confirmation_memo);
  state.recycle_confirmation_memo = std::move(checked.memo);
  state.recycle_confirmation = std::move(checked.ids);
}

bool TrashCheckJob::step(AppState& state, Toolkit&) {
  std::optional<TrashChecked> checked = receiver.try_receive();
  if (!checked) return !receiver.disconnected();
  open_trash_confirmation(state, std::move(*checked));
  return false;
}

}  // namespace tarnwick
