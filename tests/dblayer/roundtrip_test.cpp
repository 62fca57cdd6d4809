// Tables written by dbtool are read by python3-dbfread and Perl's XBase, and tables written
// by XBase are read by dbtool: dBASE III+, dBASE IV and FoxPro.
#include <gtest/gtest.h>

#include <string>

#include "scratch.h"

namespace {

// Checks dbtool against two independent .DBF implementations by running command lines in a scratch
// directory and comparing their printed output. One test writes with dbtool and reads with Python
// and Perl, the other writes with Perl and reads with dbtool; both run once for each table level.
// Shell returns the output and hands back the exit status, which is checked before the result is
// relied on.
class RoundTrip : public ScratchDir<::testing::TestWithParam<const char*>> {
 protected:
  std::string Tool(const std::string& args) { return std::string(DBTOOL_PATH) + " " + args; }
};

TEST_P(RoundTrip, DbtoolTablesReadByDbfreadAndXBase) {
  const std::string t = dir_ + "/po";
  int status = 0;
  Shell(Tool("create " + t + " --level " + GetParam() +
           " Name:C:12 Count:N:6 Ratio:N:8:3 Day:D Ok:L"), &status);
  ASSERT_EQ(status, 0);
  // The doubled backslashes reach the shell as \n, and printf turns them into line ends. printf
  // also takes this text as its format inside single quotes, so a row must contain neither a
  // percent sign nor a single quote. The second row tests a quoted comma and empty values.
  const std::string rows =
      "Name,Count,Ratio,Day,Ok\\n"
      "Alpha,12,1.5,20261221,T\\n"
      "\"Be, ta\",,-0.125,,F\\n"
      "gone,1,1,20000101,T\\n"
      "Omega,-99999,0,19991231,\\n";
  Shell("printf '" + rows + "' | " + Tool("append " + t), &status);
  ASSERT_EQ(status, 0);
  Shell(Tool("delete " + t + " 3"), &status);
  ASSERT_EQ(status, 0);

  const std::string py =
      "/usr/bin/python3 -c \"import dbfread\n"
      "for r in dbfread.DBF('" + t + ".dbf'):\n"
      "  print(r['NAME'], r['COUNT'], r['RATIO'], r['DAY'], r['OK'], sep='|')\"";
  // dbfread skips deleted records, so the row named gone is absent. Empty values show as None.
  EXPECT_EQ(Shell(py, &status),
            "Alpha|12|1.5|2026-12-21|True\n"
            "Be, ta|None|-0.125|None|False\n"
            "Omega|-99999|0.0|1999-12-31|None\n");
  EXPECT_EQ(status, 0);

  const std::string pl =
      "perl -MXBase -e '$t = XBase->new(\"" + t + ".dbf\") or die XBase->errstr;"
      "for $i (0 .. $t->last_record) { @r = $t->get_record($i); "
      "print join(\"|\", map { defined $_ ? $_ : \"-\" } @r), \"\\n\" }'";
  // XBase does return deleted records. Its first value is the deletion flag, hence the 1 before
  // gone; undefined values are printed as a dash.
  EXPECT_EQ(Shell(pl, &status),
            "0|Alpha|12|1.5|20261221|1\n"
            "0|Be, ta|-|-0.125|-|0\n"
            "1|gone|1|1|20000101|1\n"
            "0|Omega|-99999|0|19991231|-\n");
  EXPECT_EQ(status, 0);
}

TEST_P(RoundTrip, XBaseTablesReadByDbtool) {
  const std::string level = GetParam();
  // XBase wants a version number where dbtool takes a level name.
  const char* version = level == "3" ? "3" : level == "4" ? "0x8b" : "0xf5";
  const std::string t = dir_ + "/x.dbf";
  int status = 0;
  Shell(std::string("perl -MXBase -e '") +
          "$t = XBase->create(name => \"" + t + "\", version => " + version + ", "
          "field_names => [\"NAME\",\"QTY\",\"PRICE\",\"DAY\",\"OK\"], "
          "field_types => [\"C\",\"N\",\"N\",\"D\",\"L\"], field_lengths => [10,5,8,8,1], "
          "field_decimals => [0,0,2,0,0]) or die XBase->errstr;"
          "$t->set_record(0, \"Alpha\", 12, 3.5, \"20261221\", 1);"
          "$t->set_record(1, \"B\\\"q,x\", undef, -0.25, undef, 0);"
          "$t->set_record(2, \"gone\", 1, 1, \"20000101\", 1);"
          "$t->set_record(3, \"Last\", -4321, 1234.56, \"19000301\", 0);"
          "$t->delete_record(2); $t->close;'",
      &status);
  ASSERT_EQ(status, 0);
  // With --deleted the deleted record keeps its line, marked T but without values. The quote
  // inside B"q,x is doubled, and 3.5 gets the two decimals of its field.
  EXPECT_EQ(Shell(Tool("dump " + t + " --deleted"), &status),
            "DELETED,NAME,QTY,PRICE,DAY,OK\n"
            "F,Alpha,12,3.50,20261221,T\n"
            "F,\"B\"\"q,x\",,-0.25,,F\n"
            "T,,,,,\n"
            "F,Last,-4321,1234.56,19000301,F\n");
  EXPECT_EQ(status, 0);
  // Four records are in the file, and the deleted one is not counted.
  EXPECT_EQ(Shell(Tool("count " + t), &status), "3\n");
}

INSTANTIATE_TEST_SUITE_P(Levels, RoundTrip, ::testing::Values("3", "4", "fox"));

TEST(Dbtool, FailuresGiveTheResultCodeAndStatusOne) {
  int status = 0;
  // The message is sent to the error stream, so it is redirected for Shell to capture.
  std::string err = Shell(std::string(DBTOOL_PATH) + " count /nonexistent/none 2>&1", &status);
  EXPECT_EQ(err, "dbtool: -1001 file or path not found\n");
  // status is a wait status, from which the exit code must be extracted.
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

}  // namespace
