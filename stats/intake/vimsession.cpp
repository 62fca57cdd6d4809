/*
 * Logs in to a post office, walks its inbox message by message and item by item, and copies items
 * into files. Session, mailbox, message and attachment each hold a library handle that is 0 while
 * closed. An attachment opens its message on demand, but a message needs the mailbox's inbox to be
 * open already. Both enumerations go through VIMEnumeration::Next, which does the waiting and
 * retrying. m_password is as typed while a login is tried and scrambled once it has worked.
 */
#include "stats/intake/vimsession.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "afxwin.h"
#include "monitor/settings.h"
#include "monitor/statuslog.h"
#include "stats/intake/scrambler.h"
#include "win/paths.h"

IMPLEMENT_DYNAMIC(CVIMException, CException)

namespace {

constexpr int kContentionRetries = 10;
constexpr uint16_t kContentionWaitMs = 1000;
constexpr UINT kItemCopySize = 5120;
constexpr char kEmptyPasswordMark[] = "UGIOTR";
constexpr char kMailSystem[] = "BRISLE";

VIMLoginDialogFn g_loginDialog = nullptr;

CString ReadVIMSetting(LPCSTR key) {
  char buf[256];
  GetPrivateProfileString("VIM", key, "", buf, sizeof buf, kTalwiewIni);
  return buf;
}

void WriteVIMSetting(LPCSTR key, LPCSTR value) { WritePrivateProfileString("VIM", key, value, kTalwiewIni); }

// The installation value of the password scrambler: [DataCollection] ScrambleKey (hex),
// the built-in value when missing.
void LoadScrambleKey() {
  char buf[16];
  GetPrivateProfileString("DataCollection", "ScrambleKey", "", buf, sizeof buf, kTalwiewIni);
  char* end = nullptr;
  const unsigned long key = strtoul(buf, &end, 16);
  // The whole text must be hex: "1F" gives 31, while "1G" stops the conversion at the G and
  // selects the default, as an empty value does.
  SetScrambleKey(buf[0] && end && *end == '\0' ? static_cast<DWORD>(key) : kDefaultScrambleKey);
}

// Overwrites a password held in a CString before it goes.
void Wipe(CString& s) {
  if (s.IsEmpty()) return;
  const int n = s.GetLength();
  LPSTR p = s.GetBuffer(n);
  // explicit_bzero, unlike memset, is not dropped by the compiler when the buffer is not read
  // afterwards.
  explicit_bzero(p, static_cast<size_t>(n));
  s.ReleaseBuffer(0);
}

bool Failed(VIMSTATUS status) { return (status & 0xFFFF) != 0; }

}  // namespace

void ThrowVIMException(VIMSTATUS status, VIMSESSION session) {
  char text[256] = "";
  char extended[256] = "";
  CString message;
  if (Failed(VIMStatusText(session, status, sizeof text, text, sizeof extended, extended))) {
    // The code comes first, then the class, both as signed 16-bit numbers: status 0x0002000F gives
    // "VIM Error: 15:2".
    message.Format("VIM Error: %d:%d", static_cast<int16_t>(status & 0xFFFF), static_cast<int16_t>(status >> 16));
  } else {
    message = text;
    // The extended text is added only when it says something else than the plain text, ignoring
    // case.
    if (extended[0] && strcasecmp(extended, text) != 0) message += CString("  ") + extended;
  }
  throw CVIMException(status, message);
}

void SetVIMLoginDialog(VIMLoginDialogFn fn) { g_loginDialog = fn; }

void VIMEnumeration::Next(VIMSESSION textSession, const Call& call, BOOL* got) {
  uint16_t delivered = 0;
  if (restart) {
    position = 0;
    restart = FALSE;
    more = TRUE;
  }
  // When neither flag is set the enumeration is over: delivered stays 0 and *got becomes FALSE
  // without a library call.
  if (more || firstCall) {
    uint16_t moreFlag = 0;
    for (int retries = 0;;) {
      // The count is both input and output, so it is set to one entry again before each retry.
      delivered = 1;
      const VIMSTATUS status = call(&position, &delivered, &moreFlag);
      if (!Failed(status)) break;
      // Contention is waited out for up to eleven calls, the first and ten retries; any other
      // failure throws at once.
      if (status != VIMSTS_READ_CONTENTION || retries >= kContentionRetries) ThrowVIMException(status, textSession);
      if (retries == 0) LogStatusString(1216, TRUE);
      WaitMilliseconds(kContentionWaitMs);
      ++retries;
      position = 0;
    }
    // The empty line clears the status display. The log file is switched off around it, so that no
    // blank entry is written there, and then put back as it was.
    const BOOL logging = IsStatusLogFileEnabled();
    EnableStatusLogFile(FALSE);
    LogStatus("", FALSE);
    EnableStatusLogFile(logging);
    more = moreFlag != 0;
  }
  firstCall = FALSE;
  *got = delivered != 0;
}

// ---- CVIMSession ----

CVIMSession::CVIMSession() { VIMInitialize(); }

CVIMSession::~CVIMSession() {
  // The session has to end before VIMTerminate shuts the library down. In a destructor the call
  // reaches this class's Close, not an override.
  Close();
  Wipe(m_password);
  VIMTerminate();
}

BOOL CVIMSession::Open(LPCSTR user, LPCSTR password, LPCSTR path) {
  if (user && m_userName != user) Close();
  m_userName = user ? CString(user) : ReadVIMSetting("USER");
  // A password passed in must be in the scrambled form too, because Login unscrambles m_password
  // whenever it does not ask with the dialog.
  m_password = password ? CString(password) : ReadVIMSetting("PASSWORD");
  m_postOffice = path ? CString(path) : ReadVIMSetting("PATH");
  return Login();
}

BOOL CVIMSession::Login() {
  const BOOL cache = GetCachePassword() != 0;
  BOOL failed = FALSE;
  // Returning here leaves m_noLoginYet set, so a later call may still use the stored credentials.
  if (!CheckVersion()) return FALSE;
  // Must precede both the unscrambling and the scrambling below, which need the same key.
  LoadScrambleKey();
  for (;;) {
    CString plain;
    // The stored credentials serve only a first attempt, with caching on and both user name and
    // password present. A session already logged in asks as well, so Login can be used to change
    // the user.
    const BOOL ask = m_loggedIn || !m_noLoginYet || failed || m_userName.IsEmpty() || !cache || m_password.IsEmpty();
    if (ask) {
      if (!g_loginDialog || !g_loginDialog(this)) {
        // After Cancel a running session goes on and keeps its scrambled password; without a
        // session the password is wiped.
        if (!m_loggedIn) Wipe(m_password);
        m_noLoginYet = FALSE;
        return FALSE;
      }
      // Does nothing when the dialog's SetCredentials has closed the session already.
      if (m_loggedIn) Close();
      plain = m_password;  // the dialog gave it as typed
    } else {
      plain = UnscramblePassword(m_userName, m_password);
      // The user name followed by the mark stands for an empty password, which could not be stored
      // as such: an empty setting means that none is cached and leads to the dialog.
      if (plain == m_userName + kEmptyPasswordMark) plain.Empty();
      // The session keeps the password as typed until the login has worked; scrambling
      // the stored form again below would leave a cached password that never logs in.
      Wipe(m_password);
      m_password = plain;
    }
    m_noLoginYet = FALSE;
    try {
      VIMSESSION handle = 0;
      const VIMSTATUS status = VIMOpenSession(m_postOffice, m_userName, plain, 100, 16, &handle);
      // The copy is wiped before the status is looked at, so it is gone whether the login worked
      // or not.
      Wipe(plain);
      if (Failed(status)) ThrowVIMException(status, 0);
      m_hSession = handle;
      m_loggedIn = TRUE;
      break;
    } catch (CVIMException& e) {
      Wipe(plain);
      Wipe(m_password);
      // Only the code is compared here, whatever the class in the upper half; the shutdown test
      // below compares the whole status.
      if ((e.m_status & 0xFFFF) == VIMSTS_BAD_PASSWORD) AfxMessageBox("Invalid Password.  Please enter a valid password.", MB_OK, 0);
      else ReportException(e);
      // Makes the next round ask with the dialog, since m_password has just been wiped.
      failed = TRUE;
      if (e.m_status == kPODownStatus) return FALSE;
    }
  }
  WriteVIMSetting("User", m_userName);
  // An empty password is stored as a mark, so that a cached login can tell it from none.
  CString stored = m_password.IsEmpty() ? m_userName + kEmptyPasswordMark : m_password;
  // The typed text is overwritten before the scrambled form is assigned, as assignment alone need
  // not clear the old characters.
  Wipe(m_password);
  m_password = ScramblePassword(m_userName, stored);
  Wipe(stored);
  if (cache) SavePassword();
  else WriteVIMSetting("Password", "");
  WriteVIMSetting("Path", m_postOffice);
  return TRUE;
}

BOOL CVIMSession::CheckVersion() {
  char name[17] = "";
  const VIMSTATUS status = VIMQueryCapability(VIMCAP_MAIL_SYSTEM, sizeof name, name);
  if (Failed(status)) ThrowVIMException(status, 0);
  if (strcmp(name, kMailSystem) == 0) return TRUE;
  AfxMessageBox(773, MB_OK, static_cast<UINT>(-1));
  return FALSE;
}

void CVIMSession::SetCredentials(LPCSTR user, LPCSTR password, LPCSTR postOffice) {
  m_userName = user;
  Wipe(m_password);
  m_password = password;
  m_postOffice = postOffice;
  // Clears m_loggedIn, but the new credentials stay, with the password as typed until Login
  // scrambles it.
  Close();
}

void CVIMSession::SavePassword() {
  // Writes m_password as it stands, so this belongs after Login's scrambling step.
  WriteVIMSetting("Password", m_password);
  ProtectCachedPassword(kTalwiewIni);
}

void CVIMSession::Close() {
  if (!m_loggedIn) return;
  // The inbox was opened on this session's handle and so is closed first. m_pMailbox stays bound,
  // and its next fetch opens the inbox again on the handle of a new login.
  if (m_pMailbox) m_pMailbox->Release();
  VIMCloseSession(m_hSession);
  m_hSession = 0;
  m_loggedIn = FALSE;
}

void CVIMSession::ThrowIfPODown() {
  CString marker = m_postOffice;
  // Exactly one backslash separates path and name: both "M:\PO" and "M:\PO\" give
  // "M:\PO\QZPODOWN".
  if (marker.IsEmpty() || marker[marker.GetLength() - 1] != '\\') marker += '\\';
  marker += "QZPODOWN";
  // O_NONBLOCK keeps the open from waiting should the marker be a named pipe. The content is never
  // read.
  const int fd = open(WinHostPath(marker).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return;
  close(fd);
  ThrowVIMException(kPODownStatus, m_hSession);
}

// ---- CVIMMailbox ----

BOOL CVIMMailbox::Attach(CVIMSession* session) {
  // Without this, OpenInbox would find a container open and keep the inbox of the previous
  // session.
  Release();
  m_messages = VIMEnumeration();
  m_messages.more = TRUE;
  m_pSession = session;
  if (session) session->m_pMailbox = this;
  // The result is not passed on: with no session logged in the inbox stays closed, and NextMessage
  // tries again.
  OpenInbox();
  return TRUE;
}

BOOL CVIMMailbox::OpenInbox() {
  if (m_hContainer) return TRUE;
  if (!m_pSession || !m_pSession->m_hSession) return FALSE;
  const VIMSTATUS status = VIMOpenMessageContainer(m_pSession->m_hSession, nullptr, &m_hContainer);
  if (Failed(status)) {
    // A nonzero handle means open, so whatever the failed call left here must not reach Release.
    m_hContainer = 0;
    ThrowVIMException(status, m_pSession->m_hSession);
  }
  return TRUE;
}

void CVIMMailbox::Release() {
  if (!m_hContainer) return;
  VIMCloseMessageContainer(m_hContainer);
  m_hContainer = 0;
}

BOOL CVIMMailbox::NextMessage(CVIMMessage* message, BOOL* got) {
  *got = FALSE;
  if (!OpenInbox()) return FALSE;
  // The attribute points at m_ref, so the library writes the reference straight into the message.
  VIMATTRIBUTE attr = {VIMATTR_MESSAGE_REF, sizeof message->m_ref, &message->m_ref};
  m_messages.Next(m_pSession->m_hSession, [&](VIMPOSITION* position, uint16_t* count, uint16_t* more) {
    return VIMEnumerateMessages(m_hContainer, position, 1, 1, &attr, count, VIMSEL_ALL_MESSAGES, nullptr, 0, more);
  }, got);
  return TRUE;
}

// ---- CVIMMessage ----

BOOL CVIMMessage::Open() {
  if (m_hMessage) return TRUE;
  if (!m_pMailbox || !m_pMailbox->m_hContainer) return FALSE;
  const VIMSTATUS status = VIMOpenMessage(m_pMailbox->m_hContainer, &m_ref, 0, &m_hMessage);
  if (Failed(status)) {
    m_hMessage = 0;
    ThrowVIMException(status, 0);
  }
  return TRUE;
}

void CVIMMessage::Close() {
  if (!m_hMessage) return;
  VIMCloseMessage(m_hMessage);
  m_hMessage = 0;
}

BOOL CVIMMessage::NextItem(CVIMAttachment* attachment, BOOL* got) {
  *got = FALSE;
  if (!Open()) return FALSE;
  // The same condition under which Next makes a call: the old item is closed before m_desc is
  // overwritten. Once the enumeration is over, the attachment keeps its last item.
  if (m_items.restart || m_items.more || m_items.firstCall) attachment->Bind(this);
  m_items.Next(0, [&](VIMPOSITION* position, uint16_t* count, uint16_t* more) {
    return VIMEnumerateMessageItems(m_hMessage, position, 1, count, &attachment->m_desc, 13, 6, more);
  }, got);
  return TRUE;
}

BOOL CVIMMessage::Remove() {
  // The message is removed by its reference in the inbox, so the inbox must be open here; the
  // message itself need not be.
  Close();
  const VIMSTATUS status = VIMRemoveMessage(m_pMailbox->m_hContainer, &m_ref);
  if (Failed(status)) ThrowVIMException(status, 0);
  return TRUE;
}

// ---- CVIMAttachment ----

void CVIMAttachment::Bind(CVIMMessage* message) {
  Close();
  m_pMessage = message;
  m_fill = 0;
  // The buffer stays allocated for the next item; only its text is emptied.
  if (m_buffer) m_buffer[0] = '\0';
  m_readOffset = 0;
  m_endOfData = FALSE;
}

void CVIMAttachment::Close() {
  if (!m_hItem) return;
  VIMCloseMessageItem(m_hItem);
  m_hItem = 0;
}

BOOL CVIMAttachment::Open() {
  if (m_hItem) return TRUE;
  if (!m_pMessage || !m_pMessage->Open()) return FALSE;
  const VIMSTATUS status = VIMOpenMessageItem(m_pMessage->m_hMessage, &m_desc.ref, 0, VIMCHARSET_ANSI, &m_hItem);
  if (Failed(status)) {
    m_hItem = 0;
    ThrowVIMException(status, 0);
  }
  return TRUE;
}

BOOL CVIMAttachment::SaveToFile(LPCSTR path) {
  if (!PrepareBuffer(nullptr, kItemCopySize) || !Open()) return FALSE;
  // There is no O_CREAT, so a missing file ends in a CFileException.
  const int fd = open(WinHostPath(path).c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // Saved first, because Close may change errno.
    const int err = errno;
    Close();
    CFileException::ThrowErrno(err);
  }
  try {
    VIMREADREQUEST request = {0, m_buffer, 0};
    for (;;) {
      // Every read asks for the whole buffer.
      request.size = kItemCopySize;
      const VIMSTATUS status = VIMReadMessageItem(m_hItem, &request);
      if (Failed(status)) ThrowVIMException(status, 0);
      // The library puts the number of bytes read into size; 0 is the end of the item.
      if (request.size == 0) break;
      SetDiskActivity(TRUE);
      const char* p = m_buffer;
      size_t left = request.size;
      while (left > 0) {
        // write may take less than asked: if it takes 4096 of 5120 bytes, the loop goes on with
        // the remaining 1024.
        const ssize_t put = write(fd, p, left);
        if (put < 0) {
          if (errno == EINTR) continue;
          SetDiskActivity(FALSE);
          CFileException::ThrowErrno(errno);
        }
        p += put;
        left -= static_cast<size_t>(put);
      }
      SetDiskActivity(FALSE);
    }
    // The file must be on disk before the queue names it and the message goes.
    if (fsync(fd) != 0) CFileException::ThrowErrno(errno);
  } catch (...) {
    // Reached from failed reads, writes and flushes alike; both the file and the item are closed
    // before the exception goes on.
    close(fd);
    Close();
    throw;
  }
  close(fd);
  Close();
  return TRUE;
}
