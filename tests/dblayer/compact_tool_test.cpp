// `dbtool compact`: the packed table is read by python3-dbfread and Perl's XBase.
#include <string>

#include "scratch.h"

namespace {

using CompactTool = ScratchDir<::testing::Test>;

TEST_F(CompactTool, PackedTableIsReadByDbfreadAndXBase) {
  const std::string t = dir_ + "/po", tool = DBTOOL_PATH;
  int status = 0;
  Shell(tool + " create " + t + " --level 4 Name:C:8 Count:N:4", &status);
  ASSERT_EQ(status, 0);
  Shell("printf 'Name,Count\\na,1\\nb,2\\nc,3\\nd,4\\n' | " + tool + " append " + t, &status);
  ASSERT_EQ(status, 0);
  // Both numbers count in the original order, since nothing is renumbered until the compaction
  // below; a and c go, b and d stay.
  for (const char* n : {"1", "3"}) {
    Shell(tool + " delete " + t + " " + n, &status);
    ASSERT_EQ(status, 0);
  }
  Shell(tool + " compact " + t, &status);
  ASSERT_EQ(status, 0);

  // In dbfread, len(t) counts live records and t.deleted the ones marked deleted, so "2 0" shows
  // that the deleted records left the file instead of being skipped by the reader.
  const std::string py = "/usr/bin/python3 -c \"import dbfread\n"
                         "t = dbfread.DBF('" + t + ".dbf')\n"
                         "print(len(t), len(t.deleted))\n"
                         "for r in t: print(r['NAME'], r['COUNT'])\"";
  EXPECT_EQ(Shell(py, &status), "2 0\nb 2\nd 4\n");
  EXPECT_EQ(status, 0);
  // XBase numbers records from 0 and puts the deletion flag first in each row, hence the leading 0
  // on both lines.
  const std::string pl = "perl -MXBase -e '$t = XBase->new(\"" + t + ".dbf\") or die;"
                         "for $i (0 .. $t->last_record) { print join(\"|\", $t->get_record($i)), \"\\n\" }'";
  EXPECT_EQ(Shell(pl, &status), "0|b|2\n0|d|4\n");
  EXPECT_EQ(status, 0);
}

}  // namespace
