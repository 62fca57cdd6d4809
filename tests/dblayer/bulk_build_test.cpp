// The bulk builder writing trees into a companion: checked page by page with the .ADX
// checker and compared with a model of the pairs given (equal keys keep the order of their
// adding), for keys in every order, long duplicate lists, spills forced by small memory,
// trees deeper than planned, free runs taken first, cancel and failure paths.
#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>

#include "adxcheck.h"
#include "core/le.h"
#include "engine/table.h"
#include "fixture.h"
#include "index/adxfile.h"
#include "index/bulkbuild.h"
#include "index/workfile.h"
#include "win/kernel.h"
#include "win/memory.h"

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;

std::string Num(double d) { return AdxNumberKey(d); }

// A text key as the builder takes it: width + 2 bytes, status, text, NUL, zero padding.
std::string Text(const std::string& s, uint16_t width) {
  std::string k(width + 2u, '\0');
  if (s.empty()) k[0] = '\x80';
  else std::memcpy(&k[1], s.data(), s.size());
  return k;
}

// The stored form the pages hold.
std::string Stored(const std::string& key, bool text) {
  if (!text) return key;
  if (key[0] & 0x80) return key.substr(0, 1);
  return key.substr(0, std::strlen(key.c_str() + 1) + 2);
}

static int16_t g_pollAnswer = 0;
int16_t PollForTest() { return g_pollAnswer; }

class BulkTest : public LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    setenv("TMPDIR", dir_.c_str(), 1);
    h_ = Create("T", 0, {Field("NAME", DB_FT_TEXT, 20), Field("AMOUNT", DB_FT_NUMBER, 8, 2),
                         Field("LONG", DB_FT_TEXT, 250)});
    ASSERT_NE(h_, nullptr);
    t_ = AsDbf(h_);
    t_->noCompanion = 0;
    ASSERT_EQ(AdxOpenCompanion(t_), 0);
  }
  void TearDown() override {
    WinFailAllocation(0);
    DbSetPollCancel(nullptr);
    AdxCloseCompanion(t_);
    AdxForgetState(t_);
    DbCloseTable(h_);
    EXPECT_EQ(TempFiles(), 0) << "temporary files left behind";
    unsetenv("TMPDIR");
    LayerTest::TearDown();
  }
  static int TempFiles() {
    int n = 0;
    if (DIR* d = opendir(WinTempDirectory())) {
      while (dirent* e = readdir(d)) n += std::strncmp(e->d_name, "~MRD", 4) == 0;
      closedir(d);
    }
    return n;
  }

  BtreeStore Target() {
    AdxHeader h{};
    EXPECT_EQ(AdxReadHeader(t_, &h, ADX_HEADER_READ), 0);
    BtreeStore p;
    p.file = t_->indexFile;
    p.inHeader = false;
    p.nextPage = h.nextPage;
    p.freeBranch = h.freeBranch;
    p.freeLeaf = h.freeLeaf;
    return p;
  }
  BtreeKey KeyOf(uint16_t field) {
    BtreeKey k;
    k.type = t_->fields[field].type;
    k.length = static_cast<uint16_t>(DbFieldStorageSize(&t_->fields[field]) + 1);
    return k;
  }
  // Stores a finished build as the tag of directory slot 0 (serial 1) and checks the file.
  AdxCheckReport Store(uint16_t field, uint32_t root, const BtreeStore& p) {
    AdxHeader h{};
    EXPECT_EQ(AdxReadHeader(t_, &h, ADX_HEADER_READ), 0);
    h.nextPage = p.nextPage;
    h.freeBranch = p.freeBranch;
    h.freeLeaf = p.freeLeaf;
    h.tagSerial = 2;
    EXPECT_EQ(AdxWriteHeader(t_, h), 0);
    AdxDirEntry e{1, root, field, 1};
    uint8_t raw[kAdxDirEntrySize];
    AdxDirEntryEncode(e, raw);
    EXPECT_EQ(WorkFileWriteAt(t_->indexFile, kAdxDirectoryStart, raw, kAdxDirEntrySize), 0);
    return AdxCheckFile(Path("T.ADX"));
  }
  // Builds keys[i] with record number i + 1; answers the checker's report.
  AdxCheckReport Build(uint16_t field, const std::vector<std::string>& keys, uint32_t estimate,
                       IdxBuildStats* stats = nullptr) {
    BtreeStore p = Target();
    IdxBuildState* s = nullptr;
    EXPECT_EQ(IdxBuildBegin(0, &p, KeyOf(field), static_cast<int16_t>(field),
                            static_cast<uint16_t>(KeyOf(field).length + 4), estimate, &s), 0);
    if (!s) return {};
    if (refuseAfterBegin_) WinFailAllocation(1, -1);  // no memory beyond the plan
    for (size_t i = 0; i < keys.size(); ++i) {
      uint8_t recno[4];
      LePut32(recno, static_cast<uint32_t>(i + 1));
      EXPECT_EQ(IdxBuildAddKey(s, reinterpret_cast<const uint8_t*>(keys[i].data()), recno), 0);
    }
    EXPECT_EQ(IdxBuildWriteTree(s), 0);
    if (stats) *stats = IdxBuildStatsOf(s);
    uint32_t root = 0;
    IdxBuildFinish(s, &root, &p);
    return Store(field, root, p);
  }
  // The pairs the tree must hold: by key, equal keys in the order given.
  static std::vector<std::pair<std::string, uint32_t>> Model(const std::vector<std::string>& keys, bool text,
                                                           const std::function<bool(const std::string&, const std::string&)>& less) {
    std::vector<std::pair<std::string, uint32_t>> m;
    for (size_t i = 0; i < keys.size(); ++i) m.emplace_back(keys[i], static_cast<uint32_t>(i + 1));
    std::stable_sort(m.begin(), m.end(), [&](const auto& a, const auto& b) { return less(a.first, b.first); });
    for (auto& pr : m) pr.first = Stored(pr.first, text);
    return m;
  }
  static std::vector<std::pair<std::string, uint32_t>> Pairs(const AdxCheckReport& r) {
    std::vector<std::pair<std::string, uint32_t>> got;
    if (const AdxCheckTag* t = r.Tag(0))
      for (const AdxCheckPair& p : t->pairs) got.emplace_back(p.key, p.recno);
    return got;
  }
  static bool NumLess(const std::string& a, const std::string& b) {
    return LeGetDouble(reinterpret_cast<const uint8_t*>(&a[1])) < LeGetDouble(reinterpret_cast<const uint8_t*>(&b[1]));
  }
  static bool TextLess(const std::string& a, const std::string& b) {
    if ((a[0] & 0x80) || (b[0] & 0x80)) return (a[0] & 0x80) && !(b[0] & 0x80);
    return std::strcmp(a.c_str() + 1, b.c_str() + 1) < 0;  // upper-case texts: no case question
  }

  TableHandle* h_ = nullptr;
  DbfTable* t_ = nullptr;
  bool refuseAfterBegin_ = false;
};

TEST_F(BulkTest, KeysInAnyOrderGiveTheModelsPairs) {
  std::mt19937 rng(11);
  std::vector<std::string> ascending;
  for (int i = 0; i < 6000; ++i) ascending.push_back(Num(i / 3));  // three records per key
  std::vector<std::string> descending(ascending.rbegin(), ascending.rend());
  std::vector<std::string> random = ascending;
  std::shuffle(random.begin(), random.end(), rng);
  for (const auto* keys : {&ascending, &descending, &random}) {
    ASSERT_EQ(AdxResetIndexes(t_, nullptr), 0);
    IdxBuildStats st;
    const AdxCheckReport r = Build(1, *keys, static_cast<uint32_t>(keys->size()), &st);
    ASSERT_TRUE(r.ok()) << r.Text();
    EXPECT_EQ(Pairs(r), Model(*keys, false, NumLess));
    EXPECT_EQ(st.spilledBlocks, 0u);
    EXPECT_GT(r.Tag(0)->leafPages, 10u);
  }
}

TEST_F(BulkTest, BulkBuildHoldsWhatOneKeyAtATimeHolds) {
  std::mt19937 rng(3);
  struct Case {
    uint16_t field;
    std::vector<std::string> keys;
  };
  std::vector<Case> cases(2);
  cases[0].field = 1;
  for (int i = 0; i < 8000; ++i) cases[0].keys.push_back(Num(static_cast<double>(rng() % 700)));
  cases[1].field = 0;
  for (int i = 0; i < 4000; ++i)
    cases[1].keys.push_back(Text(i % 9 == 0 ? "" : "N" + std::to_string(rng() % 1500), 20));
  for (const Case& c : cases) {
    ASSERT_EQ(AdxResetIndexes(t_, nullptr), 0);
    // One key at a time into directory slot 1.
    BtreeStore store;
    store.file = t_->indexFile;
    ASSERT_EQ(BtLoadAlloc(&store), 0);
    Btree tree;
    tree.store = &store;
    tree.keyDef = KeyOf(c.field);
    for (size_t i = 0; i < c.keys.size(); ++i)
      ASSERT_EQ(tree.Insert(reinterpret_cast<const uint8_t*>(c.keys[i].data()), static_cast<uint32_t>(i + 1)), 0);
    AdxDirEntry e{2, tree.root, c.field, 1};
    uint8_t raw[kAdxDirEntrySize];
    AdxDirEntryEncode(e, raw);
    ASSERT_EQ(WorkFileWriteAt(t_->indexFile, kAdxDirectoryStart + kAdxDirEntrySize, raw, kAdxDirEntrySize), 0);
    // The bulk build into slot 0, behind it in the same file.
    const AdxCheckReport r = Build(c.field, c.keys, static_cast<uint32_t>(c.keys.size()));
    ASSERT_TRUE(r.ok()) << r.Text();
    ASSERT_NE(r.Tag(1), nullptr);
    EXPECT_EQ(Pairs(r), Model(c.keys, c.field == 0, c.field == 0 ? TextLess : NumLess));
    std::vector<std::pair<std::string, uint32_t>> incremental;
    for (const AdxCheckPair& p : r.Tag(1)->pairs) incremental.emplace_back(p.key, p.recno);
    EXPECT_EQ(Pairs(r), incremental);
  }
}

TEST_F(BulkTest, LongDuplicateListsAndTextKeys) {
  std::vector<std::string> keys;
  for (int i = 0; i < 3000; ++i) keys.push_back(Text(i % 100 == 0 ? "" : "SAME", 20));  // blanks among them
  for (int i = 0; i < 500; ++i) keys.push_back(Text("K" + std::to_string(i * 7919 % 500), 20));
  const AdxCheckReport r = Build(0, keys, static_cast<uint32_t>(keys.size()));
  ASSERT_TRUE(r.ok()) << r.Text();
  EXPECT_EQ(Pairs(r), Model(keys, true, TextLess));
  EXPECT_GT(r.Tag(0)->leafPages, 3u);  // "SAME" alone takes more than two leaves
}

TEST_F(BulkTest, SmallMemorySpillsAndMergesEveryPairOnce) {
  std::mt19937 rng(5);
  std::vector<std::string> keys;
  for (int i = 0; i < 40000; ++i) keys.push_back(Num(static_cast<double>(rng() % 9000)));
  for (int i = 0; i < 3000; ++i) keys.push_back(Num(4500));  // a long list spilled over several blocks
  struct Case {
    const char* name;
    uint32_t estimate;  // an estimate of 1 plans two sort pages
    long failFirst;     // allocations of the plan that fail: it backs off further
    bool refuseLater;   // pages beyond the plan are refused while gathering
  };
  for (const Case c : {Case{"two pages", 1, 0, false}, Case{"backed off", 1, 6, false},
                       Case{"pages refused while gathering", 5000, 2, true}}) {
    ASSERT_EQ(AdxResetIndexes(t_, nullptr), 0);
    if (c.failFirst) WinFailAllocation(1, c.failFirst);
    refuseAfterBegin_ = c.refuseLater;
    IdxBuildStats st;
    const AdxCheckReport r = Build(1, keys, c.estimate, &st);
    WinFailAllocation(0);
    ASSERT_TRUE(r.ok()) << c.name << "\n" << r.Text();
    EXPECT_EQ(Pairs(r), Model(keys, false, NumLess)) << c.name;
    EXPECT_GT(st.spilledBlocks, 0u) << c.name;
    EXPECT_GT(st.mergePasses, 0u) << c.name;
  }
}

TEST_F(BulkTest, ListContinuedOnASpilledPageKeepsItsOrder) {
  // One key fills the first page and continues on the second; higher keys join the second,
  // which is spilled; then the first key's list goes on.
  std::vector<std::string> keys(4000, Num(500));
  for (int i = 0; i < 3000; ++i) keys.push_back(Num(501 + i % 100));
  keys.insert(keys.end(), 4000, Num(500));
  IdxBuildStats st;
  const AdxCheckReport r = Build(1, keys, 1, &st);
  ASSERT_TRUE(r.ok()) << r.Text();
  EXPECT_EQ(Pairs(r), Model(keys, false, NumLess));
  EXPECT_GT(st.spilledBlocks, 0u);
}

TEST_F(BulkTest, TreeDeeperThanPlannedGrowsItsLevels) {
  std::vector<std::string> keys;
  for (int i = 0; i < 3000; ++i) {
    char text[251];
    std::snprintf(text, sizeof text, "%0240d", i);
    keys.push_back(Text(text, 250));
  }
  IdxBuildStats st;
  const AdxCheckReport r = Build(2, keys, 1, &st);  // the estimate plans one level
  ASSERT_TRUE(r.ok()) << r.Text();
  EXPECT_EQ(Pairs(r), Model(keys, true, TextLess));
  EXPECT_GE(st.branchLevels, 4);
}

TEST_F(BulkTest, FreeRunsAreTakenBeforeTheEnd) {
  // Free runs behind the page area: 3 leaves and 2 branch pages.
  BtreeStore p = Target();
  const uint32_t leafRun = p.nextPage, branchRun = leafRun + 12;
  uint8_t run[12];
  LePut32(run, kNone);
  LePut32(run + 4, kNone);
  LePut32(run + 8, 3);
  ASSERT_EQ(WorkFileWriteAt(p.file, leafRun * 1024, run, 12), 0);
  LePut32(run + 8, 2);
  ASSERT_EQ(WorkFileWriteAt(p.file, branchRun * 1024, run, 12), 0);
  std::vector<uint8_t> zero(1024);
  ASSERT_EQ(WorkFileWriteAt(p.file, (branchRun + 1) * 1024, zero.data(), 1024), 0);
  AdxHeader h{};
  ASSERT_EQ(AdxReadHeader(t_, &h, ADX_HEADER_READ), 0);
  h.nextPage = branchRun + 2;
  h.freeLeaf = leafRun;
  h.freeBranch = branchRun;
  ASSERT_EQ(AdxWriteHeader(t_, h), 0);
  {
    const AdxCheckReport before = AdxCheckFile(Path("T.ADX"));
    ASSERT_TRUE(before.ok()) << before.Text();
    EXPECT_EQ(before.freeLeafPages, 3u);
  }
  std::vector<std::string> keys;
  for (int i = 0; i < 1500; ++i) keys.push_back(Num(i));  // about 5 leaves
  const AdxCheckReport r = Build(1, keys, 1500);
  ASSERT_TRUE(r.ok()) << r.Text();
  EXPECT_EQ(Pairs(r), Model(keys, false, NumLess));
  EXPECT_EQ(r.freeLeafPages, 0u);
  EXPECT_EQ(r.freeBranchPages, 1u);  // one bottom branch, the root
}

TEST_F(BulkTest, EmptyBuildWritesNoPage) {
  const BtreeStore before = Target();
  const AdxCheckReport r = Build(1, {}, 1);
  ASSERT_TRUE(r.ok()) << r.Text();
  EXPECT_EQ(r.Tag(0)->root, kNone);
  EXPECT_EQ(Target().nextPage, before.nextPage);
}

TEST_F(BulkTest, RefusalsCancelAndFailuresLeaveNoTemporaryFile) {
  const BtreeStore p = Target();
  IdxBuildState* s = nullptr;
  BtreeKey tooLong = KeyOf(2);
  tooLong.length = 600;
  EXPECT_EQ(IdxBuildBegin(0, &p, tooLong, 2, 604, 10, &s), DB_KEY_TOO_LONG);
  EXPECT_EQ(IdxBuildBegin(0, &p, KeyOf(1), -1, 13, 10, &s), DB_BAD_ARG);  // neither field nor expression
  WinFailAllocation(1, -1);
  EXPECT_EQ(IdxBuildBegin(0, &p, KeyOf(1), 1, 13, 10, &s), DB_NO_MEMORY);
  WinFailAllocation(0);

  // A spilling build cancelled while it writes, and one freed before writing.
  for (bool write : {true, false}) {
    ASSERT_EQ(IdxBuildBegin(0, &p, KeyOf(1), 1, 13, 1, &s), 0);
    for (uint32_t i = 0; i < 60000; ++i) {
      uint8_t recno[4];
      LePut32(recno, i + 1);
      ASSERT_EQ(IdxBuildAddKey(s, reinterpret_cast<const uint8_t*>(Num((i * 7919) % 60000).data()), recno), 0);
    }
    EXPECT_GT(IdxBuildStatsOf(s).spilledBlocks, 0u);
    EXPECT_GT(TempFiles(), 0);
    if (write) {
      g_pollAnswer = 1;
      DbSetPollCancel(PollForTest);
      EXPECT_EQ(IdxBuildWriteTree(s), DB_CANCELLED);
      DbSetPollCancel(nullptr);
    }
    IdxBuildFree(s);
    EXPECT_EQ(TempFiles(), 0);
  }
}

}  // namespace
