/*
 * Generated statistics messages are delivered into a post office on disk and listed again, to
 * compare what arrives with what was sent. Each test gets its own post office in a temporary
 * directory with the single mailbox "stats", which must exist before anything is delivered to it.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "delivery.h"
#include "statgen_text.h"
#include "vim/postoffice.h"

namespace {

class StatgenDelivery : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name into this array, so it can't be a string literal.
    char tmpl[] = "/tmp/statgen-po-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_dir = tmpl;
    ASSERT_EQ(PostOfficeCreate(m_dir), VIMSTS_SUCCESS);
    ASSERT_EQ(PostOfficeAddUser(m_dir, "stats", "secret"), VIMSTS_SUCCESS);
  }
  void TearDown() override { std::system(("rm -rf '" + m_dir + "'").c_str()); }
  std::string m_dir;
};

TEST_F(StatgenDelivery, EachMessageArrivesInOrderWithItsStatisticsItemIntact) {
  statgen::Options o;
  o.seed = 4;
  o.offices = 3;
  o.hours = 1;
  o.crlf = true;       // CR LF must survive the mail transport
  o.oemNames = true;   // and so must OEM bytes above 127
  o.faultRate = 0.2;   // and a missing final line feed or a trailing blank line
  const auto mail = statgen_test::Generate(o);
  const statgen::MailboxDelivery delivery(m_dir, "stats");
  for (const auto& m : mail) ASSERT_EQ(delivery.Deliver(m), VIMSTS_SUCCESS);

  std::vector<PostOfficeMessageInfo> listed;
  ASSERT_EQ(PostOfficeList(m_dir, "stats", &listed), VIMSTS_SUCCESS);
  // The loop below indexes both lists by the same position, so a differing count must stop the
  // test here.
  ASSERT_EQ(listed.size(), mail.size());
  for (size_t i = 0; i < mail.size(); ++i) {
    ASSERT_EQ(listed[i].files.size(), 1u);
    EXPECT_EQ(listed[i].files[0].name, "QZMSTAT");
    EXPECT_EQ(listed[i].files[0].data, mail[i].attachment) << "message " << i;
    // The office name is held in OEM bytes but the subject in UTF-8, hence the conversion before
    // the search.
    EXPECT_NE(listed[i].subject.find(statgen::OemToUtf8(mail[i].office)), std::string::npos);
  }
}

TEST_F(StatgenDelivery, AnUnknownMailboxIsRefused) {
  statgen::StatMessage m;
  m.office = "Arnholt";
  m.attachment = "Stat: /rcdbeg=51\nStat: /rcdend=51\n";
  // First the post office exists but lacks the mailbox, then the directory itself is missing.
  EXPECT_NE(statgen::MailboxDelivery(m_dir, "nobody").Deliver(m), VIMSTS_SUCCESS);
  EXPECT_NE(statgen::MailboxDelivery(m_dir + "/missing", "stats").Deliver(m), VIMSTS_SUCCESS);
}

}  // namespace
