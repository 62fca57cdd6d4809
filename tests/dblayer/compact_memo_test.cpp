// Compaction of tables with memo and picture values in the three memo layouts, and the
// completion of a replacement that a crash cut off between the memo file and the .DBF.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <dirent.h>
#include <fstream>
#include <string>
#include <vector>

#include "engine/table.h"
#include "fixture.h"

namespace {

// Positions in the field list that Make gives to Create; they must change together with it.
constexpr uint16_t kNote = 1, kPic = 2;

class CompactMemoTest : public LayerTest, public ::testing::WithParamInterface<uint16_t> {
 protected:
  std::string MemoExt() const { return GetParam() == 2 ? ".fpt" : ".dbt"; }
  TableHandle* Make(const std::string& name) {
    return Create(name, GetParam(), {Field("Name", DB_FT_TEXT, 10), Field("Note", DB_FT_MEMO),
                                     Field("Pic", DB_FT_PICTURE)});
  }
  // All fields are set to null first, so the new record refers to no memo block until Write gives
  // it one. The record number is taken from the same buffer after the insert.
  uint32_t Insert(TableHandle* h, const char* name) {
    std::vector<uint8_t> rec(h->valueRecordSize);
    for (uint16_t i = 0; i < h->fieldCount; ++i) DbSetValueNull(rec.data(), h->fields[i]);
    DbSetValueText(rec.data(), h->fields[0], name);
    EXPECT_EQ(DbInsertRecord(h, rec.data()), 0);
    return DbValueRecno(rec.data());
  }
  void Write(TableHandle* h, uint32_t recno, uint16_t field, const std::string& value) {
    uint8_t ref[5] = {};
    // A note is stored with its closing NUL, which c_str() supplies, so its size is one more than
    // its length. A picture may hold zero bytes and is passed with its bare length.
    const uint32_t size = static_cast<uint32_t>(value.size()) + (field == kPic ? 0 : 1);
    const int16_t rc = DbWriteMemo(h, recno, field, ref, size, value.c_str());
    EXPECT_EQ(rc, 0) << DbResultText(rc);
  }
  // The name and the two memo values of record recno, read through the record's values.
  std::vector<std::string> Row(TableHandle* h, uint32_t recno) {
    std::vector<uint8_t> rec(h->valueRecordSize);
    uint16_t count = 1;
    EXPECT_EQ(DbReadRecord(h, &count, &recno, rec.data(), 0), 0);
    std::vector<std::string> row{DbValueText(rec.data(), h->fields[0])};
    for (uint16_t field : {kNote, kPic}) {
      std::vector<char> buf(100000);
      uint32_t size = static_cast<uint32_t>(buf.size()), got = 0;
      // The block reference comes from the record just read, so a value moved by compaction is
      // found only if the record was given its new place.
      const int16_t rc = DbReadMemo(h, recno, field, rec.data() + h->fields[field].valueOffset,
                                    &size, buf.data(), &got, 0, 0);
      EXPECT_EQ(rc, 0) << DbResultText(rc);
      if (field == kPic) row.emplace_back(buf.data(), got);
      else row.emplace_back(got ? std::string(buf.data(), got - 1) : std::string());
    }
    return row;
  }
  // Collects working files by name: those that begin with "dbf" and the .RPL notes of a
  // replacement.
  std::vector<std::string> Leftovers() {
    std::vector<std::string> names;
    DIR* d = opendir(dir_.c_str());
    while (dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n.rfind("dbf", 0) == 0 || n.find(".RPL") != std::string::npos) names.push_back(n);
    }
    closedir(d);
    return names;
  }
  // A missing file gives -1, which the tests below use to ask whether a file exists.
  off_t Size(const std::string& name) {
    struct stat st{};
    return stat(Path(name).c_str(), &st) == 0 ? st.st_size : -1;
  }
};

std::string Picture() {
  std::string p;
  // Since 7 is odd, the bytes run through all 256 values, zero included and first of all, so code
  // that treats a picture as text would cut it.
  for (int i = 0; i < 700; ++i) p += static_cast<char>(i * 7);
  return p;
}

TEST_P(CompactMemoTest, ValuesFollowTheirRecordsAndNoBlockIsLeftUnused) {
  TableHandle* h = Make("T");
  ASSERT_NE(h, nullptr);
  const std::string longText(1500, 'x'), pic = Picture();
  for (const char* n : {"one", "two", "three", "four"}) Insert(h, n);
  // The note grows from 400 to 800 to 1200 characters; only the last version may survive the
  // compaction.
  for (int round = 1; round <= 3; ++round) Write(h, 1, kNote, longText.substr(0, 400 * round));
  Write(h, 2, kNote, "gone with its record");
  Write(h, 3, kNote, "kept");
  Write(h, 3, kPic, pic);
  Write(h, 4, kNote, "last");
  const uint32_t two = 2;
  ASSERT_EQ(DbDeleteRecord(h, 1, &two), 0);

  ASSERT_EQ(DbCompactTable(h), 0);
  // Records are numbered anew without the deleted one: "three" moves from 3 to 2 and "four" from 4
  // to 3, each with its own values.
  const std::vector<std::vector<std::string>> want = {
      {"one", longText.substr(0, 1200), ""}, {"three", "kept", pic}, {"four", "last", ""}};
  for (uint32_t r = 1; r <= 3; ++r) EXPECT_EQ(Row(h, r), want[r - 1]) << r;
  EXPECT_TRUE(Leftovers().empty());
  DbCloseTable(h);

  // The packed memo file is as large as one written with only the kept values.
  TableHandle* fresh = Make("F");
  ASSERT_NE(fresh, nullptr);
  // Each value is written once, in record order and note before picture, so this file has no
  // replaced or deleted values to carry.
  for (const auto& row : want) {
    const uint32_t r = Insert(fresh, row[0].c_str());
    Write(fresh, r, kNote, row[1]);
    if (!row[2].empty()) Write(fresh, r, kPic, row[2]);
  }
  DbCloseTable(fresh);
  EXPECT_EQ(Size("T" + MemoExt()), Size("F" + MemoExt()));

  // The rows were read above through the handle that did the compaction; a new open shows that the
  // files alone hold the same.
  TableHandle* again = Open("T", GetParam());
  ASSERT_NE(again, nullptr);
  for (uint32_t r = 1; r <= 3; ++r) EXPECT_EQ(Row(again, r), want[r - 1]) << r;
  DbCloseTable(again);
}

TEST_P(CompactMemoTest, AnOpenCompletesAReplacementCutOffHalfWay) {
  // A crash left the note, the copy's .DBF, and the memo file already in place.
  for (const char* name : {"T", "NEW1"}) {
    TableHandle* h = Make(name);
    ASSERT_NE(h, nullptr);
    const uint32_t r = Insert(h, name);
    Write(h, r, kNote, std::string("note of ") + name);
    DbCloseTable(h);
  }
  // T now has its old .DBF beside the memo file of NEW1, whose own .DBF still waits under its own
  // name.
  ASSERT_EQ(rename(Path("NEW1" + MemoExt()).c_str(), Path("T" + MemoExt()).c_str()), 0);
  // The note holds the copy's name without an extension. The unnamed stream is closed at the end
  // of the statement, so the text is in the file before the open below looks for it.
  std::ofstream(Path("T.RPL")) << "NEW1";
  TableHandle* h = Open("T", GetParam());
  ASSERT_NE(h, nullptr);
  // The row must come wholly from the copy, and the two checks after it show that the copy's .DBF
  // and the note are gone once the replacement is completed.
  EXPECT_EQ(Row(h, 1), (std::vector<std::string>{"NEW1", "note of NEW1", ""}));
  EXPECT_EQ(Size("NEW1.dbf"), -1);
  EXPECT_EQ(Size("T.RPL"), -1);
  DbCloseTable(h);

  // A note that names anything but a copy beside the table is left alone.
  std::ofstream(Path("T.RPL")) << "../T";
  h = Open("T", GetParam());
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(Row(h, 1)[0], "NEW1");
  EXPECT_NE(Size("T.RPL"), -1);
  DbCloseTable(h);
}

// The parameter goes to Create and Open as the table's level and also picks the memo extension:
// .fpt for 2, .dbt for 0 and 1.
INSTANTIATE_TEST_SUITE_P(Layouts, CompactMemoTest, ::testing::Values(0, 1, 2));

}  // namespace
