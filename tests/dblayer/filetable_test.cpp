// The open-file table: 30 slots, least-recently-used reuse of slots that are not busy,
// victims closed (their owners see the handle word at -1), busy .DBF slots never taken.
#include <fcntl.h>
#include <unistd.h>

#include "core/dos.h"
#include "engine/table.h"
#include "fixture.h"

namespace {

class FileTableTest : public LayerTest {
 protected:
  // Takes a slot for an open file of kind "other" that owns handles_[i].
  int16_t Take(int i) {
    int16_t s = FileSlotTake();
    if (s < 0) return s;
    handles_[i] = -1;
    DosOpenFile("/dev/null", DOS_READ | DOS_DENY_NONE, &handles_[i]);
    FileHandleSlot* slot = FileSlot(s);
    slot->kind = FILE_KIND_OTHER;
    slot->handle = &handles_[i];
    return s;
  }
  void Fill() {
    for (int i = 0; i < 30; ++i) ASSERT_EQ(Take(i), i);
  }
  void TearDown() override {
    FileTableCloseAll();
    LayerTest::TearDown();
  }
  int16_t handles_[32] = {};
};

TEST_F(FileTableTest, TheLeastRecentlyUsedSlotIsClosedAndReused) {
  Fill();
  FileSlotTouch(0);  // slot 1 is now the oldest
  EXPECT_EQ(Take(30), 1);
  EXPECT_EQ(handles_[1], -1);  // closed: its owner reopens on the next use
  EXPECT_NE(handles_[0], -1);
  // Equal oldest stamps: the later slot is taken.
  FileSlot(4)->stamp = 1;
  FileSlot(9)->stamp = 1;
  EXPECT_EQ(Take(31), 9);
  EXPECT_EQ(handles_[9], -1);
  // A free slot is taken first, whatever its old fields still say.
  FileSlot(12)->stamp = 0;
  DosCloseFile(handles_[12]);
  EXPECT_EQ(Take(12), 12);
  // Busy slots are never taken.
  for (int i = 0; i < 30; ++i) FileSlot(static_cast<int16_t>(i))->busy = 1;
  EXPECT_EQ(FileSlotTake(), DB_NO_FILE_SLOT);
  for (int i = 0; i < 30; ++i) FileSlot(static_cast<int16_t>(i))->busy = 0;
}

TEST_F(FileTableTest, OpenTablesFillTheTable) {
  // Each open table holds its .DBF slot; its companion index needs a slot of its own while
  // the table opens, so 29 tables fill the 30 slots.
  std::vector<TableHandle*> open;
  for (int i = 0; i < 29; ++i) {
    TableHandle* h = Create("T" + std::to_string(i), 1, {Field("A", DB_FT_TEXT, 2)});
    ASSERT_NE(h, nullptr);
    open.push_back(h);
  }
  TableHandle* h = nullptr;
  OpenTableInfo info{};
  std::vector<FieldDesc> f = {Field("A", DB_FT_TEXT, 2)};
  EXPECT_EQ(DbCreateTable(1, 0, Path("LAST").c_str(), 1, f.data(), &h, &info), DB_NO_FILE_SLOT);
  EXPECT_TRUE(Bytes(Path("LAST.dbf")).empty());  // a table that could not be opened is removed
  EXPECT_EQ(DbCloseTable(open.back()), 0);
  open.pop_back();
  info = {};
  ASSERT_EQ(DbCreateTable(1, 0, Path("LAST").c_str(), 1, f.data(), &h, &info), 0);
  open.push_back(h);
  for (TableHandle* t : open) EXPECT_EQ(DbCloseTable(t), 0);
}

}  // namespace
