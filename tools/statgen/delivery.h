// Delivery of generated statistics mail into a user's mailbox of a post office, through
// the post office's own delivery (which composes the MIME message and takes the mailbox's
// delivery lock while it writes).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "generator.h"
#include "vim/vim.h"

namespace statgen {

// The name of the item that carries the statistics records.
inline constexpr char kStatItemName[] = "QZMSTAT";

class MailboxDelivery {
 public:
  // REQUIRES: the post office at postoffice has a user mailbox.
  MailboxDelivery(std::string postoffice, std::string mailbox)
      : m_postoffice(std::move(postoffice)), m_mailbox(std::move(mailbox)) {}

  // Delivers one message: a short text body and its attachment as the QZMSTAT item,
  // byte for byte. Returns the post office's status (VIMSTS_SUCCESS when delivered).
  VIMSTATUS Deliver(const StatMessage& message) const;
  // Delivers several messages in their order under one hold of the mailbox and one flush
  // to disk (much faster than one Deliver each). A failure may leave earlier ones delivered.
  VIMSTATUS DeliverAll(const std::vector<StatMessage>& messages) const;

 private:
  std::string m_postoffice;  // the post-office directory
  std::string m_mailbox;     // the user whose mailbox receives the mail
};

}  // namespace statgen
