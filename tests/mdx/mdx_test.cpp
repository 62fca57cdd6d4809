// The .MDX engine: tags built by adds and by reindex, rewrites and deletes, unique clashes
// with every change undone, damaged files refused, the key expressions, shared mode and
// handles taken back between calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>

#include "mdx_fixture.h"

namespace {

using mdxtest::FieldDef;
using mdxtest::Table;

// With the deletion mark in byte 0, these widths put NAME at 1, AMOUNT at 11, WHEN at 20, CODE at
// 28 and OK at 32, in a record of 33 bytes. The key helpers and the last test use these offsets as
// plain numbers, so a changed width or order must be carried through to them.
std::vector<FieldDef> Fields() {
  return {{"NAME", 'C', 10}, {"AMOUNT", 'N', 9, 2}, {"WHEN", 'D', 8}, {"CODE", 'C', 4},
          {"OK", 'L', 1}};
}

// Gives a test its own directory, a table in memory and one index over it. The tests compare what
// the engine reads back with an order computed from the record text, so a fault in the engine's
// key or sort code cannot hide in the expected values.
class MdxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = mdxtest::TempDir();
    table_ = std::make_unique<Table>(Fields(), dir_ + "/T.MDX");
  }
  void TearDown() override {
    // The index works through the table's file handle and flushes as it closes, so it goes before
    // the table, and both go before the directory is removed.
    index_.reset();
    table_.reset();
    std::filesystem::remove_all(dir_);
  }

  // The order counts: the rewrite test drops the unique tag by its position, 3, and the damage
  // test patches the header of the first tag, whose expression must be UPPER(NAME).
  std::vector<mdx::TagSpec> Tags() {
    return {{"NAME", "UPPER(NAME)", "", false, false},
            {"AMOUNT", "AMOUNT", "", false, false},
            {"WHEN", "WHEN", "", false, true},
            {"CODEUNIQ", "CODE", "", true, false},
            {"OKNAME", "NAME+CODE", "OK .AND. .NOT. DELETED()", false, false}};
  }
  void Create(const std::vector<mdx::TagSpec>& tags) {
    table_->CreateFile();
    ASSERT_EQ(mdx::Index::Create(table_.get(), "T.DBF", tags), 0);
    // Giving the handle back makes the following Open get the file again through the host's
    // FileHandle, as a program starting later would. A failed assertion above leaves this helper
    // but not the calling test.
    table_->TakeBack();
  }
  int Open(bool shared = false) {
    // The old index must close first, so that its changes are in the file before the new one reads
    // it.
    index_.reset();
    return mdx::Index::Open(table_.get(), shared, &index_);
  }

  // Every entry of a tag, as (key bytes, record number).
  std::vector<std::pair<std::string, uint32_t>> Dump(mdx::Index* index, const char* tag) {
    std::vector<std::pair<std::string, uint32_t>> out;
    mdx::Tag* t = index->FindTag(tag);
    EXPECT_NE(t, nullptr) << tag;
    // An unknown tag is reported as a failure and yields no entries, so the caller goes on without
    // a null tag.
    if (t == nullptr) return out;
    EXPECT_EQ(index->Walk(t, [&](const mdx::Key& k, uint32_t r) {
      out.emplace_back(std::string(reinterpret_cast<const char*>(k.bytes), k.length), r);
      return true;
    }), 0);
    return out;
  }

  // The entries a tag should hold, computed from the records without the engine: sort
  // keys made by the test itself, ordered with the record numbers.
  using SortKey = std::pair<std::string, double>;
  // The key callback returns false for a record that the tag's filter leaves out. For keys aa, bb,
  // aa in records 1 to 3, the result is 1, 3, 2 ascending, 2, 1, 3 descending, and 1, 2 when
  // ascending and unique.
  std::vector<uint32_t> Expected(const std::function<bool(uint32_t, SortKey*)>& key,
                                 bool descending, bool unique) {
    std::vector<std::pair<SortKey, uint32_t>> all;
    for (uint32_t r = 1; r <= table_->RecordCount(); ++r) {
      SortKey k;
      if (key(r, &k)) all.push_back({k, r});
    }
    // Records were collected in rising number and the sort is stable, so equal keys stay in record
    // order. Descending swaps the operands instead of reversing the result, which would also
    // reverse the records inside a run of equal keys.
    std::stable_sort(all.begin(), all.end(), [&](const auto& a, const auto& b) {
      return descending ? b.first < a.first : a.first < b.first;
    });
    std::vector<uint32_t> out;
    // Equal keys are neighbours after the sort, so a unique tag keeps the first of each run, the
    // one with the lowest record number.
    for (size_t i = 0; i < all.size(); ++i)
      if (!unique || i == 0 || all[i].first != all[i - 1].first) out.push_back(all[i].second);
    return out;
  }
  std::string Field(uint32_t r, size_t from, size_t len) {
    return table_->RecordText(r).substr(from, len);
  }
  // Folds case as the tag's UPPER does, so abname1 and ABNAME1 differ only by their record numbers
  // here.
  SortKey NameKey(uint32_t r) {
    std::string s = Field(r, 1, 10);
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return {s, 0};
  }
  // The text half stays empty so that the number alone decides; compared as text, the
  // right-aligned amounts would put negative values in the wrong order.
  SortKey AmountKey(uint32_t r) { return {"", std::atof(Field(r, 11, 9).c_str())}; }
  // YYYYMMDD text sorts by date as it stands. A blank date sorts before any digit, so it comes
  // last in the descending WHEN tag.
  SortKey WhenKey(uint32_t r) { return {Field(r, 20, 8), 0}; }
  std::map<std::string, std::vector<uint32_t>> ExpectedAll(bool withUnique = true) {
    std::map<std::string, std::vector<uint32_t>> m;
    m["NAME"] = Expected([&](uint32_t r, SortKey* k) { return *k = NameKey(r), true; }, false, false);
    m["AMOUNT"] = Expected([&](uint32_t r, SortKey* k) { return *k = AmountKey(r), true; }, false, false);
    m["WHEN"] = Expected([&](uint32_t r, SortKey* k) { return *k = WhenKey(r), true; }, true, false);
    // Left out where the unique tag was dropped from the file; looking it up there would fail in
    // Dump.
    if (withUnique)
      m["CODEUNIQ"] = Expected([&](uint32_t r, SortKey* k) { return *k = {Field(r, 28, 4), 0}, true; },
                               false, true);
    // Restates the tag's filter from the raw bytes: OK must be T and the deletion mark must not be
    // set. The other tags keep deleted records.
    m["OKNAME"] = Expected([&](uint32_t r, SortKey* k) {
      *k = {Field(r, 1, 10) + Field(r, 28, 4), 0};
      return Field(r, 32, 1) == "T" && Field(r, 0, 1) != "*";
    }, false, false);
    return m;
  }
  std::vector<uint32_t> Recnos(mdx::Index* index, const char* tag) {
    std::vector<uint32_t> out;
    for (auto& e : Dump(index, tag)) out.push_back(e.second);
    return out;
  }
  // Compares record numbers only. Key bytes are covered where tests compare whole Dump results.
  void ExpectTags(mdx::Index* index, const std::map<std::string, std::vector<uint32_t>>& want) {
    for (auto& [tag, recnos] : want) EXPECT_EQ(Recnos(index, tag.c_str()), recnos) << tag;
  }

  // Records with many repeated names and amounts, so that duplicates span blocks.
  void Fill(int n, uint32_t seed) {
    // A fixed seed repeats the run, but the order of several rng() calls within one argument list
    // is up to the compiler. The records may therefore differ between builds, and expectations
    // have to come from the records, not from constants.
    std::mt19937 rng(seed);
    for (int i = 0; i < n; ++i) {
      char name[16], amount[16], when[16], code[16];
      // Five first letters, three second letters and seven digits make 105 names, or 63 once UPPER
      // folds their case, so a few hundred records are sure to repeat keys.
      std::snprintf(name, sizeof name, "%c%cname%d", "abcAB"[rng() % 5], static_cast<char>('a' + rng() % 3),
                    static_cast<int>(rng() % 7));
      std::snprintf(amount, sizeof amount, "%.2f", (static_cast<int>(rng() % 20000) - 10000) / 100.0);
      // Days stop at 28, so the date is valid in any month; about one record in ten gets a blank
      // date instead, in the Append below.
      std::snprintf(when, sizeof when, "%04d%02d%02d", 1900 + static_cast<int>(rng() % 150),
                    1 + static_cast<int>(rng() % 12), 1 + static_cast<int>(rng() % 28));
      // The code is the record count before the append, so it stays unique across several Fill
      // calls up to 10000 records, which the CODEUNIQ tag needs.
      std::snprintf(code, sizeof code, "%04d", static_cast<int>(table_->RecordCount() % 10000));
      table_->Append({name, amount, rng() % 10 == 0 ? "" : when, code, rng() % 2 ? "T" : "F"},
                     rng() % 9 == 0);
    }
  }
  // Adds the keys of a record already in the table; the null old record tells UpdateRecord that
  // there are no keys to remove. It serves for new records and for putting back keys that were
  // removed.
  int AppendKeys(uint32_t recno) {
    mdx::Index* files[] = {index_.get()};
    return mdx::UpdateRecord(files, nullptr, table_->Data(recno), recno);
  }

  std::string dir_;
  std::unique_ptr<Table> table_;
  std::unique_ptr<mdx::Index> index_;
};

TEST_F(MdxTest, KeysAddedOneByOneMatchAReindexAndSurviveAReopen) {
  Create(Tags());
  Fill(700, 1);
  ASSERT_EQ(Open(), 0);
  for (uint32_t r = 1; r <= table_->RecordCount(); ++r) ASSERT_EQ(AppendKeys(r), 0) << r;
  auto want = ExpectedAll();
  ExpectTags(index_.get(), want);
  // Keeps key bytes as well as record numbers, so the reindex below must reproduce the entries
  // made by single adds exactly, both in memory and after another reopen.
  std::map<std::string, std::vector<std::pair<std::string, uint32_t>>> added;
  for (auto& [tag, _] : want) added[tag] = Dump(index_.get(), tag.c_str());

  ASSERT_EQ(Open(), 0);  // the old index flushes as it closes
  ExpectTags(index_.get(), want);
  ASSERT_EQ(index_->Reindex(), 0);
  for (auto& [tag, entries] : added) EXPECT_EQ(Dump(index_.get(), tag.c_str()), entries) << tag;
  ASSERT_EQ(Open(), 0);
  for (auto& [tag, entries] : added) EXPECT_EQ(Dump(index_.get(), tag.c_str()), entries) << tag;
}

TEST_F(MdxTest, RewritesAndDeletesKeepEveryTagInStepAndReuseFreedBlocks) {
  auto tags = Tags();
  tags.erase(tags.begin() + 3);  // no unique tag: random rewrites would clash
  Create(tags);
  Fill(400, 2);
  ASSERT_EQ(Open(), 0);
  ASSERT_EQ(index_->Reindex(), 0);
  std::mt19937 rng(3);
  mdx::Index* files[] = {index_.get()};
  for (int i = 0; i < 1500; ++i) {
    uint32_t r = 1 + rng() % table_->RecordCount();
    // A copy, because RecordText returns a reference that is overwritten next, and UpdateRecord
    // needs the old bytes to find the keys to remove.
    std::string old = table_->RecordText(r);
    char name[16], amount[16];
    std::snprintf(name, sizeof name, "%cz%d", "abAB"[rng() % 4], static_cast<int>(rng() % 5));
    std::snprintf(amount, sizeof amount, "%d", static_cast<int>(rng() % 50));
    // Names shrink to ten different keys after UPPER, and date and code become the same
    // throughout, so the rewrites pile up long runs of duplicates. OK and the deletion mark change
    // too, which moves records in and out of OKNAME.
    table_->RecordText(r) = table_->Format({name, amount, "20200101", "0000", rng() % 2 ? "T" : "F"},
                                           rng() % 5 == 0);
    ASSERT_EQ(mdx::UpdateRecord(files, reinterpret_cast<const uint8_t*>(old.data()),
                                table_->Data(r), r), 0);
  }
  ExpectTags(index_.get(), ExpectedAll(false));
  // A record rewritten unchanged changes nothing; removing every key empties the tags,
  // and adding them again reuses the freed blocks instead of growing the file.
  EXPECT_EQ(mdx::UpdateRecord(files, table_->Data(5), table_->Data(5), 5), 0);
  // A null new record removes the keys of the old one; the table itself keeps its records, so they
  // can be added again below.
  for (uint32_t r = 1; r <= table_->RecordCount(); ++r)
    ASSERT_EQ(mdx::UpdateRecord(files, table_->Data(r), nullptr, r), 0);
  for (auto& t : tags) EXPECT_TRUE(Dump(index_.get(), t.name.c_str()).empty()) << t.name;
  ASSERT_EQ(index_->Flush(), 0);
  auto size = std::filesystem::file_size(table_->Path());
  for (uint32_t r = 1; r <= table_->RecordCount(); ++r) ASSERT_EQ(AppendKeys(r), 0);
  ASSERT_EQ(index_->Flush(), 0);
  EXPECT_EQ(std::filesystem::file_size(table_->Path()), size);
  ExpectTags(index_.get(), ExpectedAll(false));
}

// Long runs of one key span many leaves: pairs added and removed in random order land
// exactly in record number order inside their run.
TEST_F(MdxTest, RunsOfEqualKeysAcrossLeavesStayInRecordOrder) {
  Create({{"CODE", "CODE", "", false, false}, {"CODEDOWN", "CODE", "", false, true}});
  // Record numbers 1, 4, 7 and so on get aa, the next ones bb and cc: three runs of 1000 equal
  // keys.
  for (int i = 0; i < 3000; ++i) table_->Append({"", "", "", i % 3 == 0 ? "aa" : i % 3 == 1 ? "bb" : "cc", ""});
  ASSERT_EQ(Open(), 0);
  std::vector<uint32_t> order(table_->RecordCount());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i + 1;
  std::mt19937 rng(13);
  std::shuffle(order.begin(), order.end(), rng);
  mdx::Index* files[] = {index_.get()};
  for (uint32_t r : order) ASSERT_EQ(AppendKeys(r), 0);
  auto code = [&](uint32_t r, SortKey* k) { return *k = {Field(r, 28, 4), 0}, true; };
  EXPECT_EQ(Recnos(index_.get(), "CODE"), Expected(code, false, false));
  EXPECT_EQ(Recnos(index_.get(), "CODEDOWN"), Expected(code, true, false));
  auto added = Dump(index_.get(), "CODE");
  ASSERT_EQ(index_->Reindex(), 0);
  EXPECT_EQ(Dump(index_.get(), "CODE"), added);
  // Remove two thirds in random order, then add them back in another.
  std::shuffle(order.begin(), order.end(), rng);
  // After the shuffle the first 2000 are a random choice from all three runs. The other 1000 stay
  // in the index, so removals and adds happen inside runs that still hold entries.
  order.resize(2000);
  for (uint32_t r : order) ASSERT_EQ(mdx::UpdateRecord(files, table_->Data(r), nullptr, r), 0);
  std::shuffle(order.begin(), order.end(), rng);
  for (uint32_t r : order) ASSERT_EQ(AppendKeys(r), 0);
  EXPECT_EQ(Recnos(index_.get(), "CODE"), Expected(code, false, false));
  EXPECT_EQ(Recnos(index_.get(), "CODEDOWN"), Expected(code, true, false));
}

TEST_F(MdxTest, UniqueClashReturns20AndUndoesEveryEarlierChange) {
  Create(Tags());
  Fill(120, 4);
  ASSERT_EQ(Open(), 0);
  ASSERT_EQ(index_->Reindex(), 0);
  uint32_t r1 = table_->Append({"first", "1", "20000101", "X001", "T"});
  uint32_t r2 = table_->Append({"second", "1", "20000101", "X002", "T"});
  ASSERT_EQ(AppendKeys(r1), 0);
  ASSERT_EQ(AppendKeys(r2), 0);
  // A second file, over the same records, whose only tag comes after all of the first's.
  auto other = std::make_unique<Table>(Fields(), dir_ + "/U.MDX");
  other->CreateFile();
  std::vector<mdx::TagSpec> uniq = {{"NAMEU", "NAME", "", true, false}};
  ASSERT_EQ(mdx::Index::Create(other.get(), "T.DBF", uniq), 0);
  // Append makes room with a blank record, whose text is then replaced, so both tables hold the
  // same bytes under the same numbers.
  for (uint32_t r = 1; r <= table_->RecordCount(); ++r)
    other->Append({}), other->RecordText(r) = table_->RecordText(r);
  std::unique_ptr<mdx::Index> second;
  ASSERT_EQ(mdx::Index::Open(other.get(), false, &second), 0);
  ASSERT_EQ(second->Reindex(), 0);
  mdx::Index* files[] = {index_.get(), second.get()};

  auto before = ExpectedAll();
  std::vector<std::vector<std::pair<std::string, uint32_t>>> dumps;
  // Takes keys and record numbers of the five tags of the first file and the one of the second, so
  // a change left behind in either file shows up.
  auto snapshot = [&] {
    std::vector<std::vector<std::pair<std::string, uint32_t>>> d;
    for (auto& t : Tags()) d.push_back(Dump(index_.get(), t.name.c_str()));
    d.push_back(Dump(second.get(), "NAMEU"));
    return d;
  };
  dumps = snapshot();
  // An append whose code clashes in the first file, and one whose name clashes in the
  // second file after every tag of the first has changed.
  std::string a = table_->Format({"other", "2", "20000102", "X001", "T"});
  std::string b = table_->Format({"first", "3", "20000103", "X002", "T"});
  // A rewrite of an existing record onto a taken name: its old keys must come back.
  std::string c = table_->Format({"second", "4", "20000104", "X003", "T"});
  uint32_t next = r2 + 1;
  // The records are offered under number 123, one past the end, and are not put in the table. The
  // first one's code X001 belongs to r1, and the clash is found after the NAME, AMOUNT and WHEN
  // tags have changed.
  for (const std::string* rec : {&a, &b}) {
    EXPECT_EQ(mdx::UpdateRecord(files, nullptr, reinterpret_cast<const uint8_t*>(rec->data()), next),
              mdx::kUnique);
    EXPECT_EQ(snapshot(), dumps);
  }
  // X003 is free, so the first file accepts the rewrite; the clash comes from NAMEU, where r2
  // holds the name. Undoing it means removing the new keys and putting the old keys of r1 back in
  // the first file.
  EXPECT_EQ(mdx::UpdateRecord(files, table_->Data(r1), reinterpret_cast<const uint8_t*>(c.data()), r1),
            mdx::kUnique);
  EXPECT_EQ(snapshot(), dumps);
  ExpectTags(index_.get(), before);
  second.reset();
}

TEST_F(MdxTest, DamagedFilesAndBadExpressionsFailTheOpen) {
  Create(Tags());
  Fill(80, 5);
  ASSERT_EQ(Open(), 0);
  ASSERT_EQ(index_->Reindex(), 0);
  index_.reset();
  table_->TakeBack();
  std::vector<uint8_t> good;
  {
    FILE* f = std::fopen(table_->Path().c_str(), "rb");
    good.resize(std::filesystem::file_size(table_->Path()));
    ASSERT_EQ(std::fread(good.data(), 1, good.size(), f), good.size());
    std::fclose(f);
  }
  auto le32 = [](uint8_t* p, uint32_t v) { for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i)); };
  // The tag table starts at byte 544 and an entry begins with the page of its tag header; times
  // 512 that gives the header's place in the file.
  uint32_t tag0 = good[544] | good[545] << 8;  // first tag header page
  uint8_t* th = nullptr;
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
    int result;
  };
  // Offsets below 544 are in the file header; those from tag0 * 512 are in the first tag's header,
  // with the root page at 0, key length at 12, entry length at 18 and expression at 24. Broken
  // structure must give kErrFormat, while a readable expression that does not fit the table or the
  // tag's key type gives kErrExpr. The replacement expressions have the 11 characters of
  // UPPER(NAME), so the old text is fully covered.
  std::vector<Case> cases = {
      {"version", [](auto& f) { f[0] = 3; }, mdx::kErrFormat},
      {"block size in pages", [](auto& f) { f[20] = 0; }, mdx::kErrFormat},
      {"block size disagrees", [](auto& f) { f[22] = 0; f[23] = 3; }, mdx::kErrFormat},
      {"more tags than entries", [](auto& f) { f[28] = 49; }, mdx::kErrFormat},
      {"no tags", [](auto& f) { f[28] = 0; }, mdx::kErrFormat},
      {"entry length", [](auto& f) { f[26] = 16; }, mdx::kErrFormat},
      {"pages past the end", [&](auto& f) { le32(&f[32], 1 + uint32_t(f.size() / 512)); }, mdx::kErrFormat},
      {"free page outside", [&](auto& f) { le32(&f[36], 2); }, mdx::kErrFormat},
      {"tag header page outside", [&](auto& f) { le32(&f[544], 0x10000); }, mdx::kErrFormat},
      {"tag key type", [](auto& f) { f[544 + 20] = 'X'; }, mdx::kErrFormat},
      {"key length", [&](auto& f) { f[tag0 * 512 + 12] = 0; }, mdx::kErrFormat},
      {"entry length of the tag", [&](auto& f) { f[tag0 * 512 + 18] = 40; }, mdx::kErrFormat},
      {"root outside", [&](auto& f) { le32(&f[tag0 * 512], 1); }, mdx::kErrFormat},
      {"expression without end", [&](auto& f) { std::fill(&f[tag0 * 512 + 24], &f[tag0 * 512 + 244], 'A'); },
       mdx::kErrFormat},
      {"unknown function", [&](auto& f) { std::memcpy(&f[tag0 * 512 + 24], "UPPOR(NAME)", 11); }, mdx::kErrExpr},
      {"unknown field", [&](auto& f) { std::memcpy(&f[tag0 * 512 + 24], "UPPER(NAMX)", 11); }, mdx::kErrExpr},
      {"key type disagrees", [&](auto& f) { std::memcpy(&f[tag0 * 512 + 24], "AMOUNT\0\0\0\0\0", 11); },
       mdx::kErrExpr},
      {"short file", [](auto& f) { f.resize(1500); }, mdx::kErrFormat},
  };
  (void)th;
  for (auto& c : cases) {
    // Starting from the good bytes keeps the damages apart, so a result belongs to one cause.
    std::vector<uint8_t> bad = good;
    c.damage(bad);
    FILE* f = std::fopen(table_->Path().c_str(), "wb");
    std::fwrite(bad.data(), 1, bad.size(), f);
    std::fclose(f);
    EXPECT_EQ(Open(), c.result) << c.what;
    // The attempt may have made the host open the file; the handle is closed before the next case
    // rewrites it.
    table_->TakeBack();
  }
  // A damaged inner block is found when it is used, never followed out of the file.
  std::vector<uint8_t> bad = good;
  // A leaf holds 63 of these 10-byte keys, so 80 records give the root children, and byte 8 of its
  // block is the first child's page. Open accepts the file because the root itself is in range;
  // the walk meets the bad page.
  uint32_t nameRoot = bad[tag0 * 512] | bad[tag0 * 512 + 1] << 8;
  le32(&bad[nameRoot * 512 + 8], 0x7FFFFF);
  FILE* f = std::fopen(table_->Path().c_str(), "wb");
  std::fwrite(bad.data(), 1, bad.size(), f);
  std::fclose(f);
  ASSERT_EQ(Open(), 0);
  EXPECT_EQ(index_->Walk(index_->FindTag("NAME"), [](const mdx::Key&, uint32_t) { return true; }),
            mdx::kErrFormat);
}

// A change that fails halfway (here: the second block of a split comes from a damaged
// free list) leaves the tag as it was, in memory and on disk.
TEST_F(MdxTest, AChangeThatFailsHalfwayIsUndone) {
  Create({{"NAME", "NAME", "", false, false}});
  {
    // Two free blocks after the empty root: pages 8 and 10; the second one's link is bad.
    std::vector<uint8_t> f(12 * 512, 0);
    FILE* fp = std::fopen(table_->Path().c_str(), "rb");
    ASSERT_EQ(std::fread(f.data(), 1, 8 * 512, fp), 8u * 512);
    std::fclose(fp);
    // Page count 12, free list starting at page 8, page 8 linking to 10, and page 10 linking to 2,
    // which lies in the file header's area. The split of a root takes two blocks, one for the new
    // sibling and one for the new root, so the first is obtained and the second fails.
    f[32] = 12, f[36] = 8, f[8 * 512] = 10, f[10 * 512] = 2;
    fp = std::fopen(table_->Path().c_str(), "wb");
    std::fwrite(f.data(), 1, f.size(), fp);
    std::fclose(fp);
  }
  for (int i = 0; i < 64; ++i) table_->Append({"n" + std::to_string(1000 + i)});
  for (bool shared : {false, true}) {
    ASSERT_EQ(Open(shared), 0);
    mdx::Tag* tag = index_->TagAt(0);
    mdx::Key key;
    // The first pass fills the leaf: a 4-byte record number and 10-byte key round up to 16 bytes,
    // and (1024 - 12) / 16 is 63. The shared pass finds those 63 entries in the file and repeats
    // the failing add.
    if (!shared)
      for (uint32_t r = 1; r <= 63; ++r) {
        ASSERT_GT(index_->ComputeKey(tag, {table_->Data(r), r}, &key), 0);
        ASSERT_EQ(index_->Add(tag, key, r), 0);  // the root leaf is full
      }
    auto full = Dump(index_.get(), "NAME");
    ASSERT_EQ(full.size(), 63u);
    ASSERT_GT(index_->ComputeKey(tag, {table_->Data(64), 64}, &key), 0);
    EXPECT_EQ(index_->Add(tag, key, 64), mdx::kErrFormat);
    EXPECT_EQ(Dump(index_.get(), "NAME"), full);
    ASSERT_EQ(index_->Close(), 0);
    // Reading the tag again through a new index shows that the undone change did not reach the
    // disk either.
    ASSERT_EQ(Open(), 0);
    EXPECT_EQ(Dump(index_.get(), "NAME"), full);
  }
}

TEST_F(MdxTest, ExpressionsTheEngineRefuses) {
  table_->CreateFile();
  Table withBinary({{"BIN", 'X', 8}, {"NAME", 'C', 10}, {"LONGFIELDNAME", 'C', 5}}, dir_ + "/B.MDX");
  withBinary.CreateFile();
  // The cases include a field type that cannot be a key, a name longer than the format allows,
  // mixed types, missing arguments and unclosed text. OK is refused because this table has no such
  // field.
  for (const char* e : {"BIN", "STR(BIN)", "NAME+", "LONGFIELDNAME", "NOSUCH(NAME)", "NAME+1",
                        "UPPER(NAME", "OK", "SUBSTR(NAME)", "'unterminated"}) {
    std::vector<mdx::TagSpec> t = {{"T", e, "", false, false}};
    EXPECT_EQ(mdx::Index::Create(&withBinary, "B", t), mdx::kErrExpr) << e;
  }
  // A character field is a valid key but not a condition, so the filter alone causes the refusal.
  std::vector<mdx::TagSpec> badFilter = {{"T", "NAME", "NAME", false, false}};
  EXPECT_EQ(mdx::Index::Create(&withBinary, "B", badFilter), mdx::kErrExpr);
}

TEST_F(MdxTest, KeyExpressions) {
  struct Case {
    const char* expr;
    const char* key;
  };
  // Results for the one record built below. STR rounds -12.50 to -13 in three places and fills a
  // width of two with asterisks because the number does not fit. March 7 plus 30 days is April 6.
  // The shorter branch of an IIF is padded in the expression, as in 'no ', so both have one
  // length.
  std::vector<Case> cases = {
      {"UPPER(NAME)", "MIXED CASE"},
      {"LOWER(CODE)", "ab12"},
      {"SUBSTR(NAME,3,4)", "xed "},
      {"LEFT(NAME,3)+RIGHT(CODE,2)", "Mix12"},
      {"TRIM(NAME)+CODE", "Mixed caseAB12"},
      {"LTRIM(' x')+CODE", "xAB12"},
      {"NAME-CODE", "Mixed caseAB12"},
      {"STR(AMOUNT,8,2)", "  -12.50"},
      {"STR(AMOUNT,3)", "-13"},
      {"STR(AMOUNT,2)", "**"},
      {"DTOS(WHEN)", "19990307"},
      {"DTOC(WHEN)", "03/07/99"},
      {"DTOS(WHEN+30)", "19990406"},
      {"DTOS(CTOD('02/29/2000'))", "20000229"},
      {"STR(YEAR(WHEN),4)+STR(MONTH(WHEN),2)+STR(DAY(WHEN),2)", "1999 3 7"},
      {"IIF(AMOUNT<0,'neg','pos')", "neg"},
      {"IIF(OK .AND. 'ix' $ NAME,'yes','no ')", "yes"},
      {"STR(RECNO(),5)", "    7"},
      {"STR(VAL('42.5')*2,4)", "  85"},
      {"t->CODE", "AB12"},
      {"IIF(DELETED(),'d','-')", "-"},
  };
  for (auto& c : cases) {
    table_->CreateFile();
    std::vector<mdx::TagSpec> t = {{"T", c.expr, "", false, false}};
    ASSERT_EQ(mdx::Index::Create(table_.get(), "T", t), 0) << c.expr;
    ASSERT_EQ(Open(), 0) << c.expr;
    std::string rec = table_->Format({"Mixed case", "-12.50", "19990307", "AB12", "T"});
    mdx::Key key;
    // The record is passed directly with number 7 and is not in the table, which is where the
    // RECNO() case gets its value.
    int len = index_->ComputeKey(index_->TagAt(0), {reinterpret_cast<const uint8_t*>(rec.data()), 7}, &key);
    ASSERT_GT(len, 0) << c.expr;
    std::string got(reinterpret_cast<const char*>(key.bytes), len);
    // Keys have a fixed length, so the expected text is padded with blanks to it. The min keeps
    // the count from wrapping around when the key is shorter than expected; the comparison then
    // fails normally.
    EXPECT_EQ(got, std::string(c.key) + std::string(len - std::min<size_t>(len, strlen(c.key)), ' '))
        << c.expr;
  }
}

TEST_F(MdxTest, ReindexGivesRecnoTheRecordBeingIndexed) {
  // The host's current record stays 1 during the reindex. If RECNO() took its value from there,
  // the keys would be equal and the unique tag would keep one entry instead of 50.
  Create({{"BYREC", "STR(RECNO(),6)", "", true, true}});
  Fill(50, 6);
  ASSERT_EQ(Open(), 0);
  ASSERT_EQ(index_->Reindex(), 0);
  auto entries = Dump(index_.get(), "BYREC");
  ASSERT_EQ(entries.size(), 50u);
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].second, 50 - i);
    EXPECT_EQ(std::atoi(entries[i].first.c_str()), static_cast<int>(50 - i));
  }
}

TEST_F(MdxTest, SharedModeSeesTheOtherWritersChangesAndHandlesAreReopened) {
  Create(Tags());
  Fill(60, 7);
  // A second host on the same index file, with its own handle and its own copy of the records,
  // stands for another program.
  Table second(Fields(), table_->Path());
  for (uint32_t r = 1; r <= table_->RecordCount(); ++r) second.Append({}), second.RecordText(r) = table_->RecordText(r);
  ASSERT_EQ(Open(true), 0);
  std::unique_ptr<mdx::Index> other;
  ASSERT_EQ(mdx::Index::Open(&second, true, &other), 0);
  ASSERT_EQ(index_->Reindex(), 0);
  // The other index was opened before the reindex, so it has to notice the change and read the
  // file again.
  ExpectTags(other.get(), ExpectedAll());
  // Appends through the other writer, with this host's handle taken back in between.
  Fill(100, 8);
  mdx::Index* files[] = {other.get()};
  for (uint32_t r = 61; r <= table_->RecordCount(); ++r) {
    second.Append({}), second.RecordText(r) = table_->RecordText(r);
    ASSERT_EQ(mdx::UpdateRecord(files, nullptr, second.Data(r), r), 0) << r;
  }
  int reopens = table_->reopens;
  table_->TakeBack();
  ExpectTags(index_.get(), ExpectedAll());
  // One reopen must serve the walks over all five tags.
  EXPECT_EQ(table_->reopens, reopens + 1);
  // Without a handle every operation fails instead of touching anything.
  table_->TakeBack();
  table_->refuseReopen = true;
  mdx::Key key;
  table_->current = 3;
  // The key comes from the host's current record and needs no file, so it can still be computed;
  // the add that follows needs the handle and must fail.
  ASSERT_GT(index_->CurrentKey(index_->TagAt(0), &key), 0);
  EXPECT_EQ(index_->Add(index_->TagAt(0), key, 3), mdx::kError);
  table_->refuseReopen = false;
  EXPECT_EQ(other->Close(), 0);
  // A closed index refuses changes in the same way, although its host could still supply a handle.
  EXPECT_EQ(other->Add(other->TagAt(0), key, 3), mdx::kError);
}

// Every tag of a file this engine maintained, read by another program (Perl's XBase) in key
// order with the right record numbers and key values, against an order computed from the
// .DBF alone.
TEST_F(MdxTest, TagsAreReadByXBaseInTheOrderTheTableCallsFor) {
  Create(Tags());
  Fill(400, 10);
  ASSERT_EQ(Open(), 0);
  ASSERT_EQ(index_->Reindex(), 0);
  Fill(300, 11);
  // Records 1 to 400 were indexed by the reindex and 401 to 700 by single adds, so the other
  // program reads blocks built both ways.
  for (uint32_t r = 401; r <= table_->RecordCount(); ++r) ASSERT_EQ(AppendKeys(r), 0);
  std::mt19937 rng(12);
  mdx::Index* files[] = {index_.get()};
  for (int i = 0; i < 400; ++i) {
    uint32_t r = 1 + rng() % table_->RecordCount();
    // Copied before the reference below changes the record, since the old keys are computed from
    // these bytes.
    std::string old = table_->RecordText(r);
    std::string& rec = table_->RecordText(r);
    if (i % 3 == 0) {
      rec[0] = rec[0] == '*' ? ' ' : '*';  // deleted and recalled records stay indexed
    } else {
      char amount[16];
      // The values lie between -285.71 and 285.57, so the text is exactly nine characters and the
      // replacement keeps the later fields in place. Name, date and code are left alone, so the
      // unique tag cannot clash.
      std::snprintf(amount, sizeof amount, "%9.2f", (static_cast<int>(rng() % 4000) - 2000) / 7.0);
      rec.replace(11, 9, amount);
      rec[32] = rng() % 2 ? 'T' : 'F';
    }
    ASSERT_EQ(mdx::UpdateRecord(files, reinterpret_cast<const uint8_t*>(old.data()),
                                table_->Data(r), r), 0);
  }
  // Closing flushes the index, which must be complete on disk before another process reads it. The
  // table stays, as it still has to write the .DBF.
  index_.reset();
  table_->WriteDbf(dir_ + "/T.DBF");
  std::string cmd = "perl " MDX_TEST_DIR "/check_tags.pl " + dir_ + "/T.DBF " + table_->Path();
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  // pclose waits for the script and returns its exit status; the collected output is shown when
  // that is not 0.
  EXPECT_EQ(pclose(p), 0) << out;
  EXPECT_EQ(out, "checked\n");
}

}  // namespace
