// The field codec on tables of values: numbers with rounding ties, dates, times, logicals,
// text, block numbers and nulls.
#include <cmath>
#include <cstring>
#include <string>

#include "exprconv.h"
#include "engine/table.h"
#include "fixture.h"

namespace {

// The zeroed buffer ends the text with a NUL whatever the formatter writes after its last
// character, so it can be returned as a string.
std::string Format(double v, uint16_t width, int16_t decimals) {
  char buf[64] = {};
  DbfFormatNumber(v, width, decimals, buf);
  return buf;
}

TEST(FieldCodec, FormatsNumbers) {
  struct Case {
    double value;
    uint16_t width;
    int16_t decimals;
    const char* text;
  } cases[] = {
      {3.14159, 3, 2, "  3.14"},  {-0.5, 3, 1, " -0.5"},      {12345, 4, 0, "****"},
      {1234.5, 5, 2, " 1234.50"}, {123456, 5, 2, "********"}, {0.125, 1, 2, "0.13"},
      {-0.125, 2, 2, "-0.13"},    {2.675, 1, 2, "2.67"},      {0.5, 2, 0, " 1"},
      {-2.5, 3, 0, " -3"},        {0, 3, 2, "  0.00"},        {-7, 1, 0, "*"},
      {-0.25, 1, 1, "-.3"},       {1e17, 18, 0, "100000000000000000"},
      {NAN, 3, 0, "***"},         {99.995, 2, 2, "*****"},
  };
  for (const Case& c : cases) EXPECT_EQ(Format(c.value, c.width, c.decimals), c.text) << c.value;
}

// No more than width + 1 + decimals characters are read: "1.2345" with width 1 and 2 decimals
// stops after "1.23", and "0.001" is read as "0.00", a zero that is not null. Blanks and text
// without a number give 0 with the null flag set, so the flag alone tells them from a stored zero.
TEST(FieldCodec, ParsesNumbers) {
  struct Case {
    const char* text;
    uint16_t width;
    int16_t decimals;
    double value;
    bool isNull;
  } cases[] = {
      {" -12.30", 4, 2, -12.3, false}, {"   abc", 6, 0, 0, true},     {"0.00", 1, 2, 0, false},
      {"  1234.50", 6, 2, 1234.5, false}, {"   .05", 3, 2, 0.05, false}, {"1.2345", 1, 2, 1.23, false},
      {"       ", 7, 0, 0, true},       {"0.001", 1, 2, 0, false},      {"123456789012", 12, 0, 123456789012.0, false},
  };
  for (const Case& c : cases) {
    // Starting from -1 makes the cases that expect a value fail if the parser leaves the flag
    // unwritten.
    int16_t isNull = -1;
    double v = DbfParseNumber(c.text, c.width, c.decimals, &isNull);
    EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    EXPECT_EQ(isNull != 0, c.isNull) << c.text;
  }
}

TEST(FieldCodec, DatesTimesAndBlockNumbers) {
  char buf[9] = {};
  uint32_t day = exprconv::DateToDayNumber(1999, 12, 31);
  DbfFormatDate(day, buf);
  EXPECT_STREQ(buf, "19991231");
  EXPECT_EQ(DbfParseDate("19991231"), day);
  // A fixed day number is needed here, since the checks above take both sides from DateToDayNumber
  // and would agree even if its count were shifted.
  EXPECT_EQ(exprconv::DateToDayNumber(1991, 4, 21), 726943u);
  EXPECT_EQ(DbfParseDate("19990230"), 0xFFFFFFFFu);
  EXPECT_EQ(DbfParseDate("        "), 0xFFFFFFFFu);
  // 0xFFFFFFFF is the null of both dates and times; it is written as blanks, and blanks or
  // impossible dates such as 30 February are read back as it.
  DbfFormatDate(0xFFFFFFFFu, buf);
  EXPECT_STREQ(buf, "        ");

  // Times count hundredths of a second since midnight: 13 * 360000 + 5 * 6000 + 9 * 100 + 7 =
  // 4710907, stored as the digits 13050907.
  DbfFormatTime(4710907, buf);
  EXPECT_STREQ(buf, "13050907");
  EXPECT_EQ(DbfParseTime("13050907"), 4710907u);
  EXPECT_EQ(DbfParseTime("        "), 0xFFFFFFFFu);
  EXPECT_EQ(DbfParseTime("99999999"), 0xFFFFFFFFu);  // beyond the day: not a time

  char block[5] = {};
  EXPECT_EQ(DbfFormatLong(12, block, 4), 0);
  EXPECT_STREQ(block, "  12");
  // The marker shows that a refused number writes nothing into the field.
  std::memcpy(block, "xxxx", 4);
  EXPECT_EQ(DbfFormatLong(1234567, block, 4), -1);  // never cut to other digits
  EXPECT_STREQ(block, "xxxx");
}

using CodecRecordTest = LayerTest;

// The first record takes a value of each type through insert and read, the second only nulls.
// Afterwards the file's bytes are compared too, because a wrong stored form could still be read
// back correctly by the same codec.
TEST_F(CodecRecordTest, RecordsRoundTripWithNulls) {
  TableHandle* h = Create("VALS", 1,
                          {Field("N", DB_FT_NUMBER, 5, 2), Field("C", DB_FT_TEXT, 6),
                           Field("D", DB_FT_DATE), Field("T", DB_FT_TIME),
                           Field("L", DB_FT_LOGICAL), Field("X", DB_FT_BINARY, 10, 2)});
  ASSERT_NE(h, nullptr);
  const FieldDesc* f = h->fields;
  std::vector<uint8_t> rec(h->valueRecordSize);
  DbSetValueNumber(rec.data(), f[0], -12.345);
  // Eight characters for a field of six: the stored value is cut to "abcdef", and the check on
  // this array below shows that the cut is made elsewhere than in the caller's buffer.
  char text[] = "abcdefgh";
  DbSetValueText(rec.data(), f[1], text);
  DbSetValueDword(rec.data(), f[2], exprconv::DateToDayNumber(2026, 12, 21));
  DbSetValueDword(rec.data(), f[3], 4710907);
  DbSetValueLogical(rec.data(), f[4], 1);
  DbSetValueNumber(rec.data(), f[5], 1.0 / 3);
  ASSERT_EQ(DbInsertRecord(h, rec.data()), 0);
  std::vector<uint8_t> blank(h->valueRecordSize);
  for (int i = 0; i < 6; ++i) DbSetValueNull(blank.data(), f[i]);
  ASSERT_EQ(DbInsertRecord(h, blank.data()), 0);

  std::vector<uint8_t> got(2 * h->valueRecordSize);
  uint16_t count = 2;
  ASSERT_EQ(DbReadFirst(h, 0, &count, got.data()), 0);
  ASSERT_EQ(count, 2);
  const uint8_t* r1 = got.data();
  EXPECT_DOUBLE_EQ(DbValueNumber(r1, f[0]), -12.35);  // stored as " -12.35"
  EXPECT_STREQ(DbValueText(r1, f[1]), "abcdef");
  EXPECT_EQ(DbValueDword(r1, f[2]), exprconv::DateToDayNumber(2026, 12, 21));
  EXPECT_EQ(DbValueDword(r1, f[3]), 4710907u);
  EXPECT_EQ(DbValueLogical(r1, f[4]), 1);
  EXPECT_DOUBLE_EQ(DbValueNumber(r1, f[5]), 1.0 / 3);  // binary: exact
  const uint8_t* r2 = got.data() + h->valueRecordSize;
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(DbValueIsNull(r2, f[i])) << i;
  EXPECT_STREQ(text, "abcdefgh");  // the caller's text is never changed

  DbCloseTable(h);
  std::vector<uint8_t> file = Bytes(Path("VALS.dbf"));
  // The records begin after the 32-byte header, six field descriptors of 32 bytes and one
  // terminator byte.
  const size_t r = 32 * 6 + 33;
  // The lengths are the deletion flag, then N (5 + 1 + 2), C, D, T and L. X is left out because it
  // is binary. The first of the three leading blanks expected below is the flag, the other two pad
  // the number.
  std::string stored(file.begin() + r, file.begin() + r + 1 + 8 + 6 + 8 + 8 + 1);
  EXPECT_EQ(stored, "   -12.35abcdef2026122113050907T");
  // X is the last field of the second record, so its null, eight 0xFF bytes, stands just before
  // the single byte that ends the file.
  EXPECT_EQ(std::vector<uint8_t>(file.end() - 9, file.end() - 1), std::vector<uint8_t>(8, 0xFF));
}

TEST_F(CodecRecordTest, LogicalsReadAsStored) {
  TableHandle* h = Create("LOG", 1, {Field("L", DB_FT_LOGICAL)});
  ASSERT_NE(h, nullptr);
  std::vector<uint8_t> rec(h->valueRecordSize);
  for (int i = 0; i < 8; ++i) {
    DbSetValueLogical(rec.data(), h->fields[0], 1);
    ASSERT_EQ(DbInsertRecord(h, rec.data()), 0);
  }
  DbCloseTable(h);
  // Overwrite the stored letters as another program might have written them.
  std::vector<uint8_t> file = Bytes(Path("LOG.dbf"));
  const char letters[] = "yY?nNfF ";
  // Data starts at 32 + 33 = 65, and each record is a deletion flag and one letter, so letter i
  // lies at 65 + 2 * i + 1: the "?" with i = 2 goes to byte 70.
  for (int i = 0; i < 8; ++i) file[32 + 33 + 2 * i + 1] = static_cast<uint8_t>(letters[i]);
  FILE* out = std::fopen(Path("LOG.dbf").c_str(), "wb");
  std::fwrite(file.data(), 1, file.size(), out);
  std::fclose(out);
  h = Open("LOG");
  std::vector<uint8_t> got(8 * h->valueRecordSize);
  uint16_t count = 8;
  ASSERT_EQ(DbReadFirst(h, 0, &count, got.data()), 0);
  ASSERT_EQ(count, 8);
  // One entry for each letter above: y, Y and "?" read as true, n, N, f and F as false, and -1
  // stands for the blank, which must read as null.
  const int want[8] = {1, 1, 1, 0, 0, 0, 0, -1};
  for (int i = 0; i < 8; ++i) {
    const uint8_t* r = got.data() + i * h->valueRecordSize;
    if (want[i] < 0)
      EXPECT_TRUE(DbValueIsNull(r, h->fields[0]));
    else
      EXPECT_EQ(DbValueLogical(r, h->fields[0]), want[i]) << letters[i];
  }
  DbCloseTable(h);
}

}  // namespace
