// The write journal: held-back writes reach their files only through a lasting entry, a
// stop at any change of a commit leaves every file as before the step or as after it once
// the journal is opened again, writes lost to a power cut come back from the journal, and
// nothing changed around the journal is ever undone by it.
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include "dos/dos.h"
#include "dos_fixture.h"

namespace {

class JournalTest : public DosTest {
 protected:
  void TearDown() override {
    Int21JournalClose();
    DosTest::TearDown();
  }
  uint16_t OpenJournal() {
    const std::string queue = Path("QUEUE.MSG");
    const char* keep[] = {queue.c_str(), nullptr};
    return Int21JournalOpen(Path("STEPS.JNL").c_str(), keep);
  }
  int16_t OpenHeld(const std::string& name) {
    int16_t h = -1;
    EXPECT_EQ(Int21Open(Path(name).c_str(), DOS_READWRITE | DOS_DENY_WRITE, &h), 0);
    EXPECT_EQ(Int21HoldFile(h), 0);
    return h;
  }
  static void WriteAt(int16_t h, uint32_t at, const std::string& bytes) {
    ASSERT_EQ(Int21Seek(h, at, 0, nullptr), 0);
    uint32_t put = 0;
    ASSERT_EQ(Int21Write(h, bytes.data(), static_cast<uint32_t>(bytes.size()), &put), 0);
    ASSERT_EQ(put, bytes.size());
  }
  static std::string ReadAt(int16_t h, uint32_t at, uint32_t n) {
    std::string bytes(n, '\0');
    uint32_t got = 0;
    EXPECT_EQ(Int21Seek(h, at, 0, nullptr), 0);
    EXPECT_EQ(Int21Read(h, bytes.data(), n, &got), 0);
    bytes.resize(got);
    return bytes;
  }
  // One step over two files and the queue: what the files hold before and after it.
  struct Files {
    std::string a, b, queue;
    bool operator==(const Files& o) const { return a == o.a && b == o.b && queue == o.queue; }
  };
  Files OnDisk() const { return {Read("A.DAT"), Read("B.DAT"), Read("QUEUE.MSG")}; }
  void Prepare() {
    Write("A.DAT", std::string(6000, 'a'));
    Write("B.DAT", "bbbbbbbb");
    Write("QUEUE.MSG", "queue 1");
  }
  // The files after each prefix of the step's changes in the order it makes them: the
  // queue image at once, then the writes to A and B at the commit.
  std::vector<Files> Prefixes() const {
    struct Change {
      bool onA;
      uint32_t at;
      std::string bytes;  // empty: cut at at
    };
    const Change changes[] = {{true, 131, "X"},   {false, 4, "1234"}, {true, 28, std::string(18, 'c')},
                              {true, 127, "cnt!"}, {true, 131, "Y"},  {true, 200, "gap"},
                              {false, 9000, "far"}, {true, 100, "Z"}, {false, 6, ""}};
    Files f{std::string(6000, 'a'), "bbbbbbbb", "queue 1"};
    std::vector<Files> states{f};
    f.queue = "queue 2";
    states.push_back(f);
    for (const Change& c : changes) {
      std::string& file = c.onA ? f.a : f.b;
      if (c.bytes.empty()) {
        file.resize(c.at);
      } else {
        if (file.size() < c.at + c.bytes.size()) file.resize(c.at + c.bytes.size(), '\0');
        file.replace(c.at, c.bytes.size(), c.bytes);
      }
      states.push_back(f);
    }
    return states;
  }
  // The step: writes to each file in turn, close together and far apart (some go out
  // as one write; one falls between two others after them), one that grows B and one
  // that cuts it again, and a new queue image; committed.
  void Step() {
    ASSERT_EQ(OpenJournal(), 0);
    const int16_t a = m_a = OpenHeld("A.DAT"), b = m_b = OpenHeld("B.DAT");
    WriteAt(a, 131, "X");
    WriteAt(b, 4, "1234");
    WriteAt(a, 28, std::string(18, 'c'));
    WriteAt(a, 127, "cnt!");
    WriteAt(a, 131, "Y");
    WriteAt(a, 200, "gap");
    WriteAt(b, 9000, "far");
    WriteAt(a, 100, "Z");
    EXPECT_EQ(ReadAt(b, 8990, 20), std::string(10, '\0') + "far");
    WriteAt(b, 6, "");  // cut at 6
    EXPECT_EQ(ReadAt(a, 125, 8), "aacnt!Ya");  // held back, but seen through the handle
    EXPECT_EQ(Read("A.DAT"), std::string(6000, 'a'));  // ... and not in the file yet
    ASSERT_EQ(Int21JournalPutFile("QUEUE.MSG", "queue 2", 7, 0644), 0);
    ASSERT_EQ(Int21Commit(a), 0);
  }
  // Prepares the files and runs the step in a child that then makes the change (when
  // given) and stops, the journal left open; the files before and as the stop left them.
  std::pair<Files, Files> StepAndStop(const std::function<bool()>& change = nullptr) {
    Prepare();
    const Files before = OnDisk();
    EXPECT_EQ(InChild([&] {
                Step();
                if (change && !change()) return 1;
                _exit(0);
                return 0;
              }),
              0);
    return {before, OnDisk()};
  }
  int16_t m_a = -1, m_b = -1;  // the step's held handles of A.DAT and B.DAT
};

TEST_F(JournalTest, AStopAtAnyChangeOfACommitLeavesTheStepWholeOrNotAtAll) {
  const auto [before, left] = StepAndStop();
  // The commit made the step lasting; its table writes were still held in the handles.
  EXPECT_EQ(left.a, before.a);
  EXPECT_EQ(left.b, before.b);
  EXPECT_EQ(left.queue, "queue 2");
  ASSERT_EQ(OpenJournal(), 0);
  ASSERT_EQ(Int21JournalClose(), 0);
  const Files after = OnDisk();
  EXPECT_TRUE(after == Prefixes().back());
  EXPECT_EQ(after.a.substr(125, 8), "aacnt!Ya");
  EXPECT_EQ(after.b, "bbbb12");

  for (uint32_t n = 1;; ++n) {
    SCOPED_TRACE("stopped at change " + std::to_string(n));
    std::filesystem::remove(HostPath("STEPS.JNL"));
    Prepare();
    const int status = InChild([&] {
      Int21ArmCrash(n);
      Step();
      _exit(0);
      return 0;
    });
    ASSERT_TRUE(status == kDosCrashExit || status == 0);
    // Before the journal is replayed, a file is as a prefix of its writes left it, as
    // after a stop without the journal (what other programs see of it).
    const std::vector<Files> prefixes = Prefixes();
    EXPECT_NE(std::find(prefixes.begin(), prefixes.end(), OnDisk()), prefixes.end());
    ASSERT_EQ(OpenJournal(), 0);  // puts back what the stopped run left
    ASSERT_EQ(Int21JournalClose(), 0);
    const Files got = OnDisk();
    EXPECT_TRUE(got == before || got == after);
    if (status == 0 || HasFailure()) break;
  }
}

TEST_F(JournalTest, AStopWhileCommittedWritesGoInIsCompletedByTheReplay) {
  // The step's writes go in when its handles close: the first change of each file as
  // made, then its changed ranges. A stop at any of those changes leaves each file as a
  // prefix of its own writes, and the replay completes the step.
  const std::vector<Files> prefixes = Prefixes();
  const Files after = prefixes.back();
  auto prefixOf = [&](std::string Files::*file, const std::string& got) {
    for (const Files& f : prefixes)
      if (f.*file == got) return true;
    return false;
  };
  for (uint32_t n = 1;; ++n) {
    SCOPED_TRACE("stopped at change " + std::to_string(n));
    std::filesystem::remove(HostPath("STEPS.JNL"));
    Prepare();
    const Files before = OnDisk();
    const int status = InChild([&] {
      Int21ArmCrash(n);
      Step();
      if (Int21Close(m_a) != 0 || Int21Close(m_b) != 0) return 1;
      _exit(0);
      return 0;
    });
    ASSERT_TRUE(status == kDosCrashExit || status == 0);
    const Files left = OnDisk();
    EXPECT_TRUE(prefixOf(&Files::a, left.a));
    EXPECT_TRUE(prefixOf(&Files::b, left.b));
    ASSERT_EQ(OpenJournal(), 0);
    ASSERT_EQ(Int21JournalClose(), 0);
    const Files got = OnDisk();
    EXPECT_TRUE(got == before || got == after);
    if (status == 0) EXPECT_TRUE(left == after);
    if (status == 0 || HasFailure()) break;
  }
}

TEST_F(JournalTest, AnotherHandleSeesWhatIsCommittedAndNothingElse) {
  Prepare();
  ASSERT_EQ(OpenJournal(), 0);
  const int16_t a = OpenHeld("A.DAT");
  WriteAt(a, 10, "one");
  ASSERT_EQ(Int21JournalCommit(), 0);
  EXPECT_EQ(Read("A.DAT"), std::string(6000, 'a'));  // only in the handle's cache yet
  int16_t other = -1;
  ASSERT_EQ(Int21Open(Path("A.DAT").c_str(), DOS_READ | DOS_DENY_NONE, &other), 0);
  EXPECT_EQ(ReadAt(other, 8, 7), "aaoneaa");
  // Later commits reach the other handle's reads and its size; an uncommitted write does not.
  WriteAt(a, 20, "two");
  WriteAt(a, 6000, "grown");
  ASSERT_EQ(Int21JournalCommit(), 0);
  WriteAt(a, 30, "three");
  EXPECT_EQ(ReadAt(other, 20, 3), "two");
  uint32_t size = 0;
  ASSERT_EQ(Int21FileSize(other, &size), 0);
  EXPECT_EQ(size, 6005u);
  EXPECT_EQ(ReadAt(other, 30, 5), "aaaaa");
  EXPECT_EQ(ReadAt(a, 30, 5), "three");
  ASSERT_EQ(Int21Close(other), 0);
  // The close commits the last write too.
  ASSERT_EQ(Int21Close(a), 0);
  std::string expected = std::string(6000, 'a') + "grown";
  expected.replace(10, 3, "one").replace(20, 3, "two").replace(30, 5, "three");
  EXPECT_EQ(Read("A.DAT"), expected);
}

TEST_F(JournalTest, CommittedWritesGoInWithinASecondAndPastTwoMegabytes) {
  Prepare();
  ASSERT_EQ(OpenJournal(), 0);
  const int16_t a = OpenHeld("A.DAT");
  WriteAt(a, 1, "old");
  ASSERT_EQ(Int21JournalCommit(), 0);
  EXPECT_EQ(Read("A.DAT")[1], 'a');
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  WriteAt(a, 5, "new");
  ASSERT_EQ(Int21JournalCommit(), 0);  // the first commit is a second old: both go in
  EXPECT_EQ(Read("A.DAT").substr(0, 8), "aoldanew");

  // Big commits in quick succession go in once they hold more than 2 MB.
  const std::string chunk(800 << 10, 'm');
  for (uint32_t i = 0; i < 3; ++i) {
    WriteAt(a, 10000 + i * (2u << 20), chunk);
    ASSERT_EQ(Int21JournalCommit(), 0);
    EXPECT_EQ(std::filesystem::file_size(HostPath("A.DAT")) > 6000, i == 2) << i;
  }
  ASSERT_EQ(Int21Close(a), 0);
}

TEST_F(JournalTest, WritesThatCannotGoInAreReportedAndTriedAgain) {
  // A write past the largest file the process may make fails: the checkpoint and the
  // close report it, the journal keeps the step, and once the limit is lifted the next
  // checkpoint writes it into the file the closed handle had, or the next open does.
  Prepare();
  for (const bool stop : {false, true}) {
    SCOPED_TRACE(stop ? "stopped" : "tried again");
    Write("A.DAT", std::string(6000, 'a'));
    EXPECT_EQ(InChild([&] {
                ::signal(SIGXFSZ, SIG_IGN);
                struct rlimit limit;
                ::getrlimit(RLIMIT_FSIZE, &limit);
                const rlim_t was = limit.rlim_cur;
                limit.rlim_cur = 65536;
                if (::setrlimit(RLIMIT_FSIZE, &limit) != 0 || OpenJournal() != 0) return 1;
                const int16_t a = OpenHeld("A.DAT");
                WriteAt(a, 100000, "far");
                WriteAt(a, 10, "near");
                if (Int21JournalCommit() != 0) return 2;
                if (Int21JournalCheckpoint() == 0 || Int21Close(a) == 0) return 3;
                if (Read("A.DAT") != std::string(6000, 'a')) return 4;
                if (stop) _exit(0);
                limit.rlim_cur = was;
                if (::setrlimit(RLIMIT_FSIZE, &limit) != 0 || Int21JournalCheckpoint() != 0) return 5;
                return 0;
              }),
              0);
    if (stop) {
      ASSERT_EQ(OpenJournal(), 0);
      ASSERT_EQ(Int21JournalClose(), 0);
    }
    const std::string got = Read("A.DAT");
    ASSERT_EQ(got.size(), 100003u);
    EXPECT_EQ(got.substr(8, 8), "aanearaa");
    EXPECT_EQ(got.substr(100000), "far");
  }
}

TEST_F(JournalTest, WritesLostBeforeTheyReachedTheDiskComeBackFromTheJournal) {
  const Files before = StepAndStop().first, after = Prefixes().back();
  const std::string journal = Read("STEPS.JNL");

  // A power cut takes every unflushed write: the files as before, the journal as flushed.
  Write("A.DAT", before.a);
  Write("B.DAT", before.b);
  Write("QUEUE.MSG", "torn");
  ASSERT_EQ(OpenJournal(), 0);
  ASSERT_EQ(Int21JournalClose(), 0);
  EXPECT_TRUE(OnDisk() == after);

  // An entry that does not hold together is not replayed; nor is one over a file that
  // another took the place of.
  Write("A.DAT", before.a);
  Write("B.DAT", before.b);
  Write("QUEUE.MSG", before.queue);
  std::string damaged = journal;
  damaged[damaged.size() - 2] ^= 0x55;
  Write("STEPS.JNL", damaged);
  ASSERT_EQ(OpenJournal(), 0);
  ASSERT_EQ(Int21JournalClose(), 0);
  EXPECT_TRUE(OnDisk() == before);

  Write("STEPS.JNL", journal);
  Write("A.NEW", "another file");
  std::filesystem::rename(HostPath("A.NEW"), HostPath("A.DAT"));
  ASSERT_EQ(OpenJournal(), 0);
  ASSERT_EQ(Int21JournalClose(), 0);
  EXPECT_EQ(Read("A.DAT"), "another file");
  EXPECT_EQ(Read("B.DAT"), after.b);
}

TEST_F(JournalTest, NothingChangedAroundTheJournalIsUndoneByIt) {
  // A rename of a file the journal holds changes of, and the close of a held handle
  // (after which another program may write the file), come after everything the journal
  // holds: a replay later must not write the step's bytes over what changed since.
  const struct {
    const char* what;
    std::function<bool()> change;
  } afterStep[] = {
      {"B renamed", [&] { return Int21Rename(Path("B.DAT").c_str(), Path("C.DAT").c_str()) == 0; }},
      {"A closed", [&] { return Int21Close(m_a) == 0; }},
  };
  for (const auto& c : afterStep) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(HostPath("C.DAT"));
    StepAndStop(c.change);
    Write("A.DAT", "changed later");
    ASSERT_EQ(OpenJournal(), 0);
    ASSERT_EQ(Int21JournalClose(), 0);
    EXPECT_EQ(Read("A.DAT"), "changed later");
  }

  // A change of a file the journal holds nothing of leaves the journal as it was: the
  // step's writes, lost to a power cut, still come back from it.
  const Files after = Prefixes().back();
  const Files before = StepAndStop([&] {
    int16_t other = -1;
    uint32_t put = 0;
    return Int21Create(Path("OTHER.DAT").c_str(), 0, &other) == 0 && Int21Write(other, "x", 1, &put) == 0 &&
           Int21Rename(Path("OTHER.DAT").c_str(), Path("D.DAT").c_str()) == 0;
  }).first;
  Write("A.DAT", before.a);
  Write("B.DAT", before.b);
  ASSERT_EQ(OpenJournal(), 0);
  ASSERT_EQ(Int21JournalClose(), 0);
  EXPECT_TRUE(OnDisk() == after);

  // A queue image noted after the last commit is not lasting: a stop puts back the
  // committed one. Closing the journal leaves nothing to put back.
  StepAndStop([] { return Int21JournalPutFile("QUEUE.MSG", "queue 3", 7, 0644) == 0; });
  EXPECT_EQ(Read("QUEUE.MSG"), "queue 3");
  ASSERT_EQ(OpenJournal(), 0);
  EXPECT_EQ(Read("QUEUE.MSG"), "queue 2");
  ASSERT_EQ(Int21JournalClose(), 0);
  Write("QUEUE.MSG", "written without the journal");
  ASSERT_EQ(OpenJournal(), 0);
  ASSERT_EQ(Int21JournalClose(), 0);
  EXPECT_EQ(Read("QUEUE.MSG"), "written without the journal");
}

TEST_F(JournalTest, AnotherProcessCannotTakeAJournalThatIsOpen) {
  ASSERT_EQ(OpenJournal(), 0);
  EXPECT_EQ(OpenJournal(), DOSERR_SHARING);
  EXPECT_EQ(InChild([&] {
              Int21JournalClose();  // the parent's, inherited
              return OpenJournal();
            }),
            DOSERR_SHARING);
}

TEST_F(JournalTest, AJournaledHandleLeavesWhatAPlainOneLeaves) {
  // Random writes, cuts and commits through a journaled handle, and the same through a
  // plain handle on a twin file: the files must end the same, also past checkpoints.
  std::mt19937 rng(17);
  Write("J.DAT", "");
  Write("PLAIN.DAT", "");
  ASSERT_EQ(OpenJournal(), 0);
  const int16_t j = OpenHeld("J.DAT");
  int16_t p = -1;
  ASSERT_EQ(Int21Open(Path("PLAIN.DAT").c_str(), DOS_READWRITE | DOS_DENY_WRITE, &p), 0);
  uint32_t hot = 0;  // writes crowd around a few places, as a table's header and pages do
  for (int i = 0; i < 3000 && !HasFailure(); ++i) {
    if (i % 40 == 0) hot = static_cast<uint32_t>(rng() % 28000);
    const uint32_t at = rng() % 2 ? hot + static_cast<uint32_t>(rng() % 700) : static_cast<uint32_t>(rng() % 30000);
    std::string bytes(rng() % 6 == 0 ? 0 : 1 + rng() % (i % 50 == 0 ? 9000 : rng() % 2 ? 300 : 20), '\0');
    for (char& c : bytes) c = static_cast<char>(rng());
    WriteAt(j, at, bytes);
    WriteAt(p, at, bytes);
    if (rng() % 4 == 0) {
      ASSERT_EQ(ReadAt(j, at, 600), ReadAt(p, at, 600));
    }
    if (rng() % 7 == 0) {
      ASSERT_EQ(Int21Commit(j), 0);
    }
  }
  ASSERT_EQ(Int21Close(j), 0);
  ASSERT_EQ(Int21Close(p), 0);
  EXPECT_TRUE(Read("J.DAT") == Read("PLAIN.DAT"));
}

}  // namespace
