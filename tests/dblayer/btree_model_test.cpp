// The B-tree against a std::multimap model: random inserts and removals in ascending,
// descending and random orders, long record lists that continue over leaves, text keys of
// varying length, cursor walks both ways, seeks, and the page accounting (every page of
// the area in the tree or on a free list, nothing twice).
#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>

#include "core/dos.h"
#include "core/le.h"
#include "fixture.h"
#include "index/btree.h"

namespace {

using namespace pages;

constexpr uint32_t kFirstPage = 1;  // page 0 stands in for the companion's fixed areas

enum class KeyKind { kRaw, kText };

// Keys in the stored form of the tag: a 4-byte big-endian number (raw key type 13), or a
// text key (status byte, text, NUL) whose text length varies with the number.
std::string MakeKey(KeyKind kind, uint32_t v) {
  if (kind == KeyKind::kRaw) {
    std::string k(4, 0);
    for (int i = 0; i < 4; ++i) k[i] = static_cast<char>(v >> (24 - 8 * i));
    return k;
  }
  // Up to 310 characters, so that a branch holds only a few keys and the tree grows deep.
  char text[16];
  std::snprintf(text, sizeof text, "K%08u", v);
  return std::string(1, '\0') + text + std::string(v * 7919 % 300, 'z') + std::string(1, '\0');
}

class BtreeModelTest : public LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    ASSERT_EQ(DosCreateFile(Path("tree.bin").c_str(), &file_), 0);
    std::vector<uint8_t> zero(kUnit, 0);
    uint32_t put = 0;
    ASSERT_EQ(DosWriteFile(file_, zero.data(), kUnit, &put), 0);
    store_.file = file_;
    store_.nextPage = kFirstPage;
    ASSERT_EQ(BtSaveAlloc(&store_), 0);
  }
  void TearDown() override {
    DosCloseFile(file_);
    LayerTest::TearDown();
  }
  void Use(KeyKind kind) {
    kind_ = kind;
    tree_.store = &store_;
    tree_.keyDef.type = kind == KeyKind::kRaw ? 13 : DB_FT_TEXT;
    tree_.keyDef.length = kind == KeyKind::kRaw ? 4 : kMaxKeyLength;
  }
  // Levels of branch pages.
  int Depth() {
    int depth = 0;
    uint8_t branch[kUnit];
    for (uint32_t p = tree_.root; p != kNoPage; ++depth) {
      EXPECT_EQ(BtReadPage(&store_, p, kUnit, branch), 0);
      if (BranchBottom(branch)) return depth + 1;
      p = BranchChild(branch, 0, tree_.keyDef.Text(), tree_.keyDef.length);
    }
    return depth;
  }
  const uint8_t* K(const std::string& k) { return reinterpret_cast<const uint8_t*>(k.data()); }
  void Insert(uint32_t v, uint32_t recno) {
    const std::string k = MakeKey(kind_, v);
    ASSERT_EQ(tree_.Insert(K(k), recno), 0) << v << " " << recno;
    model_.insert({v, recno});
  }
  void Remove(uint32_t v, uint32_t recno) {
    const std::string k = MakeKey(kind_, v);
    ASSERT_EQ(tree_.Remove(K(k), recno), 0) << v << " " << recno;
    model_.erase({v, recno});
  }

  // The tree's pairs in cursor order, forwards, equal to the model; and backwards.
  void ExpectModel() {
    std::vector<std::pair<std::string, uint32_t>> want, got;
    for (auto& [v, r] : model_) want.push_back({MakeKey(kind_, v), r});
    int16_t rc = tree_.First();
    while (rc == 0) {
      uint16_t n = 0;
      const uint8_t* k = tree_.CurrentKey(&n);
      got.push_back({std::string(reinterpret_cast<const char*>(k), n), tree_.Recno()});
      rc = tree_.Next();
    }
    ASSERT_EQ(rc, BT_NOT_FOUND);
    ASSERT_EQ(got, want);
    std::vector<std::pair<std::string, uint32_t>> back;
    for (rc = tree_.Last(); rc == 0; rc = tree_.Prev()) {
      uint16_t n = 0;
      const uint8_t* k = tree_.CurrentKey(&n);
      back.push_back({std::string(reinterpret_cast<const char*>(k), n), tree_.Recno()});
    }
    std::reverse(back.begin(), back.end());
    ASSERT_EQ(back, want);
    ExpectPages();
  }

  // Walks the tree and the free lists: every page unit in [first, next) exactly once,
  // separators equal to the children's highest keys, leaves chained both ways.
  void ExpectPages() {
    std::map<uint32_t, uint32_t> owner;  // unit -> 1 tree, 2 free
    auto claim = [&](uint32_t page, uint32_t units, uint32_t what) {
      for (uint32_t u = page; u < page + units; ++u) {
        ASSERT_LT(u, store_.nextPage) << "page " << page << " beyond the area";
        ASSERT_GE(u, kFirstPage);
        ASSERT_EQ(owner.count(u), 0u) << "unit " << u << " used twice";
        owner[u] = what;
      }
    };
    std::vector<uint8_t> leaf(kLeafSize);
    uint8_t branch[kUnit];
    const bool text = tree_.keyDef.Text();
    const uint16_t kl = tree_.keyDef.length;
    if (tree_.root != kNoPage) {
      // Depth-first: returns the highest key of the subtree.
      std::function<std::string(uint32_t)> walk = [&](uint32_t p) -> std::string {
        claim(p, 1, 1);
        EXPECT_EQ(BtReadPage(&store_, p, kUnit, branch), 0);
        uint8_t copy[kUnit];
        std::memcpy(copy, branch, kUnit);
        const uint16_t n = BranchCount(copy);
        EXPECT_GT(n, 0);
        std::string last;
        for (uint16_t i = 0; i < n; ++i) {
          std::string sep(reinterpret_cast<const char*>(BranchKey(copy, i, text, kl)), BranchKeyLength(copy, i, text, kl));
          if (i > 0) {
            EXPECT_LT(tree_.keyDef.Compare(K(last), K(sep)), 0) << "separators ascend";
          }
          const uint32_t child = BranchChild(copy, i, text, kl);
          std::string high;
          if (BranchBottom(copy)) {
            EXPECT_EQ(BtReadPage(&store_, child, kLeafSize, leaf.data()), 0);
            EXPECT_FALSE(LeafOnlyContinuation(leaf.data()));
            const uint16_t m = LeafCount(leaf.data());
            high.assign(reinterpret_cast<const char*>(LeafKey(leaf.data(), m - 1)), LeafKeyLength(leaf.data(), m - 1, kLeafSize));
          } else {
            high = walk(child);
          }
          EXPECT_EQ(sep, high) << "separator of child " << child;
          last = sep;
        }
        return last;
      };
      walk(tree_.root);
      // The leaf chain from the first leaf.
      ASSERT_EQ(tree_.First(), 0);
      uint32_t p = tree_.page, prev = kNoPage;
      while (p != kNoPage) {
        claim(p, kLeafSize / kUnit, 1);
        ASSERT_EQ(BtReadPage(&store_, p, kLeafSize, leaf.data()), 0);
        EXPECT_EQ(LeafPrev(leaf.data()), prev);
        EXPECT_GT(LeafCount(leaf.data()), 0);
        prev = p;
        p = LeafNext(leaf.data());
      }
    }
    for (int list = 0; list < 2; ++list) {
      uint32_t head = list == 0 ? store_.freeBranch : store_.freeLeaf;
      uint8_t run[kFreeRunHead];
      while (head != kNoPage) {
        uint32_t pos = 0, got = 0;
        ASSERT_EQ(DosSeekFile(file_, head * kUnit, &pos), 0);
        ASSERT_EQ(DosReadFile(file_, run, kFreeRunHead, &got), 0);
        ASSERT_TRUE(FreeRunIs(run));
        claim(head, FreeRunPages(run) * (list == 0 ? 1 : kLeafSize / kUnit), 2);
        head = FreeRunNext(run);
      }
    }
    EXPECT_EQ(owner.size(), store_.nextPage - kFirstPage) << "every unit of the area accounted for";
  }

  int16_t file_ = -1;
  BtreeStore store_;
  Btree tree_;
  KeyKind kind_ = KeyKind::kRaw;
  std::set<std::pair<uint32_t, uint32_t>> model_;
};

struct Order {
  const char* name;
  KeyKind kind;
  int order;  // 0 ascending, 1 descending, 2 random
};

TEST_F(BtreeModelTest, InsertsAndRemovalsInEveryOrderMatchTheModel) {
  const Order orders[] = {{"raw ascending", KeyKind::kRaw, 0}, {"raw descending", KeyKind::kRaw, 1},
                          {"raw random", KeyKind::kRaw, 2},    {"text ascending", KeyKind::kText, 0},
                          {"text descending", KeyKind::kText, 1}, {"text random", KeyKind::kText, 2}};
  for (const Order& o : orders) {
    SCOPED_TRACE(o.name);
    Use(o.kind);
    std::vector<uint32_t> values(3000);
    for (uint32_t i = 0; i < values.size(); ++i) values[i] = i * 7 % 1500;  // two records a key
    if (o.order == 0) std::sort(values.begin(), values.end());
    if (o.order == 1) std::sort(values.rbegin(), values.rend());
    std::mt19937 rng(42);
    if (o.order == 2) std::shuffle(values.begin(), values.end(), rng);
    for (uint32_t i = 0; i < values.size(); ++i) ASSERT_NO_FATAL_FAILURE(Insert(values[i], i + 1));
    if (o.kind == KeyKind::kText) {
      EXPECT_GE(Depth(), 3) << "branches split and the root grows";
    }
    ASSERT_NO_FATAL_FAILURE(ExpectModel());
    // Modifies: a pair moves to another key; then half of the pairs go.
    for (uint32_t i = 0; i < 1500; ++i) {
      const uint32_t r = rng() % values.size() + 1;
      if (!model_.count({values[r - 1], r})) continue;
      ASSERT_NO_FATAL_FAILURE(Remove(values[r - 1], r));
      values[r - 1] = rng() % 1200;
      ASSERT_NO_FATAL_FAILURE(Insert(values[r - 1], r));
    }
    ASSERT_NO_FATAL_FAILURE(ExpectModel());
    for (uint32_t r = 1; r <= values.size(); r += 2) ASSERT_NO_FATAL_FAILURE(Remove(values[r - 1], r));
    ASSERT_NO_FATAL_FAILURE(ExpectModel());
    std::vector<uint32_t> rest;
    for (uint32_t r = 2; r <= values.size(); r += 2) rest.push_back(r);
    std::shuffle(rest.begin(), rest.end(), rng);
    for (uint32_t r : rest) ASSERT_NO_FATAL_FAILURE(Remove(values[r - 1], r));
    EXPECT_EQ(tree_.root, kNoPage);
    ASSERT_NO_FATAL_FAILURE(ExpectModel());
  }
}

TEST_F(BtreeModelTest, ThousandsOfDuplicatesContinueOverLeavesAndEmptyTheTree) {
  Use(KeyKind::kRaw);
  std::mt19937 rng(7);
  // 3000 records of key 50 inserted out of order, between neighbours on both sides.
  std::vector<uint32_t> recnos(3000);
  for (uint32_t i = 0; i < recnos.size(); ++i) recnos[i] = i + 10;
  std::shuffle(recnos.begin(), recnos.end(), rng);
  ASSERT_NO_FATAL_FAILURE(Insert(10, 1));
  ASSERT_NO_FATAL_FAILURE(Insert(90, 2));
  for (uint32_t r : recnos) ASSERT_NO_FATAL_FAILURE(Insert(50, r));
  ASSERT_NO_FATAL_FAILURE(ExpectModel());

  // The key's list visits each record number once; NextKey jumps past all of them.
  const std::string k50 = MakeKey(KeyKind::kRaw, 50);
  ASSERT_EQ(tree_.Seek(K(k50)), 0);
  EXPECT_EQ(tree_.Recno(), 10u);
  ASSERT_EQ(tree_.NextKey(), 0);
  EXPECT_EQ(tree_.CompareCurrent(K(MakeKey(KeyKind::kRaw, 90))), 0);
  ASSERT_EQ(tree_.SeekRecno(K(k50), 2500), 0);
  EXPECT_EQ(tree_.Recno(), 2500u);
  EXPECT_EQ(tree_.SeekRecno(K(k50), 5000), BT_NOT_FOUND);

  // A key above all with a continued last list: seek answers 2 on the last number.
  ASSERT_NO_FATAL_FAILURE(Remove(90, 2));
  ASSERT_EQ(tree_.Seek(K(MakeKey(KeyKind::kRaw, 99))), 2);
  EXPECT_EQ(tree_.Recno(), 3009u);
  EXPECT_EQ(tree_.Next(), BT_NOT_FOUND);
  ASSERT_EQ(tree_.Last(), 0);
  EXPECT_EQ(tree_.Recno(), 3009u);
  ASSERT_NO_FATAL_FAILURE(Insert(95, 4000));  // behind a list that runs over pages
  ASSERT_NO_FATAL_FAILURE(ExpectModel());

  for (uint32_t r : recnos) ASSERT_NO_FATAL_FAILURE(Remove(50, r));
  ASSERT_NO_FATAL_FAILURE(Remove(10, 1));
  ASSERT_NO_FATAL_FAILURE(Remove(95, 4000));
  EXPECT_EQ(tree_.root, kNoPage);
  ASSERT_NO_FATAL_FAILURE(ExpectModel());
}

TEST_F(BtreeModelTest, SeeksAnswerEqualHigherOrPastTheEnd) {
  Use(KeyKind::kText);
  for (uint32_t v = 10; v <= 500; v += 10) ASSERT_NO_FATAL_FAILURE(Insert(v, v));
  struct Case {
    uint32_t key;
    int16_t result;
    uint32_t recno;
  } cases[] = {{10, 0, 10}, {250, 0, 250}, {255, 1, 260}, {1, 1, 10}, {500, 0, 500}, {501, 2, 500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(tree_.Seek(K(MakeKey(kind_, c.key))), c.result);
    EXPECT_EQ(tree_.Recno(), c.recno);
  }
  EXPECT_EQ(tree_.Next(), BT_NOT_FOUND);
  // A blank text key sorts first and takes only its status byte.
  const std::string blank(1, static_cast<char>(0x80));
  ASSERT_EQ(tree_.Insert(K(blank), 999), 0);
  ASSERT_EQ(tree_.First(), 0);
  uint16_t n = 0;
  tree_.CurrentKey(&n);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(tree_.Recno(), 999u);
}

TEST_F(BtreeModelTest, FreedPagesAreReusedAndTheAreaShrinksAtItsEnd) {
  Use(KeyKind::kRaw);
  for (uint32_t v = 0; v < 2000; ++v) ASSERT_NO_FATAL_FAILURE(Insert(v, v + 1));
  const uint32_t grown = store_.nextPage;
  for (uint32_t v = 0; v < 2000; ++v) ASSERT_NO_FATAL_FAILURE(Remove(v, v + 1));
  ASSERT_NO_FATAL_FAILURE(ExpectModel());
  for (uint32_t v = 0; v < 2000; ++v) ASSERT_NO_FATAL_FAILURE(Insert(v, v + 1));
  EXPECT_LE(store_.nextPage, grown) << "the second tree reuses the freed pages";
  ASSERT_NO_FATAL_FAILURE(ExpectModel());
  ASSERT_EQ(tree_.Release(), 0);
  model_.clear();
  EXPECT_EQ(tree_.root, kNoPage);
  ASSERT_NO_FATAL_FAILURE(ExpectPages());
}

}  // namespace
