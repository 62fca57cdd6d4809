// dbtool on the foreign types: the type from the extension or --type, create, append,
// dump and count of delimited and fixed-length text and of worksheets, and --help.
#include <string>

#include "dbtoolrun.h"
#include "fixture.h"
#include "foreignfix.h"
#include "scratch.h"

namespace {

class ForeignDbtool : public LayerTest {
 protected:
  std::string Run(const std::string& args, int* status) { return RunDbtool(args, status, 60); }
  // Returns the full path of the file written, ready to be put into a command line.
  std::string Csv(const std::string& name, const std::string& text) {
    WriteBytes(Path(name), text);
    return Path(name);
  }
};

TEST_F(ForeignDbtool, DelimitedText) {
  int status = 0;
  // The commands go through a shell, as the "<" redirections show. The ';' is therefore quoted, as
  // it would otherwise end the command.
  const std::string t = Path("po.txt");
  Run("create " + t + " --header --delimiter ';' Name:C:20 Qty:N Note:M", &status);
  ASSERT_EQ(status, 0);
  // The rows for append are separated by commas whatever the table's own delimiter is. The quotes
  // protect the comma inside "Be,ta" on the way in.
  const std::string rows = Csv("rows.csv", "Name,Qty,Note\nAlpha,12,\"a ;note\"\n\"Be,ta\",,\n");
  Run("append " + t + " --header --delimiter ';' < " + rows, &status);
  ASSERT_EQ(status, 0);
  // Values are written in quotes, the number too, and a null leaves nothing between the
  // delimiters, so the second record ends in ";;".
  EXPECT_EQ(ReadBytes(t), "\"Name\";\"Qty\";\"Note\"\r\n\"Alpha\";\"12\";\"a ;note\"\r\n\"Be,ta\";;\r\n");
  // The dump separates with commas again. "Be,ta" needs its quotes there, while "a ;note" no
  // longer does.
  EXPECT_EQ(Run("dump " + t + " --header --delimiter ';'", &status), "Name,Qty,Note\nAlpha,12,a ;note\n\"Be,ta\",,\n");
  EXPECT_EQ(Run("count " + t + " --header --delimiter ';'", &status), "2\n");
  // Without the header option the first line is a record of generated names.
  EXPECT_EQ(Run("count " + t + " --delimiter ';'", &status), "3\n");
  // An extension the registry does not list is a dBASE table unless --type says otherwise.
  const std::string csv = Csv("in.csv", "a,b\n1,2\n");
  Run("dump " + csv, &status);
  EXPECT_NE(status, 0);
  EXPECT_EQ(Run("dump " + csv + " --type delimited", &status), "Field1,Field2\na,b\n1,2\n");
  EXPECT_EQ(status, 0);
}

// Writes with a layout, then reads with the same layout and with none. Without one, Name takes
// columns 1 to 10 and Qty starts at 11. The number was written from column 12, so the proposed
// text field reads " 7    " with the blank before it.
TEST_F(ForeignDbtool, FixedLengthText) {
  int status = 0;
  const std::string t = Path("f.txt");
  // "@12" is the starting column: Name takes columns 1 to 8, 9 to 11 stay blank and Qty takes 12
  // to 16.
  Run("create " + t + " --type fixed --header Name:C:8 Qty:N:5@12", &status);
  ASSERT_EQ(status, 0);
  const std::string rows = Csv("rows.csv", "Name,Qty\nAlexandra,7\nBo,-2.5\n");
  // The file does not record its widths, so each later command has to repeat the layout. The
  // fields are joined by commas here, where create takes them as separate arguments.
  const std::string layout = " --type fixed --header --layout Name:C:8,Qty:N:5@12";
  Run("append " + t + layout + " < " + rows, &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(ReadBytes(t), "Name          Qty          \r\nAlexandr   7    \r\nBo         -2.5 \r\n");
  EXPECT_EQ(Run("dump " + t + layout, &status), "Name,Qty\nAlexandr,7\nBo      ,-2.5\n");
  // No layout: one proposed from the first line's words, ten columns each.
  EXPECT_EQ(Run("dump " + t + " --type fixed", &status), "Name,Qty\nAlexandr  , 7    \nBo        , -2.5 \n");
  EXPECT_EQ(status, 0);
}

TEST_F(ForeignDbtool, Worksheets) {
  int status = 0;
  // 1 March 1900 follows the 29 February 1900 that worksheet day numbers include although that day
  // never existed. The empty QTY checks that a missing number stays empty.
  const std::string rows = Csv("rows.csv", "NAME,QTY,DAY,OK\nCaf\xC3\xA9,12.5,20261221,T\nBob,,19000301,F\n");
  Run("create " + Path("w.wk3") + " --from " + rows + " NAME:C:20 QTY:N DAY:D OK:L", &status);
  ASSERT_EQ(status, 0);
  // The create was asked for w.wk3, but the file it leaves is w.WK1, so the later commands use
  // that name.
  const std::string w = Path("w.WK1");
  // The logical values come back as the words Yes and No here, unlike in the Excel test, where T
  // and F survive.
  EXPECT_EQ(Run("dump " + w, &status), "NAME,QTY,DAY,OK\nCaf\xC3\xA9,12.5,20261221,Yes\nBob,,19000301,No\n");
  EXPECT_EQ(Run("count " + w, &status), "2\n");
  // Without a names row the columns are called by their letters and the names become the first
  // record. The 24 characters are these two lines, 8 and 16 long.
  EXPECT_EQ(Run("dump " + w + " --no-names", &status).substr(0, 24), "A,B,C,D\nNAME,QTY,DAY,OK\n");
  Run("append " + w + " < " + rows, &status);
  EXPECT_NE(status, 0) << "a file that is not being created takes no rows";

  // The script writes sheets.wk3, a file with several sheets and a named range, into the scratch
  // directory.
  Shell("/usr/bin/python3 " FIXTURE_DIR "/worksheets.py " + dir_, &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(Run("dump " + Path("sheets.wk3") + " --sheet 'Sheet C'", &status), "ONLY\n5\n-0.125\n");
  // PA is found in the same way as a sheet name. Its columns keep their worksheet letters, so the
  // first is B and not A.
  EXPECT_EQ(Run("dump " + Path("sheets.wk3") + " --sheet PA --no-names", &status), "B,C\n7,61\n1.25,59\n");
  const std::string out = Run("dump " + Path("sheets.wk3") + " --sheet Nowhere", &status);
  EXPECT_NE(status, 0);
  EXPECT_NE(out.find("no sheet or range Nowhere"), std::string::npos) << out;
}

TEST_F(ForeignDbtool, ExcelFiles) {
  int status = 0;
  // AT is a time as hours, minutes, seconds and hundredths: 18301550 is 18:30:15.50.
  const std::string rows = Csv("rows.csv", "NAME,QTY,DAY,AT,OK,NOTE\nCaf\xC3\xA9,12.5,20261221,18301550,T,long\n"
                                           "Bob,,19000301,,F,\n");
  const std::string x = Path("x.xls");
  Run("create " + x + " --from " + rows + " NAME:C:20 QTY:N DAY:D AT:T OK:L NOTE:M", &status);
  ASSERT_EQ(status, 0);
  const std::string dumped = "NAME,QTY,DAY,AT,OK,NOTE\nCaf\xC3\xA9,12.5,20261221,18301550,T,long\nBob,,19000301,,F,\n";
  EXPECT_EQ(Run("dump " + x, &status), dumped);
  EXPECT_EQ(Run("count " + x, &status), "2\n");
  // The 36 characters are the line of letters, 12 long, and the names as a record, 24 long.
  EXPECT_EQ(Run("dump " + x + " --no-names", &status).substr(0, 36), "A,B,C,D,E,F\nNAME,QTY,DAY,AT,OK,NOTE\n");
  Run("append " + x + " < " + rows, &status);
  EXPECT_NE(status, 0) << "a file that is not being created takes no rows";
  // Another extension with --type, and a file without its names row.
  const std::string y = Path("y.dat");
  // The extension .dat does not tell the type, so both commands name it; create takes "xls" and
  // dump "excel" for the same type. As no names row is written, the first row of the file is
  // already data.
  Run("create " + y + " --type xls --no-names --from " + rows + " NAME:C:20 QTY:N DAY:D AT:T OK:L NOTE:M", &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(Run("dump " + y + " --type excel --no-names", &status),
            "A,B,C,D,E,F\nCaf\xC3\xA9,12.5,20261221,18301550,T,long\nBob,,19000301,,F,\n");
}

TEST_F(ForeignDbtool, HelpAndWrongTypes) {
  int status = 0;
  const std::string help = Run("--help", &status);
  EXPECT_EQ(status, 0);
  for (const char* word : {"--type dbase|delimited|fixed|worksheet|wk1|excel|xls|qry", "--layout", "--sheet", "--from"})
    EXPECT_NE(help.find(word), std::string::npos) << word;
  Run("dump " + Path("x.txt") + " --type spreadsheet", &status);
  // status is in the form that wait returns, so the exit code has to be taken out of it. The value
  // 2 sets a wrong command line apart from a plain failure.
  EXPECT_EQ(WEXITSTATUS(status), 2);
}

}  // namespace
