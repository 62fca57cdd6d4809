// The index library on real tables of the layer: opening and closing .MDX files, keys
// following appends, rewrites and deletes, unique clashes, rebuilds, flushes, the slots it
// shares with the layer's open-file table, and the layer's bridge.
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "dos/dos.h"
#include "engine/table.h"
#include "fixture.h"
#include "mdx/mdx.h"
#include "mdxlayout.h"
#include "talwidx4.h"
#include "win/paths.h"

namespace {

using Entries = std::vector<std::pair<std::string, uint32_t>>;

class IdxTest : public LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    h_ = Create("SALES", 1, {Field("NAME", DB_FT_TEXT, 8), Field("NUM", DB_FT_NUMBER, 4)});
    ASSERT_NE(h_, nullptr);
    t_ = AsDbf(h_);
    // Tags: NAME unique, NUM, and NAME for the records that are not deleted.
    MakeIndex("SALES.MDX", {{"BYNAME", "NAME", "", true, false},
                            {"BYNUM", "NUM", "", false, false},
                            {"LIVE", "NAME", ".NOT. DELETED()", false, false}});
  }
  void TearDown() override {
    if (h_) DbCloseTable(h_);
    LayerTest::TearDown();
  }

  void MakeIndex(const std::string& name, std::vector<mdx::TagSpec> tags) {
    StoredLayout host(Path(name));
    ASSERT_EQ(Int21Create(host.path.c_str(), DOS_DENY_NONE, &host.handle), 0);
    ASSERT_EQ(mdx::Index::Create(&host, "SALES", tags), 0);
  }
  int16_t OpenCount() const {
    int16_t n;
    std::memcpy(&n, t_->idxSettings + kIdxSettingsOpenCount, 2);
    return n;
  }
  uint32_t Append(const char* name, int num) {
    std::vector<uint8_t> rec(h_->valueRecordSize);
    DbSetValueText(rec.data(), h_->fields[0], name);
    DbSetValueNumber(rec.data(), h_->fields[1], num);
    EXPECT_EQ(DbInsertRecord(h_, rec.data()), 0);
    return DbValueRecno(rec.data());
  }
  int16_t Modify(uint32_t recno, const char* name, int num) {
    std::vector<uint8_t> rec(h_->valueRecordSize);
    DbSetValueRecno(rec.data(), recno);
    DbSetValueText(rec.data(), h_->fields[0], name);
    DbSetValueNumber(rec.data(), h_->fields[1], num);
    return DbModifyRecord(h_, rec.data());
  }
  // A stored record of this table.
  std::string Stored(const char* name, const char* num, char mark = ' ') {
    std::string r = std::string(1, mark) + name;
    r.resize(9, ' ');
    std::string n(num);
    return r + std::string(4 - n.size(), ' ') + n;
  }
  static const uint8_t* Bytes(const std::string& s) {
    return reinterpret_cast<const uint8_t*>(s.data());
  }
  // The entries of a tag as a second reader of the file sees them (keys of character
  // tags as text, others as record numbers only).
  Entries Read(const char* tag, const std::string& file = "SALES.MDX") {
    StoredLayout host(Path(file));
    std::unique_ptr<mdx::Index> index;
    Entries out;
    EXPECT_EQ(mdx::Index::Open(&host, false, &index), 0);
    if (!index) return out;
    mdx::Tag* t = index->FindTag(tag);
    index->Walk(t, [&](const mdx::Key& k, uint32_t recno) {
      std::string key = t->KeyType() == 'C' ? std::string(reinterpret_cast<const char*>(k.bytes),
                                                          k.length) : "";
      while (!key.empty() && key.back() == ' ') key.pop_back();
      out.emplace_back(key, recno);
      return true;
    });
    index->Close();
    return out;
  }

  TableHandle* h_ = nullptr;
  DbfTable* t_ = nullptr;
  std::vector<int16_t> handles_ = std::vector<int16_t>(30, -1);  // layer files in slots
};

TEST_F(IdxTest, NamesAreMatchedAfterNormalisingAndCountedOnce) {
  EXPECT_EQ(DBIDXOPEN4(t_, "sales"), 0);
  EXPECT_EQ(OpenCount(), 1);
  for (const char* same : {"SALES.MDX", "Sales.mdx", ""}) {
    EXPECT_EQ(DBIDXOPEN4(t_, same), 0) << same;
    EXPECT_EQ(OpenCount(), 1) << same;
  }
  EXPECT_EQ(DBIDXOPEN4(t_, "MISSING"), -1);
  EXPECT_EQ(OpenCount(), 1);
  EXPECT_EQ(DBIDXCLOSE4(t_, "other.mdx"), 0);
  EXPECT_EQ(OpenCount(), 1);
  EXPECT_EQ(DBIDXCLOSE4(t_, "sales.MDX"), 0);
  EXPECT_EQ(OpenCount(), 0);
  // Closing all closes every file; the layer keeps the count.
  MakeIndex("MORE.MDX", {{"BYNUM", "NUM", "", false, false}});
  ASSERT_EQ(DBIDXOPEN4(t_, "SALES"), 0);
  ASSERT_EQ(DBIDXOPEN4(t_, "MORE"), 0);
  EXPECT_EQ(OpenCount(), 2);
  DbfSetCurrent(t_);
  EXPECT_EQ(MdxCloseAll(), 0);
  EXPECT_EQ(OpenCount(), 0);
  EXPECT_EQ(DBIDXCLOSE4(t_, "SALES"), 0);
}

TEST_F(IdxTest, BinaryNumbersCannotTakePartInATag) {
  // An 8-byte double would be read as digits: the tag on it fails the open.
  t_->fields[1].binaryFlag = -1;
  EXPECT_EQ(DBIDXOPEN4(t_, "SALES"), -1);
  EXPECT_EQ(OpenCount(), 0);
  t_->fields[1].binaryFlag = 0;
  EXPECT_EQ(DBIDXOPEN4(t_, "SALES"), 0);
}

TEST_F(IdxTest, WhileRestrictedOnlyMarkedFieldsMayBeUsed) {
  // The library's view of the open-file table, with a restriction flag of this test's.
  static uint16_t count = 30;
  static uint32_t counter = 1000;
  static int16_t restricted = 1;
  ASSERT_EQ(DBIDXINIT4(FileSlot(0), &count, &counter, &restricted, &FileSlotClose), 0);
  struct Case {
    int16_t nameMark, numMark, result;
  };
  for (const Case& c : {Case{0, 0, -1}, Case{static_cast<int16_t>(0x8000), 0, -1},
                        Case{static_cast<int16_t>(0x8000), static_cast<int16_t>(0x8000), 0}}) {
    t_->fields[0].binaryFlag = c.nameMark;
    t_->fields[1].binaryFlag = c.numMark;
    EXPECT_EQ(DBIDXOPEN4(t_, "SALES"), c.result) << c.nameMark << " " << c.numMark;
  }
  EXPECT_EQ(DBIDXCLOSE4(t_, "SALES"), 0);
  t_->fields[0].binaryFlag = t_->fields[1].binaryFlag = 0;
  restricted = 0;
}

TEST_F(IdxTest, KeysFollowAppendsRewritesAndDeletes) {
  DbfSetCurrent(t_);
  ASSERT_EQ(MdxOpen("SALES.MDX"), 0);
  Append("PEAR", 3);
  Append("APPLE", 7);
  Append("FIG", 1);
  ASSERT_EQ(Modify(1, "QUINCE", 5), 0);
  uint32_t gone = 2;
  ASSERT_EQ(DbDeleteRecord(h_, 1, &gone), 0);
  DbfSetCurrent(t_);
  ASSERT_EQ(MdxFlush(), 0);
  EXPECT_EQ(Read("BYNAME"), (Entries{{"APPLE", 2}, {"FIG", 3}, {"QUINCE", 1}}));
  EXPECT_EQ(Read("BYNUM"), (Entries{{"", 3}, {"", 1}, {"", 2}}));
  EXPECT_EQ(Read("LIVE"), (Entries{{"FIG", 3}, {"QUINCE", 1}}));
  // The same after closing the table, which closes its .MDX files.
  DbCloseTable(h_);
  h_ = nullptr;
  EXPECT_EQ(Read("LIVE"), (Entries{{"FIG", 3}, {"QUINCE", 1}}));
}

TEST_F(IdxTest, UniqueClashLeavesEveryTagAndMarksTheFileForARebuild) {
  ASSERT_EQ(DBIDXOPEN4(t_, "SALES"), 0);
  std::string pear = Stored("PEAR", "3"), fig = Stored("FIG", "1");
  ASSERT_EQ(DBIDXWRITE4(t_, nullptr, Bytes(pear), 1), 0);
  ASSERT_EQ(DBIDXWRITE4(t_, nullptr, Bytes(fig), 2), 0);
  // Equal records change nothing.
  EXPECT_EQ(DBIDXWRITE4(t_, Bytes(fig), Bytes(fig), 2), 0);
  std::string clash = Stored("PEAR", "9");
  EXPECT_EQ(DBIDXWRITE4(t_, Bytes(fig), Bytes(clash), 2), IDX_UNIQUE);
  ASSERT_EQ(DBIDXFLUSH4(t_), 0);
  EXPECT_EQ(Read("BYNAME"), (Entries{{"FIG", 2}, {"PEAR", 1}}));
  EXPECT_EQ(Read("BYNUM"), (Entries{{"", 2}, {"", 1}}));
  EXPECT_EQ(Read("LIVE"), (Entries{{"FIG", 2}, {"PEAR", 1}}));
  // The table now holds what the file missed: it is rebuilt at its next open, from the
  // records of the .DBF.
  ASSERT_EQ(DBIDXCLOSE4(t_, "SALES"), 0);
  Append("KIWI", 4);
  ASSERT_EQ(DBIDXOPEN4(t_, "SALES"), 0);
  ASSERT_EQ(DBIDXFLUSH4(t_), 0);
  EXPECT_EQ(Read("BYNAME"), (Entries{{"KIWI", 1}}));
}

TEST_F(IdxTest, ReindexBuildsEveryTagFromTheTableWithEachRecordsNumber) {
  Append("PEAR", 3);
  Append("APPLE", 7);
  Append("PEAR", 1);
  MakeIndex("RECS.MDX", {{"BYREC", "STR(RECNO(), 4) + NAME", "", false, true}});
  ASSERT_EQ(DBIDXOPEN4(t_, "SALES"), 0);
  ASSERT_EQ(DBIDXOPEN4(t_, "RECS"), 0);
  ASSERT_EQ(DBIDXREINDEX4(t_), 0);
  ASSERT_EQ(DBIDXFLUSH4(t_), 0);
  // The unique tag keeps the first record of each key.
  EXPECT_EQ(Read("BYNAME"), (Entries{{"APPLE", 2}, {"PEAR", 1}}));
  EXPECT_EQ(Read("BYNUM"), (Entries{{"", 3}, {"", 1}, {"", 2}}));
  EXPECT_EQ(Read("BYREC", "RECS.MDX"),
            (Entries{{"   3PEAR", 3}, {"   2APPLE", 2}, {"   1PEAR", 1}}));
}

TEST_F(IdxTest, SlotsAreSharedWithTheLayerAndVictimsReopened) {
  // Fill every slot but the table's own with files of the layer (its companion index file
  // is closed first: it would otherwise be the oldest slot).
  AdxClose(t_);
  std::vector<int16_t>& handles = handles_;
  auto fill = [&] {
    for (;;) {
      bool free = false;
      for (int16_t i = 0; i < 30; ++i) free |= FileSlot(i)->stamp == 0;
      if (!free) return;
      int16_t s = FileSlotTake();
      ASSERT_GE(s, 0);
      ASSERT_EQ(Int21Open(Path("SALES.dbf").c_str(), DOS_READ | DOS_DENY_NONE, &handles[s]), 0);
      FileSlot(s)->kind = FILE_KIND_WORK;
      FileSlot(s)->owner = nullptr;
      FileSlot(s)->handle = &handles[s];
    }
  };
  fill();
  const int16_t oldest = t_->fileSlot == 0 ? 1 : 0;
  ASSERT_GE(handles[oldest], 0);
  // The .MDX takes the least recently used slot, whose owner sees its handle closed.
  ASSERT_EQ(DBIDXOPEN4(t_, "SALES"), 0);
  EXPECT_EQ(handles[oldest], -1);
  EXPECT_EQ(FileSlot(oldest)->kind, FILE_KIND_OTHER);
  // The layer takes every slot back in turn (the .MDX's included) ...
  for (int i = 0; i < 30; ++i) {
    int16_t s = FileSlotTake();
    ASSERT_GE(s, 0);
    if (handles[s] >= 0) Int21Close(handles[s]);
    ASSERT_EQ(Int21Open(Path("SALES.dbf").c_str(), DOS_READ | DOS_DENY_NONE, &handles[s]), 0);
    FileSlot(s)->kind = FILE_KIND_WORK;
    FileSlot(s)->handle = &handles[s];
  }
  for (int16_t i = 0; i < 30; ++i) EXPECT_NE(FileSlot(i)->kind, FILE_KIND_OTHER) << i;
  // ... and the library reopens the file at its next write, in another victim's slot.
  std::string pear = Stored("PEAR", "3");
  ASSERT_EQ(DBIDXWRITE4(t_, nullptr, Bytes(pear), 1), 0);
  int16_t mine = -1;
  for (int16_t i = 0; i < 30; ++i)
    if (FileSlot(i)->kind == FILE_KIND_OTHER && FileSlot(i)->stamp) mine = i;
  ASSERT_GE(mine, 0);
  // Closing frees only that slot, not the one the file held before.
  ASSERT_EQ(DBIDXCLOSE4(t_, "SALES"), 0);
  int freed = 0;
  for (int16_t i = 0; i < 30; ++i) freed += FileSlot(i)->stamp == 0;
  EXPECT_EQ(freed, 1);
  EXPECT_EQ(FileSlot(mine)->stamp, 0u);
  EXPECT_EQ(Read("BYNAME"), (Entries{{"PEAR", 1}}));
  for (int16_t& h : handles)
    if (h >= 0) Int21Close(h);
  for (int16_t i = 0; i < 30; ++i)
    if (i != t_->fileSlot) FileSlotFree(i);
}

TEST_F(IdxTest, AMissedUpdateIsReportedAndTheFileRebuiltAtItsNextOpen) {
  DbfSetCurrent(t_);
  ASSERT_EQ(MdxOpen("SALES"), 0);
  Append("PEAR", 3);
  // The layer takes the file's slot, and the file cannot be had when the record changes.
  for (int16_t i = 0; i < 30; ++i)
    if (FileSlot(i)->stamp && FileSlot(i)->kind == FILE_KIND_OTHER) FileSlotClose(i);
  ASSERT_EQ(Int21Rename(Path("SALES.MDX").c_str(), Path("SALES.OLD").c_str()), 0);
  EXPECT_EQ(Modify(1, "FIG", 1), -1);
  for (int16_t i = 0; i < 30; ++i)  // the slot taken for the failed reopen is free again
    EXPECT_FALSE(FileSlot(i)->stamp && FileSlot(i)->kind == FILE_KIND_OTHER) << i;
  ASSERT_EQ(Int21Rename(Path("SALES.OLD").c_str(), Path("SALES.MDX").c_str()), 0);
  DbfSetCurrent(t_);
  MdxCloseAll();
  EXPECT_EQ(Read("BYNAME"), (Entries{{"PEAR", 1}}));
  ASSERT_EQ(MdxOpen("SALES"), 0);
  ASSERT_EQ(MdxFlush(), 0);
  EXPECT_EQ(Read("BYNAME"), (Entries{{"FIG", 1}}));
}

TEST_F(IdxTest, BridgeChecksExtensionsAndStaysInTheTablesDirectory) {
  DbfSetCurrent(t_);
  // Without open files nothing reaches the library.
  EXPECT_EQ(MdxWriteKeys(nullptr, t_->record, 1), 0);
  EXPECT_EQ(MdxReindex(), 0);
  EXPECT_EQ(MdxFlush(), 0);
  EXPECT_EQ(MdxCloseAll(), 0);
  struct Case {
    std::string name;
    int16_t result;
  };
  const std::string dir = Path("");
  for (const Case& c : std::vector<Case>{{"SALES.NDX", DB_BAD_ARG},
                                         {"sales.ndx", DB_BAD_ARG},
                                         {"..\\SALES.MDX", -1},
                                         {"/tmp/SALES.MDX", -1},
                                         {dir + "SUB/../../SALES.MDX", -1},
                                         {"C:\\SALES.MDX", -1},
                                         {"sales.mdx", 0},
                                         {"SALES", 0},
                                         {dir + "SALES.MDX", 0}}) {
    EXPECT_EQ(MdxOpen(c.name.c_str()), c.result) << c.name;
  }
  EXPECT_EQ(OpenCount(), 1);
  EXPECT_EQ(MdxClose("SALES.NDX"), DB_BAD_ARG);
  EXPECT_EQ(OpenCount(), 1);
  EXPECT_EQ(MdxClose("sales"), 0);
  EXPECT_EQ(OpenCount(), 0);
}

TEST_F(IdxTest, ListedNamesAreDiffedAndFailuresMarked) {
  MakeIndex("A.MDX", {{"BYNUM", "NUM", "", false, false}});
  MakeIndex("C.MDX", {{"BYNUM", "NUM", "", false, false}});
  DbfSetCurrent(t_);
  char current[] = "A.MDX\0SALES.MDX\0";
  char broken[] = "A.MDX\0NONE.MDX\0";
  EXPECT_EQ(MdxOpenListed(broken, nullptr), -1);
  EXPECT_EQ(broken[0], 'A');
  EXPECT_EQ(broken[6], 1);
  EXPECT_EQ(MdxCloseAll(), 0);
  EXPECT_EQ(MdxOpenListed(current, nullptr), 0);
  EXPECT_EQ(OpenCount(), 2);
  char next[] = "sales.mdx\0C.MDX\0";
  EXPECT_EQ(MdxOpenListed(current, next), 0);
  EXPECT_EQ(OpenCount(), 2);
  EXPECT_EQ(DBIDXCLOSE4(t_, "A"), 0);  // already closed: nothing to do
  EXPECT_EQ(OpenCount(), 2);
  EXPECT_EQ(DBIDXCLOSE4(t_, "C"), 0);
  EXPECT_EQ(OpenCount(), 1);
}

TEST_F(IdxTest, BridgeReleasesOnlyTheReadLockItTook) {
  DbfSetCurrent(t_);
  ASSERT_EQ(MdxOpen("SALES"), 0);
  t_->shared = 1;
  std::string pear = Stored("PEAR", "3"), fig = Stored("FIG", "1");
  EXPECT_EQ(MdxWriteKeys(nullptr, Bytes(pear), 1), 0);
  EXPECT_EQ(t_->lockState & LOCKSTATE_READ, 0);
  ASSERT_EQ(LockReadRegion(0), 0);
  EXPECT_EQ(MdxWriteKeys(nullptr, Bytes(fig), 2), 0);
  EXPECT_NE(t_->lockState & LOCKSTATE_READ, 0);
  EXPECT_EQ(UnlockReadRegion(), 0);
  t_->shared = 0;
  ASSERT_EQ(MdxFlush(), 0);
  EXPECT_EQ(Read("BYNAME"), (Entries{{"FIG", 2}, {"PEAR", 1}}));
}

TEST_F(IdxTest, TheRebuildMarkOutlivesTheProcessThatMissedTheUpdate) {
  DbfSetCurrent(t_);
  ASSERT_EQ(MdxOpen("SALES"), 0);
  Append("PEAR", 3);
  ASSERT_EQ(MdxFlush(), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    // Another process misses a key update (its file cannot be had) and ends.
    for (int16_t i = 0; i < 30; ++i)
      if (FileSlot(i)->stamp && FileSlot(i)->kind == FILE_KIND_OTHER) FileSlotClose(i);
    if (Int21Rename(Path("SALES.MDX").c_str(), Path("SALES.OLD").c_str()) != 0) _exit(2);
    const int16_t rc = Modify(1, "FIG", 1);
    if (Int21Rename(Path("SALES.OLD").c_str(), Path("SALES.MDX").c_str()) != 0) _exit(2);
    _exit(rc == -1 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Read("BYNAME"), (Entries{{"PEAR", 1}}));
  // This process never saw the failure: the mark beside the file has it rebuilt.
  DbfSetCurrent(t_);
  MdxCloseAll();
  ASSERT_EQ(MdxOpen("SALES"), 0);
  ASSERT_EQ(MdxFlush(), 0);
  EXPECT_EQ(Read("BYNAME"), (Entries{{"FIG", 1}}));
  int16_t mark = -1;
  EXPECT_NE(Int21Open(Path("SALES.MDR").c_str(), DOS_READ | DOS_DENY_NONE, &mark), 0);
}

TEST_F(IdxTest, InSharedModeEachProcessSeesTheOthersKeys) {
  DbCloseTable(h_);
  h_ = nullptr;
  const int force = 1;
  uint32_t login = 0;
  ASSERT_EQ(DbLogin(1, "4", nullptr, &force, 0, &login), 0);
  auto insert = [this](const char* name, int num) {
    std::vector<uint8_t> rec(h_->valueRecordSize);
    DbSetValueText(rec.data(), h_->fields[0], name);
    DbSetValueNumber(rec.data(), h_->fields[1], num);
    return DbInsertRecord(h_, rec.data());
  };
  int ready[2], go[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    h_ = Open("SALES");
    if (!h_) _exit(2);
    DbfSetCurrent(AsDbf(h_));
    if (MdxOpen("SALES") != 0 || write(ready[1], "r", 1) != 1) _exit(2);
    char c;
    if (read(go[0], &c, 1) != 1) _exit(2);
    const int16_t rc = insert("KIWI", 7);  // after the other process's PLUM
    DbCloseTable(h_);
    _exit(rc == 0 ? 0 : 1);
  }
  h_ = Open("SALES");
  ASSERT_NE(h_, nullptr);
  t_ = AsDbf(h_);
  ASSERT_EQ(t_->shared, 1);
  DbfSetCurrent(t_);
  ASSERT_EQ(MdxOpen("SALES"), 0);
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  EXPECT_EQ(insert("PLUM", 2), 0);
  ASSERT_EQ(write(go[1], "g", 1), 1);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The other process's key is kept beside this one's, and the unique tag knows it.
  EXPECT_EQ(insert("APPLE", 1), 0);
  DbfSetCurrent(t_);
  ASSERT_EQ(MdxFlush(), 0);
  EXPECT_EQ(Read("BYNAME"), (Entries{{"APPLE", 3}, {"KIWI", 2}, {"PLUM", 1}}));
  EXPECT_EQ(Read("BYNUM"), (Entries{{"", 3}, {"", 1}, {"", 2}}));
  EXPECT_EQ(insert("KIWI", 8), 20);
}

TEST_F(IdxTest, AFailedRebuildMarksTheFileForTheNextOpen) {
  DbfSetCurrent(t_);
  ASSERT_EQ(MdxOpen("SALES"), 0);
  Append("PEAR", 3);
  Append("FIG", 1);
  // The second record cannot be read any more: the rebuild fails half-way.
  ASSERT_EQ(truncate(WinHostPath(h_->path).c_str(), t_->headerLength + t_->recordLength), 0);
  DbfSetCurrent(t_);
  EXPECT_NE(MdxReindex(), 0);
  int16_t mark = -1;
  ASSERT_EQ(Int21Open(Path("SALES.MDR").c_str(), DOS_READ | DOS_DENY_NONE, &mark), 0);
  Int21Close(mark);
}

}  // namespace
