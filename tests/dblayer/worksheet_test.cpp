// The worksheet type. Files of each read mode come from an independent writer
// (fixtures/worksheets.py) whose files gnumeric's ssconvert reads as the tests expect; our
// .WK1 files are read back by ssconvert and libwps's wks2csv. Damaged and truncated files
// give a result code, never a read outside a record.
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/le.h"
#include "exprconv.h"
#include "fixture.h"
#include "foreign/foreignopts.h"
#include "foreign/foreignres.h"
#include "foreignfix.h"
#include "scratch.h"
#include "toolhost.h"
#include "win/harness.h"
#include "win/module.h"
#include "win/user_host.h"

namespace {

std::string Rec(uint16_t type, const std::string& data) {
  std::string r(4, '\0');
  LePut16(reinterpret_cast<uint8_t*>(r.data()), type);
  LePut16(reinterpret_cast<uint8_t*>(r.data()) + 2, static_cast<uint16_t>(data.size()));
  return r + data;
}

std::string Word(uint16_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }

// A wk1 cell address: column and row words after the format byte.
std::string Cell(uint16_t col, uint16_t row) { return std::string(1, '\xFF') + Word(col) + Word(row); }

class Worksheet : public LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    int status = 0;
    Shell("/usr/bin/python3 " FIXTURE_DIR "/worksheets.py " + dir_, &status);
    ASSERT_EQ(status, 0);
  }

  // Opens path, answering the question: the names row, and (three-dimensional files) the
  // first list item that begins with item. The list's items go to *listed.
  TableHandle* Open(const std::string& path, bool names, const std::string& item, int16_t* rc,
                    std::vector<std::string>* listed = nullptr, bool cancel = false) {
    h_.OnModal([&](HWND dlg, const std::string& kind) {
      ASSERT_EQ(kind, "dialog");
      if (cancel) {
        SendMessage(dlg, WM_COMMAND, IDCANCEL, 0);
        return;
      }
      CheckDlgButton(dlg, IDC_NAMES_ROW, names ? BST_CHECKED : BST_UNCHECKED);
      if (HWND list = GetDlgItem(dlg, IDC_SHEET_LIST)) {
        if (listed) *listed = WinHarness::ListItems(list);
        if (!item.empty()) {
          const LRESULT at = SendMessage(list, LB_FINDSTRING, static_cast<WPARAM>(-1),
                                         reinterpret_cast<LPARAM>(item.c_str()));
          SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
        }
      }
      SendMessage(dlg, WM_COMMAND, IDOK, 0);
    });
    TableHandle* h = nullptr;
    OpenTableInfo info{};
    *rc = DbOpenTable(ForeignTypeIndex(6), 0, path.c_str(), &h, &info);
    h_.OnModal(nullptr);
    if (*rc == 0) {
      EXPECT_EQ(info.typeId, 6u);
    }
    return *rc == 0 ? h : nullptr;
  }

  // ssconvert's CSV of a worksheet file (sheet: the file's sheet from 0).
  std::string Gnumeric(const std::string& path, int sheet = 0) {
    int status = 0;
    Shell("ssconvert -I Gnumeric_lotus:lotus -S '" + path + "' '" + dir_ + "/gn_%n.csv' 2>/dev/null", &status);
    EXPECT_EQ(status, 0);
    return ReadBytes(dir_ + "/gn_" + std::to_string(sheet) + ".csv");
  }

  WinHarness h_;
};

struct ReadCase {
  const char* file;
  bool names;
  const char* item;
  const char* fields;
  std::vector<std::string> rows;
};

TEST_F(Worksheet, FixturesReadAsGnumericReadsThem) {
  EXPECT_EQ(Gnumeric(Path("mode1.wks")),
            "NAME,AGE,BORN,AT,,\nM\xC3\xBCller,42,2000/01/01,0.75,,99\nBob,7.5,\"2000/01/02 12:00:00\",,,\n"
            "Eve,,2012/04/01,0.5,,\n,,,,,1\nZed,-3,,,,\n");
  EXPECT_EQ(Gnumeric(Path("mode2.wk1")), "CITY,WHEN,CALC\nZ\xC3\xBCrich,0.5,3\nGen\xC3\xA8ve,0.25,4.5\n");
  EXPECT_EQ(Gnumeric(Path("dates.wk1")), "DAY\n1900/02/28\n60\n1900/03/01\n1900/12/31\n1901/01/01\n");
  for (const char* file : {"sheets.wk3", "sheets.wk4"}) {
    EXPECT_EQ(Gnumeric(Path(file), 0),
              "NAME,QTY,DAY,HIDDEN\ncaf\xC3\xA9,1234.5,2000/01/01,1\nb,7,61,\nc,1.25,59,\nzed,-4,,\n");
    EXPECT_EQ(Gnumeric(Path(file), 2), "ONLY\n5\n-0.125\n");
  }

  const std::vector<ReadCase> cases = {
      {"mode1.wks", true, "", "NAME|AGE|BORN|AT",
       {"M\xFCller|42|20000101|18000000", "Bob|7.5|20000102|~", "Eve|~|20120401|12000000", "Zed|-3|~|~"}},
      // Without names the columns are named by letters, the first row is data, and its
      // labels make the columns text.
      {"mode2.wk1", false, "", "A|B|C", {"CITY|WHEN|CALC", "Z\xFCrich|12:00 PM|3", "Gen\xE8ve|6:00 AM|4.5"}},
      {"mode2.wk1", true, "", "CITY|WHEN|CALC", {"Z\xFCrich|12000000|3", "Gen\xE8ve|06000000|4.5"}},
      // 60 is the 29 February 1900 that never was; serials from 61 on need no correction.
      {"dates.wk1", true, "", "DAY", {"19000228", "19000301", "19000301", "19001231", "19010101"}},
      // The hidden column is left out, the row formats type DAY.
      {"sheets.wk3", true, "Sheet Data", "NAME|QTY|DAY",
       {"caf\xE9|1234.5|20000101", "b|7|19000301", "c|1.25|19000228", "zed|-4|~"}},
      {"sheets.wk4", true, "", "NAME|QTY|DAY",
       {"caf\xE9|1234.5|20000101", "b|7|19000301", "c|1.25|19000228", "zed|-4|~"}},
      {"sheets.wk3", true, "Sheet C", "ONLY", {"5", "-0.125"}},
      // A named range limits the rows and the columns.
      {"sheets.wk3", false, "PART", "B|C", {"7|61", "1.25|59"}},
  };
  for (const ReadCase& c : cases) {
    int16_t rc = 0;
    std::vector<std::string> listed;
    TableHandle* h = Open(Path(c.file), c.names, c.item, &rc, &listed);
    ASSERT_EQ(rc, 0) << c.file << " " << c.item;
    EXPECT_EQ(FieldNames(h), c.fields) << c.file << " " << c.item;
    EXPECT_EQ(ReadRows(h, &rc, 2), c.rows) << c.file << " " << c.item;
    EXPECT_EQ(rc, 0);
    if (std::string(c.file) == "sheets.wk3") {
      EXPECT_EQ(listed, (std::vector<std::string>{"Sheet Data", "Sheet C", "PART"})) << "the hidden sheet is not listed";
    }
    EXPECT_EQ(DbCloseTable(h), 0);
  }
}

TEST_F(Worksheet, QuestionsAndResources) {
  int16_t rc = 0;
  Open(Path("mode1.wks"), true, "", &rc, nullptr, true);
  EXPECT_EQ(rc, DB_CANCELLED);
  Open(Path("sheets.wk3"), true, "", &rc, nullptr, true);
  EXPECT_EQ(rc, DB_CANCELLED);
  // A quiet open asks nothing and gives the table without fields.
  TableHandle* h = nullptr;
  OpenTableInfo info{DB_OPEN_QUIET, 0, {}};
  ASSERT_EQ(DbOpenTable(ForeignTypeIndex(6), 0, Path("mode1.wks").c_str(), &h, &info), 0);
  EXPECT_EQ(h->fieldCount, 0);
  EXPECT_EQ(ReadRows(h, &rc).size(), 0u);
  DbCloseTable(h);

  // A host without the type's resources: no question, no character tables.
  ASSERT_TRUE(RestartInBareHost());
  for (const char* file : {"mode1.wks", "mode2.wk1", "sheets.wk3"}) {
    Open(Path(file), true, "", &rc);
    EXPECT_EQ(rc, DB_NO_MEMORY) << file;
  }
  std::vector<FieldDesc> fields = {Field("A", DB_FT_NUMBER)};
  info = OpenTableInfo{};
  EXPECT_EQ(DbCreateTable(ForeignTypeIndex(6), 0, Path("new.wk1").c_str(), 1, fields.data(), &h, &info),
            DB_NO_MEMORY);
  ASSERT_TRUE(RestartInToolHost());
}

// The two questions as they show (worksheet_names.png and worksheet_sheets.png in the build
// directory): the names row check box, and the list of sheets and ranges.
TEST_F(Worksheet, QuestionsShowTheirChoices) {
  for (const char* file : {"mode1.wks", "sheets.wk3"}) {
    const std::string png = std::string("worksheet_") + (file[0] == 'm' ? "names" : "sheets") + ".png";
    bool checked = false;
    h_.OnModal([&](HWND dlg, const std::string&) {
      checked = IsDlgButtonChecked(dlg, IDC_NAMES_ROW) == BST_CHECKED;
      EXPECT_TRUE(WinWriteScreenshot(png.c_str()));
      SendMessage(dlg, WM_COMMAND, IDOK, 0);
    });
    TableHandle* h = nullptr;
    OpenTableInfo info{};
    ASSERT_EQ(DbOpenTable(ForeignTypeIndex(6), 0, Path(file).c_str(), &h, &info), 0);
    EXPECT_TRUE(checked) << "the names row is preset";
    DbCloseTable(h);
  }
}

// A created .WK1: its RANGE and column table, and the file read by ssconvert, wks2csv
// and the type itself.
TEST_F(Worksheet, CreatedFileReadByOtherReaders) {
  std::vector<FieldDesc> fields = {Field("NAME", DB_FT_TEXT, 20), Field("QTY", DB_FT_NUMBER),
                                   Field("DAY", DB_FT_DATE), Field("AT", DB_FT_TIME), Field("OK", DB_FT_LOGICAL),
                                   Field("NOTE", DB_FT_MEMO)};
  TableHandle* h = nullptr;
  OpenTableInfo info{};
  SetInfoWord(&info, 3, 1);
  ASSERT_EQ(DbCreateTable(ForeignTypeIndex(6), 0, Path("made.wk3").c_str(), 6, fields.data(), &h, &info), 0);
  EXPECT_EQ(info.typeId, 6u);
  EXPECT_EQ(h->fields[5].type, DB_FT_TEXT) << "long text is written as text";
  std::vector<uint8_t> rec = NullRecord(h);
  DbSetValueText(rec.data(), h->fields[0], "Caf\xE9 \"Z\"");
  DbSetValueNumber(rec.data(), h->fields[1], 12.5);
  DbSetValueDword(rec.data(), h->fields[2], exprconv::DateToDayNumber(2026, 12, 21));
  DbSetValueDword(rec.data(), h->fields[3], exprconv::TimeFromParts(18, 0, 0, 0));
  DbSetValueLogical(rec.data(), h->fields[4], 1);
  DbSetValueText(rec.data(), h->fields[5], "long");
  ASSERT_EQ(DbInsertRecord(h, rec.data()), 0);
  rec = NullRecord(h);
  DbSetValueDword(rec.data(), h->fields[2], exprconv::DateToDayNumber(1900, 2, 28));
  DbSetValueLogical(rec.data(), h->fields[4], 0);
  ASSERT_EQ(DbInsertRecord(h, rec.data()), 0);
  rec = NullRecord(h);
  DbSetValueDword(rec.data(), h->fields[2], exprconv::DateToDayNumber(1900, 3, 1));
  ASSERT_EQ(DbInsertRecord(h, rec.data()), 0);
  ASSERT_EQ(DbCloseTable(h), 0);

  const std::string path = Path("made.WK1");
  const std::string bytes = ReadBytes(path);
  ASSERT_GT(bytes.size(), 22u + 36);
  const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
  EXPECT_EQ(LeGet16(b + 6), 6) << "RANGE";
  EXPECT_EQ(LeGet16(b + 14), 5) << "last column";
  EXPECT_EQ(LeGet16(b + 16), 3) << "last row: the names row and three rows";
  EXPECT_EQ(LeGet16(b + 18), 0x96);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(LeGet16(b + 22 + 6 * i), i);
    EXPECT_EQ(LeGet16(b + 24 + 6 * i), 0);
    EXPECT_EQ(LeGet16(b + 26 + 6 * i), 3);
  }
  EXPECT_EQ(bytes.substr(bytes.size() - 4), std::string("\x01\0\0\0", 4)) << "EOF ends the file";

  EXPECT_EQ(Gnumeric(path), "NAME,QTY,DAY,AT,OK,NOTE\n\"Caf\xC3\xA9 \"\"Z\"\"\",12.5,2026/12/21,0.75,Yes,long\n"
                            ",,1900/02/28,,No,\n,,1900/03/01,,,\n");
  int status = 0;
  // libwps counts no 29 February 1900: its early dates differ by a day, later ones agree.
  EXPECT_EQ(Shell("wks2csv '" + path + "' 2>/dev/null", &status),
            "Col1,Col2,Col3,Col4,Col5,Col6\n\"NAME\",\"QTY\",\"DAY\",\"AT\",\"OK\",\"NOTE\"\n"
            "\"Caf\xC3\xA9 \"\"Z\"\"\",\"12.5\",\"12/21/26\",\"18:00:00\",\"Yes\",\"long\"\n"
            "\"\",\"\",\"02/27/00\",\"\",\"No\",\"\"\n\"\",\"\",\"03/01/00\",\"\",\"\",\"\"\n\n");
  EXPECT_EQ(status, 0);

  int16_t rc = 0;
  h = Open(path, true, "", &rc);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(FieldNames(h), "NAME|QTY|DAY|AT|OK|NOTE");
  EXPECT_EQ(ReadRows(h, &rc), (std::vector<std::string>{"Caf\xE9 \"Z\"|12.5|20261221|18000000|Yes|long",
                                                       "~|~|19000228|~|No|~", "~|~|19000301|~|~|~"}));
  std::vector<uint8_t> one(h->valueRecordSize);
  EXPECT_EQ(DbInsertRecord(h, one.data()), DB_NO_ENTRY) << "an opened file takes no rows";
  // A worksheet reads no long texts: such a change makes the field text.
  FieldDesc change = Field("", DB_FT_MEMO);
  change.fieldNo = 1;
  EXPECT_EQ(DbAlterTable(&h, 1, &change), DB_BAD_TYPE);
  EXPECT_EQ(h->fields[1].type, DB_FT_TEXT);
  EXPECT_EQ(ReadRows(h, &rc)[0], "Caf\xE9 \"Z\"|12.5|20261221|18000000|Yes|long");
  DbCloseTable(h);
}

TEST_F(Worksheet, WritingLimits) {
  // An empty sheet has an empty range.
  std::vector<FieldDesc> fields = {Field("A", DB_FT_NUMBER)};
  TableHandle* h = nullptr;
  OpenTableInfo info{};
  ASSERT_EQ(DbCreateTable(ForeignTypeIndex(6), 0, Path("empty.wk1").c_str(), 1, fields.data(), &h, &info), 0);
  uint16_t count = 1;
  std::vector<uint8_t> rec = NullRecord(h);
  EXPECT_EQ(DbReadFirst(h, 0, &count, rec.data()), DB_NO_ENTRY) << "a new file cannot be read";
  ASSERT_EQ(DbCloseTable(h), 0);
  const std::string empty = ReadBytes(Path("empty.WK1"));
  EXPECT_EQ(LeGet16(reinterpret_cast<const uint8_t*>(empty.data()) + 16), 0);
  EXPECT_EQ(LeGet16(reinterpret_cast<const uint8_t*>(empty.data()) + 26), 0);
  EXPECT_EQ(Gnumeric(Path("empty.WK1")), "\n");

  // 8192 rows, then no more: with a names row, it is one of them.
  for (bool names : {false, true}) {
    info = OpenTableInfo{};
    SetInfoWord(&info, 3, names);
    ASSERT_EQ(DbCreateTable(ForeignTypeIndex(6), 0, Path("full.wk1").c_str(), 1, fields.data(), &h, &info), 0);
    rec = NullRecord(h);
    int inserted = 0;
    for (int i = 0; i < 8200; ++i) {
      DbSetValueNumber(rec.data(), h->fields[0], i);
      if (DbInsertRecord(h, rec.data()) != 0) break;
      ++inserted;
    }
    EXPECT_EQ(inserted, names ? 8191 : 8192);
    EXPECT_EQ(DbInsertRecord(h, rec.data()), DB_TOO_BIG);
    ASSERT_EQ(DbCloseTable(h), 0);
    EXPECT_EQ(LeGet16(reinterpret_cast<const uint8_t*>(ReadBytes(Path("full.WK1")).data()) + 16), 8191);
  }
  // 256 columns at most.
  std::vector<FieldDesc> wide(257, Field("C", DB_FT_NUMBER));
  EXPECT_EQ(DbCreateTable(ForeignTypeIndex(6), 0, Path("wide.wk1").c_str(), 257, wide.data(), &h, &info), DB_TOO_BIG);
  EXPECT_NE(access(Path("wide.WK1").c_str(), F_OK), 0);
  wide[3].type = DB_FT_PICTURE;
  EXPECT_EQ(DbCreateTable(ForeignTypeIndex(6), 0, Path("pic.wk1").c_str(), 4, wide.data(), &h, &info), DB_BAD_TYPE);
}

struct Damage {
  const char* name;
  std::string bytes;
  int16_t rc;  // of the open, or (when 0) of the read
};

TEST_F(Worksheet, DamagedFilesGiveTheirCodes) {
  const std::string bof1 = Rec(0, Word(0x0404));
  const std::string bof3 = Rec(0, Word(0x1000) + Word(4) + std::string(4, '\0') + std::string("\x03\0\0\x03", 4) +
                                      std::string(4, '\0') + "\x01" + std::string(9, '\0'));
  const std::string eof = Rec(1, "");
  const std::string label3 = Rec(22, std::string("\0\0\0\0'N\0", 7));
  const std::vector<Damage> cases = {
      {"version", Rec(0, Word(0x0500)) + eof, DB_SHEET_LAYOUT},
      {"BOF length", Rec(0, Word(0x0404) + "xx") + eof, DB_SHEET_LAYOUT},
      {"3-D version", Rec(0, Word(0x1001) + std::string(24, '\0')) + eof, DB_SHEET_LAYOUT},
      {"password", bof3 + Rec(2, "x") + eof, DB_READONLY},
      {"no EOF", bof1 + Rec(15, Cell(0, 0) + "'N" + std::string(1, '\0')), DB_FOREIGN_READ},
      {"long label in the names row", bof1 + Rec(15, Cell(0, 0) + "'" + std::string(600, 'n') + '\0') + eof,
       DB_FOREIGN_READ},
      {"label without prefix", bof1 + Rec(15, Cell(0, 0)) + eof, DB_FOREIGN_READ},
      {"range name without NUL",
       bof3 + Rec(9, Word(0) + std::string(16, 'R') + std::string(8, '\0')) + label3 + eof, DB_FOREIGN_READ},
      {"sheet name without NUL", bof3 + Rec(27, Word(14000) + std::string(2, '\0') + "Sheet") + label3 + eof,
       DB_FOREIGN_READ},
      {"hidden columns too long", bof3 + label3 + Rec(8, std::string(300, '\0')) + eof, DB_FOREIGN_READ},
      {"hidden columns without a sheet", bof3 + label3 + Rec(8, "") + eof, DB_FOREIGN_READ},
      {"row formats cut in an entry",
       bof3 + label3 + Rec(19, std::string("\0\0\x01\0", 4) + std::string("\x72\0\0\x80", 4)) + eof, DB_FOREIGN_READ},
      {"no cell in the file", bof1 + eof, DB_NO_FIELDS},
      // A number cell too short for its value: the open types it, the read finds it short.
      {"short number", bof1 + Rec(15, Cell(0, 0) + "'N" + std::string(1, '\0')) + Rec(14, Cell(0, 1) + "1234") + eof,
       0},
  };
  for (const Damage& d : cases) {
    WriteBytes(Path("bad.wk1"), d.bytes);
    int16_t rc = 0;
    TableHandle* h = Open(Path("bad.wk1"), true, "", &rc);
    if (d.rc != 0) {
      EXPECT_EQ(rc, d.rc) << d.name;
      continue;
    }
    ASSERT_EQ(rc, 0) << d.name;
    ReadRows(h, &rc);
    EXPECT_EQ(rc, DB_FOREIGN_READ) << d.name;
    DbCloseTable(h);
  }
}

// Every fixture cut short at every length, and with each record's length word made larger
// and smaller: the open or the read fails with a code, or reads what is there.
TEST_F(Worksheet, TruncatedAndCorruptedFilesNeverCrash) {
  const std::vector<int16_t> allowed = {0, DB_FOREIGN_READ, DB_SHEET_LAYOUT, DB_NO_FIELDS, DB_READONLY,
                                        DB_CANCELLED};
  auto check = [&](const std::string& bytes, const std::string& what) {
    WriteBytes(Path("cut.wk1"), bytes);
    int16_t rc = 0;
    TableHandle* h = Open(Path("cut.wk1"), true, "", &rc);
    EXPECT_NE(std::find(allowed.begin(), allowed.end(), rc), allowed.end()) << what << ": " << rc;
    if (!h) return;
    ReadRows(h, &rc);
    EXPECT_TRUE(rc == 0 || rc == DB_FOREIGN_READ) << what << ": " << rc;
    DbCloseTable(h);
  };
  for (const char* file : {"mode1.wks", "mode2.wk1", "sheets.wk3"}) {
    const std::string bytes = ReadBytes(Path(file));
    for (size_t n = 0; n < bytes.size(); ++n) check(bytes.substr(0, n), std::string(file) + " cut at " + std::to_string(n));
    for (size_t at = 0; at + 4 <= bytes.size();) {
      const uint16_t length = LeGet16(reinterpret_cast<const uint8_t*>(bytes.data()) + at + 2);
      for (uint16_t other : {uint16_t(0), uint16_t(length / 2), uint16_t(length + 3), uint16_t(0xFFFF)}) {
        std::string damaged = bytes;
        LePut16(reinterpret_cast<uint8_t*>(damaged.data()) + at + 2, other);
        check(damaged, std::string(file) + " length at " + std::to_string(at) + " = " + std::to_string(other));
      }
      at += 4 + length;
    }
  }
}

}  // namespace
