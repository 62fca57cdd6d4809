// `dbtool compact`: the packed table is read by python3-dbfread and Perl's XBase.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string Shell(const std::string& cmd, int* status) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  *status = pclose(p);
  return out;
}

TEST(CompactTool, PackedTableIsReadByDbfreadAndXBase) {
  char tmpl[] = "/tmp/dblayer-compact-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl, t = dir + "/po", tool = DBTOOL_PATH;
  int status = 0;
  Shell(tool + " create " + t + " --level 4 Name:C:8 Count:N:4", &status);
  ASSERT_EQ(status, 0);
  Shell("printf 'Name,Count\\na,1\\nb,2\\nc,3\\nd,4\\n' | " + tool + " append " + t, &status);
  ASSERT_EQ(status, 0);
  for (const char* n : {"1", "3"}) {
    Shell(tool + " delete " + t + " " + n, &status);
    ASSERT_EQ(status, 0);
  }
  Shell(tool + " compact " + t, &status);
  ASSERT_EQ(status, 0);

  const std::string py = "/usr/bin/python3 -c \"import dbfread\n"
                         "t = dbfread.DBF('" + t + ".dbf')\n"
                         "print(len(t), len(t.deleted))\n"
                         "for r in t: print(r['NAME'], r['COUNT'])\"";
  EXPECT_EQ(Shell(py, &status), "2 0\nb 2\nd 4\n");
  EXPECT_EQ(status, 0);
  const std::string pl = "perl -MXBase -e '$t = XBase->new(\"" + t + ".dbf\") or die;"
                         "for $i (0 .. $t->last_record) { print join(\"|\", $t->get_record($i)), \"\\n\" }'";
  EXPECT_EQ(Shell(pl, &status), "0|b|2\n0|d|4\n");
  EXPECT_EQ(status, 0);
  if (std::system(("rm -rf '" + dir + "'").c_str()) != 0) ADD_FAILURE();
}

}  // namespace
