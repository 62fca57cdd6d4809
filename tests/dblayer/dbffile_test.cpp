// The .DBF file as created and opened: header and descriptor bytes, field kinds, limits.
#include <cstring>
#include <fstream>

#include "engine/table.h"
#include "fixture.h"
#include "win/paths.h"

namespace {

using DbfFileTest = LayerTest;

// Opening the stream truncates, so a test can write the same name again with shorter contents and
// no old bytes stay behind.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A header with one descriptor per (name, letter, length, decimals) and no records.
std::vector<uint8_t> Header(uint8_t version,
                            std::vector<std::tuple<const char*, char, uint8_t, uint8_t>> fields) {
  const size_t n = fields.size();
  // 32 fixed bytes, 32 per field, then the 0x0D that ends the descriptors and the 0x1A that ends
  // the file. The header length stored below leaves out that last byte: one field gives 32 + 33 =
  // 65.
  std::vector<uint8_t> b(32 + 32 * n + 2, 0);
  b[0] = version;
  b[1] = 124;
  b[2] = 1;
  b[3] = 2;
  b[8] = static_cast<uint8_t>((32 * n + 33) & 0xFF);
  b[9] = static_cast<uint8_t>((32 * n + 33) >> 8);
  // Starts at 1 for the deletion byte in front of each record. The sum takes every length at face
  // value, so a caller whose field occupies a different number of bytes must overwrite bytes 10
  // and 11.
  unsigned rl = 1;
  for (size_t i = 0; i < n; ++i) {
    auto [name, letter, len, dec] = fields[i];
    uint8_t* d = &b[32 + 32 * i];
    // The terminator is not copied; the zero-filled buffer supplies it. Names must stay within 10
    // characters to keep one before the type letter at byte 11.
    std::memcpy(d, name, std::strlen(name));
    d[11] = static_cast<uint8_t>(letter);
    d[16] = len;
    d[17] = dec;
    rl += len;
  }
  b[10] = static_cast<uint8_t>(rl & 0xFF);
  b[11] = static_cast<uint8_t>(rl >> 8);
  b[32 + 32 * n] = 0x0D;
  b[33 + 32 * n] = 0x1A;
  return b;
}

TEST_F(DbfFileTest, CreateWritesGoldenHeaderAndDescriptors) {
  // The fields are picked for the conversions made on the way to the file: text widths of 300 and
  // 0 end up as 255 and 1, a leading digit becomes an underscore, and two time names that would
  // shorten to the same text must still come out different.
  TableHandle* h = Create("GOLD", 1,
                          {Field("Amount", DB_FT_NUMBER, 18, 4), Field("Name", DB_FT_TEXT, 300),
                           Field("Tiny", DB_FT_TEXT, 0), Field("Start Time", DB_FT_TIME),
                           Field("start-time", DB_FT_TIME), Field("Day", DB_FT_DATE),
                           Field("1flag", DB_FT_LOGICAL), Field("Raw", DB_FT_BINARY, 12, 3)});
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(DbCloseTable(h), 0);
  std::vector<uint8_t> got = Bytes(Path("GOLD.dbf"));
  std::vector<uint8_t> want = Header(0x03, {{"AMOUNT", 'N', 20, 4}, {"NAME", 'C', 255, 0},
                                            {"TINY", 'C', 1, 0}, {"START_TTM9", 'C', 8, 0},
                                            {"START_2TM9", 'C', 8, 0}, {"DAY", 'D', 8, 0},
                                            {"_FLAG", 'L', 1, 0}, {"RAW", 'X', 12, 3}});
  // The record length counts the binary number as 8 bytes.
  unsigned rl = 1 + 20 + 255 + 1 + 8 + 8 + 8 + 1 + 8;
  // Header() counted 12 bytes for RAW, so its sum is replaced: the total is 310, or 0x0136, stored
  // low byte first.
  want[10] = static_cast<uint8_t>(rl & 0xFF);
  want[11] = static_cast<uint8_t>(rl >> 8);
  ASSERT_EQ(got.size(), want.size());
  // Bytes 1 to 3 hold today's date; compare them separately.
  EXPECT_GE(got[1], 126);
  // With the date copied over from the expected bytes, one comparison covers the whole file and
  // does not depend on the day of the run.
  for (int i : {1, 2, 3}) got[i] = want[i];
  EXPECT_EQ(got, want);
}

TEST_F(DbfFileTest, OpenReadsFieldKindsBack) {
  TableHandle* h = Create("KINDS", 1,
                          {Field("Amount", DB_FT_NUMBER, 18, 4), Field("At", DB_FT_TIME),
                           Field("Raw", DB_FT_BINARY, 12, 3), Field("Id", DB_FT_RECID, 6)});
  ASSERT_NE(h, nullptr);
  DbCloseTable(h);
  // Opening again builds the field list from what is on disk, not from the descriptors passed to
  // Create.
  h = Open("KINDS");
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(h->fieldCount, 4);
  EXPECT_EQ(h->fields[0].type, DB_FT_NUMBER);
  EXPECT_EQ(h->fields[0].width, 15);  // 20 - 4 - 1
  EXPECT_EQ(h->fields[0].decimals, 4);
  EXPECT_EQ(h->fields[1].type, DB_FT_TIME);
  EXPECT_STREQ(h->fields[1].name, "At");  // the long name, kept by the companion index
  EXPECT_EQ(h->fields[2].binaryFlag, -1);
  EXPECT_EQ(h->fields[2].width, 12);
  EXPECT_EQ(h->fields[3].type, DB_FT_RECID);
  // Value offsets from 4: number 1+8, time 1+4, binary 1+8, record id 1+6.
  EXPECT_EQ(h->fields[1].valueOffset, 13);
  // The first 4 bytes hold the record number; 4 + 9 + 5 + 9 = 27, and the 7 bytes of the record id
  // end the value record at 34.
  EXPECT_EQ(h->fields[3].valueOffset, 27);
  EXPECT_EQ(h->valueRecordSize, 34);
  EXPECT_EQ(h->recordIdSize, 4);
  DbCloseTable(h);
}

TEST_F(DbfFileTest, MemoKindFollowsTheVersionByte) {
  struct Case {
    uint8_t version;
    uint32_t typeId;
    const char* memoFile;
  };
  for (Case c : {Case{0x83, 1, "M.dbt"}, Case{0x8B, 7, "M.dbt"}, Case{0xF5, 9, "M.fpt"},
                 Case{0x03, 7, nullptr}}) {
    WriteFile(Path("M.dbf"), Header(c.version, {{"NOTE", 'M', 10, 0}, {"N", 'C', 4, 0}}));
    // The pass without a memo file has to come first, because the file written in the second pass
    // stays until the end of the case.
    for (bool withMemo : {false, true}) {
      if (c.memoFile && withMemo) WriteFile(Path(c.memoFile), {0});
      TableHandle* h = nullptr;
      OpenTableInfo info{};
      ASSERT_EQ(DbOpenTable(1, 0, Path("M").c_str(), &h, &info), 0);
      EXPECT_EQ(info.typeId, c.typeId) << int(c.version);
      bool missing = (info.flags & DB_OPEN_MEMO_MISSING) != 0;
      // Version 0x03 names no memo file, so nothing is reported missing there even though the
      // table has a memo field.
      EXPECT_EQ(missing, c.memoFile != nullptr && !withMemo) << int(c.version);
      EXPECT_EQ(h->fields[0].type, DB_FT_MEMO);
      DbCloseTable(h);
    }
    // Two of the versions share M.dbt; left in place, it would make the next case's first pass
    // find a memo file.
    std::remove(Path("M.dbt").c_str());
    std::remove(Path("M.fpt").c_str());
  }
}

TEST_F(DbfFileTest, ABlockNumberTooLongForItsFieldIsRefused) {
  WriteFile(Path("MB.dbf"), Header(0x83, {{"NOTE", 'M', 4, 0}}));
  TableHandle* h = Open("MB");
  ASSERT_NE(h, nullptr);
  auto* t = static_cast<DbfTable*>(h);
  // DbfStoreFieldValue takes no table argument and works on the current one, so this call must
  // come before it.
  DbfSetCurrent(t);
  // Blanks make a refused store visible: the four bytes must still be blank after the seven-digit
  // number is turned down. The field starts at offset 1, behind the deletion byte.
  std::memset(t->record, ' ', t->recordLength);
  const uint32_t big = 1234567, fits = 1234;
  EXPECT_EQ(DbfStoreFieldValue(0, reinterpret_cast<const uint8_t*>(&big), false), DB_WRITE);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(t->record) + 1, 4), "    ");
  EXPECT_EQ(DbfStoreFieldValue(0, reinterpret_cast<const uint8_t*>(&fits), false), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(t->record) + 1, 4), "1234");
  // The table has only field 0, so index 1 is refused by number even though the value itself would
  // fit.
  EXPECT_EQ(DbfStoreFieldValue(1, reinterpret_cast<const uint8_t*>(&fits), false), DB_FIELD_NO);
  DbCloseTable(h);
}

TEST_F(DbfFileTest, UnknownFieldIsSkippedAndItsBytesKept) {
  std::vector<uint8_t> file = Header(0x03, {{"A", 'C', 2, 0}, {"G", 'G', 3, 0}, {"B", 'C', 2, 0}});
  const char rec[] = " abXYZcd";
  file.pop_back();  // record 1 replaces the end-of-file byte
  // Eight bytes, without the literal's terminator: the deletion byte, then 2 + 3 + 2 bytes for A,
  // G and B.
  file.insert(file.end(), rec, rec + 8);
  file.push_back(0x1A);
  file[4] = 1;
  WriteFile(Path("G.dbf"), file);
  TableHandle* h = Open("G");
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(h->fieldCount, 2);
  // The skipped field still takes up its room in the record: 1 + 2 + 3 = 6.
  EXPECT_EQ(h->fields[1].storageOffset, 6);
  std::vector<uint8_t> values(h->valueRecordSize);
  DbSetValueRecno(values.data(), 1);
  DbSetValueText(values.data(), h->fields[0], "AA");
  DbSetValueText(values.data(), h->fields[1], "BB");
  // The record number in values picks record 1 for the modify; the insert then adds the same
  // values as a second record.
  ASSERT_EQ(DbModifyRecord(h, values.data()), 0);
  ASSERT_EQ(DbInsertRecord(h, values.data()), 0);
  DbCloseTable(h);
  std::vector<uint8_t> got = Bytes(Path("G.dbf"));
  // Header length for three descriptors, 129, which is where record 1 starts. The modified record
  // keeps XYZ from the file, while the inserted one has blanks in the skipped field.
  const size_t r1 = 32 * 3 + 33;
  EXPECT_EQ(std::string(got.begin() + r1, got.begin() + r1 + 8), " AAXYZBB");
  EXPECT_EQ(std::string(got.begin() + r1 + 8, got.begin() + r1 + 16), " AA   BB");
}

TEST_F(DbfFileTest, LimitsOfFieldsAndRecordLength) {
  std::vector<FieldDesc> many(256, Field("F", DB_FT_TEXT, 1));
  TableHandle* h = nullptr;
  OpenTableInfo info{};
  EXPECT_EQ(DbCreateTable(1, 0, Path("MANY").c_str(), 256, many.data(), &h, &info), DB_TOO_MANY_FIELDS);
  // Without a name the table is temporary: any number of fields up to the header limit.
  info = {};
  ASSERT_EQ(DbCreateTable(1, 0, nullptr, 256, many.data(), &h, &info), 0);
  // The path is copied out now because the handle must not be used once the table is closed.
  std::string temp = WinHostPath(h->path);
  EXPECT_EQ(access(temp.c_str(), F_OK), 0);
  EXPECT_EQ(DbCloseTable(h), 0);
  EXPECT_NE(access(temp.c_str(), F_OK), 0);  // deleted at close
  // 1023 is the first count whose header, 32 * 1023 + 33 = 32769 bytes, passes 32767.
  std::vector<FieldDesc> tooMany(1023, Field("F", DB_FT_TEXT, 1));
  info = {};
  EXPECT_EQ(DbCreateTable(1, 0, nullptr, 1023, tooMany.data(), &h, &info), DB_TOO_BIG);

  // 17 fields of 240 bytes and one of 15: 4095 bytes plus the deletion byte.
  std::vector<FieldDesc> wide(17, Field("W", DB_FT_TEXT, 240));
  // The fields add up to 17 * 240 + 16 = 4096 bytes, 4097 with the deletion byte. That is refused
  // for a named table, yet the same list is accepted below without a name.
  wide.push_back(Field("W", DB_FT_TEXT, 16));
  info = {};
  EXPECT_EQ(DbCreateTable(1, 0, Path("WIDE").c_str(), 18, wide.data(), &h, &info), DB_TOO_BIG);
  info = {};
  ASSERT_EQ(DbCreateTable(1, 0, nullptr, 18, wide.data(), &h, &info), 0);
  DbCloseTable(h);
}

TEST_F(DbfFileTest, DamagedHeadersAreRefused) {
  struct Case {
    std::vector<uint8_t> bytes;
    int16_t rc;
  };
  std::vector<uint8_t> flagged = Header(0x03, {{"A", 'C', 2, 0}});
  // Byte 15 is zero in the other full headers here; a value of 7 is answered with its own error
  // code instead of the general one for a bad header.
  flagged[15] = 7;
  std::vector<uint8_t> huge = Header(0x03, {{"A", 'C', 2, 0}});
  huge[9] = 0x90;  // header length 0x9041
  // Without descriptors the 0x0D follows the 32 fixed bytes directly, and the open reports a
  // different error than for a file too short to hold a header.
  std::vector<uint8_t> empty = Header(0x03, {});
  for (const Case& c : {Case{{0x03, 1, 2}, DB_BAD_HEADER}, Case{flagged, DB_HEADER_FLAG},
                        Case{huge, DB_BAD_HEADER}, Case{empty, DB_POSITION_LOST}}) {
    WriteFile(Path("BAD.dbf"), c.bytes);
    TableHandle* h = nullptr;
    OpenTableInfo info{};
    EXPECT_EQ(DbOpenTable(1, 0, Path("BAD").c_str(), &h, &info), c.rc);
  }
  TableHandle* h = nullptr;
  OpenTableInfo info{};
  EXPECT_EQ(DbOpenTable(1, 0, Path("NONE").c_str(), &h, &info), DB_NOT_FOUND);
}

TEST_F(DbfFileTest, FieldDescHasItsFixedBytes) {
  FieldDesc f = Field("Amount", DB_FT_NUMBER, 15, 4);
  f.fieldNo = 2;
  // Each byte of this value and of privateWord is different, so a swapped byte order would show in
  // the comparison.
  f.valueOffset = 0x1234;
  f.storageOffset = 9;
  f.binaryFlag = -1;
  f.privateWord = 0xA1B2C3D4;
  uint8_t b[51];
  FieldDescEncode(f, b);
  // Numbers are stored low byte first. The name fills 33 bytes from offset 6, padded with zeros,
  // which puts fieldNo at 39 and privateWord in the last four bytes.
  const uint8_t want[51] = {0, 0, 15, 0, 4, 0, 'A', 'm', 'o', 'u', 'n', 't', 0, 0, 0, 0, 0, 0, 0,
                            0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0,
                            0x34, 0x12, 9, 0, 0xFF, 0xFF, 0xD4, 0xC3, 0xB2, 0xA1};
  EXPECT_EQ(std::memcmp(b, want, 51), 0);
  FieldDesc back{};
  FieldDescDecode(b, &back);
  EXPECT_STREQ(back.name, "Amount");
  EXPECT_EQ(back.privateWord, f.privateWord);
  EXPECT_EQ(back.binaryFlag, -1);
}

}  // namespace
