/*
 * Sets up and takes down the surroundings of the notification tests and supplies the message
 * double behind FakeHost. SetUp points TALWIEW.INI at a database directory, captures the status
 * texts and installs m_host; TearDown removes the handlers and the host again. FakeMessage gathers
 * subject, body and recipients and copies them to the host's sent list when Send succeeds. The
 * logged lines and the post office path are globals, because the callbacks that use them are plain
 * functions without access to the fixture.
 */
#include "notifytest.h"

#include <filesystem>

#include "monitor/statuslog.h"
#include "stats/intake/vimsession.h"
#include "vim/postoffice.h"

namespace {

std::vector<std::string> g_logged;
void Capture(int object, LPCSTR text, UINT) {
  if (object == kStatusMessageArea) g_logged.push_back(text);
}

// Records what a mail message would carry.
class FakeMessage : public CNotifyMessage {
 public:
  explicit FakeMessage(FakeHost* host) : m_host(host) {}
  void SetSubject(LPCSTR text) override { m_msg.subject = text; }
  void AddTextItem(LPCSTR text) override { m_msg.body = text; }
  BOOL AddRecipient(LPCSTR name, BOOL quiet) override {
    if (m_host->knownRecipients.count(name)) {
      m_msg.to.push_back(name);
      return TRUE;
    }
    if (!quiet) throw CVIMException(0x1F, "unknown recipient");
    return FALSE;
  }
  BOOL Send() override {
    if (m_host->sendFails) return FALSE;
    m_host->sent.push_back(m_msg);
    return TRUE;
  }
  void Close() override { ++m_host->messagesClosed; }

 private:
  FakeHost* m_host;
  FakeHost::Sent m_msg;
};

std::string g_postOffice;  // of LogInToTestPostOffice
BOOL LoginAsMonitor(CVIMSession* session) {
  session->SetCredentials("MONITOR", "pw", g_postOffice.c_str());
  return TRUE;
}

}  // namespace

std::string NotifyTest::LogInToTestPostOffice(CVIMSession* session) {
  // Set before Login, because LoginAsMonitor reads it while the session logs in.
  g_postOffice = m_dir + "/po";
  if (PostOfficeCreate(g_postOffice) != VIMSTS_SUCCESS ||
      PostOfficeAddUser(g_postOffice, "MONITOR", "pw") != VIMSTS_SUCCESS ||
      PostOfficeAddUser(g_postOffice, "ANN", "a") != VIMSTS_SUCCESS)
    return "";
  SetVIMLoginDialog(LoginAsMonitor);
  return session->Login() ? g_postOffice : "";
}

std::unique_ptr<CNotifyMessage> FakeHost::CreateMessage() {
  // A session set by the test comes first: with one, createFails and FakeMessage play no part.
  if (session) return NewSessionMessage(session);
  if (createFails) throw CVIMException(0xFFCF0001, "not logged in");
  return std::make_unique<FakeMessage>(this);
}

void NotifyTest::SetUp() {
  MonitorTest::SetUp();
  std::filesystem::create_directory(m_dir + "/db");
  WriteWinFile("TALWIEW.INI", "[Database]\r\nPath=" + m_dir + "/db\r\n");
  // The log is global and outlives a test, so lines of the previous one would show up in Logged().
  g_logged.clear();
  SetStatusTextHandler(Capture);
  WinClearHeadlessLines();
  SetNotifyHost(&m_host);
  m_set.m_pRules = new CObList(10);
}

void NotifyTest::TearDown() {
  SetVIMLoginDialog(nullptr);
  m_set.DeleteAll();
  SetNotifyHost(nullptr);
  SetStatusTextHandler(nullptr);
  MonitorTest::TearDown();
}

std::vector<std::string> NotifyTest::Logged() const { return g_logged; }
