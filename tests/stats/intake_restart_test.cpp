// A stop at each moment of a fetch: the process is forked, the child stops at the moment
// (no destructors, nothing flushed that was not already on disk), and a new run in the
// parent must end with every message's records stored exactly once, the mailbox empty
// and nothing left in the database directory.
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "dos/dos.h"
#include "intake_env.h"

namespace {

CMonitorState::FetchStage g_stopAt;
void StopAtStage(CMonitorState::FetchStage stage) {
  if (stage == g_stopAt) _exit(0);
}

class RestartTest : public IntakeTest {
 protected:
  void TearDown() override {
    Int21JournalClose();
    IntakeTest::TearDown();
  }
  std::unique_ptr<CMonitorState> NewRun() {
    if (m_journal) {
      // The database directory's commit journal, as the program's own database link
      // opens it (this run's database is a double).
      std::string dir = m_db;
      for (char& c : dir)
        if (c == '/') c = '\\';
      const std::string saved = dir + "\\SAVED.MSG", fetched = dir + "\\FETCHED.MSG";
      const char* keep[] = {saved.c_str(), fetched.c_str(), nullptr};
      EXPECT_EQ(Int21JournalOpen((dir + "\\INTAKE.JNL").c_str(), keep), 0);
    }
    auto state = std::make_unique<CMonitorState>();
    state->m_pDatabase = &m_fake;
    Credentials().push_back({kUser, kPassword, m_po});
    EXPECT_TRUE(state->OpenDatabase(nullptr, m_db.c_str(), FALSE));
    return state;
  }
  static void RunPeriod(CMonitorState* state) {
    BOOL more = TRUE;
    for (int steps = 0; more && steps < 100; ++steps) state->RunStep(&more);
  }
  size_t MailboxSize() {
    std::vector<PostOfficeMessageInfo> left;
    EXPECT_EQ(PostOfficeList(m_po, kUser, &left), VIMSTS_SUCCESS);
    return left.size();
  }
  void StopAtEveryMomentOfAFetch();
  FakeDatabase m_fake;
  bool m_journal = false;  // the queue and the fetch note go through the commit journal
};

void RestartTest::StopAtEveryMomentOfAFetch() {
  using Stage = CMonitorState::FetchStage;
  const struct {
    Stage stage;
    const char* left;  // what the stop leaves beside the items' files
  } cases[] = {
      {Stage::ItemsSaved, "no note, no queue"},
      {Stage::MarkWritten, "the note, no queue"},
      {Stage::QueueWritten, "the note and the queue, the message still in the mailbox"},
      {Stage::MessageRemoved, "the note and the queue, the message gone"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.left);
    m_fake.stored.clear();
    // Two messages whose items are alike but for their bytes: the note must tell them
    // apart.
    Deliver({{"QZMSTAT", StatRecords("PO1", 2)}, {"QZMSTAT", StatRecords("PO2", 1)}});
    Deliver({{"QZMSTAT", StatRecords("PO3", 2)}, {"QZMSTAT", StatRecords("PO4", 1)}});
    fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      auto state = NewRun();
      state->m_fetchStageHook = StopAtStage;
      g_stopAt = c.stage;
      BOOL more;
      state->RunStep(&more);
      _exit(1);  // the stage was never reached
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);

    auto state = NewRun();
    RunPeriod(state.get());
    EXPECT_EQ(m_fake.stored, "52:PO1 52:PO1 52:PO2 52:PO3 52:PO3 52:PO4 ");
    EXPECT_EQ(MailboxSize(), 0u);
    state.reset();
    Int21JournalClose();
    std::vector<std::string> files = DatabaseFiles();
    if (m_journal) std::erase(files, "INTAKE.JNL");
    if (c.stage == Stage::ItemsSaved) {
      // Files saved before anything names them stay unqueued and unread; the message was
      // fetched again all the same.
      for (const std::string& name : files) std::filesystem::remove(m_db + "/" + name);
      files.clear();
    }
    EXPECT_EQ(files, std::vector<std::string>{});
    EXPECT_EQ(Logged("!"), 0);
  }
}

TEST_F(RestartTest, AStopAtAnyMomentOfAFetchStoresEveryMessageExactlyOnce) { StopAtEveryMomentOfAFetch(); }

// The same with the commit journal, which writes the note and the queue in place and puts
// back the last committed ones after a stop.
TEST_F(RestartTest, AStopAtAnyMomentOfAJournaledFetchStoresEveryMessageExactlyOnce) {
  m_journal = true;
  StopAtEveryMomentOfAFetch();
}

TEST_F(RestartTest, AMessageGoneBeforeItsRemovalKeepsItsQueuedRecords) {
  // Something else takes the message out of the mailbox between the queue's write and the
  // removal, which then fails: the queued items must still be parsed, once.
  static std::string po;
  po = m_po;
  Deliver({{"QZMSTAT", StatRecords("PO1", 2)}});
  Deliver({{"QZMSTAT", StatRecords("PO2", 1)}});
  auto state = NewRun();
  state->m_fetchStageHook = [](CMonitorState::FetchStage stage) {
    // The first message in delivery order is the one being fetched.
    std::vector<PostOfficeMessageInfo> messages;
    if (stage != CMonitorState::FetchStage::QueueWritten || PostOfficeList(po, kUser, &messages) != VIMSTS_SUCCESS ||
        messages.size() != 2)
      return;
    for (const char* sub : {"/new/", "/cur/"})
      std::filesystem::remove(po + "/mail/" + kUser + sub + messages[0].fileName);
  };
  RunPeriod(state.get());
  state->m_fetchStageHook = nullptr;
  // The failed removal ends the session as any mail error does; a new login goes on.
  state = NewRun();
  RunPeriod(state.get());
  EXPECT_EQ(m_fake.stored, "52:PO1 52:PO1 52:PO2 ");
  EXPECT_EQ(MailboxSize(), 0u);
  EXPECT_EQ(DatabaseFiles(), std::vector<std::string>{});
}

TEST_F(RestartTest, ADamagedNoteIsSetAsideAndLoggedWithoutHarmingTheFetch) {
  const std::string outside = m_root + "/keep.ATT";
  WriteFile(outside, "x");
  for (const std::string& bytes : {std::string("FETCHED 1 1 S\n1 00 7 5 QZMSTAT"),
                                   "FETCHED 1 1 S\n1 0000000000000000 7 " + std::to_string(outside.size()) +
                                       " QZMSTAT" + outside + "\nEND\n"}) {
    WriteFile(m_db + "/FETCHED.MSG", bytes);
    Deliver({{"QZMSTAT", StatRecords("PO1", 1)}});
    m_fake.stored.clear();
    auto state = NewRun();
    RunPeriod(state.get());
    EXPECT_EQ(m_fake.stored, "52:PO1 ");
    EXPECT_TRUE(Exists(outside));
    EXPECT_EQ(DatabaseFiles(), std::vector<std::string>{"FETCHED.BAD"});
    EXPECT_EQ(Logged("!FETCHED.MSG could not be read; kept as FETCHED.BAD"), 1);
    std::filesystem::remove(m_db + "/FETCHED.BAD");
    Lines().clear();
  }
}

}  // namespace
