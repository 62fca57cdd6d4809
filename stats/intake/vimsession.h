// The statistics mailbox: the session on the post office, the inbox, one message at a
// time with its items, and the copy of an item into a file of the database directory.
//
// Every failed messaging call becomes a CVIMException (ThrowVIMException) whose text
// comes from the library's status text. Calls that close something never throw. The
// enumerations of the inbox and of a message's items retry read contention (a delivery
// holding the mailbox) ten times, a second apart, warning once on the status line.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <string>

#include "afx.h"
#include "stats/intake/attachment.h"
#include "vim/vim.h"

// The exception of the mailbox session: a status of the messaging library and its text.
class CVIMException : public CException {
  DECLARE_DYNAMIC(CVIMException)
 public:
  explicit CVIMException(DWORD status = 0, LPCSTR text = "") : m_status(status), m_text(text) {}
  DWORD m_status;  // class << 16 | code
  CString m_text;
};

// Throws a CVIMException for status with the library's text for it; session (0 for
// none) is the session the text is asked on. The text is "VIM Error: code:class" when
// the library cannot give one.
[[noreturn]] void ThrowVIMException(VIMSTATUS status, VIMSESSION session);

// The status the program raises itself while the post office is shut down.
inline constexpr DWORD kPODownStatus = VIMSTS_PO_DOWN;

class CVIMSession;
class CVIMMailbox;
class CVIMMessage;

// Where an enumeration (of the inbox, or of a message's items) stands.
struct VIMEnumeration {
  VIMPOSITION position = 0;
  BOOL restart = TRUE;    // the next step starts from the beginning
  BOOL firstCall = TRUE;
  BOOL more = FALSE;      // the last step said more entries follow

  // One step of the enumeration with call (position, in/out count, out more). Without
  // more entries to come no call is made. Read contention is retried ten times a second
  // apart, each from the beginning, with one warning on the status line; another failure
  // throws CVIMException with the text asked on textSession. *got: an entry came.
  typedef std::function<VIMSTATUS(VIMPOSITION* position, uint16_t* count, uint16_t* more)> Call;
  void Next(VIMSESSION textSession, const Call& call, BOOL* got);
};

// Asks the user for the mailbox credentials of session (the login dialog): on OK it has
// called session->SetCredentials and answers TRUE; FALSE for Cancel. The shell installs
// its dialog; without one every question is answered with Cancel.
typedef BOOL (*VIMLoginDialogFn)(CVIMSession* session);
void SetVIMLoginDialog(VIMLoginDialogFn fn);

// The mailbox session: credentials, the login, the post-office checks.
class CVIMSession {
 public:
  // Starts the messaging library; the destructor logs out and ends it.
  CVIMSession();
  virtual ~CVIMSession();
  CVIMSession(const CVIMSession&) = delete;
  CVIMSession& operator=(const CVIMSession&) = delete;

  VIMSESSION m_hSession = 0;  // 0 when logged out
  BOOL m_noLoginYet = TRUE;   // the stored credentials may still be used; cleared by the first attempt
  BOOL m_loggedIn = FALSE;
  CString m_userName;
  CString m_password;         // after a login the scrambled form; never logged or shown
  CString m_postOffice;       // the post-office path
  CVIMMailbox* m_pMailbox = nullptr;  // the mailbox bound to this session, not owned

  BOOL IsLoggedIn() const { return m_loggedIn; }

  // Logs in. Each of user, password and path that is null is read from TALWIEW.INI [VIM]
  // (the password in its stored, scrambled form); a user other than the session's closes
  // the session first. Answers Login's result.
  BOOL Open(LPCSTR user = nullptr, LPCSTR password = nullptr, LPCSTR path = nullptr);
  // TRUE when logged in. Uses the stored credentials once per run when [DataCollection]
  // CachePassword is set, otherwise (and after every failure) asks with the login dialog
  // until a login succeeds or the user cancels. A wrong password says so and asks again;
  // a shut-down post office ends the attempt. On success [VIM] User, Password and Path
  // are written; Password only when CachePassword is set (else it is emptied).
  // CVIMException from the version check passes on.
  BOOL Login();
  // TRUE when the messaging library is the mail system's own; otherwise says so.
  BOOL CheckVersion();
  // Stores the three and closes the session (the login dialog's OK).
  virtual void SetCredentials(LPCSTR user, LPCSTR password, LPCSTR postOffice);
  // Writes the session's (scrambled) password to [VIM] "Password" of TALWIEW.INI and
  // makes the file readable by its owner only.
  virtual void SavePassword();
  // Releases the bound mailbox's inbox and ends the session; never throws.
  virtual void Close();
  // Throws CVIMException kPODownStatus while the post office's QZPODOWN file exists.
  void ThrowIfPODown();

 private:
  // The post-office directory as last looked at for QZPODOWN (every fetch step asks): its
  // Linux path, its identity and times then, and the marker's path when it had one. While
  // the directory's times stay the same no entry has come or gone, so one stat answers.
  struct PODownLook {
    CString postOffice;
    std::string directory;
    struct stat seen = {};
    bool valid = false;
    std::string marker;  // empty: the directory held no QZPODOWN in any case
  };
  PODownLook m_poDown;
};

// The inbox of a session, enumerated one message at a time from its start.
class CVIMMailbox {
 public:
  explicit CVIMMailbox(CVIMSession* session = nullptr) : m_pSession(session) {}
  ~CVIMMailbox() { Release(); }
  CVIMMailbox(const CVIMMailbox&) = delete;
  CVIMMailbox& operator=(const CVIMMailbox&) = delete;

  CVIMSession* m_pSession;
  VIMCONTAINER m_hContainer = 0;
  VIMEnumeration m_messages;

  // Binds the session (its inbox is opened) and starts the enumeration afresh; TRUE.
  BOOL Attach(CVIMSession* session);
  // TRUE when the inbox is open or could be opened.
  BOOL OpenInbox();
  // Closes the inbox; never throws.
  void Release();
  // Sets the restart and more flags: the next fetch enumerates from the inbox's start.
  void Restart() { m_messages.restart = m_messages.more = TRUE; }
  // The last enumeration said more messages follow.
  BOOL HasMore() const { return m_messages.more; }
  // Delivers the next message's reference into message; *got tells whether there was
  // one. FALSE when the inbox cannot be opened. Contention is retried; other failures
  // throw CVIMException.
  BOOL NextMessage(CVIMMessage* message, BOOL* got);
};

class CVIMAttachment;

// One message of the inbox, opened on its first item request.
class CVIMMessage {
 public:
  explicit CVIMMessage(CVIMMailbox* mailbox) : m_pMailbox(mailbox) {}
  ~CVIMMessage() { Close(); }
  CVIMMessage(const CVIMMessage&) = delete;
  CVIMMessage& operator=(const CVIMMessage&) = delete;

  CVIMMailbox* m_pMailbox;
  VIMMESSAGE m_hMessage = 0;
  VIMREF m_ref = {};           // filled by the inbox enumeration
  VIMEnumeration m_items;

  // TRUE when the message is open or could be opened.
  BOOL Open();
  // Closes the message; never throws.
  void Close();
  // Binds attachment to the next item of the message; *got tells whether there was one.
  // FALSE when the message cannot be opened. Contention is retried as for messages.
  BOOL NextItem(CVIMAttachment* attachment, BOOL* got);
  // Closes the message and removes it from the inbox; TRUE.
  BOOL Remove();
};

// One item of a received message.
class CVIMAttachment : public CAttachment {
 public:
  CVIMAttachment() = default;
  ~CVIMAttachment() override { Close(); }

  // Makes this the reader of an item of message (closing any open item).
  void Bind(CVIMMessage* message);
  void Close() override;
  CString GetName() const override { return m_desc.name; }
  BOOL Open() override;
  // Copies the whole item into the existing file at path (the file is opened without
  // following links and truncated; hostPath, when given, is path's Linux path; fd, when
  // not -1, is the file open for writing and empty, and is closed here) and flushes it to
  // disk; TRUE when copied, with the size and digest (FetchDigest) of the bytes written in
  // m_savedSize and m_savedDigest. A failed read throws CVIMException, a failed write
  // CFileException; the item is closed in every case.
  BOOL SaveToFile(LPCSTR path, LPCSTR hostPath = nullptr, int fd = -1);

  CVIMMessage* m_pMessage = nullptr;
  VIMITEM m_hItem = 0;
  DWORD m_readOffset = 0;
  VIMITEMDESC m_desc = {};  // filled by the item enumeration
  DWORD m_savedSize = 0;     // of the last SaveToFile
  uint64_t m_savedDigest = 0;
};
