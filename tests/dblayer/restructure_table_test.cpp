// Restructure: renames in place, changed widths and types with their conversions, dropped
// and added fields, memo values and deleted records kept, and the refusals.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/dos.h"
#include "adxcheck.h"
#include "core/le.h"
#include "engine/password.h"
#include "engine/table.h"
#include "fixture.h"
#include "talwexpr.h"
#include "win/paths.h"

namespace {

// Each test creates a table, fills it, passes a list of field changes through Alter to
// DbAlterTable and then checks the result both through the engine and in the raw file. Entry
// builds one change: an old field number with new attributes, type -1 to drop the field, or number
// -1 to add one; old fields that are not listed stay as they are. Stored and DeletionByte read the
// file from disk through the layout in h_, so h_ must already describe the new structure. TearDown
// closes h_ unless the test has set it to null.
class RestructureTest : public LayerTest {
 protected:
  void TearDown() override {
    if (h_) DbCloseTable(h_);
    LayerTest::TearDown();
  }
  // A request entry that keeps or changes old field no (-1: a new field).
  static FieldDesc Entry(int16_t no, const char* name, int16_t type, uint16_t width = 0,
                         int16_t decimals = 0) {
    FieldDesc f = Field(name, type, width, decimals);
    f.fieldNo = no;
    return f;
  }
  // The list is taken by value because DbAlterTable needs a pointer to entries it may write to. h_
  // is passed by address.
  int16_t Alter(std::vector<FieldDesc> request) {
    return DbAlterTable(&h_, static_cast<uint16_t>(request.size()), request.data());
  }
  // The stored bytes of field f of record n.
  std::string Stored(uint32_t n, uint16_t f) {
    const std::vector<uint8_t> b = Bytes(h_->path);
    // The .DBF header keeps its own length at byte 8 and the record length at byte 10, both with
    // the low byte first. Record numbers start at 1, hence the n - 1 below.
    const uint32_t h = LeGet16(&b[8]), r = LeGet16(&b[10]);
    const FieldDesc& d = h_->fields[f];
    // The field ends where the next one in storage begins, or at the end of the record if it is
    // the last. The declared width would not do: a number of width 4 with 1 decimal takes 6 bytes.
    // With offsets 1, 6, 12 and 13, field 1 is cut from 6 to 12.
    uint16_t end = static_cast<uint16_t>(r);
    for (uint16_t i = 0; i < h_->fieldCount; ++i)
      if (h_->fields[i].storageOffset > d.storageOffset && h_->fields[i].storageOffset < end)
        end = h_->fields[i].storageOffset;
    return std::string(b.begin() + h + (n - 1) * r + d.storageOffset,
                       b.begin() + h + (n - 1) * r + end);
  }
  // The first byte of a record is a blank while it is live and a star once it is deleted.
  uint8_t DeletionByte(uint32_t n) {
    const std::vector<uint8_t> b = Bytes(h_->path);
    return b[LeGet16(&b[8]) + (n - 1) * LeGet16(&b[10])];
  }
  TableHandle* h_ = nullptr;
};

TEST_F(RestructureTest, ARenameRewritesOnlyTheDescriptors) {
  h_ = Create("R", 1, {Field("NAME", DB_FT_TEXT, 8), Field("QTY", DB_FT_NUMBER, 4)});
  ASSERT_NE(h_, nullptr);
  std::vector<uint8_t> rec(h_->valueRecordSize);
  DbSetValueText(rec.data(), h_->fields[0], "pear");
  DbSetValueNumber(rec.data(), h_->fields[1], 12);
  ASSERT_EQ(DbInsertRecord(h_, rec.data()), 0);
  uint32_t out = 0;
  // Field 1 gets a sequence standing at 100. It is kept outside the field descriptors, so it can
  // tell whether the rename reached the companion as well.
  ASSERT_EQ(DbWriteSequence(h_, &out, 1, 100, 0x80000000u, 0x7FFFFFFF, 1, 0), 0);
  const std::vector<uint8_t> before = Bytes(h_->path);
  ASSERT_EQ(Alter({Entry(1, "Quantity", DB_FT_NUMBER, 4)}), 0);
  const std::vector<uint8_t> after = Bytes(h_->path);
  // Equal sizes have to be certain first, because std::equal below walks the second file for the
  // length of the first.
  ASSERT_EQ(after.size(), before.size());
  // Everything from the end of the header on must be identical, which shows that no record was
  // rewritten.
  const uint32_t h = LeGet16(&before[8]);
  EXPECT_TRUE(std::equal(before.begin() + h, before.end(), after.begin() + h));
  // The descriptor of field 1 starts at 32 + 32 = 64. The .DBF holds the name in capitals, while
  // the handle keeps the spelling of the request.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&after[64])), "QUANTITY");
  EXPECT_STREQ(h_->fields[1].name, "Quantity");
  // The companion knows the new name: its sequence is still there after a reopen.
  DbCloseTable(h_);
  h_ = Open("R");
  ASSERT_NE(h_, nullptr);
  EXPECT_STREQ(h_->fields[1].name, "Quantity");
  uint32_t v = 0;
  EXPECT_EQ(DbGetSequence(h_, 1, 0, &v), 0);
  EXPECT_EQ(v, 100u);
}

// Time and picture fields carry a mark in their .DBF names; a rename of one must still be
// recognised by the companion at the next open, which keeps the field's sequence.
TEST_F(RestructureTest, ARenamedTimeOrPictureFieldKeepsItsCompanionDefinition) {
  struct Case {
    int16_t type;
    const char* name;
  };
  for (const Case& c : {Case{DB_FT_TIME, "Started"}, Case{DB_FT_PICTURE, "Photo"}}) {
    SCOPED_TRACE(c.name);
    h_ = Create(c.name, 1, {Field("NAME", DB_FT_TEXT, 8), Field("WHEN", c.type, 0)});
    ASSERT_NE(h_, nullptr);
    uint32_t out = 0;
    ASSERT_EQ(DbWriteSequence(h_, &out, 1, 100, 0x80000000u, 0x7FFFFFFF, 1, 0), 0);
    // The field was created with width 0, so the width the engine gave it is passed back. The
    // entry then differs from the old field in its name alone.
    ASSERT_EQ(Alter({Entry(1, c.name, c.type, h_->fields[1].width)}), 0);
    DbCloseTable(h_);
    h_ = Open(c.name);
    ASSERT_NE(h_, nullptr);
    EXPECT_STREQ(h_->fields[1].name, c.name);
    EXPECT_EQ(h_->fields[1].type, c.type);
    uint32_t v = 0;
    EXPECT_EQ(DbGetSequence(h_, 1, 0, &v), 0);
    EXPECT_EQ(v, 100u);
    DbCloseTable(h_);
    // After the last round TearDown would otherwise close the handle a second time.
    h_ = nullptr;
  }
}

// Tags over fields that survive go on with keys of the new records (their fields renumbered);
// a tag over a dropped field goes, and so does an expression over a field of a new width.
TEST_F(RestructureTest, TagsOverSurvivingFieldsAreCarriedOver) {
  h_ = Create("G", 1, {Field("OLD", DB_FT_TEXT, 3), Field("NAME", DB_FT_TEXT, 8),
                       Field("QTY", DB_FT_NUMBER, 4)});
  ASSERT_NE(h_, nullptr);
  const struct {
    const char* name;
    int qty;
  } rows[] = {{"pear", 30}, {"fig", 10}, {"plum", 20}, {"apple", 20}};
  for (const auto& r : rows) {
    std::vector<uint8_t> rec(h_->valueRecordSize);
    DbSetValueText(rec.data(), h_->fields[0], "x");
    DbSetValueText(rec.data(), h_->fields[1], r.name);
    DbSetValueNumber(rec.data(), h_->fields[2], r.qty);
    ASSERT_EQ(DbInsertRecord(h_, rec.data()), 0);
  }
  // Record 2 is deleted before any tag is built, so its number is missing from every order
  // expected below.
  const uint32_t gone[] = {2};
  ASSERT_EQ(DbDeleteRecord(h_, 1, gone), 0);
  // Builds a tag over the given fields, or finds the one that already has this key, and returns
  // its number. The key belongs to the caller and is freed here. The check is an EXPECT because an
  // ASSERT cannot be used where a value is returned.
  auto makeTag = [&](std::vector<const char*> formulas) {
    ExprSet* key = IndexKey(h_, formulas);
    uint16_t tag = 0;
    EXPECT_EQ(DbIndex(h_, 0, key, 1, 0, &tag), 0);
    EXPRDELS(key);
    return tag;
  };
  makeTag({"OLD"});
  makeTag({"QTY"});
  makeTag({"QTY", "NAME"});
  auto recordsOf = [](const AdxCheckTag& tag) {
    std::vector<uint32_t> order;
    for (const AdxCheckPair& p : tag.pairs) order.push_back(p.recno);
    return order;
  };

  // OLD dropped: NAME moves from field 1 to 0, QTY from 2 to 1.
  ASSERT_EQ(Alter({Entry(0, "OLD", -1)}), 0);
  ASSERT_EQ(h_->fieldCount, 2);
  AdxCheckReport report = AdxCheckFile(Path("G.ADX"));
  ASSERT_TRUE(report.ok()) << report.Text();
  // Three tags were made and the one over OLD is gone.
  ASSERT_EQ(report.tags.size(), 2u);
  // QTY was field 2 and is now field 1, so the tag must name the new number. A tag over several
  // fields has no single field and reports -1.
  EXPECT_EQ(report.tags[0].field, 1);
  // Records 3 and 4 both hold 20, and equal keys keep record order, so 3 comes before 4 and then
  // 30 in record 1. The second tag also sorts by name, which puts apple (4) before plum (3).
  EXPECT_EQ(recordsOf(report.tags[0]), (std::vector<uint32_t>{3, 4, 1}));
  EXPECT_EQ(report.tags[1].field, -1);
  EXPECT_EQ(recordsOf(report.tags[1]), (std::vector<uint32_t>{4, 3, 1}));
  // The caller finds them under their keys over the new fields, without a new build.
  EXPECT_EQ(makeTag({"QTY"}), 1);
  EXPECT_EQ(makeTag({"QTY", "NAME"}), 2);
  // Still two tags: the calls above found the carried ones. A new build would have added to the
  // directory.
  EXPECT_EQ(AdxCheckFile(Path("G.ADX")).tags.size(), 2u);
  DbCloseTable(h_);
  h_ = Open("G");
  ASSERT_NE(h_, nullptr);
  // Reading through each tag after a reopen shows that the engine itself can use them, not just
  // the checker. NAME is field 0 by now.
  for (const auto& [tag, first] : {std::pair{1, "plum"}, std::pair{2, "apple"}}) {
    std::vector<uint8_t> rec(h_->valueRecordSize);
    uint16_t count = 1;
    ASSERT_EQ(DbReadFirst(h_, static_cast<uint16_t>(tag), &count, rec.data()), 0);
    EXPECT_EQ(DbValueText(rec.data(), h_->fields[0]), std::string(first));
  }

  // NAME widened: the compiled expression holds its old size and goes.
  ASSERT_EQ(Alter({Entry(0, "NAME", DB_FT_TEXT, 12)}), 0);
  report = AdxCheckFile(Path("G.ADX"));
  ASSERT_TRUE(report.ok()) << report.Text();
  // Only the tag over QTY alone is left, with the same field number and the same order as before.
  ASSERT_EQ(report.tags.size(), 1u);
  EXPECT_EQ(report.tags[0].field, 1);
  EXPECT_EQ(recordsOf(report.tags[0]), (std::vector<uint32_t>{3, 4, 1}));
}

TEST_F(RestructureTest, ChangedFieldsAreConvertedAndRecordsKeepTheirNumbers) {
  h_ = Create("R", 1, {Field("NAME", DB_FT_TEXT, 10), Field("AMOUNT", DB_FT_NUMBER, 6, 2),
                       Field("ANSWER", DB_FT_TEXT, 6), Field("GONE", DB_FT_TEXT, 4)});
  ASSERT_NE(h_, nullptr);
  struct Row {
    const char* name;
    double amount;
    const char* answer;
  } rows[] = {{"ALPHABETA", 123.45, "Yes"}, {"deleted", 1, "no"}, {"GAMMA", 99999.99, "no"},
              {"DELTA", 0.04, "Maybe"}};
  for (const Row& r : rows) {
    std::vector<uint8_t> rec(h_->valueRecordSize);
    DbSetValueText(rec.data(), h_->fields[0], r.name);
    DbSetValueNumber(rec.data(), h_->fields[1], r.amount);
    DbSetValueText(rec.data(), h_->fields[2], r.answer);
    DbSetValueText(rec.data(), h_->fields[3], "x");
    ASSERT_EQ(DbInsertRecord(h_, rec.data()), 0);
  }
  const uint32_t two = 2;
  ASSERT_EQ(DbDeleteRecord(h_, 1, &two), 0);
  TableHandle* before = h_;

  // One request mixes all kinds of change: a shorter text, a narrower number, a text turned into a
  // logical, a dropped field and a new one, which lands last.
  ASSERT_EQ(Alter({Entry(0, "NAME", DB_FT_TEXT, 5), Entry(1, "AMOUNT", DB_FT_NUMBER, 4, 1),
                   Entry(2, "ANSWER", DB_FT_LOGICAL), Entry(3, "GONE", -1),
                   Entry(-1, "ADDED", DB_FT_NUMBER, 3)}),
            0);
  EXPECT_EQ(h_, before);  // the caller's handle stays valid
  ASSERT_EQ(h_->fieldCount, 4);
  EXPECT_STREQ(h_->fields[3].name, "ADDED");
  // The bytes expected in each record. 123.45 is rounded to one decimal as 123.5; 99999.99 would
  // need eight characters where six fit, so the field is filled with stars; 0.04 rounds to 0.0.
  // Yes and no become T and F, and a word that is neither becomes a blank. A null name stands for
  // the deleted record.
  struct Want {
    const char* name;
    const char* amount;
    const char* answer;
  } want[] = {{"ALPHA", " 123.5", "T"}, {nullptr, nullptr, nullptr}, {"GAMMA", "******", "F"},
              {"DELTA", "   0.0", " "}};
  for (uint32_t n = 1; n <= 4; ++n) {
    if (!want[n - 1].name) {
      // The deleted record is carried over as deleted rather than squeezed out; otherwise records
      // 3 and 4 would move up by one.
      EXPECT_EQ(DeletionByte(n), '*');
      continue;
    }
    EXPECT_EQ(DeletionByte(n), ' ');
    EXPECT_EQ(Stored(n, 0), want[n - 1].name);
    EXPECT_EQ(Stored(n, 1), want[n - 1].amount) << n;
    EXPECT_EQ(Stored(n, 2), want[n - 1].answer) << n;
    // An added field has no old value, so it is blank in the kept records.
    EXPECT_EQ(Stored(n, 3), "   ");
  }
  // Nothing of the new table is left beside it.
  for (const auto& e : std::filesystem::directory_iterator(dir_))
    EXPECT_NE(e.path().filename().string().rfind("dbf", 0), 0u) << e.path();
  // The table goes on: appends follow the kept records.
  std::vector<uint8_t> rec(h_->valueRecordSize);
  DbSetValueText(rec.data(), h_->fields[0], "NEW");
  ASSERT_EQ(DbInsertRecord(h_, rec.data()), 0);
  // Four records were kept, the deleted one included, so the next number is 5.
  EXPECT_EQ(DbValueRecno(rec.data()), 5u);
}

TEST_F(RestructureTest, MemoValuesStayAndDroppingTheOnlyMemoFieldDeletesTheMemoFile) {
  h_ = Create("R", 1, {Field("NAME", DB_FT_TEXT, 8), Field("NOTE", DB_FT_MEMO)});
  ASSERT_NE(h_, nullptr);
  std::vector<uint8_t> rec(h_->valueRecordSize);
  DbSetValueText(rec.data(), h_->fields[0], "pear");
  DbSetValueNull(rec.data(), h_->fields[1]);
  ASSERT_EQ(DbInsertRecord(h_, rec.data()), 0);
  uint8_t ref[5];
  // The size of 5 includes the terminating zero of the text.
  ASSERT_EQ(DbWriteMemo(h_, 1, 1, ref, 5, "note"), 0);
  // Another field changes: the record is written anew and its memo value stays with it.
  ASSERT_EQ(Alter({Entry(0, "NAME", DB_FT_TEXT, 6)}), 0);
  // A change of structure can change valueRecordSize, so the buffer is sized anew before it is
  // read into.
  rec.assign(h_->valueRecordSize, 0);
  uint16_t count = 1;
  const uint32_t one = 1;
  ASSERT_EQ(DbReadRecord(h_, &count, &one, rec.data(), 0), 0);
  char text[16];
  uint32_t size = sizeof text, got = 0;
  ASSERT_EQ(DbReadMemo(h_, 1, 1, rec.data() + h_->fields[1].valueOffset, &size, text, &got, 0, 0), 0);
  EXPECT_STREQ(text, "note");

  struct stat st{};
  // The memo file must be seen here first, or its absence after the next restructure would prove
  // nothing.
  ASSERT_EQ(stat(Path("R.dbt").c_str(), &st), 0);
  ASSERT_EQ(Alter({Entry(1, "NOTE", -1)}), 0);
  EXPECT_NE(stat(Path("R.dbt").c_str(), &st), 0);
  // Version byte 0x03 marks a dBASE III table without a memo file.
  EXPECT_EQ(Bytes(h_->path)[0], 0x03);
  EXPECT_EQ(Stored(1, 0), "pear  ");

  // A table must keep at least one field, so dropping the last one is refused. Field number 5 does
  // not exist and gives a different error.
  EXPECT_EQ(Alter({Entry(0, "NAME", -1)}), DB_NO_FIELD);
  EXPECT_EQ(Alter({Entry(5, "NAME", -1)}), DB_RESTRUCT_FIELD);
  TableHandle* second = Open("R");
  ASSERT_EQ(second, h_);  // the same block, used twice
  EXPECT_EQ(Alter({Entry(0, "NAME", DB_FT_TEXT, 4)}), DB_IN_USE);
  // Gives back the second use, so that the close in TearDown is the last one.
  DbCloseTable(second);
}

TEST_F(RestructureTest, TextsBecomeMemoValuesAndMemoValuesTexts) {
  h_ = Create("R", 1, {Field("NAME", DB_FT_TEXT, 10), Field("NOTE", DB_FT_MEMO),
                       Field("FLAG", DB_FT_LOGICAL)});
  ASSERT_NE(h_, nullptr);
  std::vector<uint8_t> rec(h_->valueRecordSize);
  DbSetValueText(rec.data(), h_->fields[0], "pear tree");
  DbSetValueNull(rec.data(), h_->fields[1]);
  DbSetValueLogical(rec.data(), h_->fields[2], true);
  ASSERT_EQ(DbInsertRecord(h_, rec.data()), 0);
  const std::string note = "a note longer than its new field";
  uint8_t ref[5];
  ASSERT_EQ(DbWriteMemo(h_, 1, 1, ref, static_cast<uint32_t>(note.size() + 1), note.c_str()), 0);

  // Texts move into memo values and a memo value moves out to a text in the same pass. The note is
  // cut to the 12 characters of its new field.
  ASSERT_EQ(Alter({Entry(0, "NAME", DB_FT_MEMO), Entry(1, "NOTE", DB_FT_TEXT, 12),
                   Entry(2, "FLAG", DB_FT_MEMO)}),
            0);
  EXPECT_EQ(Stored(1, 1), "a note longe");
  rec.assign(h_->valueRecordSize, 0);  // the value record of the new structure
  uint16_t count = 1;
  const uint32_t one = 1;
  ASSERT_EQ(DbReadRecord(h_, &count, &one, rec.data(), 0), 0);
  // Fields 0 and 2 are memo fields now. The logical value true has been written out as the word
  // Yes.
  for (const auto& [field, want] : {std::pair<uint16_t, std::string>{0, "pear tree"}, {2, "Yes"}}) {
    char text[64] = {};
    uint32_t size = sizeof text, got = 0;
    ASSERT_EQ(DbReadMemo(h_, 1, field, rec.data() + h_->fields[field].valueOffset, &size, text,
                         &got, 0, 0), 0);
    EXPECT_STREQ(text, want.c_str()) << field;
  }
}

TEST_F(RestructureTest, AFailedWriteLeavesTheTableAsItWas) {
  h_ = Create("R", 1, {Field("NAME", DB_FT_TEXT, 10)});
  ASSERT_NE(h_, nullptr);
  for (int i = 0; i < 40; ++i) {
    std::vector<uint8_t> rec(h_->valueRecordSize);
    DbSetValueText(rec.data(), h_->fields[0], ("row" + std::to_string(i)).c_str());
    ASSERT_EQ(DbInsertRecord(h_, rec.data()), 0);
  }
  const std::vector<uint8_t> before = Bytes(h_->path);
  // The size limit holds for a whole process, so the restructure runs in a child and the test's
  // own writes stay unlimited.
  const pid_t pid = fork();
  if (pid == 0) {
    // The new table cannot grow past a few records: its writes fail.
    signal(SIGXFSZ, SIG_IGN);
    // With a header of 65 bytes and new records of 13, all 40 records need 586 bytes, while the
    // limit of 300 lets only 18 whole ones in. The signal is ignored above so that the write
    // returns an error and does not end the child.
    rlimit limit{300, 300};
    setrlimit(RLIMIT_FSIZE, &limit);
    // The child reports through its exit code: 0 if Alter failed and the handle still shows one
    // field. _exit leaves at once, without running the test program's teardown or exit handlers a
    // second time.
    _exit(Alter({Entry(0, "NAME", DB_FT_TEXT, 12)}) != 0 && h_->fieldCount == 1 ? 0 : 1);
  }
  int status = 0;
  // The parent has to wait, because the file may be compared only when the child is done with it.
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Bytes(h_->path), before);
  for (const auto& e : std::filesystem::directory_iterator(dir_))
    EXPECT_NE(e.path().filename().string().rfind("dbf", 0), 0u) << e.path();
}

// The prompt is a plain function without a context argument, so the answer it should give is
// passed in this variable.
std::string g_typed;
int Prompt(const char*, char* text) {
  // The buffer takes 16 characters and a terminating zero; longer input is cut.
  std::snprintf(text, 17, "%s", g_typed.c_str());
  return 1;
}

TEST_F(RestructureTest, AProtectedTableStaysProtectedUnderItsPasswords) {
  SetTablePasswordPrompt(Prompt);
  h_ = Create("R", 1, {Field("NAME", DB_FT_TEXT, 10)});
  ASSERT_NE(h_, nullptr);
  std::vector<uint8_t> rec(h_->valueRecordSize);
  DbSetValueText(rec.data(), h_->fields[0], "hidden");
  ASSERT_EQ(DbInsertRecord(h_, rec.data()), 0);
  uint8_t full[17], reader[17];
  EncodePassword("owner", full);
  EncodePassword("reader", reader);
  // Two passwords are set, each under its own kind. Both have to work on the rebuilt table, as the
  // loop below checks.
  ASSERT_EQ(DbSetPassword(h_, 2, reinterpret_cast<const char*>(full), 0, 0), 0);
  ASSERT_EQ(DbSetPassword(h_, 1, reinterpret_cast<const char*>(reader), 0, 0), 0);

  ASSERT_EQ(Alter({Entry(0, "NAME", DB_FT_TEXT, 8)}), 0);
  // Byte 15 of the header carries the protection mark, and it has to be there in the new file too.
  EXPECT_EQ(Bytes(h_->path)[15], 'L');
  EXPECT_EQ(Stored(1, 0).find("hidden"), std::string::npos);  // still scrambled
  DbCloseTable(h_);
  h_ = nullptr;
  // The table is closed between rounds, so each password is asked for anew and must both open the
  // table and give readable text.
  for (const char* typed : {"owner", "reader"}) {
    g_typed = typed;
    h_ = Open("R");
    ASSERT_NE(h_, nullptr) << typed;
    rec.assign(h_->valueRecordSize, 0);
    uint16_t count = 1;
    const uint32_t one = 1;
    ASSERT_EQ(DbReadRecord(h_, &count, &one, rec.data(), 0), 0);
    EXPECT_STREQ(DbValueText(rec.data(), h_->fields[0]), "hidden");
    DbCloseTable(h_);
    h_ = nullptr;
  }
  // The prompt outlives the test object, so it is taken out again for the tests that follow.
  SetTablePasswordPrompt(nullptr);
}

TEST_F(RestructureTest, ASharedTableIsRestructuredOnlyWhenAlone) {
  const int force = 1;
  uint32_t login = 0;
  ASSERT_EQ(DbLogin(1, "4", nullptr, &force, 0, &login), 0);
  h_ = Create("R", 1, {Field("NAME", DB_FT_TEXT, 10)});
  ASSERT_NE(h_, nullptr);
  std::vector<uint8_t> rec(h_->valueRecordSize);
  DbSetValueText(rec.data(), h_->fields[0], "pear");
  ASSERT_EQ(DbInsertRecord(h_, rec.data()), 0);
  const std::vector<uint8_t> before = Bytes(h_->path);
  int16_t other = -1;  // another program's handle
  // This handle denies nothing to others, yet its mere presence must stop the restructure. The
  // refusal must leave the file as it was.
  ASSERT_EQ(DosOpenFile(WinHostPath(h_->path).c_str(), DOS_READ | DOS_DENY_NONE, &other), 0);
  EXPECT_EQ(Alter({Entry(0, "NAME", DB_FT_TEXT, 6)}), DB_IN_USE);
  EXPECT_EQ(Bytes(h_->path), before);
  DosCloseFile(other);
  ASSERT_EQ(Alter({Entry(0, "NAME", DB_FT_TEXT, 6)}), 0);
  // Being alone was needed only for the change itself: afterwards the table is shared again and
  // takes new records.
  EXPECT_EQ(AsDbf(h_)->shared, 1);
  EXPECT_EQ(Stored(1, 0), "pear  ");
  DbSetValueText(rec.data(), h_->fields[0], "fig");
  ASSERT_EQ(DbInsertRecord(h_, rec.data()), 0);
  EXPECT_EQ(DbValueRecno(rec.data()), 2u);
}

}  // namespace
