// Folder chains thousands of levels deep, for the tests and the benchmark of
// deep trees. Paths that long cannot be handed to one system call, so the
// chain is made and removed through folder handles, one level at a time,
// with a bounded number of handles open.
#pragma once

#include <string>

namespace tarnwick::testing {

// Makes `levels` folders named "d", each inside the one before, below the
// existing folder `root`; every level also holds one file "f" of `file_size`
// bytes whose content names its level (so no two are equal), and, with
// `side_folders`, an empty folder "e" beside the next level. Returns false
// when something could not be made.
bool make_folder_chain(const std::string& root, int levels, int file_size = 16, bool side_folders = false);

// The path of level `level` of such a chain (level 0 is `root`).
std::string chain_level_path(const std::string& root, int level);

// Removes everything below `root` and `root` itself, at any depth, without
// deep paths: it walks down folder by folder and back up through "..".
void remove_deep_tree(const std::string& root);

}  // namespace tarnwick::testing
