/*
 * Delivers generated messages through MaildirDrop into a scratch directory and reads the files
 * back with small helpers of its own, checking order, contents and that a second run replaces
 * nothing. The fixture makes a new directory for each test and removes it afterwards. A separate
 * test checks which mailbox names are accepted.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "maildrop.h"
#include "statgen_text.h"

namespace {

// Sorts the names because readdir promises no order. A directory that cannot be opened gives an
// empty list, just like an empty one.
std::vector<std::string> List(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Collects six bits per character and emits a byte whenever eight are there: TWFu gives 19, 22, 5
// and 46, which is "Man". Padding and line breaks are skipped, and leftover bits at the end are
// dropped.
std::string DecodeBase64(const std::string& text) {
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+') v = 62;
    else if (c == '/') v = 63;
    else continue;
    bits = (bits << 6) | static_cast<uint32_t>(v);
    if ((count += 6) >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return out;
}

class StatgenMaildrop : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this must be a writable array.
    char tmpl[] = "/tmp/statgen-drop-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_dir = tmpl;
  }
  void TearDown() override { std::system(("rm -rf '" + m_dir + "'").c_str()); }
  std::string m_dir;
};

TEST_F(StatgenMaildrop, MessagesArriveInNewInDeliveryOrderWithTheAttachmentIntact) {
  statgen::Options o;
  o.seed = 4;
  o.offices = 3;
  o.hours = 1;
  o.crlf = true;
  o.oemNames = true;
  const auto mail = statgen_test::Generate(o);
  statgen::MaildirDrop drop(m_dir, "stats", o.seed);
  std::string error;
  ASSERT_TRUE(drop.Open(&error)) << error;
  for (const auto& m : mail) ASSERT_TRUE(drop.Deliver(m, &error)) << error;

  const std::string maildir = m_dir + "/mail/stats";
  EXPECT_TRUE(List(maildir + "/tmp").empty());
  EXPECT_TRUE(List(maildir + "/cur").empty());
  const auto names = List(maildir + "/new");
  ASSERT_EQ(names.size(), mail.size());
  // Sorted file names must follow delivery order, since file i is compared with message i.
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string text = ReadFile(maildir + "/new/" + names[i]);
    const size_t start = text.find("filename=\"QZMSTAT\"");
    ASSERT_NE(start, std::string::npos);
    // The body begins after the blank line that closes the part's headers and runs up to the next
    // boundary line.
    const size_t body = text.find("\n\n", start) + 2;
    const size_t end = text.find("\n--", body);
    EXPECT_EQ(DecodeBase64(text.substr(body, end - body)), mail[i].attachment) << names[i];
    for (unsigned char c : text) ASSERT_LT(c, 0x80) << "headers and body stay ASCII";
  }

  // A second run into the same mailbox adds beside what is there, replacing nothing.
  statgen::MaildirDrop again(m_dir, "stats", o.seed + 1);
  ASSERT_TRUE(again.Open(&error)) << error;
  ASSERT_TRUE(again.Deliver(mail[0], &error)) << error;
  EXPECT_EQ(List(maildir + "/new").size(), mail.size() + 1);
}

TEST(StatgenMailboxName, OnlyPlainNamesBecomePaths) {
  for (const char* good : {"stats", "STATS_1", "mon.itor-2"}) EXPECT_TRUE(statgen::IsSafeMailboxName(good)) << good;
  for (const char* bad : {"", ".", "..", ".hidden", "a/b", "../x", "a b", "st\nats"})
    EXPECT_FALSE(statgen::IsSafeMailboxName(bad)) << bad;
}

}  // namespace
