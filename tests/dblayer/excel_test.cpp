// The Excel type. BIFF2 to BIFF5 files and compound files around them come from an
// independent writer (fixtures/excel.py) whose files xlrd reads as the tests expect;
// gnumeric's ssconvert writes BIFF5 workbooks from fixtures/excel.gnumeric. Our created
// files are read back by xlrd and ssconvert. Damaged files give a result code, never a
// read outside a record or the stream.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/dos.h"
#include "core/le.h"
#include "exprconv.h"
#include "fixture.h"
#include "foreign/excel.h"
#include "foreign/foreignopts.h"
#include "foreign/foreignres.h"
#include "foreignfix.h"
#include "ole/storage.h"
#include "scratch.h"
#include "toolhost.h"
#include "win/harness.h"
#include "win/memory.h"
#include "win/module.h"

namespace {

std::string Rec(uint16_t type, const std::string& data) {
  std::string r(4, '\0');
  LePut16(reinterpret_cast<uint8_t*>(r.data()), type);
  LePut16(reinterpret_cast<uint8_t*>(r.data()) + 2, static_cast<uint16_t>(data.size()));
  return r + data;
}

std::string Words(std::initializer_list<uint16_t> words) {
  std::string s;
  for (const uint16_t w : words) s += std::string{static_cast<char>(w & 0xFF), static_cast<char>(w >> 8)};
  return s;
}

const std::string kBof4 = Rec(0x0409, Words({0, 0x10, 0}));
const std::string kEof = Rec(0x000A, "");

std::string Label(uint16_t row, uint16_t col, const std::string& text) {
  return Rec(0x0204, Words({row, col, 0, static_cast<uint16_t>(text.size())}) + text);
}

std::string Number(uint16_t row, uint16_t col, uint16_t xf, double v) {
  std::string d(8, '\0');
  LePutDouble(reinterpret_cast<uint8_t*>(d.data()), v);
  return Rec(0x0203, Words({row, col, xf}) + d);
}

class Excel : public LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    int status = 0;
    Shell("/usr/bin/python3 " FIXTURE_DIR "/excel.py " + dir_, &status);
    ASSERT_EQ(status, 0);
  }

  // Opens path through the layer, answering the names question (or cancelling it).
  TableHandle* Open(const std::string& path, bool names, int16_t* rc, bool cancel = false) {
    h_.OnModal([&](HWND dlg, const std::string& kind) {
      ASSERT_EQ(kind, "dialog");
      if (cancel) {
        SendMessage(dlg, WM_COMMAND, IDCANCEL, 0);
        return;
      }
      EXPECT_EQ(IsDlgButtonChecked(dlg, IDC_NAMES_ROW), BST_CHECKED) << "names are preset";
      CheckDlgButton(dlg, IDC_NAMES_ROW, names ? BST_CHECKED : BST_UNCHECKED);
      SendMessage(dlg, WM_COMMAND, IDOK, 0);
    });
    TableHandle* h = nullptr;
    OpenTableInfo info{};
    *rc = DbOpenTable(ForeignTypeIndex(5), 0, path.c_str(), &h, &info);
    h_.OnModal(nullptr);
    if (*rc == 0) {
      EXPECT_EQ(info.typeId, 5u);
    }
    return *rc == 0 ? h : nullptr;
  }

  std::string Xlrd(const std::string& files) {
    int status = 0;
    std::string out = Shell("cd '" + dir_ + "' && /usr/bin/python3 " FIXTURE_DIR "/xlsdump.py " + files, &status);
    EXPECT_EQ(status, 0) << out;
    return out;
  }

  // ssconvert's CSV of the file's sheet (from 0).
  std::string Gnumeric(const std::string& path, int sheet = 0) {
    int status = 0;
    Shell("ssconvert -S '" + path + "' '" + dir_ + "/gn_%n.csv' 2>/dev/null", &status);
    EXPECT_EQ(status, 0);
    return ReadBytes(dir_ + "/gn_" + std::to_string(sheet) + ".csv");
  }

  // The workbook of excel.gnumeric as ssconvert writes it in the given format.
  std::string FromGnumeric(const std::string& format) {
    const std::string path = Path("g_" + format + ".xls");
    int status = 0;
    Shell("ssconvert --export-type=Gnumeric_Excel:excel_" + format + " " FIXTURE_DIR "/excel.gnumeric '" +
              path + "' 2>&1",
          &status);
    EXPECT_EQ(status, 0);
    return path;
  }

  WinHarness h_;
};

struct ReadCase {
  const char* file;
  bool names;
  const char* fields;
  std::vector<std::string> rows;
};

void ExpectReads(const ReadCase& c, TableHandle* h, int16_t rc) {
  ASSERT_EQ(rc, 0) << c.file << " names " << c.names;
  EXPECT_EQ(FieldNames(h), c.fields) << c.file << " names " << c.names;
  EXPECT_EQ(ReadRows(h, &rc, 2), c.rows) << c.file << " names " << c.names;
  EXPECT_EQ(rc, 0);
}

TEST_F(Excel, FixturesReadAsXlrdReadsThem) {
  // The writer's files as an independent reader sees them.
  EXPECT_EQ(Xlrd("biff2.xls biff3.xls biff4.xls book5.xls"),
            "biff2.xls biff=20 sheet=Sheet 1 rows=1 cols=1\nNAME\n"
            "biff3.xls biff=30 sheet=Sheet 1 rows=5 cols=8\n"
            "NAME|DAY|AT|WHEN|OK|CALC|Gr\xC3\xB6\xC3\x9F" "e|\n"
            "M\xC3\xBCller|D:2000-01-01 00:00:00|D:0000-00-00 18:00:00|D:2000-01-01 12:00:00|TRUE|x\xC3\xA4|42|\n"
            "Eve|D:-1|||#7|#7|-1|\n|||||||5\nZed|||D:2000-01-02 06:00:00|FALSE||7.5|\n"
            "biff4.xls biff=40 sheet=Sheet 1 rows=4 cols=28\n"
            "1.25|0.5|D:2000-01-01 00:00:00|D:0000-00-00 12:00:00" + std::string(24, '|') + "far\n"
            "0.025|-7|D:2009-07-06 00:00:00|D:0000-00-00 06:00:00" + std::string(23, '|') + "3.25|near\n"
            "text in a number column|TRUE" + std::string(26, '|') + "\n||D:1e+300" + std::string(25, '|') + "\n"
            "book5.xls biff=50 sheet=Data rows=4 cols=6\nNAME|DAY|AT|WHEN|QTY|CALC\n"
            "M\xC3\xBCller|D:2000-01-01 00:00:00|D:0000-00-00 12:00:00|D:2000-01-01 18:00:00|-1|caf\xC3\xA9\n"
            "Eve|D:2000-01-02 00:00:00|D:1.25|_|0.125|#42\nZed|||D:2000-01-03 00:00:00|0.03|\n");

  const std::vector<ReadCase> cases = {
      // Code page 437 text, a date, a time and a date with a time (two fields), a
      // logical, a formula's text from its STRING record; an error is null, a row whose
      // only cell has no field is no record.
      {"biff3.xls", true, "NAME|DAY|AT|WHEN_date|WHEN_time|OK|CALC|Gr\xF6\xDF" "e",
       {"M\xFCller|20000101|18000000|20000101|12000000|T|x\xE4|42", "Eve|18991229|~|~|~|~|~|-1",
        "Zed|~|~|20000102|06000000|F|~|7.5"}},
      // R1C1 references name the columns C1, C2, ...; the first row's labels make them text.
      {"biff3.xls", false, "C1|C2|C3|C4|C5|C6|C7",
       {"NAME|DAY|AT|WHEN|OK|CALC|Gr\xF6\xDF" "e", "M\xFCller|1/1/2000|6:00 PM|1/1/2000|Yes|x\xE4|42",
        "Eve|12/29/1899|~|~|~|~|-1", "Zed|~|~|1/2/2000|No|~|7.5"}},
      // RK numbers (integer, float, each divided by 100), the first XF from INDEX, columns
      // past Z; a text in a number column is null, a row of only an impossible date no record.
      {"biff4.xls", false, "A|B|C|D|AA|AB",
       {"1.25|0.5|20000101|12000000|~|far", "0.025|-7|20090706|06000000|3.25|near", "~|1|~|~|~|~"}},
      {"biff4.xls", true, "far", {"near"}},
      // The workbook's globals give the sheet its code page and formats: stored format
      // numbers, built-in dates and times, a MULRK of four kinds.
      {"book5.xls", true, "NAME|DAY|AT|WHEN_date|WHEN_time|QTY|CALC",
       {"M\xFCller|20000101|12000000|20000101|18000000|-1|caf\xE9", "Eve|20000102|06000000|~|~|0.125|~",
        "Zed|~|~|20000103|00000000|0.03|~"}},
      {"book5.xls", false, "A|B|C|D|E|F",
       {"NAME|DAY|AT|WHEN|QTY|CALC", "M\xFCller|1/1/2000|12:00 PM|1/1/2000|-1|caf\xE9",
        "Eve|1/2/2000|6:00 AM|~|0.125|~", "Zed|~|~|1/3/2000|0.03|~"}},
  };
  for (const ReadCase& c : cases) {
    int16_t rc = 0;
    TableHandle* h = Open(Path(c.file), c.names, &rc);
    ExpectReads(c, h, rc);
    if (h) {
      EXPECT_EQ(DbCloseTable(h), 0);
    }
  }

  // The "Book" stream in regular sectors, and the stream alone read from memory.
  int16_t rc = 0;
  TableHandle* h = Open(Path("big5.xls"), true, &rc);
  ASSERT_EQ(rc, 0);
  std::vector<std::string> rows = ReadRows(h, &rc, 50);
  ASSERT_EQ(rows.size(), 303u);
  EXPECT_EQ(rows.back(), "~|~|~|~|~|299|~");
  DbCloseTable(h);
  const std::string stream = ReadBytes(Path("book5.bin"));
  ASSERT_EQ(XlsOpenBuffer(reinterpret_cast<const uint8_t*>(stream.data()), static_cast<uint32_t>(stream.size()), true,
                          &h),
            0);
  EXPECT_EQ(ReadRows(h, &rc), cases[4].rows);
  DbCloseTable(h);
}

TEST_F(Excel, GnumericWorkbooks) {
  EXPECT_EQ(Gnumeric(FromGnumeric("biff7"), 1),
            "NAME,QTY,DAY,AT,WHEN,OK,CALC,LAP\nCaf\xC3\xA9,1.5,2000/01/02,12:00:00,\"2000/01/02 18:00:00\",TRUE,Caf\xC3\xA9x,"
            "00:01:26.400\nBeta,-1,2009/07/06,06:00:00,,FALSE,#DIV/0!,\n,7,2000/01/03,,2000/01/04,,14,\n");
  // One "Book" stream (Excel 5), and both streams side by side; a file with only the
  // "Workbook" stream of later versions is refused.
  for (const char* format : {"biff7", "dsf"}) {
    int16_t rc = 0;
    TableHandle* h = Open(FromGnumeric(format), true, &rc);
    ExpectReads(ReadCase{format, true, "NAME|QTY|DAY|AT|WHEN_date|WHEN_time|OK|CALC|LAP",
                         {"Caf\xE9|1.5|20000102|12000000|20000102|18000000|T|Caf\xE9x|00012640",
                          "Beta|-1|20090706|06000000|~|~|F|~|~", "~|7|20000103|~|20000104|00000000|~|14|~"}},
                h, rc);
    if (h) DbCloseTable(h);
  }
  int16_t rc = 0;
  Open(FromGnumeric("biff8"), true, &rc);
  EXPECT_EQ(rc, DB_OPEN);

  // The storage layer's copy of the "Book" stream is the one xlrd's reader of compound
  // files finds.
  const std::string path = Path("g_biff7.xls");
  IStorage* storage = nullptr;
  IStream* book = nullptr;
  IStream* memory = nullptr;
  ASSERT_EQ(StgIsStorageFile(path.c_str()), S_OK);
  ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &storage), S_OK);
  ASSERT_EQ(storage->OpenStream("BOOK", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &book), S_OK);
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &memory), S_OK);
  ULARGE_INTEGER read = 0, written = 0;
  ASSERT_EQ(book->CopyTo(memory, 0xFFFFFFFFu, &read, &written), S_OK);
  HGLOBAL block = nullptr;
  ASSERT_EQ(GetHGlobalFromStream(memory, &block), S_OK);
  const std::string copied(static_cast<const char*>(GlobalLock(block)), written);
  GlobalUnlock(block);
  memory->Release();
  book->Release();
  storage->Release();
  int status = 0;
  const std::string extracted = Shell(
      "/usr/bin/python3 -c \"import sys; from xlrd import compdoc; "
      "sys.stdout.buffer.write(compdoc.CompDoc(open('" + path + "','rb').read()).get_named_stream('Book'))\"",
      &status);
  EXPECT_EQ(read, written);
  EXPECT_EQ(copied.size(), extracted.size());
  EXPECT_TRUE(copied == extracted);
}

TEST_F(Excel, QuestionsResourcesAndOpenErrors) {
  int16_t rc = 0;
  Open(Path("biff3.xls"), true, &rc, true);
  EXPECT_EQ(rc, DB_CANCELLED);
  // A quiet open asks nothing and gives the table without fields.
  TableHandle* h = nullptr;
  OpenTableInfo info{DB_OPEN_QUIET, 0, {}};
  ASSERT_EQ(DbOpenTable(ForeignTypeIndex(5), 0, Path("book5.xls").c_str(), &h, &info), 0);
  EXPECT_EQ(h->fieldCount, 0);
  DbCloseTable(h);

  const std::vector<std::pair<const char*, int16_t>> failures = {
      {"biff2.xls", DB_SHEET_LAYOUT}, {"workbook8.xls", DB_OPEN}, {"nocells.xls", DB_NO_FIELDS},
      {"missing.xls", DB_NOT_FOUND}};
  for (const auto& [file, code] : failures) {
    Open(Path(file), true, &rc);
    EXPECT_EQ(rc, code) << file;
  }
  // A file that another open holds exclusively: in use.
  int16_t held = 0;
  ASSERT_EQ(DosOpenFile(Path("book5.xls").c_str(), DOS_READWRITE | DOS_DENY_ALL, &held), 0);
  Open(Path("book5.xls"), true, &rc);
  EXPECT_EQ(rc, DB_IN_USE);
  DosCloseFile(held);
  // Memory that runs out while the "Book" stream is copied.
  WinFailAllocation(1, -1);
  Open(Path("book5.xls"), true, &rc);
  WinFailAllocation(0);
  EXPECT_EQ(rc, DB_NO_MEMORY);

  // A host without the type's resources: no question, no head to write.
  ASSERT_TRUE(RestartInBareHost());
  Open(Path("biff3.xls"), true, &rc);
  EXPECT_EQ(rc, DB_NO_MEMORY);
  WriteBytes(Path("keep.xls"), "kept");
  std::vector<FieldDesc> fields = {Field("A", DB_FT_NUMBER)};
  info = OpenTableInfo{};
  EXPECT_EQ(DbCreateTable(ForeignTypeIndex(5), 0, Path("keep.xls").c_str(), 1, fields.data(), &h, &info),
            DB_NO_MEMORY);
  EXPECT_EQ(ReadBytes(Path("keep.xls")), "kept") << "a create that cannot write leaves the file";
  ASSERT_TRUE(RestartInToolHost());
}

// A created file: its head and trailer, read by xlrd, ssconvert and the type itself.
TEST_F(Excel, CreatedFileReadByOtherReaders) {
  EXPECT_EQ(LeGet16(kExcelHead.bytes + 1163), 0x0200) << "DIMENSIONS ends the head";
  EXPECT_EQ(LeGet16(kExcelHead.bytes + 1165), 10);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(kExcelTrailer.bytes) + 56, 4), std::string("\x0A\0\0\0", 4));

  std::vector<FieldDesc> fields = {Field("NAME", DB_FT_TEXT, 20), Field("QTY", DB_FT_NUMBER),
                                   Field("DAY", DB_FT_DATE),       Field("AT", DB_FT_TIME),
                                   Field("OK", DB_FT_LOGICAL),     Field("NOTE", DB_FT_MEMO)};
  TableHandle* h = nullptr;
  OpenTableInfo info{};
  SetInfoWord(&info, 3, 1);
  const std::string path = Path("made.xls");
  ASSERT_EQ(DbCreateTable(ForeignTypeIndex(5), 0, path.c_str(), 6, fields.data(), &h, &info), 0);
  EXPECT_EQ(info.typeId, 5u);
  EXPECT_EQ(h->fields[5].type, DB_FT_TEXT) << "long text is written as text";
  uint16_t count = 1;
  std::vector<uint8_t> rec = NullRecord(h);
  EXPECT_EQ(DbReadFirst(h, 0, &count, rec.data()), DB_NO_ENTRY) << "a new file cannot be read";
  DbSetValueText(rec.data(), h->fields[0], "Caf\xE9 \"Z\"");
  DbSetValueNumber(rec.data(), h->fields[1], 12.5);
  DbSetValueDword(rec.data(), h->fields[2], exprconv::DateToDayNumber(2026, 12, 21));
  DbSetValueDword(rec.data(), h->fields[3], exprconv::TimeFromParts(18, 30, 15, 50));
  DbSetValueLogical(rec.data(), h->fields[4], 1);
  DbSetValueText(rec.data(), h->fields[5], "long");
  ASSERT_EQ(DbInsertRecord(h, rec.data()), 0);
  rec = NullRecord(h);
  DbSetValueDword(rec.data(), h->fields[2], exprconv::DateToDayNumber(1900, 3, 1));
  DbSetValueLogical(rec.data(), h->fields[4], 0);
  ASSERT_EQ(DbInsertRecord(h, rec.data()), 0);
  ASSERT_EQ(DbCloseTable(h), 0);

  const std::string bytes = ReadBytes(path);
  ASSERT_GT(bytes.size(), 1177u + 60);
  const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
  EXPECT_EQ(LeGet16(b + 1173), 6) << "the field count";
  EXPECT_EQ(LeGet16(b + 1169), 3) << "the names row and two rows";
  EXPECT_EQ(bytes.substr(0, 1163), std::string(reinterpret_cast<const char*>(kExcelHead.bytes), 1163));
  EXPECT_EQ(bytes.substr(bytes.size() - 60), std::string(reinterpret_cast<const char*>(kExcelTrailer.bytes), 60));
  // A null value is a blank cell of XF 15: row 2's first cell.
  const std::string blank = Rec(0x0201, Words({2, 0, 15}));
  EXPECT_NE(bytes.find(blank), std::string::npos);

  EXPECT_EQ(Xlrd("made.xls"),
            "made.xls biff=40 sheet=Sheet 1 rows=3 cols=6\nNAME|QTY|DAY|AT|OK|NOTE\n"
            "Caf\xC3\xA9 \"Z\"|12.5|D:2026-12-21 00:00:00|D:0000-00-00 18:30:16|TRUE|long\n"
            "_|_|D:1900-03-01 00:00:00|_|FALSE|_\n");
  EXPECT_EQ(Gnumeric(path), "NAME,QTY,DAY,AT,OK,NOTE\n\"Caf\xC3\xA9 \"\"Z\"\"\",12.5,2026/12/21,18:30:15.500,TRUE,long\n"
                            ",,1900/03/01,,FALSE,\n");
  int16_t rc = 0;
  h = Open(path, true, &rc);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(FieldNames(h), "NAME|QTY|DAY|AT|OK|NOTE");
  EXPECT_EQ(ReadRows(h, &rc), (std::vector<std::string>{"Caf\xE9 \"Z\"|12.5|20261221|18301550|T|long",
                                                       "~|~|19000301|~|F|~"}));
  std::vector<uint8_t> one(h->valueRecordSize);
  EXPECT_EQ(DbInsertRecord(h, one.data()), DB_NO_ENTRY) << "an opened file takes no rows";
  FieldDesc change = Field("", DB_FT_MEMO);
  change.fieldNo = 1;
  EXPECT_EQ(DbAlterTable(&h, 1, &change), DB_BAD_TYPE) << "no long texts";
  EXPECT_EQ(h->fields[1].type, DB_FT_TEXT);
  DbCloseTable(h);

  // Deleting a created file removes it unfinished; deleting an opened one removes it.
  ASSERT_EQ(DbCreateTable(ForeignTypeIndex(5), 0, Path("gone.xls").c_str(), 6, fields.data(), &h, &info), 0);
  EXPECT_EQ(DbDeleteTable(h), 0);
  EXPECT_NE(access(Path("gone.xls").c_str(), F_OK), 0);
  h = Open(path, true, &rc);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(DbDeleteTable(h), 0);
  EXPECT_NE(access(path.c_str(), F_OK), 0);
}

TEST_F(Excel, WritingLimits) {
  // An empty sheet without a names row has no rows.
  std::vector<FieldDesc> fields = {Field("A", DB_FT_NUMBER)};
  TableHandle* h = nullptr;
  OpenTableInfo info{};
  ASSERT_EQ(DbCreateTable(ForeignTypeIndex(5), 0, Path("empty.xls").c_str(), 1, fields.data(), &h, &info), 0);
  ASSERT_EQ(DbCloseTable(h), 0);
  EXPECT_EQ(LeGet16(reinterpret_cast<const uint8_t*>(ReadBytes(Path("empty.xls")).data()) + 1169), 0);
  EXPECT_EQ(Xlrd("empty.xls"), "empty.xls biff=40 sheet=Sheet 1 rows=0 cols=0\n");

  // 16384 rows, then no more: with a names row, it is one of them.
  for (bool names : {false, true}) {
    info = OpenTableInfo{};
    SetInfoWord(&info, 3, names);
    ASSERT_EQ(DbCreateTable(ForeignTypeIndex(5), 0, Path("full.xls").c_str(), 1, fields.data(), &h, &info), 0);
    std::vector<uint8_t> rec = NullRecord(h);
    int inserted = 0;
    for (int i = 0; i < 16400; ++i) {
      DbSetValueNumber(rec.data(), h->fields[0], i);
      if (DbInsertRecord(h, rec.data()) != 0) break;
      ++inserted;
    }
    EXPECT_EQ(inserted, names ? 16383 : 16384);
    EXPECT_EQ(DbInsertRecord(h, rec.data()), DB_TOO_BIG);
    ASSERT_EQ(DbCloseTable(h), 0);
    EXPECT_EQ(LeGet16(reinterpret_cast<const uint8_t*>(ReadBytes(Path("full.xls")).data()) + 1169), 16384);
  }
  EXPECT_EQ(Xlrd("full.xls").substr(0, 46), "full.xls biff=40 sheet=Sheet 1 rows=16384 cols");
  // 256 columns at most; no picture fields. Neither touches an existing file.
  WriteBytes(Path("wide.xls"), "kept");
  std::vector<FieldDesc> wide(257, Field("C", DB_FT_NUMBER));
  EXPECT_EQ(DbCreateTable(ForeignTypeIndex(5), 0, Path("wide.xls").c_str(), 257, wide.data(), &h, &info), DB_TOO_BIG);
  wide[3].type = DB_FT_PICTURE;
  EXPECT_EQ(DbCreateTable(ForeignTypeIndex(5), 0, Path("wide.xls").c_str(), 4, wide.data(), &h, &info), DB_BAD_TYPE);
  EXPECT_EQ(ReadBytes(Path("wide.xls")), "kept");
  wide.resize(256, Field("C", DB_FT_NUMBER));
  wide[3].type = DB_FT_NUMBER;
  ASSERT_EQ(DbCreateTable(ForeignTypeIndex(5), 0, Path("wide.xls").c_str(), 256, wide.data(), &h, &info), 0);
  DbCloseTable(h);
  std::string names;
  for (int i = 0; i < 256; ++i) names += i ? "|C" : "C";
  EXPECT_EQ(Xlrd("wide.xls"), "wide.xls biff=40 sheet=Sheet 1 rows=1 cols=256\n" + names + "\n");
}

struct Damage {
  const char* name;
  std::string bytes;
  int16_t rc;  // of the open, or (when 0) of the read
};

TEST_F(Excel, DamagedFilesGiveTheirCodes) {
  const std::string names = Label(0, 0, "N");
  const std::vector<Damage> cases = {
      {"no BOF", names + kEof, DB_SHEET_LAYOUT},
      {"no EOF", kBof4 + names + Number(1, 0, 0, 1), DB_FOREIGN_READ},
      {"names label too long", kBof4 + Label(0, 0, std::string(600, 'n')) + kEof, DB_FOREIGN_READ},
      {"label longer than its record", kBof4 + Rec(0x0204, Words({0, 0, 0, 50}) + "N") + kEof, DB_FOREIGN_READ},
      {"MULRK shorter than 6", kBof4 + names + Rec(0x00BD, Words({1, 0})) + kEof, DB_FOREIGN_READ},
      {"format longer than its record", kBof4 + Rec(0x041E, Words({0}) + "\x09" "d") + names + kEof, DB_FOREIGN_READ},
      {"XF outside the file", kBof4 + Rec(0x020B, Words({0, 0, 0, 0, 0xFFF0, 0})) + names + Number(1, 0, 7, 1) + kEof,
       DB_FOREIGN_READ},
      {"no cell in the sheet", kBof4 + kEof, DB_NO_FIELDS},
      // Cells too short for their values: the open types the column, the read finds them short.
      {"short number", kBof4 + names + Rec(0x0203, Words({1, 0, 0, 1})) + kEof, 0},
      {"short formula", kBof4 + names + Rec(0x0406, Words({1, 0, 0}) + std::string(8, '\0')) + kEof, 0},
      {"STRING longer than its record",
       kBof4 + names + Rec(0x0406, Words({1, 0, 0, 0, 0, 0, 0xFFFF, 0, 0})) + Rec(0x0207, Words({9}) + "ab") + kEof, 0},
  };
  for (const Damage& d : cases) {
    WriteBytes(Path("bad.xls"), d.bytes);
    int16_t rc = 0;
    TableHandle* h = Open(Path("bad.xls"), true, &rc);
    if (d.rc != 0) {
      EXPECT_EQ(rc, d.rc) << d.name;
      continue;
    }
    ASSERT_EQ(rc, 0) << d.name;
    ReadRows(h, &rc);
    EXPECT_EQ(rc, DB_FOREIGN_READ) << d.name;
    DbCloseTable(h);
  }
  // Compound files whose sector chains loop, leave the file or fall short, whose
  // directory or tables lie outside, or that are cut.
  for (const char* fault : {"loop", "selfloop", "outside", "short", "dirstart", "fatsector", "fatcount", "sectorshift",
                            "childloop", "truncated"}) {
    int16_t rc = 0;
    Open(Path(std::string("cfb-") + fault + ".xls"), true, &rc);
    EXPECT_EQ(rc, DB_OPEN) << fault;
  }
  // A directory entry met a second time is passed over: the stream is there.
  int16_t rc = 0;
  TableHandle* h = Open(Path("cfb-dirloop.xls"), true, &rc);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(ReadRows(h, &rc).size(), 303u);
  DbCloseTable(h);
}

// The fixtures cut short at every length and with each record's length word made larger
// and smaller, as plain files and (the workbook) as a stream in memory; and the compound
// file cut at every sector and with bytes of its header and tables changed: the open or
// the read fails with a code, or reads what is there.
TEST_F(Excel, TruncatedAndCorruptedFilesNeverCrash) {
  const std::vector<int16_t> allowed = {0, DB_FOREIGN_READ, DB_SHEET_LAYOUT, DB_NO_FIELDS, DB_OPEN};
  auto read = [&](TableHandle* h, int16_t rc, const std::string& what) {
    EXPECT_NE(std::find(allowed.begin(), allowed.end(), rc), allowed.end()) << what << ": " << rc;
    if (!h) return;
    ReadRows(h, &rc);
    EXPECT_TRUE(rc == 0 || rc == DB_FOREIGN_READ) << what << ": " << rc;
    DbCloseTable(h);
  };
  auto check = [&](const std::string& bytes, bool memory, const std::string& what) {
    for (bool names : {true, false}) {
      TableHandle* h = nullptr;
      int16_t rc = 0;
      if (memory) {
        rc = XlsOpenBuffer(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()), names, &h);
      } else {
        WriteBytes(Path("cut.xls"), bytes);
        rc = XlsOpenWithNames(Path("cut.xls").c_str(), names, &h);
      }
      read(rc == 0 ? h : nullptr, rc, what);
    }
  };
  for (const char* file : {"biff3.xls", "biff4.xls", "book5.bin"}) {
    const bool memory = std::string(file) == "book5.bin";
    const std::string bytes = ReadBytes(Path(file));
    for (size_t n = 0; n < bytes.size(); ++n) check(bytes.substr(0, n), memory, std::string(file) + " cut at " + std::to_string(n));
    for (size_t at = 0; at + 4 <= bytes.size();) {
      const uint16_t length = LeGet16(reinterpret_cast<const uint8_t*>(bytes.data()) + at + 2);
      for (uint16_t other : {uint16_t(0), uint16_t(length / 2), uint16_t(length + 3), uint16_t(0xFFFF)}) {
        std::string damaged = bytes;
        LePut16(reinterpret_cast<uint8_t*>(damaged.data()) + at + 2, other);
        check(damaged, memory, std::string(file) + " length at " + std::to_string(at) + " = " + std::to_string(other));
      }
      at += 4 + length;
    }
  }
  const std::string big = ReadBytes(Path("big5.xls"));
  for (size_t n = 0; n < big.size(); n += 512) check(big.substr(0, n), false, "big5.xls cut at " + std::to_string(n));
  // Header, FAT and directory (the first three sectors after the header).
  for (size_t at = 0; at < 4 * 512 && at < big.size(); at += 3) {
    for (uint8_t value : {uint8_t(0), uint8_t(0xFF), uint8_t(0x7F)}) {
      std::string damaged = big;
      damaged[at] = static_cast<char>(value);
      check(damaged, false, "big5.xls byte " + std::to_string(at) + " = " + std::to_string(value));
    }
  }
}

}  // namespace
