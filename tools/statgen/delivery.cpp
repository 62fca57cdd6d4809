/*
 * Turns generated statistics messages into post office drafts and hands them over in one call, in
 * their order. The office name is converted to UTF-8 for the subject and the body, while the
 * attachment bytes go through unchanged.
 */
#include "delivery.h"

#include "vim/postoffice.h"

namespace statgen {

namespace {

// The name's ASCII letters and digits: the local part of the sender's address.
std::string AddressWord(const std::string& name) {
  std::string out;
  for (unsigned char c : name)
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) out += c;
  // A name without any ASCII letter or digit would leave the address without a local part.
  return out.empty() ? "router" : out;
}

}  // namespace

VIMSTATUS MailboxDelivery::Deliver(const StatMessage& message) const { return DeliverAll({message}); }

VIMSTATUS MailboxDelivery::DeliverAll(const std::vector<StatMessage>& messages) const {
  std::vector<PostOfficeDraft> drafts;
  drafts.reserve(messages.size());
  for (const StatMessage& message : messages) {
    const std::string office = OemToUtf8(message.office);
    drafts.push_back({"Router statistics <" + AddressWord(message.office) + "@brisle.invalid>",
                      "Statistics " + office, "Router statistics of " + office + ".\n",
                      {PostOfficeFile{kStatItemName, message.attachment}}});
  }
  return PostOfficeDeliverAll(m_postoffice, m_mailbox, drafts);
}

}  // namespace statgen
