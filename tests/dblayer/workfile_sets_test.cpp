// Work files: the window over memory and file, appends that outgrow memory, reads in both
// directions, the reopen after the open-file table took the slot (and its refusal when the
// name leads to another file), key-list entries read through the window, the sort, and
// that no temporary file outlives its work file or a failure.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>

#include "core/dos.h"
#include "core/le.h"
#include "engine/table.h"
#include "fixture.h"
#include "index/keylist.h"
#include "index/workfile.h"
#include "win/kernel.h"
#include "win/memory.h"

namespace {

// ~MRD*.TMP files in the private temporary directory.
int TempFiles() {
  int n = 0;
  if (DIR* d = opendir(WinTempDirectory())) {
    while (dirent* e = readdir(d)) n += std::strncmp(e->d_name, "~MRD", 4) == 0;
    closedir(d);
  }
  return n;
}

class WorkFileTest : public LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    setenv("TMPDIR", dir_.c_str(), 1);  // this test's own private temporary directory
  }
  void TearDown() override {
    WinFailAllocation(0);
    WorkFileCloseAll();
    EXPECT_EQ(TempFiles(), 0) << "temporary files left behind";
    unsetenv("TMPDIR");
    LayerTest::TearDown();
  }
  static std::vector<uint8_t> Record(uint32_t i, uint16_t size) {
    std::vector<uint8_t> r(size);
    for (uint16_t j = 0; j < size; ++j) r[j] = static_cast<uint8_t>(i * 7 + j);
    LePut32(r.data(), i);
    return r;
  }
  // A work file of count records of size bytes, appended one by one.
  int16_t Filled(uint32_t count, uint16_t size) {
    int16_t n = 0;
    WorkFileSlot* e = nullptr;
    EXPECT_EQ(WorkFileNew(&n, &e), 0);
    e->recordSize = e->stride = size;
    for (uint32_t i = 1; i <= count; ++i) {
      uint32_t r = 0;
      EXPECT_EQ(WorkFileAppend(n, &r, Record(i, size).data()), 0);
      EXPECT_EQ(r, i);
    }
    return n;
  }
  void ExpectRecords(int16_t n, const std::vector<uint32_t>& order, uint16_t size) {
    std::vector<uint8_t> got(size);
    for (uint32_t r : order) {
      ASSERT_EQ(WorkFileRead(n, r, got.data()), 0) << r;
      ASSERT_EQ(got, Record(r, size)) << "record " << r;
    }
  }
};

std::vector<uint32_t> Range(uint32_t from, uint32_t to) {  // from..to, either direction
  std::vector<uint32_t> v;
  for (uint32_t r = from;; r = from < to ? r + 1 : r - 1) {
    v.push_back(r);
    if (r == to) break;
  }
  return v;
}

TEST_F(WorkFileTest, SmallSetStaysInMemory) {
  const int16_t n = Filled(100, 40);  // 4000 bytes: one window
  EXPECT_EQ(WorkFileEntry(n)->state, WORK_MEMORY);
  EXPECT_EQ(TempFiles(), 0);
  ExpectRecords(n, Range(100, 1), 40);
  std::vector<uint8_t> got(40);
  EXPECT_EQ(WorkFileRead(n, 0, got.data()), WORK_RECNO);
  EXPECT_EQ(WorkFileRead(n, 101, got.data()), WORK_RECNO);
  EXPECT_EQ(WorkFileRead(99, 1, got.data()), WORK_BAD_NUMBER);
}

TEST_F(WorkFileTest, LargeSetMovesToItsFileAndReadsBothWays) {
  struct Case {
    uint16_t size;
    uint32_t count;
  };
  for (const Case c : {Case{40, 1000}, Case{12, 3000}, Case{5000, 7}}) {  // 5000: no window at all
    const int16_t n = Filled(c.count, c.size);
    EXPECT_EQ(WorkFileEntry(n)->state, WORK_OPEN) << c.size;
    EXPECT_EQ(TempFiles(), 1);
    ExpectRecords(n, Range(1, c.count), c.size);
    ExpectRecords(n, Range(c.count, 1), c.size);
    ExpectRecords(n, {c.count / 2, 1, c.count, c.count / 3}, c.size);
    // A write lands in the window and in the file; appends after reads go on at the end.
    std::vector<uint8_t> changed = Record(c.count + 50, c.size);
    ASSERT_EQ(WorkFileWrite(n, 2, changed.data()), 0);
    uint32_t r = 0;
    ASSERT_EQ(WorkFileAppend(n, &r, Record(c.count + 1, c.size).data()), 0);
    EXPECT_EQ(r, c.count + 1);
    ExpectRecords(n, Range(c.count + 1, 3), c.size);
    std::vector<uint8_t> got(c.size);
    ASSERT_EQ(WorkFileRead(n, 2, got.data()), 0);
    EXPECT_EQ(got, changed);
    EXPECT_EQ(WorkFileDrop(n), 0);
    EXPECT_EQ(TempFiles(), 0);
  }
}

TEST_F(WorkFileTest, NoWindowMemoryWorksOnTheFile) {
  int16_t n = 0;
  WorkFileSlot* e = nullptr;
  ASSERT_EQ(WorkFileNew(&n, &e), 0);
  e->recordSize = e->stride = 30;
  WinFailAllocation(1);  // the window
  uint32_t r = 0;
  for (uint32_t i = 1; i <= 300; ++i) ASSERT_EQ(WorkFileAppend(n, &r, Record(i, 30).data()), 0);
  EXPECT_EQ(e->noWindow, 1);
  ExpectRecords(n, Range(300, 1), 30);
}

TEST_F(WorkFileTest, ReopensAfterItsSlotWasTakenButOnlyTheSameFile) {
  const int16_t n = Filled(1000, 40);
  WorkFileSlot* e = WorkFileEntry(n);
  ASSERT_EQ(FileSlotClose(e->fileSlot), 0);  // the open-file table takes the slot
  ExpectRecords(n, Range(1000, 990), 40);
  EXPECT_EQ(e->state, WORK_OPEN);

  // Another file put under the same name is not opened, nor deleted at the drop.
  ASSERT_EQ(FileSlotClose(e->fileSlot), 0);
  const std::string host = LayerHostPath(e->file.path);
  const std::string other = dir_ + "/other";
  ASSERT_EQ(rename(host.c_str(), other.c_str()), 0);
  FILE* f = std::fopen(host.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  std::vector<uint8_t> got(40);
  EXPECT_EQ(WorkFileRead(n, 1, got.data()), DB_NO_WORK_FILE);
  ASSERT_EQ(unlink(host.c_str()), 0);
  ASSERT_EQ(symlink(other.c_str(), host.c_str()), 0);  // nor a link to the very file
  EXPECT_EQ(WorkFileRead(n, 1, got.data()), DB_NO_WORK_FILE);
  EXPECT_EQ(WorkFileDrop(n), 0);
  struct stat st{};
  EXPECT_EQ(lstat(host.c_str(), &st), 0) << "the link is not ours to delete";
  unlink(host.c_str());
}

TEST_F(WorkFileTest, KeyListEntriesReadThroughTheWindowByWholeEntries) {
  // 1000 entries of a 6-byte record followed by its 10-byte key, in a temporary file.
  WorkFileResult made;
  ASSERT_EQ(WorkFileCreate(&made.handle, &made.unique, &made.file), 0);
  std::vector<uint8_t> bytes;
  for (uint32_t i = 1; i <= 1000; ++i) {
    std::vector<uint8_t> rec = Record(i, 6), key(10, static_cast<uint8_t>(0xA0 + i % 7));
    bytes.insert(bytes.end(), rec.begin(), rec.end());
    bytes.insert(bytes.end(), key.begin(), key.end());
  }
  ASSERT_EQ(WorkFileWriteAt(made.handle, 0, bytes.data(), static_cast<uint32_t>(bytes.size())), 0);
  made.count = 1000;
  made.recordSize = 6;
  made.keyPartSize = 10;
  int16_t n = 0;
  ASSERT_EQ(WorkFileNew(&n, nullptr), 0);
  ASSERT_EQ(WorkFileAdopt(n, &made), 0);
  ExpectRecords(n, Range(1, 1000), 6);
  ExpectRecords(n, Range(1000, 1), 6);
}

struct Pairs {
  std::vector<std::pair<std::array<uint8_t, 3>, uint32_t>> items;  // key, data (its position)
  size_t next = 0;
  int failAt = -1;
  int filesAtFailure = 0;
  std::array<uint8_t, 4> data{};
};

int16_t GivePair(void* context, const uint8_t** key, const uint8_t** data) {
  auto* p = static_cast<Pairs*>(context);
  if (static_cast<int>(p->next) == p->failAt) {
    p->filesAtFailure = TempFiles();
    return DB_NO_MEMORY;
  }
  if (p->next == p->items.size()) return 1;
  const auto& item = p->items[p->next++];
  *key = item.first.data();
  LePut32(p->data.data(), item.second);
  *data = p->data.data();
  return 0;
}

Pairs RandomPairs(size_t count, int keys) {
  std::mt19937 rng(7);
  Pairs p;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t k = rng() % keys;
    p.items.push_back({{static_cast<uint8_t>(k >> 16), static_cast<uint8_t>(k >> 8), static_cast<uint8_t>(k)},
                       static_cast<uint32_t>(i)});
  }
  return p;
}

TEST_F(WorkFileTest, SortOrdersByKeyAndKeepsTheOrderOfEqualKeys) {
  struct Case {
    size_t count;
    int keys;
    bool starve;  // the first allocations fail: a smaller memory plan, more spills
  };
  for (const Case c : {Case{0, 1, false}, Case{5000, 300, false}, Case{120000, 60000, false},
                       Case{120000, 60000, true}}) {
    Pairs p = RandomPairs(c.count, c.keys);
    std::vector<std::pair<std::array<uint8_t, 3>, uint32_t>> want = p.items;
    std::stable_sort(want.begin(), want.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    if (c.starve) WinFailAllocation(1, 12);
    int16_t n = 0;
    ASSERT_EQ(WorkFileSort(GivePair, &p, 3, 4, &n), 0) << c.count;
    WinFailAllocation(0);
    ASSERT_EQ(WorkFileEntry(n)->recordCount, c.count);
    uint8_t got[4];
    for (size_t i = 0; i < c.count; ++i) {
      ASSERT_EQ(WorkFileRead(n, static_cast<uint32_t>(i + 1), got), 0);
      ASSERT_EQ(LeGet32(got), want[i].second) << "position " << i;
    }
    EXPECT_EQ(WorkFileDrop(n), 0);
    EXPECT_EQ(TempFiles(), 0);
  }
}

TEST_F(WorkFileTest, FailedSortLeavesNothing) {
  Pairs p = RandomPairs(120000, 60000);
  p.failAt = 100000;
  WinFailAllocation(1, 12);  // a small memory plan: the build spills before the failure
  int16_t n = 0;
  EXPECT_EQ(WorkFileSort(GivePair, &p, 3, 4, &n), DB_NO_MEMORY);
  EXPECT_EQ(p.filesAtFailure, 1) << "the build had spilled";
  EXPECT_EQ(WorkFileCount(), 0);
  EXPECT_EQ(TempFiles(), 0);
}

TEST_F(WorkFileTest, KeyListsKeepTheOrderGivenAndStoreTheKeyBehind) {
  KeyList* list = nullptr;
  ASSERT_EQ(KeyListCreate(4, 12, &list), 0);
  EXPECT_EQ(list->capacity, 2730);
  KeyListFree(list);
  EXPECT_EQ(KeyListCreate(4, 33000, &list), DB_KEY_LIST);

  for (size_t count : {100, 10000}) {  // in memory; spilled three times and a partial buffer
    Pairs p = RandomPairs(count, 500);
    int16_t n = 0;
    ASSERT_EQ(WorkFileFromKeyList(GivePair, &p, 3, 4, &n), 0);
    WorkFileSlot* e = WorkFileEntry(n);
    EXPECT_EQ(e->state, count == 100 ? WORK_MEMORY : WORK_OPEN);
    EXPECT_EQ(e->stride, 7);
    uint8_t got[7];
    for (uint32_t r : Range(1, static_cast<uint32_t>(count))) {
      ASSERT_EQ(WorkFileRead(n, r, got), 0);
      ASSERT_EQ(LeGet32(got), r - 1);
    }
    if (e->state == WORK_OPEN) {  // entry 9000 in the file: its data, then its key
      ASSERT_EQ(WorkFileReadAt(e->handle, 8999 * 7, got, 7), 0);
      EXPECT_EQ(LeGet32(got), 8999u);
      EXPECT_EQ(std::memcmp(got + 4, p.items[8999].first.data(), 3), 0);
    }
    EXPECT_EQ(WorkFileDrop(n), 0);
  }
}

TEST_F(WorkFileTest, KeyListsLastWriteIsChecked) {
  KeyList* list = nullptr;
  ASSERT_EQ(KeyListCreate(3, 7, &list), 0);
  const uint8_t key[3] = {1, 2, 3}, data[4] = {4, 5, 6, 7};
  for (int i = 0; i < 5000; ++i) ASSERT_EQ(KeyListAppend(list, key, data), 0);
  ASSERT_GT(list->spilled, 0u);
  DosCloseFile(list->spillHandle);  // the file can no longer be written
  int16_t n = 0;
  ASSERT_EQ(WorkFileNew(&n, nullptr), 0);
  EXPECT_EQ(KeyListFinish(list, n), WORK_WRITE);
  EXPECT_EQ(WorkFileDrop(n), 0);
  EXPECT_EQ(TempFiles(), 0);
}

TEST_F(WorkFileTest, DroppedEntriesAreReusedAndTheTableShrinks) {
  int16_t numbers[5];
  for (int16_t& n : numbers) ASSERT_EQ(WorkFileNew(&n, nullptr), 0);
  EXPECT_EQ(numbers[4], 5);
  EXPECT_EQ(WorkFileDrop(2), 0);
  int16_t again = 0;
  ASSERT_EQ(WorkFileNew(&again, nullptr), 0);
  EXPECT_EQ(again, 2);
  EXPECT_EQ(WorkFileDrop(5), 0);
  EXPECT_EQ(WorkFileEntry(5), nullptr);
  EXPECT_EQ(WorkFileCount(), 4);
}

}  // namespace
