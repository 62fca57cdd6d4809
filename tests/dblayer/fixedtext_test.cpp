// The Fixed Length Text type: layouts read through the public interface, the writer's
// bytes, long texts, the proposed layout, AlterTable and the refusals.
#include <string>
#include <vector>

#include "fixture.h"
#include "foreign/foreignopts.h"
#include "foreignfix.h"
#include "win/memory.h"

namespace {

// The descriptor starts zeroed and snprintf cuts an overlong name and ends it with a zero. start
// counts columns from 1, so start 9 and width 4 cover columns 9 to 12 of a line.
FixedTextColumn Column(const char* name, int16_t type, uint16_t start, uint16_t width) {
  FixedTextColumn c{};
  std::snprintf(c.name, sizeof c.name, "%s", name);
  c.type = type;
  c.start = start;
  c.width = width;
  return c;
}

// Each test gets the started layer and scratch directory of LayerTest. The Open here takes a
// column list and hides the base class's Open, so these tests always state the layout they read
// with.
class FixedText : public LayerTest {
 protected:
  // Opens path with the columns; *rc gets the result.
  TableHandle* Open(const std::string& path, const std::vector<FixedTextColumn>& columns, bool header,
                    int16_t* rc) {
    OpenTableInfo info{};
    FixedTextOptions o;
    // An empty list gives a null block and a count of 0, which is how Refusals asks for a table
    // without columns.
    o.columns = columns.empty() ? nullptr : NewFixedColumnBlock(columns.data(), static_cast<uint16_t>(columns.size()));
    o.count = static_cast<uint16_t>(columns.size());
    o.header = header;
    SetFixedOptions(&info, o);
    TableHandle* h = nullptr;
    *rc = DbOpenTable(ForeignTypeIndex(13), 0, path.c_str(), &h, &info);
    // The block is freed after the open whether or not it succeeded, so the rows that the tests
    // read later must not depend on it.
    if (o.columns) GlobalFree(o.columns);
    if (*rc == 0) {
      EXPECT_EQ(info.typeId, 13u);
    }
    // A failed open gives null and leaves the reason in *rc, so a caller has to check *rc before
    // it uses the handle.
    return *rc == 0 ? h : nullptr;
  }
};

// One file content and the rows expected from it, in ReadRows' form: cells joined by "|", with "~"
// for a null.
struct FixedCase {
  const char* name;
  std::string bytes;
  bool header;
  std::vector<std::string> rows;
};

TEST_F(FixedText, LayoutsRead) {
  // Columns 7 and 8 belong to no field. In "Alpha ##12.5xy" Name takes "Alpha " from columns 1 to
  // 6, the two "#" are passed over, Qty takes "12.5" from 9 to 12 and Day takes "xy" from 13 and
  // 14. A record is thus 14 characters long, which is where the second one begins when there are
  // no line ends.
  const std::vector<FixedTextColumn> columns = {Column("Name", DB_FT_TEXT, 1, 6), Column("Qty", DB_FT_NUMBER, 9, 4),
                                                Column("Day", DB_FT_TEXT, 13, 2)};
  const std::vector<FixedCase> cases = {
      {"columns before a field are passed over", "Alpha ##12.5xy\r\nBeta  ##   3zz\r\n", false,
       {"Alpha |12.5|xy", "Beta  |3|zz"}},
      {"a short line leaves the later fields null", "Gam\r\nDelta ##7\r\n", false, {"Gam|~|~", "Delta |7|~"}},
      {"the rest of a line is passed over", "Alpha ##1   xyREST\r\nB\r\n", false, {"Alpha |1|xy", "B|~|~"}},
      {"an empty line is a record of nulls", "A\r\n\r\nB\r\n", false, {"A|~|~", "~|~|~", "B|~|~"}},
      {"LF and CR end lines", "A\nB\rC", false, {"A|~|~", "B|~|~", "C|~|~"}},
      {"the header line is passed over", "NAME    QTY DY\r\nAlpha ##1   xy\r\n", true, {"Alpha |1|xy"}},
      {"without line ends records follow each other", "Alpha ##1   xyBeta  ##2   zz", false,
       {"Alpha |1|xy", "Beta  |2|zz"}},
      {"the end mark ends the data", "A\r\n\x1A" "B\r\n", false, {"A|~|~"}},
  };
  for (const FixedCase& c : cases) {
    WriteBytes(Path("f.txt"), c.bytes);
    int16_t rc = 0;
    TableHandle* h = Open(Path("f.txt"), columns, c.header, &rc);
    ASSERT_EQ(rc, 0) << c.name;
    EXPECT_EQ(FieldNames(h), "Name|Qty|Day");
    // A batch of 2 makes the reading cross calls: three rows need DbReadNext for the last one. Two
    // rows fill the batch, so ReadRows asks once more, and that call must give no record and no
    // error.
    EXPECT_EQ(ReadRows(h, &rc, 2), c.rows) << c.name;
    EXPECT_EQ(rc, 0);
    DbCloseTable(h);
  }
}

TEST_F(FixedText, WrittenLayoutAndLongText) {
  std::vector<FieldDesc> fields = {Field("First name", DB_FT_TEXT, 6), Field("Qty", DB_FT_NUMBER, 5),
                                   Field("Note", DB_FT_MEMO, 12), Field("Gone", DB_FT_TEXT, 0)};
  // In this create request valueOffset carries the field's starting column in the line, counted
  // from 1. The fields cover columns 1 to 6, 10 to 14 and 15 to 26; the one of width 0 adds
  // nothing to the file, although it is placed at column 40.
  fields[0].valueOffset = 1;
  fields[1].valueOffset = 10;  // three blanks before it
  fields[2].valueOffset = 15;
  fields[3].valueOffset = 40;
  TableHandle* h = nullptr;
  OpenTableInfo info{};
  FixedTextOptions o;
  o.header = true;
  SetFixedOptions(&info, o);
  const std::string path = Path("out.txt");
  ASSERT_EQ(DbCreateTable(ForeignTypeIndex(13), 0, path.c_str(), 4, fields.data(), &h, &info), 0);
  EXPECT_EQ(h->fields[1].decimals, 4) << "a number without decimals takes width - 1";
  std::vector<uint8_t> rec = NullRecord(h);
  DbSetValueText(rec.data(), h->fields[0], "Alexandra");
  DbSetValueNumber(rec.data(), h->fields[1], 2.5);
  const char note[] = "a long note that is cut";
  // sizeof note counts the closing zero, so the block holds a complete C string. The value record
  // carries the handle and not the text, and the block is kept until the table is closed.
  HGLOBAL block = GlobalAlloc(GHND, sizeof note);
  std::memcpy(GlobalLock(block), note, sizeof note);
  GlobalUnlock(block);
  DbSetValueDword(rec.data(), h->fields[2], LongTextHandleValue(block));
  ASSERT_EQ(DbInsertRecord(h, rec.data()), 0);
  rec = NullRecord(h);
  DbSetValueText(rec.data(), h->fields[0], "Bo");
  ASSERT_EQ(DbInsertRecord(h, rec.data()), 0);
  ASSERT_EQ(DbCloseTable(h), 0);
  GlobalFree(block);
  // The header puts ten blanks after each name and turns the blank inside "First name" into an
  // underscore, so it stays one word. A record has 26 characters: "Alexan" cut to 6, three blanks,
  // "2.5" padded to 5 and the note cut to 12.
  EXPECT_EQ(ReadBytes(path),
            "First_name          Qty          Note          \r\n"
            "Alexan   2.5  a long note \r\n"
            "Bo                        \r\n");

  int16_t rc = 0;
  h = Open(path, {Column("Name", DB_FT_TEXT, 1, 6), Column("Qty", DB_FT_NUMBER, 10, 5), Column("Note", DB_FT_MEMO, 15, 12)},
           true, &rc);
  ASSERT_EQ(rc, 0);
  // Trailing blanks stay in a text field ("Bo    ") and are dropped from a long text. Where the
  // columns are all blank, the number is null, but the long text is empty and not null.
  EXPECT_EQ(ReadRows(h, &rc), (std::vector<std::string>{"Alexan|2.5|<a long note>", "Bo    |~|<>"}));
  // A size question (capacity 0) answers the field's width.
  std::vector<uint8_t> buf(h->valueRecordSize);
  // DbReadMemo needs the reference stored in the value record, so the first record is read again
  // in its raw form.
  uint16_t count = 1;
  ASSERT_EQ(DbReadFirst(h, 0, &count, buf.data()), 0);
  uint32_t capacity = 0, length = 0;
  EXPECT_EQ(DbReadMemo(h, 0, 2, buf.data() + h->fields[2].valueOffset, &capacity, nullptr, &length, 0, 0), 0);
  EXPECT_EQ(capacity, 0u);
  // 13 is the column width of 12 and one byte for the closing zero, not the length of this
  // record's text.
  EXPECT_EQ(length, 13u);
  // A smaller buffer takes what fits.
  char small[5];
  capacity = sizeof small;
  EXPECT_EQ(DbReadMemo(h, 0, 2, buf.data() + h->fields[2].valueOffset, &capacity, small, &length, 0, 0), 0);
  EXPECT_STREQ(small, "a lo");
  // The capacity comes back as the bytes filled, four characters and the closing zero.
  EXPECT_EQ(capacity, 5u);
  DbCloseTable(h);
}

TEST_F(FixedText, ProposedLayout) {
  // The blanks and the tab both separate names. Three names give three columns of ten, starting at
  // 1, 11 and 21, and the data line is padded to match.
  WriteBytes(Path("p.txt"), "NAME  AGE\tCITY\r\nAnn       31        Oslo\r\n");
  OpenTableInfo info{};
  ASSERT_EQ(TxtProposeFixedLayout(Path("p.txt").c_str(), &info), 0);
  FixedTextOptions o = GetFixedOptions(info);
  ASSERT_EQ(o.count, 3);
  EXPECT_TRUE(o.header);
  FixedTextColumn c{};
  ASSERT_TRUE(GetFixedColumn(o.columns, 2, &c));
  EXPECT_STREQ(c.name, "CITY");
  EXPECT_EQ(c.start, 21);
  EXPECT_EQ(c.width, 10);
  EXPECT_EQ(c.type, DB_FT_TEXT);
  TableHandle* h = nullptr;
  // The proposal allocated this block and the test has to free it. The handle is noted before the
  // open, which is given info by address.
  HGLOBAL block = o.columns;
  ASSERT_EQ(DbOpenTable(ForeignTypeIndex(13), 0, Path("p.txt").c_str(), &h, &info), 0);
  GlobalFree(block);
  int16_t rc = 0;
  EXPECT_EQ(FieldNames(h), "NAME|AGE|CITY");
  // The last column is ten wide, but the line ends after four characters, so the field gets "Oslo"
  // without padding.
  EXPECT_EQ(ReadRows(h, &rc), std::vector<std::string>{"Ann       |31        |Oslo"});
  DbCloseTable(h);

  const struct {
    const char* bytes;
    int16_t rc;
  } failures[] = {{"", DB_NO_FIELDS}, {"NAME AGE", DB_NO_LAYOUT}, {" \t \r\nx\r\n", DB_NO_LAYOUT}};
  for (const auto& f : failures) {
    WriteBytes(Path("bad.txt"), f.bytes);
    info = OpenTableInfo{};
    // The count starts at 4, so the 0 expected after a refused layout shows that the proposal
    // cleared it.
    SetFixedOptions(&info, FixedTextOptions{nullptr, 4, false, true});
    EXPECT_EQ(TxtProposeFixedLayout(Path("bad.txt").c_str(), &info), f.rc) << f.bytes;
    if (f.rc == DB_NO_LAYOUT) {
      EXPECT_EQ(GetFixedOptions(info).count, 0);
      EXPECT_FALSE(GetFixedOptions(info).header);
    }
  }
  WriteBytes(Path("huge.txt"), std::string(40000, 'w') + "\r\n");
  EXPECT_EQ(TxtProposeFixedLayout(Path("huge.txt").c_str(), &info), DB_NO_LAYOUT);
  EXPECT_EQ(TxtProposeFixedLayout(Path("none.txt").c_str(), &info), DB_NOT_FOUND);
}

// One call asks for two changes, and the second is refused. The first field's new type stays in
// force all the same: "  12" is read as the number 12, without its blanks. The requested width of
// 30 and the 2 decimals are not taken over, since the file's layout fixes the widths.
TEST_F(FixedText, AlterKeepsTheLayoutsWidths) {
  WriteBytes(Path("a.txt"), "  12x\r\n");
  int16_t rc = 0;
  TableHandle* h = Open(Path("a.txt"), {Column("N", DB_FT_TEXT, 1, 4), Column("C", DB_FT_TEXT, 5, 1)}, false, &rc);
  ASSERT_EQ(rc, 0);
  std::vector<FieldDesc> changes = {Field("", DB_FT_NUMBER, 30, 2), Field("", DB_FT_PICTURE)};
  changes[0].fieldNo = 0;
  changes[1].fieldNo = 1;
  EXPECT_EQ(DbAlterTable(&h, 2, changes.data()), DB_BAD_TYPE);
  EXPECT_EQ(h->fields[0].width, 4);
  EXPECT_EQ(h->fields[0].decimals, -1);
  EXPECT_EQ(h->fields[1].type, DB_FT_TEXT);
  EXPECT_EQ(h->fields[1].width, 1);
  EXPECT_EQ(ReadRows(h, &rc), std::vector<std::string>{"12|x"});
  DbCloseTable(h);
}

TEST_F(FixedText, Refusals) {
  WriteBytes(Path("a.txt"), "x\r\n");
  int16_t rc = 0;
  EXPECT_EQ(Open(Path("a.txt"), {}, false, &rc), nullptr);
  EXPECT_EQ(rc, DB_NO_FIELD);
  Open(Path("a.txt"), {Column("T", DB_FT_TEXT, 1, 300)}, false, &rc);
  EXPECT_EQ(rc, DB_TOO_BIG) << "only long text is wider than 255";
  Open(Path("a.txt"), {Column("P", DB_FT_PICTURE, 1, 4)}, false, &rc);
  EXPECT_EQ(rc, DB_BAD_TYPE);
  Open(Path("missing.txt"), {Column("T", DB_FT_TEXT, 1, 3)}, false, &rc);
  EXPECT_EQ(rc, DB_NOT_FOUND);
  std::vector<FieldDesc> fields = {Field("T", DB_FT_TEXT, 256)};
  fields[0].valueOffset = 1;
  TableHandle* h = nullptr;
  OpenTableInfo info{};
  EXPECT_EQ(DbCreateTable(ForeignTypeIndex(13), 0, Path("a.txt").c_str(), 1, fields.data(), &h, &info), DB_TOO_BIG);
  // The refused create must leave the existing file as it was, so the width has to be checked
  // before the file is emptied.
  EXPECT_EQ(ReadBytes(Path("a.txt")), "x\r\n");
}

}  // namespace
