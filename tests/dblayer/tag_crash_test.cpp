// A process killed at any file change while appends, modifies and deletes keep a tag up to
// date: at the next open the companion is sound (a tree change cut off half-way is noticed
// by its mark and the indexes are rebuilt) and the tag lists exactly the live records.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "adxcheck.h"
#include "core/dos.h"
#include "crashchild.h"
#include "fixture.h"
#include "talwexpr.h"

namespace {

namespace fs = std::filesystem;

// The key set of the table's first field (the one-field key NAME).
ExprSet* NameKey(TableHandle* h) {
  ExprSet* set = nullptr;
  EXPRCREATES(&set);
  const FieldDesc& f = h->fields[0];
  const uint16_t size = DbFieldStorageSize(&f);
  uint8_t code[10] = {25, 21, static_cast<uint8_t>(f.type), 0, 0, 0, 0, 0, 0, 0};
  std::memcpy(code + 7, &size, 2);
  EXPRADDS(code, sizeof code, f.type, size, 1, &set);
  return set;
}

class TagCrashTest : public LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    TableHandle* h = Create("T", 1, {Field("NAME", DB_FT_TEXT, 10)});
    ASSERT_NE(h, nullptr);
    for (int i = 0; i < 300; ++i) Insert(h, "k" + std::to_string(i % 37));
    ASSERT_NE(Tag(h), 0);
    DbCloseTable(h);
    pristine_ = dir_ + "/pristine";
    fs::create_directory(pristine_);
    for (const char* f : {"T.dbf", "T.ADX"}) fs::copy_file(Path(f), pristine_ + "/" + f);
  }
  static void Insert(TableHandle* h, const std::string& name) {
    std::vector<uint8_t> rec(h->valueRecordSize);
    DbSetValueText(rec.data(), h->fields[0], name.c_str());
    ASSERT_EQ(DbInsertRecord(h, rec.data()), 0);
  }
  static uint16_t Tag(TableHandle* h) {
    ExprSet* set = NameKey(h);
    uint16_t tag = 0;
    EXPECT_EQ(DbIndex(h, 0, set, 1, 0, &tag), 0);
    EXPRDELS(set);
    return tag;
  }
  // The changes of the child: appends that split leaves, a modify that moves a key, a
  // delete; each acknowledged through the pipe.
  static void Work(TableHandle* h, const std::function<void()>& ack) {
    for (int i = 0; i < 40; ++i) {
      Insert(h, i % 2 ? "k5" : "zz" + std::to_string(i));
      ack();
    }
    std::vector<uint8_t> rec(h->valueRecordSize);
    DbSetValueRecno(rec.data(), 7);
    DbSetValueText(rec.data(), h->fields[0], "aa");
    if (DbModifyRecord(h, rec.data()) != 0) _exit(5);
    const uint32_t gone = 9;
    if (DbDeleteRecord(h, 1, &gone) != 0) _exit(5);
  }
  // Runs the child, killed at change n (0: not at all); the changes it made.
  uint32_t Child(uint32_t crashAt) {
    const CrashOutcome child = RunCrashChild(
        Path("T"), crashAt, [](TableHandle* h) { Tag(h); },
        [](TableHandle* h, const std::function<void()>& ack) { Work(h, ack); });
    EXPECT_TRUE(child.status == 0 || child.status == kDosCrashExit) << "child status " << child.status;
    return child.changes;
  }
  // The table's live records in key order from a full scan, and as the tag lists them.
  void Expect(uint32_t at) {
    TableHandle* h = Open("T");
    ASSERT_NE(h, nullptr) << "killed at " << at;
    std::vector<std::pair<std::string, uint32_t>> scan, tagged;
    std::vector<uint8_t> rec(h->valueRecordSize);
    uint16_t count = 1;
    for (int16_t rc = DbReadFirst(h, 0, &count, rec.data()); rc == 0 && count == 1;
         rc = DbReadNext(h, 0, nullptr, DbValueRecno(rec.data()), &count, rec.data()))
      scan.push_back({DbValueText(rec.data(), h->fields[0]), DbValueRecno(rec.data())});
    std::sort(scan.begin(), scan.end());
    const uint16_t tag = Tag(h);
    count = 1;
    for (int16_t rc = DbReadFirst(h, tag, &count, rec.data()); rc == 0 && count == 1;) {
      tagged.push_back({DbValueText(rec.data(), h->fields[0]), DbValueRecno(rec.data())});
      const std::string key = std::string(1, '\0') + tagged.back().first + std::string(1, '\0');
      rc = DbReadNext(h, tag, key.data(), DbValueRecno(rec.data()), &count, rec.data());
    }
    EXPECT_EQ(tagged, scan) << "killed at " << at;
    DbCloseTable(h);
    const AdxCheckReport r = AdxCheckFile(Path("T.ADX"));
    EXPECT_TRUE(r.ok()) << "killed at " << at << ":\n" << r.Text();
  }
  void Restore() {
    for (const char* f : {"T.dbf", "T.ADX"})
      fs::copy_file(pristine_ + "/" + f, Path(f), fs::copy_options::overwrite_existing);
  }

  std::string pristine_;
};

TEST_F(TagCrashTest, AKillAtAnyChangeLeavesTheTagEqualToTheRecords) {
  Restore();
  const uint32_t changes = Child(0);
  ASSERT_GT(changes, 40u);
  ASSERT_NO_FATAL_FAILURE(Expect(0));
  for (uint32_t n = 1; n <= changes; ++n) {
    Restore();
    Child(n);
    ASSERT_NO_FATAL_FAILURE(Expect(n));
  }
}

}  // namespace
