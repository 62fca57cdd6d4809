// Path parts, unique and temporary names, and the same-file test.
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "core/dos.h"
#include "engine/table.h"
#include "fixture.h"
#include "win/clock.h"
#include "win/kernel.h"

namespace {

using PathsTest = LayerTest;

TEST(Paths, PartsOfAPath) {
  char out[145];
  struct Case {
    const char* path;
    const char* ext;
    const char* want;
  } cases[] = {
      {"C:\\DATA\\PO", ".DBF", "C:\\DATA\\PO.DBF"},
      {"C:\\DATA.D\\PO.dbf", ".ADX", "C:\\DATA.D\\PO.ADX"},
      {"C:PO.x.y", ".DBT", "C:PO.DBT"},
      {"/tmp/x.y/po", ".dbf", "/tmp/x.y/po.dbf"},
  };
  for (const Case& c : cases) {
    SetFileExt(out, c.path, c.ext);
    EXPECT_STREQ(out, c.want) << c.path;
  }
  EXPECT_STREQ(FileNamePart("C:\\DATA\\PO.DBF"), "PO.DBF");
  EXPECT_STREQ(FileNamePart("A:PO.DBF"), "PO.DBF");
  EXPECT_EQ(FileBaseName(out, "C:\\DATA\\PO.DBF"), 2);
  EXPECT_STREQ(out, "PO");
  EXPECT_EQ(PathDriveLetter("d:\\x"), 'D');
  EXPECT_EQ(SwapBytes32(0x12345678u), 0x78563412u);
  EXPECT_EQ(SwapBytes16(0x1234), 0x3412);
}

TEST_F(PathsTest, UniqueFilesSkipTakenNamesAndAreNewAndPrivate) {
  ASSERT_TRUE(WinClockSetLocal(2026, 12, 21, 10, 20, 30, 40));
  // minutes x 29 + hours + seconds x 3 + hundredths x 113
  const unsigned start = (20 * 29 + 10 + 30 * 3 + 40 * 113) & 0xFFFF;
  char taken[64];
  std::snprintf(taken, sizeof taken, "dbf%X.dbf", start);
  int16_t h = -1;
  ASSERT_EQ(DosCreateNewFile(Path(taken).c_str(), &h), 0);
  DosCloseFile(h);
  char path[145];
  std::snprintf(path, sizeof path, "%s/x", dir_.c_str());
  ASSERT_EQ(MakeUniqueFile(path, "dbf", "dbf"), 0);
  char want[64];
  std::snprintf(want, sizeof want, "dbf%X.dbf", start + 1);
  EXPECT_STREQ(FileNamePart(path), want);
  struct stat st{};
  ASSERT_EQ(stat(path, &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A link planted under the next name is never followed: that name is skipped.
  char link[64];
  std::snprintf(link, sizeof link, "dbf%X.dbf", start + 2);
  ASSERT_EQ(symlink("/nonexistent/target", Path(link).c_str()), 0);
  std::snprintf(path, sizeof path, "%s/x", dir_.c_str());
  ASSERT_EQ(MakeUniqueFile(path, "dbf", "dbf"), 0);
  std::snprintf(want, sizeof want, "dbf%X.dbf", start + 3);
  EXPECT_STREQ(FileNamePart(path), want);

  // A temporary table's name is free only when no file of another table of that name is
  // left: another program of this user may be deleting it, its .DBF first.
  const unsigned tempStart = ((10 * 3600 + 20 * 60 + 30) * 100 + 40) & 0xFFFF;
  char left[64];
  std::snprintf(left, sizeof left, "%s/~mar%04X.DBT", WinTempDirectory(), tempStart);
  ASSERT_EQ(DosCreateNewFile(left, &h), 0);
  DosCloseFile(h);
  char temp[145];
  ASSERT_EQ(MakeTempTableName(temp), 0);
  std::snprintf(want, sizeof want, "~mar%04X.DBF", tempStart + 1);
  EXPECT_STREQ(FileNamePart(temp), want);
  std::snprintf(want, sizeof want, "%s/~mar%04X.DBF", WinTempDirectory(), tempStart);
  EXPECT_NE(access(want, F_OK), 0);  // the name tried first is given back
  std::remove(temp);
  std::remove(left);
  WinClockUseReal();
}

TEST_F(PathsTest, SameFileThroughAnotherPathButNotTheSameName) {
  ASSERT_EQ(mkdir(Path("a").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(Path("b").c_str(), 0700), 0);
  ASSERT_EQ(symlink(Path("a").c_str(), Path("link").c_str()), 0);
  int16_t h = -1;
  for (const char* f : {"a/PO.DBF", "b/PO.DBF"}) {
    ASSERT_EQ(DosCreateNewFile(Path(f).c_str(), &h), 0);
    DosCloseFile(h);
  }
  int16_t same = -1;
  EXPECT_EQ(DbfSameFileProbe(Path("a/PO.DBF").c_str(), Path("link/po.dbf").c_str(), &same), 0);
  EXPECT_EQ(same, 1);
  EXPECT_EQ(DbfSameFileProbe(Path("a/PO.DBF").c_str(), Path("b/PO.DBF").c_str(), &same), 0);
  EXPECT_EQ(same, 0);
  EXPECT_EQ(DbfSameFileProbe(Path("a/PO.DBF").c_str(), Path("a/QUEUE.DBF").c_str(), &same), 0);
  EXPECT_EQ(same, 0);
}

}  // namespace
