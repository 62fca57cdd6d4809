// Internals shared by the messaging calls and the post-office administration: the files of
// a post office (layout in vim/postoffice.h), the delivery order of a Maildir, and MIME.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vim/postoffice.h"
#include "vim/vim.h"

namespace vimstore {

// The last failure of this thread that came from the operating system, for the extended
// text of VIMStatusText. Fail records it and returns status.
VIMSTATUS Fail(VIMSTATUS status, int err);
// The error number recorded with status by the last Fail, or 0.
int LastOsError(VIMSTATUS status);

// The Linux form of a post-office directory given in DOS or Linux form.
std::string HostDir(const std::string& path);
// DIR/mail/NAME.
std::string MailboxDir(const std::string& poDir, const std::string& storedName);

// Looks name up in the user list (case-insensitive). On success the name as stored and its
// hash. Unknown user: VIMSTS_BAD_NAME; no user list: VIMSTS_NO_SUCH_POST_OFFICE.
VIMSTATUS FindUser(const std::string& poDir, const std::string& name, std::string* storedName,
                   std::string* hash);
// TRUE when password matches the crypt(3) hash (compared in constant time).
bool CheckPassword(const std::string& password, const std::string& hash);

// Where a Maildir file stands in delivery order: the time in its name (seconds and the
// microseconds of a "M" part; the file's modification time when the name has none), then
// the modification time, then the name.
struct MaildirKey {
  int64_t seconds;
  int64_t micros;
  int64_t mtimeNs;
  std::string rel;  // "new/NAME" or "cur/NAME"
  bool operator<(const MaildirKey& other) const;
};
// The key of mailboxDir/rel; FALSE when it is not a regular file (or is gone).
bool MaildirKeyOf(const std::string& mailboxDir, const std::string& rel, MaildirKey* key);
// The message files of new/ and cur/ (names starting with '.' are skipped).
VIMSTATUS ListMaildir(const std::string& mailboxDir, std::vector<std::string>* rels);

// What ParseMessageFile fills in: everything, or only the files (headers and text left empty).
enum class MessageParts { All, FilesOnly };
// Reads and parses one message file into info (files decoded, texts in UTF-8).
VIMSTATUS ParseMessageFile(const std::string& path, PostOfficeMessageInfo* info,
                           MessageParts parts = MessageParts::All);
// A MIME message: From, To (comma-separated), Subject (RFC 2047 when needed), Date from the
// platform clock, a Message-ID, the text as a text/plain part and each file as a base64
// attachment. All texts UTF-8.
std::string ComposeMessage(const std::string& from, const std::vector<std::string>& to,
                           const std::string& subject, const std::string& text,
                           const std::vector<PostOfficeFile>& files);
// Writes messages into the mailbox in their order, holding the delivery lock: each into
// tmp/ (created with O_EXCL), all of them to disk, then each linked into new/.
VIMSTATUS WriteToMailbox(const std::string& mailboxDir, const std::vector<const std::string*>& messages);
VIMSTATUS WriteToMailbox(const std::string& mailboxDir, const std::string& bytes);

// CR and LF become blanks.
std::string StripLineBreaks(std::string text);
// TRUE for an address local@domain of printable ASCII without blanks, quotes, brackets,
// commas, semicolons or a second '@', and not starting with '-'.
bool ValidExternalAddress(const std::string& address);

// Opens (creating when missing) the delivery lock file of a mailbox; -1 on failure.
int OpenLockFile(const std::string& mailboxDir);

}  // namespace vimstore
