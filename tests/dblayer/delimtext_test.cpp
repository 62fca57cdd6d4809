// The Delimited Text type: a table of inputs read through the public interface (also with
// the smallest buffer that memory shortage leaves), the field count rules, the writer's
// bytes read back by Python's csv, long texts, AlterTable, and the failures.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "core/dos.h"
#include "fixture.h"
#include "foreign/foreignopts.h"
#include "foreign/textfile.h"
#include "foreignfix.h"
#include "scratch.h"
#include "win/memory.h"

namespace {

// In names and in each row the cells are joined by "|", and "~" stands for a null. Thus "4|~" is a
// record whose second cell is absent. A cell that holds a bar itself would make the comparison
// ambiguous.
struct DelimCase {
  const char* name;
  std::string bytes;
  bool header;
  char delimiter;
  const char* names;
  std::vector<std::string> rows;
};

// The table is built on the first call, so it is there both when the suite asks for its size and
// when a test takes its case. Tests find a case by its position, and the name becomes part of the
// test's name, so names must differ and keep to letters, digits and underscores.
const std::vector<DelimCase>& Cases() {
  static const std::vector<DelimCase> cases = {
      {"quotes", "A,B\r\n\"ab\"\"c\",\"ab\"cd\r\n", true, ',', "A|B", {"ab\"c|abcd"}},
      {"delimiters_and_line_ends_in_quotes", "A,B\r\n\"x,y\",\"l1\r\nl2\"\r\n\"p\nq\",z\n", true, ',', "A|B",
       {"x,y|l1\r\nl2", "p\nq|z"}},
      {"lf", "a,b\nc,d\n", false, ',', "Field1|Field2", {"a|b", "c|d"}},
      {"cr", "a,b\rc,d\r", false, ',', "Field1|Field2", {"a|b", "c|d"}},
      {"crlf_without_last_end", "a,b\r\nc,d", false, ',', "Field1|Field2", {"a|b", "c|d"}},
      {"end_mark", "a,b\r\n\x1A" "c,d\r\n", false, ',', "Field1|Field2", {"a|b"}},
      {"end_mark_after_cr", "a,b\r\x1A", false, ',', "Field1|Field2", {"a|b"}},
      // The header ends at its first empty cell; the rest of its line is the first record.
      {"header_with_gap", "A,,B\r\nx,y,z\r\n", true, ',', "A", {"~", "x"}},
      {"header_after_empty_cell", ",A,B\r\n,x,y\r\n", true, ',', "A|B", {"x|y"}},
      {"empty_lines", "a,b\r\n\r\nc,d\r\n", false, ',', "Field1|Field2", {"a|b", "~|~", "c|d"}},
      {"more_and_fewer_cells", "A,B\r\n1,2,3\r\n4\r\n", true, ',', "A|B", {"1|2", "4|~"}},
      {"quote_inside_unquoted", "A\r\nab\"c\r\n", true, ',', "A", {"ab\"c"}},
      {"long_cell", "A\r\n" + std::string(300, 'x') + "\r\nb\r\n", true, ',', "A",
       {std::string(255, 'x'), "b"}},
      {"semicolons", "A;B\r\n\"1;2\";3\r\n", true, ';', "A|B", {"1;2|3"}},
      {"widest_line_counts", "a\r\nb,c,d\r\ne,f\r\n", false, ',', "Field1|Field2|Field3",
       {"a|~|~", "b|c|d", "e|f|~"}},
      // With the smallest buffer (128 bytes) these line ends fall on a buffer's last byte.
      {"cr_at_buffer_end", std::string(127, 'x') + "\ry\r", false, ',', "Field1",
       {std::string(127, 'x'), "y"}},
      {"crlf_across_buffers", std::string(127, 'x') + "\r\ny\r\n", false, ',', "Field1",
       {std::string(127, 'x'), "y"}},
      {"empty_cell_is_null", "A,B,C\r\n,\"\",x\r\n", true, ',', "A|B|C", {"~|~|x"}},
  };
  return cases;
}

// Every allocation above 128 bytes fails: the buffer is halved down to its smallest.
void* SmallAlloc(uint32_t size) { return size > 128 ? nullptr : DbAlloc(size); }

// The first parameter is the position in Cases(), the second says whether the file is read with
// the smallest buffer.
class DelimitedRead : public LayerTest, public ::testing::WithParamInterface<std::tuple<size_t, bool>> {
 protected:
  // The reset stands here because a failed ASSERT leaves the test body early. Without it
  // SmallAlloc would stay in place for the tests that follow.
  void TearDown() override {
    SetTextBufferAllocator(nullptr);
    LayerTest::TearDown();
  }
};

// On success the caller owns the handle and must close it. On failure the answer is null and rc
// holds the reason. The options are needed only for the open itself, since info ends with this
// function while the handle is used on.
TableHandle* OpenDelimited(const std::string& path, bool header, char delimiter, int16_t* rc,
                           bool oem = false) {
  TableHandle* h = nullptr;
  OpenTableInfo info{};
  SetDelimitedOptions(&info, DelimitedTextOptions{delimiter, oem, header});
  *rc = DbOpenTable(ForeignTypeIndex(4), 0, path.c_str(), &h, &info);
  // What the open writes back into info is checked here once, for each test that opens through
  // this helper.
  if (*rc == 0) {
    EXPECT_EQ(info.flags, 0u);
    EXPECT_EQ(info.typeId, 4u);
  }
  return *rc == 0 ? h : nullptr;
}

TEST_P(DelimitedRead, CellsBecomeFields) {
  const DelimCase& c = Cases()[std::get<0>(GetParam())];
  // The allocator must be set before the open, which is when the table takes its buffer.
  if (std::get<1>(GetParam())) SetTextBufferAllocator(SmallAlloc);
  WriteBytes(Path("in.txt"), c.bytes);
  int16_t rc = 0;
  TableHandle* h = OpenDelimited(Path("in.txt"), c.header, c.delimiter, &rc);
  ASSERT_EQ(rc, 0) << DbResultText(rc);
  if (std::get<1>(GetParam())) {
    // The handle is the start of a TextTable, so the cast reaches the buffer size. It is 128
    // because that is the largest request SmallAlloc still grants.
    EXPECT_EQ(reinterpret_cast<TextTable*>(h)->size, 128);
  }
  EXPECT_EQ(FieldNames(h), c.names);
  // A text column of width 255 takes 257 bytes of the value record, so the three columns of
  // "widest_line_counts" make 771.
  EXPECT_EQ(h->valueRecordSize, 257 * h->fieldCount);
  EXPECT_EQ(ReadRows(h, &rc), c.rows);
  EXPECT_EQ(rc, 0);
  // Read again from the start, in batches of one.
  EXPECT_EQ(ReadRows(h, &rc, 1), c.rows);
  EXPECT_EQ(DbCloseTable(h), 0);
}

// Each case runs twice, once with each buffer size. The end of Range is excluded, so the last
// index is Cases().size() - 1.
INSTANTIATE_TEST_SUITE_P(Inputs, DelimitedRead,
                         ::testing::Combine(::testing::Range<size_t>(0, Cases().size()), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(Cases()[std::get<0>(info.param)].name) +
                                  (std::get<1>(info.param) ? "_small_buffer" : "");
                         });

class DelimitedText : public LayerTest {};

TEST_F(DelimitedText, FieldCountComesFromTheFirst4000Lines) {
  std::string bytes;
  for (int i = 0; i < 4000; ++i) bytes += "a\r\n";
  bytes += "b,c\r\n";
  WriteBytes(Path("long.txt"), bytes);
  int16_t rc = 0;
  TableHandle* h = OpenDelimited(Path("long.txt"), false, ',', &rc);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(h->fieldCount, 1);
  // The 4001 records come as 40 full batches of 100 and one batch of a single record.
  const std::vector<std::string> rows = ReadRows(h, &rc, 100);
  ASSERT_EQ(rows.size(), 4001u);
  // The last line's second cell has no field to go to and is dropped: "b,c" reads as "b".
  EXPECT_EQ(rows.back(), "b");
  DbCloseTable(h);
}

TEST_F(DelimitedText, ReadNextAskedForMoreGivesThoseLeft) {
  WriteBytes(Path("two.txt"), "1\r\n2\r\n");
  int16_t rc = 0;
  TableHandle* h = OpenDelimited(Path("two.txt"), false, ',', &rc);
  ASSERT_EQ(rc, 0);
  // Room for ten records of one 257-byte field each, as many as the calls below ask for.
  std::vector<uint8_t> buf(257 * 10);
  uint16_t count = 10;
  EXPECT_EQ(DbReadFirst(h, 0, &count, buf.data()), 0);
  EXPECT_EQ(count, 2);
  // The count goes in as the number wanted and comes out as the number delivered. The first read
  // left 2 in it, so it is set again.
  count = 10;
  // Reading past the last record is no error: the result is 0 and only the count of 0 tells the
  // end.
  EXPECT_EQ(DbReadNext(h, 0, nullptr, 0, &count, buf.data()), 0);
  EXPECT_EQ(count, 0);
  DbCloseTable(h);
}

// The writer's bytes: the header quoted, every value quoted with its quotes doubled, a
// null as nothing, CR LF; Python's csv reads them back.
TEST_F(DelimitedText, WrittenFileReadByPythonCsv) {
  std::vector<FieldDesc> fields = {Field("Name", DB_FT_TEXT, 20), Field("Qty", DB_FT_NUMBER, 8),
                                   Field("Ok", DB_FT_LOGICAL, 1), Field("Note", DB_FT_MEMO)};
  TableHandle* h = nullptr;
  OpenTableInfo info{};
  SetDelimitedOptions(&info, DelimitedTextOptions{',', false, true});
  const std::string path = Path("out.txt");
  ASSERT_EQ(DbCreateTable(ForeignTypeIndex(4), 0, path.c_str(), 4, fields.data(), &h, &info), 0);
  EXPECT_EQ(info.typeId, 4u);
  // All fields start as null, so a value that is not set below is written as an empty cell.
  std::vector<uint8_t> rec = NullRecord(h);
  DbSetValueText(rec.data(), h->fields[0], "He said \"hi\", twice");
  DbSetValueNumber(rec.data(), h->fields[1], 12.5);
  DbSetValueLogical(rec.data(), h->fields[2], 1);
  // A long text goes to the file from a block of global memory, at any length.
  const std::string note = "line one\r\n\"two\"" + std::string(5000, 'n');
  // One byte more than the text, for its ending zero.
  HGLOBAL block = GlobalAlloc(GHND, static_cast<DWORD>(note.size() + 1));
  std::memcpy(GlobalLock(block), note.c_str(), note.size() + 1);
  GlobalUnlock(block);
  // The record holds a handle to the block and not the text. The test keeps the block until the
  // record is inserted and the table closed, then frees it itself.
  DbSetValueDword(rec.data(), h->fields[3], LongTextHandleValue(block));
  ASSERT_EQ(DbInsertRecord(h, rec.data()), 0);
  rec = NullRecord(h);
  ASSERT_EQ(DbInsertRecord(h, rec.data()), 0);
  ASSERT_EQ(DbCloseTable(h), 0);
  GlobalFree(block);

  // The expected bytes of the note: each quote becomes two and all else stays, line ends inside
  // the cell included.
  std::string doubled;
  for (char ch : note) doubled += ch == '"' ? std::string("\"\"") : std::string(1, ch);
  EXPECT_EQ(ReadBytes(path), "\"Name\",\"Qty\",\"Ok\",\"Note\"\r\n\"He said \"\"hi\"\", twice\",\"12.5\",\"Yes\",\"" +
                                 doubled + "\"\r\n,,,\r\n");
  int status = 0;
  // The script stands in double quotes for the shell, so its own strings use single ones.
  // newline='' keeps Python from changing the CR LF inside the quoted cell.
  const std::string py =
      "/usr/bin/python3 -c \"import csv\n"
      "rows = list(csv.reader(open('" + path + "', newline='')))\n"
      "print(len(rows), rows[0], rows[1][:3], len(rows[1][3]), repr(rows[1][3][:16]), rows[2])\"";
  // The length 5015 is 10 for "line one" with its CR LF, 5 for the quoted word and 5000 for the
  // n's. The slice of 16 characters therefore ends with the first n. Nulls come back as empty
  // strings, as csv knows no null.
  EXPECT_EQ(Shell(py, &status),
            "3 ['Name', 'Qty', 'Ok', 'Note'] ['He said \"hi\", twice', '12.5', 'Yes'] 5015 "
            "'line one\\r\\n\"two\"n' ['', '', '', '']\n");
  EXPECT_EQ(status, 0);
}

// Long text stays in the file: the record keeps where its cell begins, ReadMemo reads it.
TEST_F(DelimitedText, LongTextThroughReadMemo) {
  // The text as ReadMemo should give it, 2003 characters long. In the file its two quotes are
  // doubled and the cell is quoted.
  const std::string text = std::string(2000, 'z') + "\"q\"";
  WriteBytes(Path("memo.txt"), "A,B\r\n1,\"" + std::string(2000, 'z') + "\"\"q\"\"\"\r\n2,\r\n");
  SetTextBufferAllocator(SmallAlloc);  // the cell spans many buffers
  int16_t rc = 0;
  TableHandle* h = OpenDelimited(Path("memo.txt"), true, ',', &rc);
  // The table already has its small buffer, so the usual allocator can return before anything else
  // is allocated.
  SetTextBufferAllocator(nullptr);
  ASSERT_EQ(rc, 0);
  FieldDesc change = Field("", DB_FT_MEMO);
  // Columns are numbered from 0, so this is B.
  change.fieldNo = 1;
  ASSERT_EQ(DbAlterTable(&h, 1, &change), 0);
  EXPECT_EQ(h->fields[1].type, DB_FT_MEMO);
  EXPECT_EQ(ReadRows(h, &rc), (std::vector<std::string>{"1|<" + text + ">", "2|<>"}));

  // The size is taken after AlterTable, because changing a field's type changes the layout of the
  // record.
  std::vector<uint8_t> buf(h->valueRecordSize);
  uint16_t count = 1;
  ASSERT_EQ(DbReadFirst(h, 0, &count, buf.data()), 0);
  // ref points into buf, at the memo field's value. The next read into buf overwrites it.
  uint8_t* ref = buf.data() + h->fields[1].valueOffset;
  char small[10];
  uint32_t capacity = sizeof small, length = 0;
  // capacity goes in as the buffer's size and comes out as the number of bytes delivered. length
  // tells what is needed: 2003 characters and the ending zero make 2004.
  EXPECT_EQ(DbReadMemo(h, 0, 1, ref, &capacity, small, &length, 0, 0), 0);
  EXPECT_EQ(capacity, 0u) << "too small a buffer delivers nothing";
  EXPECT_EQ(length, text.size() + 1);
  // With 0x80 as its first byte the value has no text: length becomes 0, without even the ending
  // zero counted above.
  ref[0] = 0x80;
  // The call before left 0 here, so the size is given anew.
  capacity = sizeof small;
  EXPECT_EQ(DbReadMemo(h, 0, 1, ref, &capacity, small, &length, 0, 0), 0);
  EXPECT_EQ(capacity, 0u);
  EXPECT_EQ(length, 0u);
  // The reader goes on where it was.
  count = 1;
  // The memo was read from another place in the same file, yet the next record must be the second
  // one.
  EXPECT_EQ(DbReadNext(h, 0, nullptr, 0, &count, buf.data()), 0);
  EXPECT_EQ(CellText(h, 0, buf.data()), "2");

  // A read that fails at the file is reported, not taken as the end of the text.
  ref[0] = 0;
  // The file is closed behind the table's back, so the next read of it fails. The mark in ref was
  // cleared first, as a value without text would not show the failure. The final close is not
  // checked, since its file is already gone.
  Int21Close(reinterpret_cast<TextTable*>(h)->file);
  capacity = 100;
  char text100[100];
  EXPECT_EQ(DbReadMemo(h, 0, 1, ref, &capacity, text100, &length, 0, 0), DB_FOREIGN_READ);
  DbCloseTable(h);
}

TEST_F(DelimitedText, OemFilesReadAndWrittenInTheirSet) {
  std::vector<FieldDesc> fields = {Field("Caf\xE9", DB_FT_TEXT, 10)};
  TableHandle* h = nullptr;
  OpenTableInfo info{};
  SetDelimitedOptions(&info, DelimitedTextOptions{',', true, true});
  ASSERT_EQ(DbCreateTable(ForeignTypeIndex(4), 0, Path("oem.txt").c_str(), 1, fields.data(), &h, &info), 0);
  std::vector<uint8_t> rec = NullRecord(h);
  DbSetValueText(rec.data(), h->fields[0], "cr\xE8me");
  ASSERT_EQ(DbInsertRecord(h, rec.data()), 0);
  ASSERT_EQ(DbCloseTable(h), 0);
  // The ANSI bytes E9 and E8 are written as 82 and 8A, their places in the OEM set, in the header
  // as well as in the values.
  EXPECT_EQ(ReadBytes(Path("oem.txt")), "\"Caf\x82\"\r\n\"cr\x8Ame\"\r\n");
  int16_t rc = 0;
  // Opened as OEM, the values are turned back to ANSI, while the field names keep their OEM bytes.
  h = OpenDelimited(Path("oem.txt"), true, ',', &rc, true);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(FieldNames(h), "Caf\x82") << "names are taken as read";
  EXPECT_EQ(ReadRows(h, &rc), std::vector<std::string>{"cr\xE8me"});
  DbCloseTable(h);
}

// Appending to an opened file, then reading it again: the bytes written reach the file
// before the read.
TEST_F(DelimitedText, OpenedTableAppendsAndReadsAgain) {
  WriteBytes(Path("add.txt"), "N,V\r\n1,a\r\n");
  int16_t rc = 0;
  TableHandle* h = OpenDelimited(Path("add.txt"), true, ',', &rc);
  ASSERT_EQ(rc, 0);
  // Reading to the end first puts the insert below after a finished read, where the file position
  // and the buffer have been in use.
  EXPECT_EQ(ReadRows(h, &rc), std::vector<std::string>{"1|a"});
  std::vector<uint8_t> rec = NullRecord(h);
  // Only N is set. V stays null and is written as nothing after the comma.
  DbSetValueText(rec.data(), h->fields[0], "2");
  ASSERT_EQ(DbInsertRecord(h, rec.data()), 0);
  EXPECT_EQ(ReadRows(h, &rc), (std::vector<std::string>{"1|a", "2|~"}));
  ASSERT_EQ(DbInsertRecord(h, rec.data()), 0);
  ASSERT_EQ(DbCloseTable(h), 0);
  // The old line keeps its unquoted form; only the appended ones are quoted.
  EXPECT_EQ(ReadBytes(Path("add.txt")), "N,V\r\n1,a\r\n\"2\",\r\n\"2\",\r\n");
}

TEST_F(DelimitedText, AlterTableRetypesByColumnNumber) {
  WriteBytes(Path("t.txt"), "A,B,C\r\n1.5,x,20261221\r\n");
  int16_t rc = 0;
  TableHandle* h = OpenDelimited(Path("t.txt"), true, ',', &rc);
  ASSERT_EQ(rc, 0);
  // The changes apply one by one: the number is taken, the picture refused, the missing column
  // refused and the -1 skipped.
  std::vector<FieldDesc> changes = {Field("", DB_FT_NUMBER, 9, 3), Field("", DB_FT_PICTURE),
                                    Field("", DB_FT_TEXT, 5), Field("", DB_FT_DATE)};
  changes[0].fieldNo = 0;
  changes[1].fieldNo = 1;
  changes[2].fieldNo = 7;  // no such column
  changes[3].fieldNo = -1;  // passed over
  // A refused change does not stop the others. The picture's DB_BAD_TYPE is replaced by the later
  // DB_NO_COLUMN, so the result tells of one failure only.
  EXPECT_EQ(DbAlterTable(&h, 4, changes.data()), DB_NO_COLUMN) << "the last remembered code";
  // The caller's array is written to: the width of 9 asked for is gone.
  EXPECT_EQ(changes[0].width, 0) << "a number change gets width 0 and floating decimals";
  EXPECT_EQ(h->fields[0].type, DB_FT_NUMBER);
  EXPECT_EQ(h->fields[0].decimals, -1);
  EXPECT_EQ(h->fields[1].type, DB_FT_TEXT);
  EXPECT_EQ(h->fields[1].width, 255);
  // The number takes 9 bytes, so the second field moves from 257 to 9, the third begins at 266 and
  // the record ends at 523.
  EXPECT_EQ(h->fields[1].valueOffset, 9);
  EXPECT_EQ(h->fields[2].valueOffset, 9 + 257);
  EXPECT_EQ(h->valueRecordSize, 9 + 2 * 257);
  EXPECT_EQ(ReadRows(h, &rc), std::vector<std::string>{"1.5|x|20261221"});
  // Alone, the picture change shows its own code, which the later failure hid above.
  EXPECT_EQ(DbAlterTable(&h, 1, &changes[1]), DB_BAD_TYPE);
  DbCloseTable(h);
}

TEST_F(DelimitedText, OpenAndCreateFailures) {
  int16_t rc = 0;
  EXPECT_EQ(OpenDelimited(Path("missing.txt"), false, ',', &rc), nullptr);
  EXPECT_EQ(rc, DB_NOT_FOUND);
  OpenDelimited(Path("nodir/x.txt"), false, ',', &rc);
  EXPECT_EQ(rc, DB_NOT_FOUND);
  WriteBytes(Path("empty.txt"), "");
  OpenDelimited(Path("empty.txt"), false, ',', &rc);
  EXPECT_EQ(rc, DB_NO_FIELDS);
  WriteBytes(Path("blank.txt"), "\r\n,\r\n");
  // The header line has no name in it, so there are no fields, although a line with two cells
  // follows.
  OpenDelimited(Path("blank.txt"), true, ',', &rc);
  EXPECT_EQ(rc, DB_NO_FIELDS);
  // More fields than a value record can hold.
  WriteBytes(Path("wide.txt"), std::string(300, ',') + "x\r\n");
  // 300 commas make 301 columns. At 257 bytes each they would need 77357 bytes, more than a 16-bit
  // record size can tell.
  OpenDelimited(Path("wide.txt"), false, ',', &rc);
  EXPECT_EQ(rc, DB_TOO_BIG);

  // A created table is held for itself until it is closed.
  std::vector<FieldDesc> fields = {Field("A", DB_FT_TEXT, 5)};
  TableHandle* created = nullptr;
  OpenTableInfo info{};
  SetDelimitedOptions(&info, DelimitedTextOptions{',', false, false});
  ASSERT_EQ(DbCreateTable(ForeignTypeIndex(4), 0, Path("held.txt").c_str(), 1, fields.data(), &created, &info), 0);
  OpenDelimited(Path("held.txt"), false, ',', &rc);
  EXPECT_EQ(rc, DB_IN_USE);
  // Deleting takes the open handle and removes the file, so created must not be closed afterwards.
  EXPECT_EQ(DbDeleteTable(created), 0);
  EXPECT_NE(access(Path("held.txt").c_str(), F_OK), 0);

  // A field type the type does not hold is refused before the file is touched.
  WriteBytes(Path("keep.txt"), "kept\r\n");
  fields = {Field("P", DB_FT_PICTURE)};
  EXPECT_EQ(DbCreateTable(ForeignTypeIndex(4), 0, Path("keep.txt").c_str(), 1, fields.data(), &created, &info),
            DB_BAD_TYPE);
  // Creating would have replaced the file, so its old bytes show that the refusal came first.
  EXPECT_EQ(ReadBytes(Path("keep.txt")), "kept\r\n");
}

// The last bytes of a created table reach the file at close; a short write is reported.
TEST_F(DelimitedText, CloseReportsAFailedLastWrite) {
  std::vector<FieldDesc> fields = {Field("A", DB_FT_TEXT, 5)};
  TableHandle* h = nullptr;
  OpenTableInfo info{};
  SetDelimitedOptions(&info, DelimitedTextOptions{',', false, true});
  ASSERT_EQ(DbCreateTable(ForeignTypeIndex(4), 0, Path("a.txt").c_str(), 1, fields.data(), &h, &info), 0);
  ASSERT_EQ(DbCloseTable(h), 0);
  // No record was inserted, so these bytes come from the create and the close alone.
  EXPECT_EQ(ReadBytes(Path("a.txt")), "\"A\"\r\n") << "a header without records is kept";

  ASSERT_EQ(DbCreateTable(ForeignTypeIndex(4), 0, Path("b.txt").c_str(), 1, fields.data(), &h, &info), 0);
  auto* t = reinterpret_cast<TextTable*>(h);
  // The table's file swapped for one that takes no writes.
  WriteBytes(Path("ro.txt"), "");
  int16_t readOnly = 0;
  ASSERT_EQ(DosOpenFile(Path("ro.txt").c_str(), DOS_READ | DOS_DENY_NONE, &readOnly), 0);
  // The original file is closed here because the table loses its handle in the next step. From
  // then on the read-only handle belongs to the table.
  DosCloseFile(t->file);
  t->file = readOnly;
  // The header still waits in the buffer at this point, and writing it to the read-only file
  // fails.
  EXPECT_EQ(DbCloseTable(h), DB_FOREIGN_WRITE);
}

}  // namespace
