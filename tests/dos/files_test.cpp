// Find first and next, file times, rename, delete, the virtual current directory and the
// clock.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <vector>

#include "dos/dos.h"
#include "dos_fixture.h"
#include "win/clock.h"
#include "win/text.h"

namespace {

// Time and date of 2024-02-29 13:45:58 in DOS packed form.
constexpr uint16_t kTime = (13 << 11) | (45 << 5) | 29;
// The year counts from 1980 above bit 9, the month sits in bits 5 to 8 and the day in the low five
// bits: 44 * 512 + 2 * 32 + 29 = 22621, or 0x585D. The time field stores seconds halved, so 58
// becomes 29; an odd second would not survive a round trip.
constexpr uint16_t kDate = ((2024 - 1980) << 9) | (2 << 5) | 29;

// Searches run over a fixed set of names. Those that do not fit the 8.3 form (a base over eight
// characters, a second dot, a space) are there to be left out: no expected list below holds them.
class FindTest : public DosTest {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    for (const char* name : {"dbxtest.dll", "DBASE.DLL", "readme", "NOTES.TXT", "longfilename.dll",
                             "db.x.dll", "db x.dll", "dbtoolong.dll"})
      Write(name, "12345");
    // A directory whose name matches DB*.DLL, so that a search shows it just when the attribute
    // mask has the directory bit 0x10.
    std::filesystem::create_directory(HostPath("DBDIR.DLL"));
    SetTime("dbxtest.dll");
  }
  // Stamps the file through a DOS handle and closes it; FindRecordBytes then expects the same two
  // words in the find record, so the stamp has to outlast the close.
  void SetTime(const std::string& name) {
    int16_t h;
    ASSERT_EQ(Int21Open(Path(name).c_str(), DOS_READWRITE | DOS_DENY_NONE, &h), 0);
    ASSERT_EQ(Int21SetFileTime(h, kTime, kDate), 0);
    ASSERT_EQ(Int21Close(h), 0);
  }
  // The names that a search finds, in order.
  std::vector<std::string> Names(const std::string& pattern, uint16_t attributes) {
    std::vector<std::string> names;
    uint8_t rec[DOS_FIND_RECORD];
    // The record carries the search from one call to the next, so the same buffer must go back in
    // unchanged. The loop ends on whatever nonzero code comes, which makes a failed search look
    // like one without matches: an empty list.
    for (uint16_t rc = Int21FindFirst(Path(pattern).c_str(), attributes, rec); rc == 0;
         rc = Int21FindNext(rec))
      names.push_back(reinterpret_cast<const char*>(rec + DOS_FIND_NAME));
    return names;
  }
};

TEST_F(FindTest, FindRecordBytes) {
  uint8_t rec[DOS_FIND_RECORD];
  // With a fill other than zero, a byte that the call fails to write shows up in the comparison,
  // the reserved ones included.
  std::memset(rec, 0xCC, sizeof rec);
  // 0x27 is read-only, hidden, system and archive together, without directories (0x10) and volume
  // labels (0x08).
  ASSERT_EQ(Int21FindFirst(Path("DBX*.DLL").c_str(), 0x27, rec), 0);
  // Words are stored low byte first: kTime 0x6DBD gives BD 6D and kDate 0x585D gives 5D 58. The
  // name keeps the case it has on disk, and zeros fill its 13 bytes.
  const uint8_t expected[DOS_FIND_RECORD] = {
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // reserved
      0x20,                                                           // archive
      kTime & 0xFF, kTime >> 8, kDate & 0xFF, kDate >> 8,
      5, 0, 0, 0,                                                     // size
      'd', 'b', 'x', 't', 'e', 's', 't', '.', 'd', 'l', 'l', 0, 0};
  EXPECT_EQ(std::vector<uint8_t>(rec, rec + DOS_FIND_RECORD),
            std::vector<uint8_t>(expected, expected + DOS_FIND_RECORD));
  EXPECT_EQ(Int21FindNext(rec), DOSERR_NO_MORE_FILES);
  EXPECT_EQ(Int21ExtendedError(), DOSERR_NO_MORE_FILES);
}

TEST_F(FindTest, WildcardsAndAttributes) {
  using V = std::vector<std::string>;
  // The order ignores case: by plain byte values, "dbxtest.dll" would come after all the
  // upper-case names, as in the "*.*" search below.
  EXPECT_EQ(Names("DB*.DLL", 0x27), (V{"DBASE.DLL", "dbxtest.dll"}));
  EXPECT_EQ(Names("DB*.DLL", 0x37), (V{"DBASE.DLL", "DBDIR.DLL", "dbxtest.dll"}));
  // "*.*" also takes names without an extension, so "readme" is in the list.
  EXPECT_EQ(Names("*.*", 0x27), (V{"DBASE.DLL", "dbxtest.dll", "NOTES.TXT", "readme"}));
  EXPECT_EQ(Names("*", 0x27), (V{"readme"}));           // no extension only
  EXPECT_EQ(Names("?????.*", 0x27), (V{"DBASE.DLL", "NOTES.TXT"}));  // '?' also fits the padding
  EXPECT_EQ(Names("??????", 0x27), (V{"readme"}));
  // Five places are too few for the six letters of "readme", and the names with five-letter bases
  // have an extension that this pattern does not allow.
  EXPECT_EQ(Names("?????", 0x27), (V{}));
  EXPECT_EQ(Names("README", 0), (V{"readme"}));           // plain names match without case
  EXPECT_EQ(Names("*.T*", 0x27), (V{"NOTES.TXT"}));
  EXPECT_EQ(Names("*.*", 0x08), (V{}));                   // volume labels: none
  uint8_t rec[DOS_FIND_RECORD];
  // A directory without a match and a directory that does not exist give different codes.
  EXPECT_EQ(Int21FindFirst(Path("*.BAK").c_str(), 0x27, rec), DOSERR_NO_MORE_FILES);
  EXPECT_EQ(Int21FindFirst(Path("NODIR\\*.*").c_str(), 0x27, rec), DOSERR_PATH_NOT_FOUND);
}

// Two searches over one directory take turns. Starting or ending b must not move a: a still goes
// on to NOTES.TXT after b has run out, which a single position shared by both could not give.
TEST_F(FindTest, SearchesContinueThroughTheirOwnRecords) {
  uint8_t a[DOS_FIND_RECORD], b[DOS_FIND_RECORD];
  ASSERT_EQ(Int21FindFirst(Path("*.*").c_str(), 0x27, a), 0);
  ASSERT_EQ(Int21FindFirst(Path("*.DLL").c_str(), 0x27, b), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(a + DOS_FIND_NAME), "DBASE.DLL");
  ASSERT_EQ(Int21FindNext(a), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(a + DOS_FIND_NAME), "dbxtest.dll");
  ASSERT_EQ(Int21FindNext(b), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(b + DOS_FIND_NAME), "dbxtest.dll");
  EXPECT_EQ(Int21FindNext(b), DOSERR_NO_MORE_FILES);
  ASSERT_EQ(Int21FindNext(a), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(a + DOS_FIND_NAME), "NOTES.TXT");
}

TEST_F(DosTest, NamesAreOemTextAtTheBoundary) {
  // The code page outlives this test's own objects, so the last line sets it back to 0 for the
  // tests that follow.
  WinSetOemCodePage(437);
  Write("M\xC3\xBCller.txt", "u");     // "Müller.txt" in UTF-8
  Write("\xE2\x82\xACuro.txt", "e");   // "€uro.txt": code page 437 has no euro sign
  uint8_t rec[DOS_FIND_RECORD];
  // Only one of the two files can be found: a name that the code page cannot express is skipped,
  // not returned with a substitute character.
  ASSERT_EQ(Int21FindFirst(Path("*.TXT").c_str(), 0x27, rec), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(rec + DOS_FIND_NAME), "M\x81ller.txt");
  EXPECT_EQ(Int21FindNext(rec), DOSERR_NO_MORE_FILES);
  int16_t h;
  // The way back: byte 0x81 must turn into the two UTF-8 bytes of the name on disk, and the
  // extension still matches without case.
  ASSERT_EQ(Int21Open(Path("M\x81ller.TXT").c_str(), DOS_READ | DOS_DENY_NONE, &h), 0);
  EXPECT_EQ(Int21Close(h), 0);
  WinSetOemCodePage(0);
}

TEST_F(DosTest, FileTimeRoundTripAndClamp) {
  Write("T.DBF", "x");
  int16_t h;
  ASSERT_EQ(Int21Open(Path("T.DBF").c_str(), DOS_READWRITE | DOS_DENY_NONE, &h), 0);
  uint16_t t = 0, d = 0;
  ASSERT_EQ(Int21SetFileTime(h, kTime, kDate), 0);
  ASSERT_EQ(Int21GetFileTime(h, &t, &d), 0);
  EXPECT_EQ(t, kTime);
  EXPECT_EQ(d, kDate);
  // The file's own time (before 1980 here) packs as the first DOS day.
  struct timespec old[2] = {{0, UTIME_OMIT}, {86400 * 365, 0}};
  // Sets the modification time to the start of 1971 (UTC) behind the handle's back; UTIME_OMIT
  // leaves the access time alone. The next query must therefore ask the file and not repeat the
  // time set through the handle.
  ASSERT_EQ(utimensat(AT_FDCWD, HostPath("T.DBF").c_str(), old, 0), 0);
  ASSERT_EQ(Int21GetFileTime(h, &t, &d), 0);
  EXPECT_EQ(t, 0);
  // Year 0, month 1, day 1 is 1980-01-01, packed as 33. Month and day count from one, so a date of
  // 0 would name no day.
  EXPECT_EQ(d, (1 << 5) | 1);
  ASSERT_EQ(Int21Close(h), 0);
  EXPECT_EQ(Int21GetFileTime(h, &t, &d), DOSERR_BAD_HANDLE);
}

TEST_F(DosTest, RenameRefusesAnExistingTarget) {
  Write("OLD.DBF", "old");
  Write("NEW.DBF", "new");
  // The target is spelled in lower case while the file is NEW.DBF. A host rename would see no such
  // name and go ahead, so the check for an existing target has to ignore case.
  EXPECT_EQ(Int21Rename(Path("OLD.DBF").c_str(), Path("new.dbf").c_str()), DOSERR_ACCESS);
  EXPECT_EQ(Read("OLD.DBF"), "old");
  EXPECT_EQ(Read("NEW.DBF"), "new");
  // The source is found without case, while the new name reaches the disk as it is written here.
  EXPECT_EQ(Int21Rename(Path("old.dbf").c_str(), Path("MOVED.DBF").c_str()), 0);
  EXPECT_EQ(Read("MOVED.DBF"), "old");
  EXPECT_EQ(Int21Rename(Path("OLD.DBF").c_str(), Path("X.DBF").c_str()), DOSERR_NOT_FOUND);
  EXPECT_EQ(Int21Rename(Path("MOVED.DBF").c_str(), Path("NODIR\\X.DBF").c_str()),
            DOSERR_PATH_NOT_FOUND);
  EXPECT_EQ(Int21Delete(Path("moved.dbf").c_str()), 0);
  EXPECT_EQ(Int21Delete(Path("MOVED.DBF").c_str()), DOSERR_NOT_FOUND);
  EXPECT_FALSE(std::filesystem::exists(HostPath("MOVED.DBF")));
}

TEST_F(DosTest, VirtualCurrentDirectory) {
  std::filesystem::create_directory(HostPath("Data"));
  Write("Data/T.DBF", "t");
  char cwdBefore[4096];
  ASSERT_NE(getcwd(cwdBefore, sizeof cwdBefore), nullptr);
  ASSERT_EQ(Int21ChDir(Path("DATA").c_str()), 0);
  char dir[144];
  ASSERT_EQ(Int21GetCurrentDir(0, dir, sizeof dir), 0);
  // The answer has no drive and no leading backslash, hence substr(1). Its last part is spelled as
  // the ChDir call gave it, DATA, not as the host has it, Data.
  std::string expected = dir_.substr(1) + "\\DATA";
  for (char& c : expected)
    if (c == '/') c = '\\';
  EXPECT_EQ(std::string(dir), expected);
  int16_t h;
  ASSERT_EQ(Int21Open("t.dbf", DOS_READ | DOS_DENY_NONE, &h), 0);
  EXPECT_EQ(Int21Close(h), 0);
  ASSERT_EQ(Int21ChDir(".."), 0);
  ASSERT_EQ(Int21Open("DATA\\T.DBF", DOS_READ | DOS_DENY_NONE, &h), 0);
  EXPECT_EQ(Int21Close(h), 0);
  EXPECT_EQ(Int21ChDir("NOSUCH"), DOSERR_PATH_NOT_FOUND);
  char cwdAfter[4096];
  ASSERT_NE(getcwd(cwdAfter, sizeof cwdAfter), nullptr);
  EXPECT_STREQ(cwdBefore, cwdAfter);  // the process's own directory never moves
  // Four bytes cannot hold the path, so the call must refuse.
  EXPECT_EQ(Int21GetCurrentDir(0, dir, 4), DOSERR_INVALID_PARAMETER);
  EXPECT_EQ(Int21SetDrive(26), DOSERR_INVALID_DRIVE);
  // Drives count from 0 for A here, so 2 is C and 26 is one past Z. In the calls that take 0 above
  // and below, 0 means the current drive.
  EXPECT_EQ(Int21GetDrive(), 2);
  uint32_t freeBytes = 0, total = 0;
  EXPECT_EQ(Int21GetDiskFree(0, &freeBytes, &total), 0);
  // Free space is not checked, since a full disk may truthfully report 0.
  EXPECT_GT(total, 0u);
  // The virtual directory outlasts the test, and the temporary directory it points into is about
  // to be removed.
  ASSERT_EQ(Int21ChDir(cwdBefore), 0);
}

TEST(DosClock, DateAndTimeComeFromThePlatformClock) {
  ASSERT_TRUE(WinClockSetLocal(2026, 12, 21, 23, 59, 59, 80));
  uint16_t year;
  uint8_t month, day, dow, h, m, s, hs;
  Int21GetDate(&year, &month, &day, &dow);
  Int21GetTime(&h, &m, &s, &hs);
  EXPECT_EQ(year, 2026);
  EXPECT_EQ(month, 12);
  EXPECT_EQ(day, 21);
  // Days of the week count from 0 for Sunday.
  EXPECT_EQ(dow, 1);  // a Monday
  EXPECT_EQ(h, 23);
  EXPECT_EQ(m, 59);
  EXPECT_EQ(s, 59);
  EXPECT_EQ(hs, 80);
  // 200 milliseconds after 23:59:59.80 is exactly midnight, so the step carries through all the
  // time fields into the day.
  WinClockAdvance(200);
  // A null pointer stands for a field the caller does not want.
  Int21GetDate(&year, &month, &day, nullptr);
  Int21GetTime(&h, nullptr, nullptr, &hs);
  EXPECT_EQ(day, 22);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(hs, 0);
  WinClockUseReal();
}

}  // namespace
