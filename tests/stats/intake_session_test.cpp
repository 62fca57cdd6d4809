// The mailbox session as the intake uses it: login with and without cached credentials,
// the inbox and item enumerations with read contention, removal, and outgoing mail.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "intake_env.h"
#include "monitor/statuslog.h"
#include "stats/intake/scrambler.h"
#include "stats/intake/vimoutmsg.h"
#include "stats/intake/vimsession.h"
#include "win/clock.h"

namespace fs = std::filesystem;

namespace {

CString Ini(LPCSTR key) {
  char buf[256];
  GetPrivateProfileString("VIM", key, "<none>", buf, sizeof buf, "TALWIEW.INI");
  return buf;
}

class SessionTest : public IntakeTest {
 protected:
  // Queues one answer for the login dialog and must run before the Open that needs it. A dialog
  // that finds no answer left acts as Cancel.
  void Answer(const std::string& password) { Credentials().push_back({kUser, password, m_po}); }
};

TEST_F(SessionTest, CachedLoginIsUsedOnceAndStoresOnlyTheScrambledPassword) {
  SetCachePassword(true);
  Answer(kPassword);
  {
    CVIMSession session;
    ASSERT_TRUE(session.Open());
    EXPECT_EQ(LoginDialogCalls(), 1);  // nothing stored yet
    EXPECT_TRUE(session.IsLoggedIn());
  }
  const CString stored = Ini("Password");
  EXPECT_NE(stored, kPassword);
  EXPECT_EQ(UnscramblePassword(kUser, stored), kPassword);
  EXPECT_EQ(Ini("User"), kUser);
  EXPECT_EQ(Ini("Path"), m_po.c_str());
  struct stat st;
  // Mode 0600 lets only the file's owner read or write the settings, which now hold the scrambled
  // password.
  ASSERT_EQ(stat((m_root + "/TALWIEW.INI").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  {
    // The first session is gone and no answer is queued, so this login can succeed only from the
    // stored settings.
    CVIMSession next;  // the next start logs in without asking...
    ASSERT_TRUE(next.Open());
    EXPECT_EQ(LoginDialogCalls(), 1);
  }
  EXPECT_EQ(Ini("Password"), stored);  // ...and keeps what it was given
  CVIMSession next;  // so does every start after it...
  ASSERT_TRUE(next.Open());
  EXPECT_EQ(LoginDialogCalls(), 1);
  Answer(kPassword);  // ...and File Login always asks
  // A second Open on the same session shows the dialog although the password is cached, where the
  // first Open took the stored one.
  ASSERT_TRUE(next.Open());
  EXPECT_EQ(LoginDialogCalls(), 2);
}

TEST_F(SessionTest, TheInstallationKeyOfTheScramblerIsASetting) {
  SetCachePassword(true);
  // The setting is hexadecimal text: 1234ABCD here is the number 0x1234ABCD that the test sets
  // below to decode the password itself.
  WritePrivateProfileString("DataCollection", "ScrambleKey", "1234ABCD", "TALWIEW.INI");
  Answer(kPassword);
  {
    CVIMSession session;
    ASSERT_TRUE(session.Open());
  }
  SetScrambleKey(0x1234ABCD);
  EXPECT_EQ(UnscramblePassword(kUser, Ini("Password")), kPassword);
  // Going back to the default key shows that the stored text depends on the key. It also means
  // that the login below can do without a dialog only if it reads the setting again.
  SetScrambleKey(kDefaultScrambleKey);
  EXPECT_NE(UnscramblePassword(kUser, Ini("Password")), kPassword);
  CVIMSession next;  // read again at the next login
  EXPECT_TRUE(next.Open());
  EXPECT_EQ(LoginDialogCalls(), 1);
}

TEST_F(SessionTest, WithoutCachingEveryLoginAsksAndNoPasswordIsKept) {
  Answer(kPassword);
  CVIMSession session;
  ASSERT_TRUE(session.Open());
  EXPECT_EQ(LoginDialogCalls(), 1);
  EXPECT_EQ(Ini("Password"), "");
}

TEST_F(SessionTest, AWrongPasswordAsksAgainUntilCancel) {
  // One answer for two dialogs: the first gets the wrong password and its message box, the second
  // counts as Cancel and makes Open fail. Hence two dialog calls but a single box.
  Answer("wrong");
  CVIMSession session;
  EXPECT_FALSE(session.Open());
  EXPECT_EQ(LoginDialogCalls(), 2);  // wrong, then Cancel
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_NE(Boxes()[0].find("Invalid Password.  Please enter a valid password."), std::string::npos);
  EXPECT_TRUE(session.m_password.IsEmpty());
  EXPECT_FALSE(session.IsLoggedIn());
}

TEST_F(SessionTest, AShutDownPostOfficeEndsTheLoginWithoutAskingAgain) {
  WriteFile(m_po + "/QZPODOWN", "");
  // Two answers are queued so that a second dialog, if one came, would not be mistaken for a
  // Cancel; the count of one shows that none came.
  Answer(kPassword);
  Answer(kPassword);
  CVIMSession session;
  EXPECT_FALSE(session.Open());
  EXPECT_EQ(LoginDialogCalls(), 1);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_NE(Boxes()[0].find("Mail Error: "), std::string::npos);
}

TEST_F(SessionTest, AnEmptyPasswordIsCachedAsItsMarkAndUsedAgain) {
  ASSERT_EQ(PostOfficeAddUser(m_po, "NOPASS", ""), VIMSTS_SUCCESS);
  SetCachePassword(true);
  Credentials().push_back({"NOPASS", "", m_po});
  {
    CVIMSession session;
    ASSERT_TRUE(session.Open());
  }
  // An empty password is stored as a non-empty text that unscrambles to this mark, which the next
  // login accepts without a dialog.
  EXPECT_EQ(UnscramblePassword("NOPASS", Ini("Password")), "NOPASSUGIOTR");
  CVIMSession next;
  EXPECT_TRUE(next.Open());
  EXPECT_EQ(LoginDialogCalls(), 1);
}

class MailboxTest : public SessionTest {
 protected:
  // The base set-up comes first, the answer before Open, and the mailbox is attached only once the
  // session is logged in.
  void SetUp() override {
    SessionTest::SetUp();
    Answer(kPassword);
    ASSERT_TRUE(m_session.Open());
    m_mailbox.Attach(&m_session);
  }
  // The names of the next message's items, saved into files; "" when no message came.
  std::string NextMessage(bool remove) {
    CVIMMessage message(&m_mailbox);
    BOOL got = FALSE;
    EXPECT_TRUE(m_mailbox.NextMessage(&message, &got));
    if (!got) return "";
    std::string names;
    CVIMAttachment item;
    // One item object is reused for the whole message; NextItem clears gotItem after the last
    // item, which ends the loop. The counter in the path gives each saved item a file of its own,
    // across messages too.
    for (BOOL gotItem = TRUE;;) {
      EXPECT_TRUE(message.NextItem(&item, &gotItem));
      if (!gotItem) break;
      const std::string path = m_db + "/" + std::to_string(++m_saved);
      WriteFile(path, "");
      EXPECT_TRUE(item.SaveToFile(path.c_str()));
      names += std::string(item.GetName()) + "=" + ReadFile(path) + ";";
    }
    if (remove) {
      EXPECT_TRUE(message.Remove());
    }
    // A message without items answers "-", since an empty text already means that no message came.
    return names.empty() ? "-" : names;
  }
  // Declared before the mailbox attached to it, so it is destroyed after the mailbox.
  CVIMSession m_session;
  CVIMMailbox m_mailbox;
  int m_saved = 0;
};

TEST_F(MailboxTest, MessagesComeInDeliveryOrderWithTheirItemsAndLeaveWhenRemoved) {
  const std::string big(12000, 'x');  // several reads of the full buffer
  Deliver({{"QZMSTAT", "one"}, {"README.TXT", big}});
  Deliver({});
  Deliver({{"qzmstat", "three"}});
  EXPECT_EQ(NextMessage(true), "QZMSTAT=one;README.TXT=" + big + ";");
  EXPECT_EQ(NextMessage(true), "-");
  // Left in the mailbox on purpose: the next call still finds nothing, because the enumeration has
  // moved past this message and only Restart brings it back.
  EXPECT_EQ(NextMessage(false), "qzmstat=three;");
  EXPECT_EQ(NextMessage(false), "");
  EXPECT_FALSE(m_mailbox.HasMore());
  std::vector<PostOfficeMessageInfo> left;
  ASSERT_EQ(PostOfficeList(m_po, kUser, &left), VIMSTS_SUCCESS);
  ASSERT_EQ(left.size(), 1u);  // only the message that was not removed
  m_mailbox.Restart();  // a new period enumerates from the start
  EXPECT_EQ(NextMessage(true), "qzmstat=three;");
}

// Releases the delivery lock when the contention warning shows.
std::unique_ptr<PostOfficeDeliveryLock>* g_lock = nullptr;
std::vector<std::string>* g_shown = nullptr;
// The handler has no context argument, so it reaches the test's lock and list through the two
// globals, which must be set before it is installed. Freeing the lock from inside the warning lets
// the following retry succeed.
void ReleaseOnWarning(int object, LPCSTR text, UINT) {
  if (object != kStatusMessageArea) return;
  g_shown->push_back(text);
  if (std::string(text).find("Read Contention") != std::string::npos) g_lock->reset();
}

TEST_F(MailboxTest, ReadContentionIsRetriedWithOneWarningAndThenCleared) {
  Deliver({{"QZMSTAT", "data"}});
  auto lock = std::make_unique<PostOfficeDeliveryLock>(m_po, kUser);
  // Without the lock there would be no contention and the test would prove nothing.
  ASSERT_TRUE(lock->held());
  std::vector<std::string> shown;
  g_lock = &lock;
  g_shown = &shown;
  SetStatusTextHandler(ReleaseOnWarning);
  const int64_t before = WinClockNowMs();
  EXPECT_EQ(NextMessage(true), "QZMSTAT=data;");
  // One wait of 1000 ms, then the retry that finds the lock free.
  EXPECT_EQ(WinClockNowMs() - before, 1000);
  ASSERT_GE(shown.size(), 2u);
  EXPECT_EQ(shown[0], "Mail: Read Contention warning -- retrying operation...");
  EXPECT_EQ(shown[1], "");
}

TEST_F(MailboxTest, LastingContentionBecomesAMailErrorAfterTenRetries) {
  Deliver({{"QZMSTAT", "data"}});
  PostOfficeDeliveryLock lock(m_po, kUser);
  const int64_t before = WinClockNowMs();
  CVIMMessage message(&m_mailbox);
  BOOL got = FALSE;
  try {
    m_mailbox.NextMessage(&message, &got);
    FAIL() << "no exception";
  } catch (CVIMException& e) {
    EXPECT_EQ(e.m_status, VIMSTS_READ_CONTENTION);
  }
  // Ten retries at 1000 ms each make 10000 ms before the exception, and the whole series logs a
  // single line.
  EXPECT_EQ(WinClockNowMs() - before, 10000);
  EXPECT_EQ(Logged("Read Contention"), 1);
}

class OutMessageTest : public MailboxTest {};

TEST_F(OutMessageTest, LocalAndExternalRecipientsGetTheMessage) {
  ASSERT_EQ(PostOfficeAddUser(m_po, "ADMIN", "x"), VIMSTS_SUCCESS);
  const std::string script = m_root + "/sendmail";
  // Stands in for sendmail: it writes its arguments one per line to argv and the mail it is fed to
  // stdin, where the test reads both back.
  std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " << m_root
                        << "/argv\ncat > " << m_root << "/stdin\n";
  fs::permissions(script, fs::perms::owner_all);
  setenv("BRISLE_SENDMAIL", script.c_str(), 1);
  {
    CVIMOutMessage msg(&m_session);
    EXPECT_EQ(msg.SetSubject("PO1 is down\r\nBcc: evil@example.org"), 0);
    EXPECT_EQ(msg.AddTextItem("The post office PO1 stopped reporting."), 1);
    EXPECT_EQ(msg.AddRecipient("ADMIN", TRUE), 1);
    EXPECT_EQ(msg.AddRecipient("ops@example.org", TRUE), 1);
    // With TRUE an unknown name is answered with 0, with FALSE it throws. Neither spoils the
    // message, which is still sent to the two good recipients.
    EXPECT_EQ(msg.AddRecipient("nobody here", TRUE), 0);
    EXPECT_THROW(msg.AddRecipient("nobody here", FALSE), CVIMException);
    EXPECT_EQ(msg.Send(), 1);
    EXPECT_EQ(msg.m_hMessage, 0u);  // closing after the send does nothing
  }
  // The environment belongs to the whole process, so a later test would otherwise still find this
  // script.
  unsetenv("BRISLE_SENDMAIL");
  std::vector<PostOfficeMessageInfo> got;
  ASSERT_EQ(PostOfficeList(m_po, "ADMIN", &got), VIMSTS_SUCCESS);
  ASSERT_EQ(got.size(), 1u);
  // The carriage return and the line feed each become a blank, hence the two blanks; the subject
  // stays one line and cannot start a header of its own in the outgoing mail.
  EXPECT_EQ(got[0].subject, "PO1 is down  Bcc: evil@example.org");
  EXPECT_NE(got[0].text.find("The post office PO1 stopped reporting."), std::string::npos);
  EXPECT_NE(ReadFile(m_root + "/argv").find("ops@example.org\n"), std::string::npos);
  const std::string sent = ReadFile(m_root + "/stdin");
  EXPECT_EQ(sent.find("\nBcc:"), std::string::npos);
}

TEST_F(OutMessageTest, CheckingAnUnknownNameLeavesNoMessageOpen) {
  VIMMESSAGE handle;
  {
    CVIMOutMessage msg(&m_session);
    // The handle is copied because the message object is gone after the block. Closing it again
    // must then fail as a bad handle, which shows that the destructor closed it.
    handle = msg.m_hMessage;
    EXPECT_EQ(msg.AddRecipient("nobody here", TRUE), 0);
  }
  EXPECT_EQ(VIMCloseMessage(handle), VIMSTS_BAD_HANDLE);
}

}  // namespace
