#include "notifytest.h"

#include <filesystem>

#include "monitor/statuslog.h"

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

}  // namespace

std::unique_ptr<CNotifyMessage> FakeHost::CreateMessage() {
  if (session) return NewSessionMessage(session);
  if (createFails) throw CVIMException(0xFFCF0001, "not logged in");
  return std::make_unique<FakeMessage>(this);
}

void NotifyTest::SetUp() {
  MonitorTest::SetUp();
  std::filesystem::create_directory(m_dir + "/db");
  WriteWinFile("TALWIEW.INI", "[Database]\r\nPath=" + m_dir + "/db\r\n");
  g_logged.clear();
  SetStatusTextHandler(Capture);
  WinClearHeadlessLines();
  SetNotifyHost(&m_host);
  m_set.m_pRules = new CObList(10);
}

void NotifyTest::TearDown() {
  m_set.DeleteAll();
  SetNotifyHost(nullptr);
  SetStatusTextHandler(nullptr);
  MonitorTest::TearDown();
}

std::vector<std::string> NotifyTest::Logged() const { return g_logged; }
