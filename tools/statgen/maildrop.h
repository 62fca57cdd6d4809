// Delivery of generated statistics mail into a user's mailbox.
#pragma once

#include <cstdint>
#include <string>

#include "generator.h"

namespace statgen {

// The MIME form of one statistics message: a short text body and the QZMSTAT item as a
// base64 attachment (so CR LF and OEM bytes arrive exactly as generated). seq numbers the
// messages of one run; it makes the Message-ID and the boundary unique.
std::string MimeMessage(const StatMessage& message, const std::string& mailbox, uint64_t seed,
                        uint64_t seq);

// True when a mailbox name is safe as one path component: 1 to 64 characters of letters,
// digits, '.', '-' and '_', not starting with '.'.
bool IsSafeMailboxName(const std::string& name);

// Writes messages into the Maildir <postoffice>/mail/<mailbox> (created when missing): each
// file is written in tmp/ and then linked into new/ under a name that sorts in delivery
// order, never replacing a file there.
class MaildirDrop {
 public:
  // REQUIRES: IsSafeMailboxName(mailbox).
  MaildirDrop(std::string postoffice, std::string mailbox, uint64_t seed);

  // Makes the Maildir's folders. False with the reason in *error.
  bool Open(std::string* error);

  // Delivers one message. False with the reason in *error.
  bool Deliver(const StatMessage& message, std::string* error);

  const std::string& maildir() const { return m_maildir; }

 private:
  std::string m_mailbox;
  std::string m_maildir;  // <postoffice>/mail/<mailbox>
  uint64_t m_seed;
  uint64_t m_seq = 0;     // messages delivered so far
};

}  // namespace statgen
