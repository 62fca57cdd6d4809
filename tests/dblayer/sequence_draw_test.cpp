// Sequences: the stepping rules, the entries on a table's companion, and two processes
// drawing from one sequence in shared mode.
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <set>
#include <vector>

#include "engine/sequence.h"
#include "engine/table.h"
#include "fixture.h"
#include "index/adxfile.h"

namespace {

// Tests sequences at three levels: the stepping rule on a record in memory, the entry kept in a
// table's companion, and draws by two processes at once. The first needs no table. The other two
// share a fixture that creates or reopens table S, opens its companion by hand and releases both
// again. A sequence has to be written before it can be drawn from, and its state must outlast the
// handle that wrote it.
TEST(SequenceStep, WrapsCyclesAndExhausts) {
  // The limit a sequence moves towards is not handed out, the one it restarts from is. Rising by 1
  // from 1 with upper 4 and lower 0 gives 1, 2, 3, 0; falling by 2 from 3 with upper 10 gives 3,
  // 1, 10, 8.
  struct Case {
    int32_t next, increment, upper, lower;
    uint16_t cycle;
    std::vector<int64_t> draws;  // INT64_MIN: the draw answers "exhausted"
  } cases[] = {
      {1, 1, 4, kSeqNoLower, 0, {1, 2, 3, INT64_MIN}},
      {1, 1, 4, 0, 1, {1, 2, 3, 0, 1, 2, 3, 0}},
      {INT32_MAX, 1, kSeqNoUpper, kSeqNoLower, 1, {INT32_MAX, INT32_MIN, INT32_MIN + 1}},
      {INT32_MAX, 1, kSeqNoUpper, kSeqNoLower, 0, {INT32_MAX, INT64_MIN}},
      {3, -1, kSeqNoUpper, 0, 1, {3, 2, 1, INT32_MAX}},       // falling: cycles to the top
      {3, -2, 10, 0, 1, {3, 1, 10, 8}},                      // falling, upper limit handed out
      {INT32_MIN + 1, -5, kSeqNoUpper, kSeqNoLower, 0, {INT32_MIN + 1, INT64_MIN}},
      {7, 0, 9, 5, 0, {7, 7, 7}},                            // no step: always the same
      {9, 0, 9, 5, 0, {9, INT64_MIN}},                       // at the limit: one, then done
  };
  for (const Case& c : cases) {
    SequenceRecord s;
    s.field = 0;
    s.next = c.next;
    s.increment = c.increment;
    s.upper = c.upper;
    s.lower = c.lower;
    s.cycle = c.cycle;
    std::vector<int64_t> got;
    // The flag is tested before each step, since the step that hands out the last value also marks
    // the record: 9 with increment 0 and upper 9 gives 9, then the marker. INT64_MIN lies outside
    // int32_t, so no drawn value can equal it.
    for (size_t i = 0; i < c.draws.size(); ++i)
      got.push_back(s.exhausted ? INT64_MIN : SequenceStep(&s));
    EXPECT_EQ(got, c.draws) << "next " << c.next << " increment " << c.increment;
  }
}

class SequenceTest : public LayerTest {
 protected:
  void TearDown() override {
    Close();
    LayerTest::TearDown();
  }
  void OpenTable(bool create) {
    h_ = create ? Create("S", 1, {Field("ID", DB_FT_NUMBER, 8), Field("NAME", DB_FT_TEXT, 8)})
                : Open("S");
    ASSERT_NE(h_, nullptr);
    AsDbf(h_)->noCompanion = 0;  // the engine's open still answers "no companion"
    ASSERT_EQ(AdxOpenCompanion(AsDbf(h_)), 0);
  }
  // Releases in reverse order of OpenTable, as the companion calls still need the table handle.
  // The null check lets a test close early and TearDown call this again.
  void Close() {
    if (!h_) return;
    AdxCloseCompanion(AsDbf(h_));
    AdxForgetState(AsDbf(h_));
    DbCloseTable(h_);
    h_ = nullptr;
  }
  TableHandle* h_ = nullptr;
};

TEST_F(SequenceTest, EntriesWriteReadDrawAndDelete) {
  OpenTable(true);
  uint32_t v = 0, out = 99;
  uint32_t r[6] = {};
  EXPECT_EQ(DbReadSequence(h_, 1, 0, &r[0], &r[1], &r[2], &r[3], &r[4], &r[5]), DB_SEQ_MISSING);
  EXPECT_EQ(DbGetSequence(h_, 1, 0, &v), DB_SEQ_MISSING);
  EXPECT_EQ(DbFieldSequence(h_, 1, &out), DB_SEQ_MISSING);
  // The call overwrote the 99 although it answered "missing".
  EXPECT_EQ(out, 1u);
  EXPECT_EQ(DbGetSequence(h_, 2, 0, &v), DB_FIELD_NO);

  ASSERT_EQ(DbWriteSequence(h_, &out, 1, 1, 4, 0x7FFFFFFF, 1, 0), 0);
  EXPECT_EQ(DbFieldSequence(h_, 1, &out), 0);
  EXPECT_EQ(DbFieldSequence(h_, 0, &out), DB_SEQ_MISSING);  // the other field has none
  for (uint32_t want : {1u, 2u, 3u}) {
    ASSERT_EQ(DbGetSequence(h_, 1, 0, &v), 0);
    EXPECT_EQ(v, want);
  }
  // Upper limit 4 is exclusive, so the fourth draw is refused.
  EXPECT_EQ(DbGetSequence(h_, 1, 0, &v), DB_SEQ_IN_USE);
  ASSERT_EQ(DbReadSequence(h_, 1, 0, &r[0], &r[1], &r[2], &r[3], &r[4], &r[5]), 0);
  // The first value stays at 3, the last number drawn; the limits, increment and cycle flag follow
  // as written, and the final 1 is the exhausted state.
  EXPECT_EQ(std::vector<uint32_t>(r, r + 6), (std::vector<uint32_t>{3, 4, 0x7FFFFFFF, 1, 0, 1}));

  // The counter lives in the companion: it survives the table's close.
  Close();
  OpenTable(false);
  EXPECT_EQ(DbGetSequence(h_, 1, 0, &v), DB_SEQ_IN_USE);
  ASSERT_EQ(DbDeleteSequence(h_, 1, 0), 0);
  EXPECT_EQ(DbFieldSequence(h_, 1, &out), DB_SEQ_MISSING);
  EXPECT_EQ(DbGetSequence(h_, 1, 0, &v), DB_SEQ_MISSING);
}

TEST_F(SequenceTest, TwoProcessesInSharedModeNeverDrawTheSameValue) {
  const int force = 1;
  uint32_t login = 0;
  ASSERT_EQ(DbLogin(1, "4", nullptr, &force, 0, &login), 0);
  OpenTable(true);
  uint32_t out = 0;
  ASSERT_EQ(DbWriteSequence(h_, &out, 0, 1, 0x80000000u, 0x7FFFFFFF, 1, 0), 0);
  Close();  // each process opens the table with its own handles

  constexpr int kDraws = 1000;
  int pipes[2][2];
  pid_t pids[2];
  for (int p = 0; p < 2; ++p) {
    ASSERT_EQ(pipe(pipes[p]), 0);
    pids[p] = fork();
    // The child leaves through _exit, so it does not run on into the parent's half of the test.
    // Exit code 1 means a failed draw, 2 a short write.
    if (pids[p] == 0) {
      OpenTable(false);
      std::vector<uint32_t> values(kDraws);
      for (int i = 0; i < kDraws; ++i)
        if (DbGetSequence(h_, 0, 0, &values[i]) != 0) _exit(1);
      Close();
      const ssize_t bytes = static_cast<ssize_t>(values.size() * sizeof(uint32_t));
      _exit(write(pipes[p][1], values.data(), static_cast<size_t>(bytes)) == bytes ? 0 : 2);
    }
    // With the parent's copy of the write end closed, read reports end of file once the child is
    // gone.
    close(pipes[p][1]);
  }
  std::set<uint32_t> all;
  for (int p = 0; p < 2; ++p) {
    std::vector<uint32_t> values(kDraws);
    size_t got = 0;
    char* at = reinterpret_cast<char*>(values.data());
    ssize_t n;
    // A pipe may deliver the 4000 bytes in pieces, so reading goes on at the offset reached.
    while ((n = read(pipes[p][0], at + got, values.size() * sizeof(uint32_t) - got)) > 0)
      got += static_cast<size_t>(n);
    close(pipes[p][0]);
    int status = 0;
    waitpid(pids[p], &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ASSERT_EQ(got, values.size() * sizeof(uint32_t));
    all.insert(values.begin(), values.end());
  }
  // 2000 distinct values between 1 and 2000 mean neither a repeat nor a gap.
  EXPECT_EQ(all.size(), 2u * kDraws);
  EXPECT_EQ(*all.begin(), 1u);
  EXPECT_EQ(*all.rbegin(), 2u * kDraws);
}

}  // namespace
