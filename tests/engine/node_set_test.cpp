// The bitset of node ids against an ordered set of the same ids.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <unordered_set>
#include <vector>

#include "engine/node_set.h"

namespace tarnwick {
namespace {

std::vector<NodeId> listed(const NodeSet& set) { return std::vector<NodeId>(set.begin(), set.end()); }

// Inserts, erases, erase_if and clear in a random mix, with ids near word
// edges and past the dense limit; after each step the set holds what the
// ordered set holds, in ascending order.
TEST(NodeSet, FollowsAnOrderedSetThroughEveryChange) {
  std::mt19937 random(45);
  const NodeId far = NodeSet::kDenseLimit + 7;
  const std::vector<NodeId> special{0, 63, 64, 65, 127, 128, 4095, 100000, far, far + 1, kNoNode};
  NodeSet set;
  std::set<NodeId> model;
  for (int step = 0; step < 4000; ++step) {
    const NodeId id = random() % 3 == 0 ? special[random() % special.size()] : NodeId(random() % 5000);
    switch (random() % 10) {
      case 0:
        if (random() % 20 == 0) {
          set.clear();
          model.clear();
        }
        break;
      case 1: {
        const NodeId modulus = 2 + random() % 5;
        EXPECT_EQ(erase_if(set, [&](NodeId x) { return x % modulus == 0; }),
                  std::erase_if(model, [&](NodeId x) { return x % modulus == 0; }));
        break;
      }
      case 2:
      case 3:
        EXPECT_EQ(set.erase(id), model.erase(id));
        break;
      default:
        EXPECT_EQ(set.insert(id), model.insert(id).second);
    }
    ASSERT_EQ(set.size(), model.size());
    ASSERT_EQ(set.contains(id), model.contains(id));
    if (step % 97 == 0) {
      ASSERT_EQ(listed(set), std::vector<NodeId>(model.begin(), model.end())) << "step " << step;
    }
  }
  EXPECT_EQ(listed(set), std::vector<NodeId>(model.begin(), model.end()));
}

// Equal sets compare equal whatever their history (grown storage, words
// emptied again, a sparse id), and a single differing id, dense or sparse,
// makes them differ.
TEST(NodeSet, EqualityIsBySetNotByStorage) {
  NodeSet grown;
  for (NodeId id = 0; id < 200000; ++id) grown.insert(id);
  erase_if(grown, [](NodeId id) { return id != 5 && id != 70; });
  const NodeSet fresh{70, 5};
  EXPECT_TRUE(grown == fresh);
  EXPECT_TRUE(fresh == grown);
  EXPECT_TRUE(grown == (std::unordered_set<NodeId>{5, 70}));

  NodeSet other{5, 71};
  EXPECT_FALSE(fresh == other);
  other.erase(71);
  other.insert(70);
  EXPECT_TRUE(fresh == other);
  NodeSet sparse = fresh, sparse_other = fresh;
  sparse.insert(NodeSet::kDenseLimit + 1);
  sparse_other.insert(NodeSet::kDenseLimit + 2);
  EXPECT_FALSE(sparse == sparse_other);
  EXPECT_FALSE(sparse == fresh);

  // Cleared and filled again below where it was.
  grown.clear();
  EXPECT_TRUE(grown.empty());
  EXPECT_TRUE(listed(grown).empty());
  grown.insert(3);
  EXPECT_EQ(listed(grown), std::vector<NodeId>{3});
  EXPECT_FALSE(grown.contains(5));
}

}  // namespace
}  // namespace tarnwick
