// The companion index file: the bytes of a new file, finding and refusing files under the
// companion names, the header checks, the index reset, the counts, options, stamps and the
// language check.
#include <sys/stat.h>

#include <cstring>
#include <fstream>

#include "core/dos.h"
#include "core/le.h"
#include "engine/table.h"
#include "fixture.h"
#include "index/adxfile.h"
#include "win/clock.h"
#include "win/profile.h"

namespace {

// Each test starts from table T with its companion already removed, so the test itself decides
// when AdxOpenCompanion makes, finds or refuses the file. h_ and t_ lead to the same table: t_ is
// taken from h_ and must not be used once DbCloseTable has run.
class AdxTest : public LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    // The clock is set before the table is made because the stamps in a new companion come from
    // it. 10:20:30.45 is later expected as the words 10 * 256 + 20 and 30 * 256 + 45.
    ASSERT_TRUE(WinClockSetLocal(2026, 12, 21, 10, 20, 30, 45));
    h_ = Create("T", 0, {Field("NAME", DB_FT_TEXT, 10), Field("AMOUNT", DB_FT_NUMBER, 8, 2),
                         Field("WHEN", DB_FT_DATE)});
    ASSERT_NE(h_, nullptr);
    t_ = AsDbf(h_);
    // The tests make the companion themselves: the one the create made goes.
    AdxCloseCompanion(t_);
    DosDeleteFile(Path("T.ADX").c_str());
    // A companion marked unusable makes later opens answer DB_NO_INDEX_FILE, so the mark is
    // cleared here and wherever a test wants the next open to look at the disk again.
    t_->noCompanion = 0;
  }
  // TearDown also runs when an assertion in SetUp failed, and h_ is then still null. The companion
  // and its state go before the table they belong to.
  void TearDown() override {
    if (h_) {
      AdxCloseCompanion(t_);
      AdxForgetState(t_);
      DbCloseTable(h_);
    }
    LayerTest::TearDown();
  }
  // Closing first makes the following open read and check the bytes on disk instead of going on
  // with what is already open. A failed assertion here ends this helper, not the calling test.
  void Reopen() {
    AdxCloseCompanion(t_);
    t_->noCompanion = 0;
    ASSERT_EQ(AdxOpenCompanion(t_), 0);
  }
  // Replaces the whole file, so no tail of a longer earlier one remains. The stream is a temporary
  // and is closed at the end of the statement, before the table layer opens the file.
  void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream(Path(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // Reads the header through the open companion, so a change made with AdxWriteHeader is seen
  // without reopening. A failed read is recorded as a test failure and the caller goes on with
  // what h holds.
  AdxHeader Header() {
    AdxHeader h{};
    EXPECT_EQ(AdxReadHeader(t_, &h, ADX_HEADER_READ), 0);
    return h;
  }
  bool Exists(const std::string& name) {
    struct stat st{};
    return stat(Path(name).c_str(), &st) == 0;
  }

  TableHandle* h_ = nullptr;
  DbfTable* t_ = nullptr;
};

// Builds the expected file by hand and compares it with the created one byte by byte. The leftover
// T.AD$ must neither stop the create nor survive it.
TEST_F(AdxTest, NewCompanionHasTheExactBytes) {
  WriteFile("T.AD$", std::vector<uint8_t>(50, 0x77));  // left by a create that was cut off
  ASSERT_EQ(AdxOpenCompanion(t_), 0);
  EXPECT_STREQ(t_->indexExtension, ".ADX");
  const std::vector<uint8_t> got = Bytes(Path("T.ADX"));

  // N = 3, T = 53: directory 192..1039, field area 1040..1309, list 1310, expressions 2334,
  // first page (2334 + 4095) / 1024 + 1 = 7.
  std::vector<uint8_t> want(1310, 0);
  // With N = 3 there are 50 + 3 = 53 tag slots, and 192 + 16 * 53 = 1040. A field takes 51
  // descriptor, 28 sequence and 11 name bytes, 90 in all, so the area ends at 1040 + 270 = 1310.
  // The file ends there too, since the list, the expressions and the pages are still empty.
  uint8_t* p = want.data();
  LePut16(p + 0, 3);
  std::memcpy(p + 4, "MARD", 4);
  LePut16(p + 8, 7);
  LePut32(p + 10, 7);
  LePut32(p + 14, 0xFFFFFFFF);
  LePut32(p + 18, 0xFFFFFFFF);
  LePut16(p + 26, 1040);
  std::memcpy(p + 84, "enu", 3);
  // A stamp is four words: year, month * 256 + day, hour * 256 + minute, second * 256 +
  // hundredths. December 21 gives 12 * 256 + 21 = 3093.
  const uint16_t stamp[4] = {2026, 12 * 256 + 21, 10 * 256 + 20, 30 * 256 + 45};
  // The same stamp is expected twice, in the eight bytes from 87 and in the eight from 95.
  for (int i = 0; i < 4; ++i) {
    LePut16(p + 87 + 2 * i, stamp[i]);
    LePut16(p + 95 + 2 * i, stamp[i]);
  }
  LePut16(p + 103, 3);
  LePut16(p + 105, 53);
  LePut16(p + 107, 1310);
  LePut16(p + 111, 1024);
  LePut16(p + 113, 2334);
  LePut16(p + 117, 4096);
  LePut16(p + 119, 1024);
  LePut16(p + 121, 4096);
  LePut32(p + 123, 0xFFFFFFFF);
  for (uint16_t i = 0; i < 3; ++i) FieldDescEncode(t_->fields[i], p + 1040 + 51 * i);
  // The sequences follow the three descriptors, at 3 * 51 = 153, and take 3 * 28 = 84 bytes. A
  // field without a sequence has all bits set.
  std::memset(p + 1040 + 153, 0xFF, 84);
  // The names start at 153 + 84 = 237 and lie 11 bytes apart: 237, 248 and 259, ending at 270.
  std::memcpy(p + 1040 + 237, "NAME", 4);
  std::memcpy(p + 1040 + 248, "AMOUNT", 6);
  std::memcpy(p + 1040 + 259, "WHEN", 4);
  // The sizes must agree before the loop indexes both vectors by the length of one.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(got[i], want[i]) << "offset " << i;
  // The descriptor carries the type, width and decimals where other readers look.
  EXPECT_EQ(LeGet16(p + 1040 + 51 + 0), DB_FT_NUMBER);
  EXPECT_EQ(LeGet16(p + 1040 + 51 + 2), 8);
  EXPECT_EQ(LeGet16(p + 1040 + 51 + 4), 2);
  EXPECT_EQ(std::memcmp(p + 1040 + 51 + 6, "AMOUNT", 7), 0);
  EXPECT_FALSE(Exists("T.AD$"));

  // Opened again, the file is found, checked and left as it is.
  Reopen();
  EXPECT_EQ(AdxStateOf(t_).tagSlots, 53);
  EXPECT_EQ(AdxStateOf(t_).leafPageSize, 4096);
  EXPECT_EQ(Bytes(Path("T.ADX")), want);
}

TEST(AdxLayout, EveryFieldCountGivesAConsistentHeader) {
  // The slot count is N plus the larger of N and 50: 50 gives 100, 51 gives 102, and 255 gives
  // 510.
  const std::pair<uint16_t, uint16_t> slots[] = {{1, 51}, {50, 100}, {51, 102}, {255, 510}};
  for (auto [n, t] : slots) EXPECT_EQ(AdxTagSlotsFor(n), t) << n;
  for (uint16_t n = 1; n <= 255; ++n) {
    const AdxHeader h = AdxNewHeader(n);
    // The second argument is the file length. A file that ends exactly where the list would start
    // is the shortest one accepted, and one byte less must fail.
    EXPECT_EQ(AdxHeaderCheck(h, h.listOffset), 0) << n;
    EXPECT_NE(AdxHeaderCheck(h, h.listOffset - 1u), 0) << n;  // field area cut short
    uint8_t raw[kAdxHeaderSize];
    // Encoding, decoding and encoding again must give the same bytes. Comparing the encoded form
    // keeps padding in the struct out of the test.
    AdxHeaderEncode(h, raw);
    AdxHeader back;
    AdxHeaderDecode(raw, &back);
    uint8_t again[kAdxHeaderSize];
    AdxHeaderEncode(back, again);
    EXPECT_EQ(std::memcmp(raw, again, kAdxHeaderSize), 0) << n;
  }
}

TEST_F(AdxTest, ForeignFilesAreLeftAloneAndOyzIsUsed) {
  // Each file is foreign for another reason: a first word of 257, version 3 with a wrong
  // signature, and a file that ends in the middle of the signature.
  std::vector<uint8_t> v257(200, 0x41), wrongSig(200, 0);
  LePut16(v257.data(), 257);
  LePut16(wrongSig.data(), 3);
  std::memcpy(wrongSig.data() + 4, "XXXX", 4);
  const std::vector<uint8_t> tooShort = {3, 0, 'M', 'A'};
  for (const auto& foreign : {v257, wrongSig, tooShort}) {
    SCOPED_TRACE(foreign.size());
    AdxCloseCompanion(t_);
    // The .OYZ of the previous round has to go, or the open would find it first and not get to the
    // new T.ADX. In the first round there is nothing to remove and the result is ignored.
    std::remove(Path("T.OYZ").c_str());
    WriteFile("T.ADX", foreign);
    t_->noCompanion = 0;
    ASSERT_EQ(AdxOpenCompanion(t_), 0);
    EXPECT_STREQ(t_->indexExtension, ".OYZ");
    EXPECT_EQ(Bytes(Path("T.ADX")), foreign);
    EXPECT_EQ(Bytes(Path("T.OYZ")).size(), 1310u);
    // The next open finds the .OYZ first.
    Reopen();
    EXPECT_STREQ(t_->indexExtension, ".OYZ");
    EXPECT_EQ(Bytes(Path("T.ADX")), foreign);
  }
  // A foreign file under both names: no companion, and neither is written.
  AdxCloseCompanion(t_);
  WriteFile("T.OYZ", v257);
  t_->noCompanion = 0;
  EXPECT_EQ(AdxOpenCompanion(t_), DB_NO_INDEX_FILE);
  EXPECT_EQ(Bytes(Path("T.OYZ")), v257);
  EXPECT_EQ(t_->indexSlot, -1);
}

// A file with our signature and version 4 is refused and kept byte for byte, while one with
// version 2 is replaced by a new version 3 file.
TEST_F(AdxTest, VersionsOtherThanOursAreRefusedOrReplaced) {
  std::vector<uint8_t> v4(200, 0);
  LePut16(v4.data(), 4);
  std::memcpy(v4.data() + 4, "MARD", 4);
  WriteFile("T.ADX", v4);
  EXPECT_EQ(AdxOpenCompanion(t_), DB_INDEX_NEWER);
  EXPECT_EQ(Bytes(Path("T.ADX")), v4);
  EXPECT_EQ(t_->indexSlot, -1);
  EXPECT_EQ(t_->indexFile, -1);

  std::vector<uint8_t> v2(200, 0);
  LePut16(v2.data(), 2);
  WriteFile("T.ADX", v2);
  // noCompanion is not cleared in between, so this also shows that refusing a newer version does
  // not block a later open.
  ASSERT_EQ(AdxOpenCompanion(t_), 0);
  EXPECT_STREQ(t_->indexExtension, ".ADX");
  EXPECT_EQ(Header().version, 3);
  EXPECT_EQ(Bytes(Path("T.ADX")).size(), 1310u);
}

// Each case spoils one word of a good companion. The open must refuse the file, leave its bytes
// alone and leave no index slot behind.
TEST_F(AdxTest, DamagedCompanionIsRefusedUntouched) {
  ASSERT_EQ(AdxOpenCompanion(t_), 0);
  AdxCloseCompanion(t_);
  const std::vector<uint8_t> good = Bytes(Path("T.ADX"));
  // One patch: a 16-bit value written at a header offset, with the text that names the case when
  // it fails.
  struct Damage {
    const char* what;
    uint32_t offset;
    uint16_t value;
  };
  // The values are measured against the good header: T 53, list at 1310, expressions at 2334,
  // first and next page 7, file length 1310. For example, 20 fields would need the area up to 1040
  // + 20 * 90 = 2840, and an expression area at 2000 would lie inside the list, which runs to
  // 2333.
  const Damage cases[] = {
      {"tag slots do not match the field area", 105, 54},
      {"field count 0", 103, 0},
      {"field count past the list", 103, 20},
      {"list used above its capacity", 109, 1025},
      {"expression area overlaps the list", 113, 2000},
      {"expression bytes past the file", 115, 10},
      {"first page inside the expression area", 8, 6},
      {"next page below the first", 10, 6},
      {"free branch head outside the pages", 14, 9},
      {"leaf page size", 121, 2048},
  };
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.what);
    std::vector<uint8_t> bad = good;
    LePut16(bad.data() + d.offset, d.value);
    // The free branch head has 32 bits and is -1 in the good file. Without clearing its high word
    // the patch would give 0xFFFF0009 instead of page 9, which lies above the next page 7.
    if (d.offset == 14) LePut16(bad.data() + 16, 0);
    WriteFile("T.ADX", bad);
    t_->noCompanion = 0;
    EXPECT_EQ(AdxOpenCompanion(t_), ADX_UNREADABLE);
    EXPECT_EQ(Bytes(Path("T.ADX")), bad);
    EXPECT_EQ(t_->indexSlot, -1);
  }
  // One byte less than 1310 cuts the last field's name, the end of the field area.
  std::vector<uint8_t> cut(good.begin(), good.end() - 1);
  WriteFile("T.ADX", cut);
  EXPECT_EQ(AdxOpenCompanion(t_), ADX_UNREADABLE);
}

TEST_F(AdxTest, ResetEmptiesDirectoryAndPages) {
  ASSERT_EQ(AdxOpenCompanion(t_), 0);
  AdxHeader h = Header();
  // Makes the companion look used: pages 7 to 14 handed out, free runs, stored expressions and a
  // known deleted count. Each of these must be back at its empty value after the reset.
  h.nextPage = 15;
  h.freeBranch = 9;
  h.freeLeaf = 10;
  h.exprUsed = 40;
  h.deletedCount = 3;
  ASSERT_EQ(AdxWriteHeader(t_, h), 0);
  std::vector<uint8_t> file = Bytes(Path("T.ADX"));
  // With next page 15 the file has to reach 15 * 1024 bytes. This is done on a copy, written back
  // while the companion is closed.
  file.resize(15 * 1024, 0x55);
  // Slot 4 starts at 192 + 64 = 256 and begins with the serial, so a value other than 0 there
  // marks the slot as used.
  LePut32(file.data() + 192 + 16 * 4, 17);  // a tag in slot 4
  AdxCloseCompanion(t_);
  WriteFile("T.ADX", file);
  Reopen();

  ASSERT_EQ(AdxResetIndexes(t_, nullptr), 0);
  const std::vector<uint8_t> after = Bytes(Path("T.ADX"));
  // The file is cut back to the first page, 7 * 1024 = 7168 bytes, so no old page content remains.
  ASSERT_EQ(after.size(), 7u * 1024);
  for (uint32_t i = 192; i < 1040; ++i) ASSERT_EQ(after[i], 0) << i;
  const AdxHeader r = Header();
  EXPECT_EQ(r.nextPage, 7u);
  EXPECT_EQ(r.freeBranch, 0xFFFFFFFFu);
  EXPECT_EQ(r.freeLeaf, 0xFFFFFFFFu);
  EXPECT_EQ(r.exprUsed, 0);
  // All bits set means that the deleted count is unknown; AdxGetDeletedCount answers DB_END for
  // it.
  EXPECT_EQ(r.deletedCount, 0xFFFFFFFFu);
}

TEST_F(AdxTest, CountsOptionsAndChecksum) {
  ASSERT_EQ(AdxOpenCompanion(t_), 0);
  uint32_t deleted = 0;
  EXPECT_EQ(AdxGetDeletedCount(t_, &deleted), DB_END);
  EXPECT_EQ(AdxAddDeletedCount(t_, 2), 0);
  EXPECT_EQ(AdxGetDeletedCount(t_, &deleted), DB_END);  // unknown stays unknown
  // Setting a number is what makes the count known. From then on additions work, also negative
  // ones: 5 - 2 = 3.
  EXPECT_EQ(AdxSetDeletedCount(t_, 5), 0);
  EXPECT_EQ(AdxAddDeletedCount(t_, -2), 0);
  EXPECT_EQ(AdxGetDeletedCount(t_, &deleted), 0);
  EXPECT_EQ(deleted, 3u);

  EXPECT_EQ(AdxAddRecordCount(t_, 4), 0);
  EXPECT_EQ(Header().recordCount, 4u);

  int16_t flag = -1;
  // Option numbers 0 and 2 are refused on either side of the valid number 1.
  EXPECT_EQ(AdxGetOption(t_, 2, &flag), DB_BAD_ARG);
  EXPECT_EQ(AdxSetOption(t_, 0, 1), DB_BAD_ARG);
  EXPECT_EQ(AdxGetOption(t_, 1, &flag), 0);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(AdxSetOption(t_, 1, 1), 0);
  // Setting option 1 has to reach both the open table and the header on disk.
  EXPECT_EQ(t_->ansiText, 1);
  EXPECT_EQ(Header().options, 1u);

  uint8_t sum[18], back[18];
  // The bytes run 1, 8, 15 up to 120, all different, so a shifted or shortened copy would not
  // compare equal.
  for (int i = 0; i < 18; ++i) sum[i] = static_cast<uint8_t>(i * 7 + 1);
  EXPECT_EQ(AdxPutChecksum(t_, sum), 0);
  EXPECT_EQ(AdxGetChecksum(t_, back), 0);
  EXPECT_EQ(std::memcmp(sum, back, 18), 0);
  EXPECT_EQ(std::memcmp(Header().checksum, sum, 18), 0);
}

TEST_F(AdxTest, RecordsAppendedElsewhereResetTheIndexes) {
  ASSERT_EQ(AdxOpenCompanion(t_), 0);
  AdxHeader h = Header();
  // Next page 12 serves as a marker in this and later tests: a reset puts it back to the first
  // page, 7, and anything else leaves it at 12.
  h.nextPage = 12;
  ASSERT_EQ(AdxWriteHeader(t_, h), 0);
  EXPECT_EQ(AdxCheckRecordCount(t_), 0);  // 0 records seen, 0 in the table
  EXPECT_EQ(Header().nextPage, 12u);

  for (int i = 0; i < 2; ++i) {
    std::vector<uint8_t> rec(h_->valueRecordSize);
    DbSetValueText(rec.data(), h_->fields[0], "x");
    ASSERT_EQ(DbInsertRecord(h_, rec.data()), 0);
  }
  // Our appends count in the companion; another program's do not.
  EXPECT_EQ(Header().recordCount, 2u);
  // Putting the companion's count back to 0 while the table holds 2 records looks the same as two
  // appends by a program that does not know the companion.
  h = Header();
  h.recordCount = 0;
  ASSERT_EQ(AdxWriteHeader(t_, h), 0);
  EXPECT_EQ(AdxCheckRecordCount(t_), 0);
  EXPECT_EQ(Header().nextPage, 7u);
  // The check also takes over the table's count, so that the same difference is not found again
  // the next time.
  EXPECT_EQ(Header().recordCount, 2u);
}

TEST(AdxStamps, DosTimesAndNewStamps) {
  // 2026-12-21 10:59:58 as a DOS date and time.
  const uint32_t dos = (static_cast<uint32_t>((46 << 9) | (12 << 5) | 21) << 16) |
                       static_cast<uint32_t>((10 << 11) | (59 << 5) | 29);
  const AdxDateTime unpacked = AdxUnpackDosTime(dos);
  const AdxDateTime expected = {{2026, 12 * 256 + 21, 10 * 256 + 59, 58 * 256}};
  EXPECT_EQ(AdxCompareDateTime(unpacked, expected), 0);

  // The clock setting, the .DBF's DOS time (0 for none) and the stamp expected from the two.
  struct Case {
    int hour, minute, second, hundredths;
    uint32_t t2;
    AdxDateTime stamp;
  };
  const Case cases[] = {
      // The .DBF written a minute before: now plus one second, hundredths dropped.
      {11, 30, 10, 55, dos, {{2026, 12 * 256 + 21, 11 * 256 + 30, 11 * 256}}},
      // A second that reaches 60 carries into the minutes and hours.
      {10, 59, 59, 50, 0, {{2026, 12 * 256 + 21, 11 * 256 + 0, 0}}},
      // The .DBF's own time plus a minute is later: it wins, carried into the hour.
      {10, 59, 58, 0, dos, {{2026, 12 * 256 + 21, 11 * 256 + 0, 58 * 256}}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(WinClockSetLocal(2026, 12, 21, c.hour, c.minute, c.second, c.hundredths));
    // The new stamp is the later of the clock plus one second and the .DBF's time plus one minute.
    // In the last case 10:59:59 loses to 10:59:58 plus a minute, 11:00:58.
    const AdxDateTime got = AdxNewDbfStamp(c.t2);
    EXPECT_EQ(AdxCompareDateTime(got, c.stamp), 0)
        << c.hour << ":" << c.minute << ":" << c.second << " -> " << got.w[2] << " " << got.w[3];
  }
  // The words are compared in order from the year on, so 2025 stays earlier than 2026 even with
  // 0xFFFF in its second word.
  const AdxDateTime a = {{2026, 1, 2, 3}}, b = {{2026, 1, 2, 4}}, c = {{2025, 0xFFFF, 0, 0}};
  EXPECT_LT(AdxCompareDateTime(a, b), 0);
  EXPECT_GT(AdxCompareDateTime(a, c), 0);
}

TEST_F(AdxTest, DbfStampIsReadAndRenewed) {
  ASSERT_EQ(AdxOpenCompanion(t_), 0);
  // The clock moves on from the time of the create, so the stamp handed back in old and the one
  // written to the header can be told apart.
  ASSERT_TRUE(WinClockSetLocal(2026, 12, 21, 12, 0, 0, 0));
  AdxDateTime old{};
  ASSERT_EQ(AdxRefreshDbfStamp(t_, &old, 0), 0);
  const AdxDateTime created = {{2026, 12 * 256 + 21, 10 * 256 + 20, 30 * 256 + 45}};
  EXPECT_EQ(AdxCompareDateTime(old, created), 0);
  const AdxDateTime renewed = {{2026, 12 * 256 + 21, 12 * 256 + 0, 1 * 256}};
  EXPECT_EQ(AdxCompareDateTime(Header().dbfStamp, renewed), 0);
}

TEST_F(AdxTest, LanguageChangeResetsTheIndexes) {
  ASSERT_EQ(AdxOpenCompanion(t_), 0);
  AdxHeader h = Header();
  h.nextPage = 12;
  std::memcpy(h.language, "ENU", 3);
  ASSERT_EQ(AdxWriteHeader(t_, h), 0);
  EXPECT_EQ(AdxCheckLanguage(t_), 0);  // the same language in other case
  EXPECT_EQ(Header().nextPage, 12u);

  // The header's language is compared with this profile entry. On a difference the indexes are
  // reset and the new language is stored, so one change causes one reset.
  ASSERT_TRUE(WriteProfileString("intl", "sLanguage", "deu"));
  EXPECT_EQ(AdxCheckLanguage(t_), 0);
  EXPECT_EQ(Header().nextPage, 7u);
  EXPECT_EQ(std::memcmp(Header().language, "deu", 3), 0);
}

// An older file's field records for the table's fields (field 1 with another width) and
// one recognisable sequence record per field.
std::vector<uint8_t> OldFields(const DbfTable* t, uint16_t count) {
  // An old field record has 47 bytes, of which type, width and decimals are filled in here. The
  // 28-byte sequences follow after all the records.
  std::vector<uint8_t> out(47u * count + 28u * count, 0);
  for (uint16_t i = 0; i < count; ++i) {
    const FieldDesc& f = t->fields[i % t->fieldCount];
    LePut16(out.data() + 47 * i, static_cast<uint16_t>(f.type));
    // The wider field 1 no longer matches the table's field, so its sequence must not be taken
    // over.
    LePut16(out.data() + 47 * i + 2, static_cast<uint16_t>(f.width + (i == 1 ? 1 : 0)));
    LePut16(out.data() + 47 * i + 4, static_cast<uint16_t>(f.decimals));
    // Field i's sequence is filled with 0x10 + i, so the bytes show later which field they came
    // from.
    std::memset(out.data() + 47 * count + 28 * i, 0x10 + i, 28);
  }
  return out;
}

TEST_F(AdxTest, InfFileGivesItsSequencesAndGoes) {
  std::vector<uint8_t> inf(16, 0);
  // The word at 6 holds 16, the offset at which the field count is appended next. The field
  // records then start at 18.
  LePut16(inf.data() + 6, 16);
  inf.push_back(3);
  inf.push_back(0);
  const std::vector<uint8_t> fields = OldFields(t_, 3);
  inf.insert(inf.end(), fields.begin(), fields.end());
  WriteFile("T.INF", inf);
  for (const char* ext : {"I00", "I7F", "IFF"}) WriteFile(std::string("T.") + ext, {1});

  // Without permission to take over, the old index is reported and nothing on disk changes.
  t_->takeOverOldIndex = 0;
  EXPECT_EQ(AdxOpenCompanion(t_), DB_OLD_INDEX);
  EXPECT_TRUE(Exists("T.INF"));
  EXPECT_FALSE(Exists("T.ADX"));
  EXPECT_EQ(AdxOpenCompanion(t_), DB_NO_INDEX_FILE);  // the companion stays unusable

  t_->noCompanion = 0;
  t_->takeOverOldIndex = 1;
  ASSERT_EQ(AdxOpenCompanion(t_), 0);
  const std::vector<uint8_t> adx = Bytes(Path("T.ADX"));
  const uint8_t* seq = adx.data() + 1040 + 153;
  // Fields 0 and 2 bring their sequences along. Field 1 has another width in the old file and gets
  // the all-ones bytes of a field without one.
  EXPECT_EQ(std::vector<uint8_t>(seq, seq + 28), std::vector<uint8_t>(28, 0x10));
  EXPECT_EQ(std::vector<uint8_t>(seq + 28, seq + 56), std::vector<uint8_t>(28, 0xFF));
  EXPECT_EQ(std::vector<uint8_t>(seq + 56, seq + 84), std::vector<uint8_t>(28, 0x12));
  EXPECT_EQ(Header().options, 1u);
  for (const char* name : {"T.INF", "T.I00", "T.I7F", "T.IFF"}) EXPECT_FALSE(Exists(name)) << name;
}

// An old companion under the same .ADX name is turned into version 3 and keeps its passwords and
// the sequences of fields that still match.
TEST_F(AdxTest, FirstVersionCompanionIsConverted) {
  std::vector<uint8_t> v1(100, 0);
  LePut16(v1.data(), 1);
  // The word at 18 holds 100, the length of this header, which is where the field records are
  // appended.
  LePut16(v1.data() + 18, 100);
  v1[38] = 1;
  // Two 17-byte passwords with different fill bytes, so that swapping them would show.
  std::memset(v1.data() + 42, 0xA1, 17);
  std::memset(v1.data() + 59, 0xB2, 17);
  LePut16(v1.data() + 95, 2);  // fewer fields than the table now has
  const std::vector<uint8_t> fields = OldFields(t_, 2);
  v1.insert(v1.end(), fields.begin(), fields.end());
  WriteFile("T.ADX", v1);
  t_->takeOverOldIndex = 1;
  ASSERT_EQ(AdxOpenCompanion(t_), 0);
  EXPECT_STREQ(t_->indexExtension, ".ADX");
  const AdxHeader h = Header();
  EXPECT_EQ(h.version, 3);
  EXPECT_EQ(h.options, 1u);
  EXPECT_EQ(std::vector<uint8_t>(h.readPassword, h.readPassword + 17), std::vector<uint8_t>(17, 0xA1));
  EXPECT_EQ(std::vector<uint8_t>(h.fullPassword, h.fullPassword + 17), std::vector<uint8_t>(17, 0xB2));
  const std::vector<uint8_t> adx = Bytes(Path("T.ADX"));
  const uint8_t* seq = adx.data() + 1040 + 153;
  EXPECT_EQ(std::vector<uint8_t>(seq, seq + 28), std::vector<uint8_t>(28, 0x10));
  // Field 1 has another width and field 2 is not in the old file, so both sequences, 56 bytes, are
  // all ones.
  EXPECT_EQ(std::vector<uint8_t>(seq + 28, seq + 84), std::vector<uint8_t>(56, 0xFF));
}

TEST_F(AdxTest, LongNamesAndTheExternalListAreKept) {
  ASSERT_EQ(AdxOpenCompanion(t_), 0);
  // The short names, one per 32-byte row; they are handed over separately because the table's own
  // names may be longer.
  const char names[3][32] = {"NAME", "AMOUNT", "WHEN"};
  std::strcpy(t_->fields[0].name, "Customer name in full");
  ASSERT_EQ(AdxWriteFieldDefs(t_, names), 0);
  // Puts the short name back, as if the table had just been read from the .DBF. The long one can
  // then come from the companion alone.
  std::strcpy(t_->fields[0].name, "NAME");
  ASSERT_EQ(AdxCheckFields(t_), 0);  // unchanged: the long name comes back
  EXPECT_STREQ(t_->fields[0].name, "Customer name in full");

  AdxHeader h = Header();
  // The header now promises six list bytes. The file still ends at 1310, the list's offset, so
  // appending "A.MDX" and its NUL puts them in place before the companion is opened again.
  h.listUsed = 6;
  ASSERT_EQ(AdxWriteHeader(t_, h), 0);
  std::vector<uint8_t> file = Bytes(Path("T.ADX"));
  const char list[] = "A.MDX";
  file.insert(file.end(), list, list + 6);
  AdxCloseCompanion(t_);
  WriteFile("T.ADX", file);
  Reopen();
  char buffer[16];
  // The answer needs 7 bytes: five characters, their NUL and one more NUL that ends the list. With
  // room for 6 the call still succeeds, but gives size 0 and reports the 7 in needed.
  uint16_t size = 6, needed = 0;
  ASSERT_EQ(AdxGetExtIdx(t_, &size, &needed, buffer), 0);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(needed, 7);
  size = sizeof buffer;
  ASSERT_EQ(AdxGetExtIdx(t_, &size, &needed, buffer), 0);
  EXPECT_EQ(size, 7);
  EXPECT_EQ(std::memcmp(buffer, "A.MDX\0\0", 7), 0);
}

TEST_F(AdxTest, FieldsChangedElsewhereLayTheAreaOutAgain) {
  ASSERT_EQ(AdxOpenCompanion(t_), 0);
  const char names[3][32] = {"NAME", "AMOUNT", "WHEN"};
  std::strcpy(t_->fields[0].name, "Customer name in full");
  ASSERT_EQ(AdxWriteFieldDefs(t_, names), 0);
  AdxHeader h = Header();
  h.listUsed = 6;
  h.nextPage = 12;
  ASSERT_EQ(AdxWriteHeader(t_, h), 0);
  std::vector<uint8_t> file = Bytes(Path("T.ADX"));
  // Different fill bytes for the two sequences show whether each one follows its field to its new
  // position.
  std::memset(file.data() + 1040 + 153, 0x21, 28);       // NAME's sequence
  std::memset(file.data() + 1040 + 153 + 56, 0x23, 28);  // WHEN's sequence
  const char list[] = "A.MDX";
  file.insert(file.end(), list, list + 6);
  AdxCloseCompanion(t_);

  // The same companion beside a table whose fields another program reordered and extended.
  TableHandle* u = Create("U", 0, {Field("WHEN", DB_FT_DATE), Field("NAME", DB_FT_TEXT, 10),
                                   Field("EXTRA", DB_FT_NUMBER, 5), Field("MORE", DB_FT_LOGICAL)});
  ASSERT_NE(u, nullptr);
  DbfTable* ut = AsDbf(u);
  ut->noCompanion = 0;
  WriteFile("U.ADX", file);
  ASSERT_EQ(AdxOpenCompanion(ut), 0);
  // Fields are matched up although their order has changed; the area is written anew for four
  // fields and the long name returns to NAME, now field 1.
  EXPECT_EQ(AdxCheckFields(ut), 0);
  EXPECT_STREQ(ut->fields[1].name, "Customer name in full");
  EXPECT_STREQ(ut->fields[2].name, "EXTRA");

  AdxHeader r;
  ASSERT_EQ(AdxReadHeader(ut, &r, ADX_HEADER_READ), 0);
  // For N = 4: T = 54, field area 192 + 864 = 1056, list 1056 + 360 = 1416, expressions 2440,
  // first page 6535 / 1024 + 1 = 7. The next page falls from 12 to 7, so the indexes are emptied
  // too.
  EXPECT_EQ(r.fieldCount, 4);
  EXPECT_EQ(r.tagSlots, 54);
  EXPECT_EQ(r.fieldArea, 192 + 16 * 54);
  EXPECT_EQ(r.listOffset, 1056 + 360);
  EXPECT_EQ(r.listUsed, 6);
  EXPECT_EQ(r.exprOffset, 1416 + 1024);
  EXPECT_EQ(r.firstPage, (2440 + 4095) / 1024 + 1);
  EXPECT_EQ(r.nextPage, r.firstPage);
  const std::vector<uint8_t> after = Bytes(Path("U.ADX"));
  // The sequences now start after four descriptors. WHEN comes first with 0x23, then NAME with
  // 0x21, and the two added fields have none.
  const uint8_t* seq = after.data() + 1056 + 4 * 51;
  EXPECT_EQ(std::vector<uint8_t>(seq, seq + 28), std::vector<uint8_t>(28, 0x23));
  EXPECT_EQ(std::vector<uint8_t>(seq + 28, seq + 56), std::vector<uint8_t>(28, 0x21));
  EXPECT_EQ(std::vector<uint8_t>(seq + 56, seq + 112), std::vector<uint8_t>(56, 0xFF));
  // The short names come after 51 + 28 = 79 bytes per field, and NAME is the second 11-byte entry.
  EXPECT_EQ(std::memcmp(after.data() + 1056 + 4 * 79 + 11, "NAME\0", 5), 0);
  EXPECT_EQ(std::memcmp(after.data() + 1416, "A.MDX", 6), 0);
  FieldDesc d;
  FieldDescDecode(after.data() + 1056 + 51, &d);
  EXPECT_STREQ(d.name, "Customer name in full");

  // Now it matches.
  EXPECT_EQ(AdxCheckFields(ut), 0);
  // TearDown looks after T alone, so this second table is put away here in the same order.
  AdxCloseCompanion(ut);
  AdxForgetState(ut);
  DbCloseTable(u);
}

TEST_F(AdxTest, LanguageCheckInSharedModeKeepsTheTableLock) {
  ASSERT_EQ(AdxOpenCompanion(t_), 0);
  t_->shared = 1;
  ASSERT_EQ(LockTableRegion(), 0);
  ASSERT_TRUE(WriteProfileString("intl", "sLanguage", "fra"));

  // Another handle on the .DBF: no exclusive reopen, nothing reset, the table still usable.
  int16_t other = -1;
  // While this handle is open the table cannot be reopened exclusively. The language check must
  // then fail without resetting anything and leave the table open and locked.
  ASSERT_EQ(DosOpenFile(Path("T.dbf").c_str(), DOS_READ | DOS_DENY_NONE, &other), 0);
  AdxHeader h = Header();
  h.nextPage = 12;
  ASSERT_EQ(AdxWriteHeader(t_, h), 0);
  EXPECT_EQ(AdxCheckLanguage(t_), DB_INDEX_FILE_29);
  EXPECT_EQ(Header().nextPage, 12u);
  EXPECT_NE(t_->file, -1);
  EXPECT_EQ(t_->tableLockHeld, 1);
  DosCloseFile(other);

  // With the other handle gone the same call succeeds, does the reset and ends with the table lock
  // held again.
  EXPECT_EQ(AdxCheckLanguage(t_), 0);
  EXPECT_EQ(Header().nextPage, 7u);
  EXPECT_EQ(std::memcmp(Header().language, "fra", 3), 0);
  EXPECT_EQ(t_->tableLockHeld, 1);
  // The lock is really held on the reopened handle: another handle cannot take it.
  ASSERT_EQ(DosOpenFile(Path("T.dbf").c_str(), DOS_READ | DOS_DENY_NONE, &other), 0);
  // tableLockHeld is a mere flag. Trying the region from a second handle shows whether the lock
  // itself was taken again after the reopen.
  EXPECT_NE(DosLockRegion(other, 0xF1000000u, 8192), 0);
  DosCloseFile(other);
  EXPECT_EQ(UnlockTableRegion(), 0);
  t_->shared = 0;
}

TEST_F(AdxTest, FinishingTheDbfStamp) {
  ASSERT_EQ(AdxOpenCompanion(t_), 0);
  ASSERT_TRUE(WinClockSetLocal(2026, 12, 21, 12, 0, 0, 0));
  // The clock stands at 12:00:00, the .DBF's time passed in is 11:00 and the stamp 10:00. The
  // renewed stamp is the clock plus one second.
  const AdxDateTime before = {{2026, 12 * 256 + 21, 11 * 256 + 0, 0}};
  const AdxDateTime older = {{2026, 12 * 256 + 21, 10 * 256 + 0, 0}};
  const AdxDateTime renewed = {{2026, 12 * 256 + 21, 12 * 256 + 0, 1 * 256}};
  AdxDateTime stamp = older;
  EXPECT_EQ(AdxFinishDbfStamp(t_, before, &stamp, 0), DB_END);  // no tags, not shared
  EXPECT_EQ(AdxCompareDateTime(stamp, older), 0);
  // Shared, no tags and the directory as last seen: nothing to do.
  t_->shared = 1;
  EXPECT_EQ(AdxFinishDbfStamp(t_, before, &stamp, 0), DB_END);

  // Shared with tags: a stamp older than the .DBF's time means another writer.
  AdxHeader h = Header();
  h.nextPage = 12;
  ASSERT_EQ(AdxWriteHeader(t_, h), 0);
  // The tag count is set by hand and no tag exists; it is enough to take the branch for tables
  // with tags.
  t_->tagCount = 1;
  // With stampCheck off, an old stamp is renewed but the indexes stay, as next page 12 shows. With
  // it on, the same stamp resets them to page 7.
  t_->stampCheck = 0;
  EXPECT_EQ(AdxFinishDbfStamp(t_, before, &stamp, 0), 0);
  EXPECT_EQ(Header().nextPage, 12u);
  EXPECT_EQ(AdxCompareDateTime(stamp, renewed), 0);
  EXPECT_EQ(AdxCompareDateTime(Header().dbfStamp, renewed), 0);
  // The call before wrote the renewed stamp into this variable, so the old one is put back for the
  // second run.
  stamp = older;
  t_->stampCheck = 1;
  EXPECT_EQ(AdxFinishDbfStamp(t_, before, &stamp, 0), 0);
  EXPECT_EQ(Header().nextPage, 7u);
  // The made-up state is taken back before TearDown closes the companion and the table.
  t_->tagCount = 0;
  t_->shared = 0;
  t_->stampCheck = 0;
}

}  // namespace
