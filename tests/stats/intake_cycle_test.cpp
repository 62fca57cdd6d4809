// The processing cycle over a real post office and database directory, with the
// statistics tables replaced by a double: fetching, parsing, mail errors, failed saves,
// opening and creating the database, and old-data deletion.
#include <filesystem>

#include "intake_env.h"
#include "monitor/statuslog.h"
#include "win/user_host.h"

namespace fs = std::filesystem;

namespace {

class CycleTest : public IntakeTest {
 protected:
  void SetUp() override {
    IntakeTest::SetUp();
    m_state = std::make_unique<CMonitorState>();
    m_state->m_pDatabase = &m_fake;
    SetStatItemLog([](LPCSTR text, BOOL emphasis) { Lines().push_back(std::string(emphasis ? "!" : "") + text); });
  }
  void TearDown() override {
    m_state.reset();
    IntakeTest::TearDown();
  }
  BOOL Login() {
    Credentials().push_back({kUser, kPassword, m_po});
    return m_state->OpenDatabase(nullptr, m_db.c_str(), FALSE);
  }
  // Steps until one reports no more work (at most limit); answers the steps taken.
  int RunPeriod(int limit = 100) {
    int steps = 0;
    BOOL more = TRUE;
    while (more && steps < limit) {
      m_lastResult = m_state->RunStep(&more);
      ++steps;
    }
    return steps;
  }
  size_t MailboxSize() {
    std::vector<PostOfficeMessageInfo> left;
    EXPECT_EQ(PostOfficeList(m_po, kUser, &left), VIMSTS_SUCCESS);
    return left.size();
  }
  FakeDatabase m_fake;
  std::unique_ptr<CMonitorState> m_state;
  BOOL m_lastResult = TRUE;
};

TEST_F(CycleTest, MessagesAreFetchedParsedAndRemovedOneUnitPerStep) {
  Deliver({{"QZMSTAT", StatRecords("PO1", 2)}, {"README.TXT", "hello"}});
  Deliver({{"QZMSTAT", StatRecords("PO2", 1)}});
  ASSERT_TRUE(Login());
  EXPECT_EQ(m_fake.calls, "open 1 ");
  // fetch, two records, the text file, fetch, one record: the inbox said no more follow
  EXPECT_EQ(RunPeriod(), 6);
  EXPECT_TRUE(m_lastResult);
  EXPECT_EQ(m_fake.stored, "52:PO1 52:PO1 52:PO2 ");
  EXPECT_EQ(m_state->m_messageCount, 2u);
  EXPECT_EQ(m_state->m_recordCount, 3u);
  EXPECT_EQ(Logged("!Unrecognized attachment type: README.TXT"), 1);
  EXPECT_EQ(MailboxSize(), 0u);
  EXPECT_EQ(DatabaseFiles(), std::vector<std::string>{});
  EXPECT_TRUE(m_state->m_mailbox.HasMore());  // the next period starts from the inbox's start
}

TEST_F(CycleTest, AttachmentsLeftFromAnEarlierRunAreParsedFirstAndCountAsOneMessage) {
  Deliver({{"QZMSTAT", StatRecords("OLD", 2)}});
  ASSERT_TRUE(Login());
  BOOL more;
  m_state->RunStep(&more);  // the fetch; then the program stops
  m_state = std::make_unique<CMonitorState>();
  m_state->m_pDatabase = &m_fake;
  Deliver({{"QZMSTAT", StatRecords("NEW", 1)}});
  ASSERT_TRUE(Login());
  m_state->RunStep(&more);
  EXPECT_EQ(m_state->m_messageCount, 1u);
  RunPeriod();
  EXPECT_EQ(m_fake.stored, "52:OLD 52:OLD 52:NEW ");
  EXPECT_EQ(m_state->m_messageCount, 2u);
}

TEST_F(CycleTest, AShutDownPostOfficeStopsFetchingButQueuedItemsAreStillParsed) {
  Deliver({{"QZMSTAT", StatRecords("PO1", 2)}});
  Deliver({{"QZMSTAT", StatRecords("PO2", 1)}});
  ASSERT_TRUE(Login());
  BOOL more;
  m_state->RunStep(&more);  // the first message is queued
  WriteFile(m_po + "/QZPODOWN", "");
  RunPeriod();
  EXPECT_FALSE(m_lastResult);
  EXPECT_FALSE(m_state->m_session.IsLoggedIn());
  EXPECT_EQ(m_fake.stored, "52:PO1 52:PO1 ");
  EXPECT_EQ(MailboxSize(), 1u);
  EXPECT_GE(Logged("!Mail Error: "), 1);
  ASSERT_FALSE(Boxes().empty());
  EXPECT_NE(Boxes().back().find("A mail error occurred during message processing."), std::string::npos);
  EXPECT_FALSE(m_state->RunStep(&more));  // logged out: nothing more is fetched
}

TEST_F(CycleTest, AMessageWhoseItemsCannotAllBeQueuedStaysInTheMailbox) {
  Deliver({{"QZMSTAT", StatRecords("PO1", 1)}, {"QZMSTAT", StatRecords("PO1B", 1)}});
  ASSERT_TRUE(Login());
  fs::create_directory(m_db + "/SAVED.TMP");  // SAVED.MSG cannot be written
  RunPeriod();
  EXPECT_FALSE(m_lastResult);
  EXPECT_EQ(MailboxSize(), 1u);
  EXPECT_EQ(m_fake.stored, "");
  EXPECT_EQ(DatabaseFiles(), std::vector<std::string>{"SAVED.TMP"});
  fs::remove(m_db + "/SAVED.TMP");
  RunPeriod();
  EXPECT_EQ(m_fake.stored, "52:PO1 52:PO1B ");
  EXPECT_EQ(MailboxSize(), 0u);
}

TEST_F(CycleTest, AMailErrorAtLoginIsReportedAndTheStartGoesOn) {
  fs::remove_all(m_po + "/mail/" + kUser);  // the user has no mailbox to open
  EXPECT_FALSE(Login());
  EXPECT_FALSE(m_state->m_session.IsLoggedIn());
  EXPECT_GE(Logged("!Mail Error: "), 1);
  ASSERT_FALSE(Boxes().empty());
  EXPECT_NE(Boxes().back().find("Unable to log into the VOSK mailbox."), std::string::npos);
}

TEST_F(CycleTest, OpeningCreatesTheTablesOrGivesUpAsTheUserAnswers) {
  struct Case {
    int tables;
    BOOL firstRun;
    std::vector<std::string> answers;
    BOOL result;
    std::string calls;
    std::string box;  // in the last message box
  } cases[] = {
      {1, TRUE, {}, TRUE, "open 1 create ", ""},
      {1, FALSE, {"box Yes"}, TRUE, "open 1 create ", "The database could not be found in directory"},
      {2, FALSE, {"box No"}, FALSE, "failed ", "Cannot initialize the database"},
      {0, FALSE, {}, TRUE, "open 1 ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tables);
    FakeDatabase fake;
    fake.tables = c.tables;
    m_state->m_pDatabase = &fake;
    WritePrivateProfileString("Monitor", "FirstTimeRunning", "1", "TALWIEW.INI");
    WinClearHeadlessLines();
    WinSetAnswers(c.answers);
    Credentials().push_back({kUser, kPassword, m_po});
    EXPECT_EQ(m_state->OpenDatabase(nullptr, m_db.c_str(), c.firstRun), c.result);
    EXPECT_EQ(fake.calls, c.calls);
    EXPECT_EQ(GetPrivateProfileInt("Monitor", "FirstTimeRunning", 9, "TALWIEW.INI"), c.firstRun ? 0u : 1u);
    if (!c.box.empty()) {
      ASSERT_FALSE(Boxes().empty());
      EXPECT_NE(Boxes().back().find(c.box), std::string::npos) << Boxes().back();
    }
    m_state->m_pDatabase = &m_fake;
  }
}

TEST_F(CycleTest, DeletionCleansOneTablePerStepAndRetriesAFailedOne) {
  ASSERT_TRUE(Login());
  m_fake.calls.clear();
  m_fake.failDeletion = 2;
  SetOldDataDeletionPending(1);
  m_state->BeginOldDataDeletion(12345);
  BOOL more = FALSE;
  for (int i = 0; i < 6; ++i) {
    m_state->RunStep(&more);
    EXPECT_TRUE(more);
  }
  EXPECT_EQ(m_fake.calls, "delete 1 delete 2 close delete 2 delete 3 delete 4 delete 5 close open 2 ");
  EXPECT_EQ(Logged("!Unable to delete old statistic records"), 1);
  EXPECT_EQ(Logged("Finished deleting old records from the database"), 1);
  EXPECT_EQ(m_state->m_deletionIndex, 0);
}

}  // namespace

namespace {

TEST_F(CycleTest, ADatabaseDirectoryThatCannotBeWrittenStopsTheStartBeforeTheLogin) {
  fs::remove_all(m_db);
  EXPECT_FALSE(Login());
  EXPECT_EQ(LoginDialogCalls(), 0);
  EXPECT_EQ(m_fake.calls, "");
  ASSERT_EQ(Boxes().size(), 2u);
  EXPECT_NE(Boxes()[0].find("Unable to create or delete a file in the database directory (" + m_db + ")"),
            std::string::npos);
  EXPECT_NE(Boxes()[1].find("The database cannot be opened."), std::string::npos);
}

}  // namespace
