#include "delivery.h"

#include "vim/postoffice.h"

namespace statgen {

namespace {

// The name's ASCII letters and digits: the local part of the sender's address.
std::string AddressWord(const std::string& name) {
  std::string out;
  for (unsigned char c : name)
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) out += c;
  return out.empty() ? "router" : out;
}

}  // namespace

VIMSTATUS MailboxDelivery::Deliver(const StatMessage& message) const {
  const std::string office = OemToUtf8(message.office);
  return PostOfficeDeliver(m_postoffice, m_mailbox,
                           "Router statistics <" + AddressWord(message.office) + "@brisle.invalid>",
                           "Statistics " + office, "Router statistics of " + office + ".\n",
                           {PostOfficeFile{kStatItemName, message.attachment}});
}

}  // namespace statgen
