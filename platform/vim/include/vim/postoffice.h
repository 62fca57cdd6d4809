// Administration of a post office: creating it, its users, delivering into a mailbox and
// listing one. The post-office tool and the tests use these; the messaging calls of
// vim/vim.h read what they write.
//
// A post office is a directory:
//
//   DIR/users          the user list, mode 0600, one user a line:  NAME ":" HASH "\n"
//                      HASH is crypt(3) output with a random salt (yescrypt, "$y$...");
//                      no password is ever stored. Lines starting with '#' are comments.
//                      It is replaced whole (temporary file, fsync, rename) under an
//                      exclusive flock on DIR/users.lock.
//   DIR/mail/NAME/     the user's mailbox, a Maildir: tmp/, new/, cur/. Any program that
//                      delivers to a Maildir may feed it (new/ and cur/ are both read).
//   DIR/mail/NAME/.lock  held with an exclusive flock by a delivery while it writes; a
//                      reader that finds it held reports read contention.
//   DIR/QZPODOWN       present while the post office is shut down.
//
// User names are 1 to 64 characters of A-Z a-z 0-9 '.' '_' '-', not starting with '.' or
// '-'; they compare without regard to case and name their mailbox directory as first
// added. Anything else is refused, so a name never makes a path outside the post office.
// Message files are created with O_EXCL in tmp/ and renamed into new/.
#pragma once

#include <string>
#include <vector>

#include "vim/vim.h"

// One file carried by a message: its name (UTF-8; a name only, never used as a path) and
// its bytes.
struct PostOfficeFile {
  std::string name;
  std::string data;
};

// A message as listed: header texts in UTF-8 and the file items.
struct PostOfficeMessageInfo {
  std::string fileName;  // the Maildir file name
  std::string from;
  std::string to;
  std::string subject;
  std::string date;
  std::string text;      // the text body, decoded
  std::vector<PostOfficeFile> files;
};

// TRUE (non-zero) for a user name that may name a mailbox (rules above).
bool PostOfficeValidUserName(const std::string& name);

// Creates an empty post office at dir (the directory may exist; an existing user list is
// kept). Status as in vim/vim.h.
VIMSTATUS PostOfficeCreate(const std::string& dir);
// Adds a user with a password (hashed here) and creates the mailbox. VIMSTS_USER_EXISTS
// when the name is taken, VIMSTS_BAD_NAME for a name that breaks the rules above.
VIMSTATUS PostOfficeAddUser(const std::string& dir, const std::string& name, const std::string& password);
// Removes a user and their mailbox with the mail in it. Unknown user: VIMSTS_BAD_NAME.
VIMSTATUS PostOfficeDeleteUser(const std::string& dir, const std::string& name);

// Delivers a message into user's mailbox, holding the delivery lock while it writes.
// from, subject and text are UTF-8; CR and LF in from and subject become blanks.
VIMSTATUS PostOfficeDeliver(const std::string& dir, const std::string& user, const std::string& from,
                            const std::string& subject, const std::string& text,
                            const std::vector<PostOfficeFile>& files);

// A message to deliver: texts in UTF-8.
struct PostOfficeDraft {
  std::string from;
  std::string subject;
  std::string text;
  std::vector<PostOfficeFile> files;
};
// Delivers several messages into user's mailbox, in their order, under one hold of the
// delivery lock and with one flush to disk for all of them (much faster than one
// PostOfficeDeliver each). A failure may leave the earlier messages delivered.
VIMSTATUS PostOfficeDeliverAll(const std::string& dir, const std::string& user,
                               const std::vector<PostOfficeDraft>& messages);

// The messages of user's mailbox in delivery order.
VIMSTATUS PostOfficeList(const std::string& dir, const std::string& user,
                         std::vector<PostOfficeMessageInfo>* messages);

// Holds user's delivery lock for its lifetime, as a delivery does. held() is false when
// the mailbox cannot be found or locked.
class PostOfficeDeliveryLock {
 public:
  PostOfficeDeliveryLock(const std::string& dir, const std::string& user);
  ~PostOfficeDeliveryLock();
  PostOfficeDeliveryLock(const PostOfficeDeliveryLock&) = delete;
  PostOfficeDeliveryLock& operator=(const PostOfficeDeliveryLock&) = delete;
  bool held() const { return m_fd >= 0; }

 private:
  int m_fd;  // the lock file, -1 when not held
};
