/*
 * Checks that owner names from lookup_owner_name agree with what the stat program prints for the
 * same path, that an OwnerCache is shared across lookups, and how an account with no entry, a
 * symbolic link and a missing path are reported.
 */
#include "desktop/owners.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "desktop/desktop_support.h"
#include "support/temp_tree.h"

namespace tarnwick {
namespace {

std::string stat_owner(const std::string& path) {
  auto r = testing::run_program({"stat", "-c", "%U", path});
  while (!r.output.empty() && r.output.back() == '\n') r.output.pop_back();
  return r.output;
}

TEST(OwnersTest, NamesMatchStatAndAreCachedPerAccount) {
  testing::TempTree t;
  OwnerCache cache;
  for (uid_t uid : {0u, 65534u}) {  // root, nobody
    const std::string a = t.file("a-" + std::to_string(uid), "x");
    const std::string b = t.file("b-" + std::to_string(uid), "y");
    ASSERT_EQ(::lchown(a.c_str(), uid, -1), 0);
    ASSERT_EQ(::lchown(b.c_str(), uid, -1), 0);
    EXPECT_EQ(lookup_owner_name(a, cache), stat_owner(a));
    EXPECT_EQ(lookup_owner_name(b, cache), stat_owner(b));
  }
  // Two accounts with two files each make four lookups, so the expected size is 2.
  EXPECT_EQ(cache.names.size(), 2u);  // one entry per account, not per file
}

TEST(OwnersTest, AnAccountThatDoesNotExistAndAnUnreadableItem) {
  testing::TempTree t;
  const std::string orphan = t.file("orfao", "x");
  ASSERT_EQ(::lchown(orphan.c_str(), 4000123, -1), 0);
  // A link is the link's own owner, not its target's.
  const std::string link = t.symlink("ligacao", orphan);
  OwnerCache cache;
  EXPECT_EQ(lookup_owner_name(orphan, cache), std::string(kUnknownAccount));
  EXPECT_EQ(lookup_owner_name(link, cache), stat_owner(link));
  // "sumiu" is never created, so the lookup yields no name at all rather than the unknown-account
  // text.
  EXPECT_EQ(lookup_owner_name(t.path("sumiu"), cache), std::nullopt);
}

}  // namespace
}  // namespace tarnwick
