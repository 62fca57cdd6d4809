// The saved-attachment queue: SAVED.MSG's bytes, what is accepted when it is read back,
// the numbered files, and finishing entries whose files are gone.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "intake_env.h"
#include "stats/intake/attachment.h"
#include "win/paths.h"
#include "win/profile.h"

namespace fs = std::filesystem;

namespace {

// The archive form of a string: a length byte, or FF and a 2-byte length.
std::string Str(const std::string& s) {
  std::string out;
  if (s.size() < 255) {
    out += static_cast<char>(s.size());
  } else {
    out += '\xFF';
    out += static_cast<char>(s.size() & 0xFF);
    out += static_cast<char>(s.size() >> 8);
  }
  return out + s;
}
std::string U16(unsigned v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
std::string U32(unsigned v) { return U16(v & 0xFFFF) + U16(v >> 16); }
std::string Entry(const std::string& name, unsigned pos, const std::string& path, unsigned done) {
  return Str(name) + U32(pos) + Str(path) + U16(done);
}
const std::string kClassTag = U16(0xFFFF) + U16(2) + U16(19) + "CFileReadAttachment";

class QueueTest : public IntakeTest {
 protected:
  // The DOS-style path the queue stores for a file of the database directory.
  std::string Dos(const std::string& name) const { return m_db + "\\" + name; }
  CFileReadAttachment* Add(CSavedAttachmentList& list, const std::string& name, const std::string& file,
                           const std::string& bytes) {
    WriteFile(m_db + "/" + file, bytes);
    return list.Append(std::make_unique<CFileReadAttachment>(name.c_str(), Dos(file).c_str(), &list));
  }
};

TEST_F(QueueTest, ThreeEntriesAreWrittenWithOneClassRecordAndLaterClassReferences) {
  CSavedAttachmentList list;
  const std::string n254(254, 'a'), n255(255, 'b');
  Add(list, "QZMSTAT", "1.ATT", "x");
  Add(list, n254, "2.ATT", "y")->m_position = 0x01020304;
  Add(list, n255, "3.ATT", "z")->m_done = TRUE;
  ASSERT_TRUE(list.Save());
  EXPECT_EQ(ReadFile(m_db + "/SAVED.MSG"),
            U16(3) + kClassTag + Entry("QZMSTAT", 0, Dos("1.ATT"), 0) + U16(0x8001) +
                Entry(n254, 0x01020304, Dos("2.ATT"), 0) + U16(0x8001) + Entry(n255, 0, Dos("3.ATT"), 1));
  EXPECT_FALSE(Exists(m_db + "/SAVED.TMP"));

  CSavedAttachmentList again;
  ASSERT_TRUE(again.Load());
  ASSERT_EQ(again.GetCount(), 3u);
  EXPECT_EQ(again.GetAt(1)->m_name, n254.c_str());
  EXPECT_EQ(again.GetAt(1)->m_position, 0x01020304u);
  EXPECT_TRUE(again.GetAt(2)->m_done);
}

TEST_F(QueueTest, OnlyNumberedFilesOfTheDatabaseDirectoryAreTakenBack) {
  WriteFile(m_root + "/victim", "keep me");
  WriteFile(m_db + "/7.ATT", "x");
  const std::string entries[] = {
      Entry("QZMSTAT", 0, Dos("7.ATT"), 0),
      Entry("QZMSTAT", 0, m_root + "\\victim", 1),
      Entry("QZMSTAT", 0, Dos("TALWIEW.INI"), 1),
      Entry("QZMSTAT", 0, Dos("..\\victim"), 1),
      Entry("QZMSTAT", 0, Dos("123456.ATT"), 1),
  };
  std::string bytes = U16(5) + kClassTag + entries[0];
  for (int i = 1; i < 5; ++i) bytes += U16(0x8001) + entries[i];
  WriteFile(m_db + "/SAVED.MSG", bytes);
  CSavedAttachmentList list;
  ASSERT_TRUE(list.Load());
  ASSERT_EQ(list.GetCount(), 1u);
  EXPECT_EQ(list.GetAt(0)->m_path, Dos("7.ATT").c_str());
  EXPECT_EQ(Logged("Saved attachment outside the database directory dropped"), 4);
  // Finishing the queue touches nothing but its own files.
  list.GetAt(0)->m_done = TRUE;
  EXPECT_EQ(list.GetCurrent(), nullptr);
  EXPECT_EQ(ReadFile(m_root + "/victim"), "keep me");
  EXPECT_EQ(DatabaseFiles(), std::vector<std::string>{});
}

TEST_F(QueueTest, AnUnreadableQueueIsKeptAsideWithItsFiles) {
  WriteFile(m_db + "/1.ATT", "queued");
  WriteFile(m_db + "/SAVED.MSG", U16(2) + kClassTag + Entry("QZMSTAT", 0, Dos("1.ATT"), 0).substr(0, 5));
  CSavedAttachmentList list;
  EXPECT_FALSE(list.Load());
  EXPECT_EQ(DatabaseFiles(), (std::vector<std::string>{"1.ATT", "SAVED.BAD"}));
  EXPECT_EQ(Logged("SAVED.MSG could not be read; kept as SAVED.BAD"), 1);
  EXPECT_FALSE(list.HasWork());
}

TEST_F(QueueTest, NumberedFilesAreCreatedExclusivelyAndNeverThroughALink) {
  const CString first = CreateUniqueDatabaseFile("ATT");
  const std::string base = fs::path(WinHostPath(first)).filename().string();
  const unsigned n = std::stoul(base);
  // The next two names are taken: a file and a dangling link.
  WriteFile(m_db + "/" + std::to_string(n + 1) + ".ATT", "other");
  ASSERT_EQ(symlink((m_root + "/target").c_str(), (m_db + "/" + std::to_string(n + 2) + ".ATT").c_str()), 0);
  const CString next = CreateUniqueDatabaseFile("ATT");
  EXPECT_EQ(std::string(next), Dos(std::to_string(n + 3) + ".ATT"));
  // One counter for both suffixes; only a name of the same suffix is in the way.
  WriteFile(m_db + "/" + std::to_string(n + 4) + ".BAD", "");
  EXPECT_EQ(std::string(CreateUniqueDatabaseFile("BAD")), Dos(std::to_string(n + 5) + ".BAD"));
  EXPECT_EQ(ReadFile(m_db + "/" + std::to_string(n + 1) + ".ATT"), "other");
  EXPECT_FALSE(Exists(m_root + "/target"));
}

TEST_F(QueueTest, ANumberTakenInAnotherCaseIsSkipped) {
  const std::string other = m_root + "/OTHER";
  fs::create_directories(other);
  const unsigned n = std::stoul(fs::path(WinHostPath(CreateUniqueDatabaseFile("ATT"))).filename().string());
  // A directory whose next number is taken by a file in small letters.
  WriteFile(other + "/" + std::to_string(n + 1) + ".att", "other");
  WritePrivateProfileString("Database", "Path", other.c_str(), "TALWIEW.INI");
  const CString next = CreateUniqueDatabaseFile("ATT");
  EXPECT_EQ(fs::path(WinHostPath(next)).filename().string(), std::to_string(n + 2) + ".ATT");
  EXPECT_EQ(ReadFile(other + "/" + std::to_string(n + 1) + ".att"), "other");
  WritePrivateProfileString("Database", "Path", m_db.c_str(), "TALWIEW.INI");
}

TEST_F(QueueTest, FinishedEntriesGoAndAMissingFileCountsAsDone) {
  CSavedAttachmentList list;
  Add(list, "QZMSTAT", "1.ATT", "a")->m_done = TRUE;
  Add(list, "QZMSTAT", "2.ATT", "b");
  Add(list, "QZMSTAT", "3.ATT", "c");
  unlink((m_db + "/1.ATT").c_str());
  EXPECT_EQ(list.GetCurrent(), nullptr);  // done already: finished at once
  EXPECT_EQ(list.GetCount(), 2u);
  EXPECT_EQ(Logged("!"), 0);  // the missing file is no error

  CFileReadAttachment* bad = list.GetCurrent();
  ASSERT_NE(bad, nullptr);
  WriteFile(m_db + "/9.BAD", "older");
  bad->SetPosition(nullptr, TRUE);
  BOOL remain = FALSE;
  list.Finish(&remain);
  EXPECT_TRUE(remain);
  const std::vector<std::string> files = DatabaseFiles();
  EXPECT_EQ(std::count(files.begin(), files.end(), "2.ATT"), 0);
  EXPECT_EQ(ReadFile(m_db + "/9.BAD"), "older");
  int kept = 0;
  for (const std::string& f : files)
    if (f.size() > 4 && f.substr(f.size() - 4) == ".BAD" && ReadFile(m_db + "/" + f) == "b") ++kept;
  EXPECT_EQ(kept, 1);

  list.GetCurrent()->SetPosition(nullptr, FALSE);
  list.Finish(&remain);
  EXPECT_FALSE(remain);
  EXPECT_FALSE(Exists(m_db + "/3.ATT"));
  EXPECT_FALSE(Exists(m_db + "/SAVED.MSG"));
}

}  // namespace

// The steps of a processing period read [Database] Path once: a change this program makes
// is followed at the next step, another program's from the next period on.
TEST_F(QueueTest, TheDatabaseDirectoryIsReadOncePerPeriodAndAfterThisProgramsProfileWrites) {
  const std::string other = m_root + "/other";
  fs::create_directories(other);
  const std::string ini = WinProfilePath("TALWIEW.INI");
  auto dirOfQueue = [] {
    const CDatabaseDirectoryScope step;
    const std::string path = DatabaseHostPath(kSavedQueueName);
    return path.substr(0, path.rfind('/'));
  };
  CDatabaseDirectoryScope::EndPeriod();
  EXPECT_EQ(dirOfQueue(), m_db);
  // Another program's edit (the file rewritten behind this one's back).
  std::string text;
  {
    std::ifstream in(ini);
    std::stringstream s;
    s << in.rdbuf();
    text = s.str();
  }
  const size_t at = text.find(m_db);
  ASSERT_NE(at, std::string::npos);
  WriteFile(ini, text.substr(0, at) + other + text.substr(at + m_db.size()));
  EXPECT_EQ(dirOfQueue(), m_db);
  CDatabaseDirectoryScope::EndPeriod();
  EXPECT_EQ(dirOfQueue(), other);
  // This program's own write is followed at once.
  ASSERT_TRUE(WritePrivateProfileString("Database", "Path", m_db.c_str(), "TALWIEW.INI"));
  EXPECT_EQ(dirOfQueue(), m_db);
}
