// A table opened held keeps its bytes in memory only while no other program may write it:
// opened without sharing, another program's open for writing is refused; opened shared,
// it is not held, and what another program writes is read.
#include <sys/wait.h>
#include <unistd.h>

#include "core/dos.h"
#include "engine/table.h"
#include "fixture.h"
#include "win/paths.h"

namespace {

class HeldTableTest : public LayerTest {};

// Reads record 1's N with the record lock (which reads the record afresh) and unlocks it.
double FirstValue(TableHandle* h) {
  std::vector<uint8_t> rec(h->valueRecordSize);
  uint16_t count = 1;
  const uint32_t one = 1;
  EXPECT_EQ(DbReadRecord(h, &count, &one, rec.data(), 1), 0);
  EXPECT_EQ(DbUnlockRecord(h), 0);
  return DbValueNumber(rec.data(), h->fields[0]);
}

TEST_F(HeldTableTest, OnlyATableNoOneElseMayWriteIsHeld) {
  for (const bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "shared" : "without sharing");
    const int force = 1;
    uint32_t login = 0;
    ASSERT_EQ(DbLogin(1, "4", nullptr, shared ? &force : nullptr, 0, &login), 0);
    const std::string name = shared ? "SHARED" : "OWN";
    TableHandle* h = Create(name, 1, {Field("N", DB_FT_NUMBER, 4)});
    ASSERT_NE(h, nullptr);
    std::vector<uint8_t> rec(h->valueRecordSize);
    DbSetValueNumber(rec.data(), h->fields[0], 1);
    ASSERT_EQ(DbInsertRecord(h, rec.data()), 0);
    ASSERT_EQ(DbCloseTable(h), 0);

    OpenTableInfo info{};
    info.flags = DB_OPEN_HELD;
    ASSERT_EQ(DbOpenTable(1, 0, Path(name).c_str(), &h, &info), 0);
    EXPECT_EQ(FirstValue(h), 1);  // read once: whatever is kept, is kept now
    const int16_t file = static_cast<DbfTable*>(h)->file;
    EXPECT_EQ(DosIsHeld(file), !shared);

    // Another program writes 7 over record 1's number.
    const std::string path = WinHostPath(h->path);
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      int16_t other = -1;
      if (DosOpenFile(path.c_str(), DOS_READWRITE | DOS_DENY_NONE, &other) != 0) _exit(3);
      uint8_t head[12] = {};
      uint32_t got = 0, pos = 0, put = 0;
      if (DosReadFile(other, head, sizeof head, &got) != 0 || got != sizeof head) _exit(2);
      const uint32_t first = static_cast<uint32_t>(head[8] | head[9] << 8) + 1;  // after the deletion flag
      if (DosSeekFile(other, first, &pos) != 0 || DosWriteFile(other, "   7", 4, &put) != 0 || put != 4) _exit(2);
      DosCloseFile(other);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), shared ? 0 : 3);
    EXPECT_EQ(FirstValue(h), shared ? 7 : 1);
    ASSERT_EQ(DbCloseTable(h), 0);
  }
}

}  // namespace
