// The messaging calls as the monitor uses them, on a temporary post office.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "vim/postoffice.h"
#include "vim/vim.h"
#include "win/clock.h"

namespace fs = std::filesystem;

namespace {

// Reads in binary, so line ends and NUL bytes arrive unchanged. A file that cannot be opened gives
// an empty string.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A post office of its own for each test, with two users: STATS has a password and Admin an empty
// one. The helpers wrap the calls in the order the library needs them: session, container,
// message, item.
class VimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vimtestXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_root = tmpl;
    m_po = (m_root / "PO").string();
    // The post office must exist before users can be added to it, and both are in place before a
    // test opens a session.
    ASSERT_EQ(PostOfficeCreate(m_po), VIMSTS_SUCCESS);
    ASSERT_EQ(PostOfficeAddUser(m_po, "STATS", "secret"), VIMSTS_SUCCESS);
    ASSERT_EQ(PostOfficeAddUser(m_po, "Admin", ""), VIMSTS_SUCCESS);
    ASSERT_EQ(VIMInitialize(), VIMSTS_SUCCESS);
  }
  void TearDown() override {
    // The library is shut down before its files go. This also covers tests that leave sessions or
    // containers open.
    VIMTerminate();
    // The environment outlives the test, so a mail command set by one test must not reach the
    // next.
    unsetenv("BRISLE_SENDMAIL");
    fs::remove_all(m_root);
  }

  VIMSESSION Login(const char* user = "STATS", const char* password = "secret") {
    // The handle starts at zero and is returned even after a failure. EXPECT is used because
    // ASSERT cannot leave a function that returns a value.
    VIMSESSION s = 0;
    EXPECT_EQ(VIMOpenSession(m_po.c_str(), user, password, 100, 16, &s), VIMSTS_SUCCESS);
    return s;
  }
  VIMCONTAINER Inbox(VIMSESSION s) {
    VIMCONTAINER c = 0;
    // No container name is given, which opens the user's inbox.
    EXPECT_EQ(VIMOpenMessageContainer(s, nullptr, &c), VIMSTS_SUCCESS);
    return c;
  }
  // One enumeration as the mailbox does it: one reference, a count and a more flag.
  VIMSTATUS Next(VIMCONTAINER c, VIMPOSITION* pos, VIMREF* ref, uint16_t* count, uint16_t* more) {
    // The library writes the message reference through this attribute into *ref. The count goes in
    // as the number wanted and comes back as the number delivered, so it is set anew for each
    // call.
    VIMATTRIBUTE attr{VIMATTR_MESSAGE_REF, 8, ref};
    *count = 1;
    return VIMEnumerateMessages(c, pos, 1, 1, &attr, count, VIMSEL_ALL_MESSAGES, nullptr, 0, more);
  }
  // Opens the next message into *m and enumerates its first item into *desc; returns the
  // number of items delivered (0 or 1), with *more.
  uint16_t OpenNextFirstItem(VIMCONTAINER c, VIMPOSITION* pos, VIMREF* ref, VIMMESSAGE* m, VIMITEMDESC* desc,
                             uint16_t* more) {
    // The caller's pos moves on by one message, so repeated calls walk through the inbox. The
    // caller must also close *m.
    uint16_t count = 0;
    EXPECT_EQ(Next(c, pos, ref, &count, more), VIMSTS_SUCCESS);
    EXPECT_EQ(VIMOpenMessage(c, ref, 0, m), VIMSTS_SUCCESS);
    // Items have a position of their own, and zero means the first item of this message.
    VIMPOSITION ipos = 0;
    count = 1;
    EXPECT_EQ(VIMEnumerateMessageItems(*m, &ipos, 1, &count, desc, 13, 6, more), VIMSTS_SUCCESS);
    return count;
  }
  void Deliver(const std::string& subject, std::vector<PostOfficeFile> files = {}) {
    // A failed ASSERT ends only this helper, not the test that called it.
    ASSERT_EQ(PostOfficeDeliver(m_po, "STATS", "PO-A", subject, "body", files), VIMSTS_SUCCESS);
  }
  fs::path m_root;
  std::string m_po;
};

TEST_F(VimTest, LoginChecksTheHashAndThePostOfficeState) {
  // User names are matched without regard to case, passwords exactly. An unknown user gets the
  // same status as a wrong password, so the status does not tell which of the two was wrong.
  struct Case {
    const char* user;
    const char* password;
    VIMSTATUS expected;
  } cases[] = {
      {"STATS", "secret", VIMSTS_SUCCESS},   {"stats", "secret", VIMSTS_SUCCESS},
      {"STATS", "Secret", VIMSTS_BAD_PASSWORD}, {"STATS", "", VIMSTS_BAD_PASSWORD},
      {"NOBODY", "secret", VIMSTS_BAD_PASSWORD}, {"ADMIN", "", VIMSTS_SUCCESS},
  };
  for (const Case& c : cases) {
    VIMSESSION s = 0;
    EXPECT_EQ(VIMOpenSession(m_po.c_str(), c.user, c.password, 100, 16, &s), c.expected) << c.user;
    // The handle is nonzero exactly when the login succeeded, which is what the cleanup below
    // relies on.
    EXPECT_EQ(s != 0, c.expected == VIMSTS_SUCCESS);
    if (s) {
      EXPECT_EQ(VIMCloseSession(s), VIMSTS_SUCCESS);
    }
  }
  // The user list holds hashes only, readable by its owner alone.
  std::string users = ReadFile(fs::path(m_po) / "users");
  EXPECT_EQ(users.find("secret"), std::string::npos);
  // The prefix $y$ marks a yescrypt hash in the format of crypt.
  EXPECT_NE(users.find("STATS:$y$"), std::string::npos);
  struct stat st;
  ASSERT_EQ(stat((fs::path(m_po) / "users").c_str(), &st), 0);
  // The mask removes the file type, which st_mode holds in its higher bits.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // The mere presence of this file, empty as it is, shuts the post office: the login that
  // succeeded above is now refused with a status of its own.
  std::ofstream(fs::path(m_po) / "QZPODOWN") << "";
  VIMSESSION s = 0;
  EXPECT_EQ(VIMOpenSession(m_po.c_str(), "STATS", "secret", 100, 16, &s), VIMSTS_PO_DOWN);
  char text[256], ext[256];
  // The text is asked for with session 0, so a failed login can be explained although it gave no
  // session.
  ASSERT_EQ(VIMStatusText(0, VIMSTS_PO_DOWN, 256, text, 256, ext), VIMSTS_SUCCESS);
  EXPECT_STREQ(text, "The post office is shut down");
  // A directory that does not exist is told apart from a post office that is shut down.
  EXPECT_EQ(VIMOpenSession((m_root / "missing").c_str(), "STATS", "secret", 100, 16, &s),
            VIMSTS_NO_SUCH_POST_OFFICE);

  char name[17];
  // This too works without a session.
  ASSERT_EQ(VIMQueryCapability(VIMCAP_MAIL_SYSTEM, sizeof name, name), VIMSTS_SUCCESS);
  EXPECT_STREQ(name, "BRISLE");
}

TEST_F(VimTest, EnumerationGoesInDeliveryOrderAndSurvivesRemoval) {
  Deliver("first");
  Deliver("second");
  Deliver("third");
  // A message that another mail system put into cur/ earlier than ours comes first.
  std::string foreign = "From: X\nSubject: foreign\n\nold\n";
  // The name has the Maildir form: delivery time, unique part and host, then the flags after
  // \":2,\". S marks the message as seen, yet it is still listed and enumerated.
  std::ofstream(fs::path(m_po) / "mail/STATS/cur/1000000000.M1P1.elsewhere:2,S") << foreign;

  VIMSESSION s = Login();
  VIMCONTAINER c = Inbox(s);
  std::vector<PostOfficeMessageInfo> listed;
  // The listing serves as the reference for the order that the enumeration below has to follow.
  ASSERT_EQ(PostOfficeList(m_po, "STATS", &listed), VIMSTS_SUCCESS);
  ASSERT_EQ(listed.size(), 4u);
  EXPECT_EQ(listed[0].subject, "foreign");
  EXPECT_EQ(listed[1].subject, "first");
  EXPECT_EQ(listed[3].subject, "third");

  // Zero starts at the oldest message. Each call moves the position on, so the same variable must
  // be passed again.
  VIMPOSITION pos = 0;
  VIMREF refs[4];
  for (int i = 0; i < 4; ++i) {
    uint16_t count = 0, more = 0;
    ASSERT_EQ(Next(c, &pos, &refs[i], &count, &more), VIMSTS_SUCCESS);
    EXPECT_EQ(count, 1);
    // The flag tells whether anything follows the message just delivered: 1 for the first three, 0
    // already with the fourth.
    EXPECT_EQ(more, i < 3 ? 1 : 0) << i;
  }
  // Asking past the end is a success with a count of 0, not an error. The flag starts at 1 here to
  // show that the call clears it.
  uint16_t count = 1, more = 1;
  VIMREF none;
  ASSERT_EQ(Next(c, &pos, &none, &count, &more), VIMSTS_SUCCESS);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(more, 0);

  // Read one, remove it, ask again from the same position: the next one, none skipped.
  pos = 0;
  VIMREF ref;
  // This takes the foreign message, the oldest of the four.
  ASSERT_EQ(Next(c, &pos, &ref, &count, &more), VIMSTS_SUCCESS);
  EXPECT_EQ(VIMRemoveMessage(c, &ref), VIMSTS_SUCCESS);
  // A reference to a removed message stays recognisable as such: removing and opening both report
  // that the message is gone.
  EXPECT_EQ(VIMRemoveMessage(c, &ref), VIMSTS_NO_SUCH_MESSAGE);
  VIMMESSAGE gone;
  EXPECT_EQ(VIMOpenMessage(c, &ref, 0, &gone), VIMSTS_NO_SUCH_MESSAGE);
  // The position was taken before the removal and still leads to \"first\". A position that merely
  // counted messages would now skip it.
  ASSERT_EQ(Next(c, &pos, &ref, &count, &more), VIMSTS_SUCCESS);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(VIMRemoveMessage(c, &ref), VIMSTS_SUCCESS);
  // A message delivered meanwhile is found after the ones already there.
  Deliver("fourth");
  int seen = 0;
  // The count grows only after a delivered message, because the break on an empty answer leaves
  // before the increment.
  for (pos = 0;; ++seen) {
    ASSERT_EQ(Next(c, &pos, &ref, &count, &more), VIMSTS_SUCCESS);
    if (!count) break;
  }
  // Two of the four were removed and one came in, which leaves second, third and fourth.
  EXPECT_EQ(seen, 3);
  ASSERT_EQ(PostOfficeList(m_po, "STATS", &listed), VIMSTS_SUCCESS);
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0].subject, "second");
  EXPECT_EQ(listed[2].subject, "fourth");

  EXPECT_EQ(VIMCloseMessageContainer(c), VIMSTS_SUCCESS);
  EXPECT_EQ(VIMCloseSession(s), VIMSTS_SUCCESS);
}

// A sender such as \"Router statistics of X\" is not a valid mail address. The message must still
// be written so that its subject can be read back.
TEST_F(VimTest, ASenderThatIsNoAddressKeepsTheOtherHeaders) {
  for (const char* from : {"PO-A", "Router statistics of X", "po-a@example.org"}) {
    ASSERT_EQ(PostOfficeDeliver(m_po, "STATS", from, "Subject stays", "body", {}), VIMSTS_SUCCESS);
  }
  std::vector<PostOfficeMessageInfo> listed;
  ASSERT_EQ(PostOfficeList(m_po, "STATS", &listed), VIMSTS_SUCCESS);
  ASSERT_EQ(listed.size(), 3u);
  // The sender is printed on failure to show which of the three forms lost the subject.
  for (const PostOfficeMessageInfo& m : listed) EXPECT_EQ(m.subject, "Subject stays") << m.from;
}

TEST_F(VimTest, MessagesWrittenInOneTickKeepTheirOrder) {
  // On a clock that stands still every message gets the same time; the order must hold.
  WinClockUseVirtual(1800000000);
  std::vector<PostOfficeDraft> batch;
  // With more than ten messages, a running number compared as text would show, since 10 would then
  // come before 2.
  for (int i = 0; i < 30; ++i) batch.push_back({"PO-A", "m" + std::to_string(i), "", {}});
  ASSERT_EQ(PostOfficeDeliverAll(m_po, "STATS", batch), VIMSTS_SUCCESS);
  // A separate delivery at the same clock time must continue after the batch and not start the
  // order afresh.
  Deliver("m30");
  // The real clock is back before the listing is checked, so a failure there does not leave later
  // tests on the stopped one.
  WinClockUseReal();
  std::vector<PostOfficeMessageInfo> listed;
  ASSERT_EQ(PostOfficeList(m_po, "STATS", &listed), VIMSTS_SUCCESS);
  ASSERT_EQ(listed.size(), 31u);
  for (int i = 0; i < 31; ++i) EXPECT_EQ(listed[i].subject, "m" + std::to_string(i));
  // Nothing is left in tmp, so each message has made its way out of it completely.
  EXPECT_TRUE(fs::is_empty(fs::path(m_po) / "mail/STATS/tmp"));
}

// Follows a reader through a whole message: enumerate an item, open it, read until nothing comes,
// close it, and ask for the next one.
TEST_F(VimTest, ItemsAreTheNamedPartsReadInChunks) {
  // Sizes around the reader's 5120-byte request; 10240 ends exactly on a chunk boundary.
  const size_t sizes[] = {0, 1, 5120, 10240, 10241};
  std::vector<PostOfficeFile> files;
  for (size_t size : sizes) {
    std::string data(size, '\0');
    // The ten-byte pattern holds CR, LF, NUL and a byte above 127, so any conversion of text or
    // stop at a NUL would change the data.
    for (size_t i = 0; i < size; ++i) data[i] = char("Stat: \r\n\0\xE9"[i % 10]);
    // The name carries the size, so a failure shows which length went wrong.
    files.push_back({"ITEM" + std::to_string(size), data});
  }
  Deliver("items", files);
  Deliver("no items");

  VIMSESSION s = Login();
  VIMCONTAINER c = Inbox(s);
  VIMPOSITION pos = 0;
  VIMREF ref;
  uint16_t count, more;
  ASSERT_EQ(Next(c, &pos, &ref, &count, &more), VIMSTS_SUCCESS);
  VIMMESSAGE m;
  ASSERT_EQ(VIMOpenMessage(c, &ref, 0, &m), VIMSTS_SUCCESS);

  VIMPOSITION ipos = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    VIMITEMDESC desc;
    uint16_t icount = 1, imore = 0;
    ASSERT_EQ(VIMEnumerateMessageItems(m, &ipos, 1, &icount, &desc, 13, 6, &imore), VIMSTS_SUCCESS);
    ASSERT_EQ(icount, 1);
    // Only the last item comes without the flag, as with messages.
    EXPECT_EQ(imore, i + 1 < files.size() ? 1 : 0);
    EXPECT_EQ(std::string(desc.name), files[i].name);
    // The size announced is that of the decoded data, not of its encoded form in the message.
    EXPECT_EQ(desc.size, files[i].data.size());

    VIMITEM item;
    ASSERT_EQ(VIMOpenMessageItem(m, &desc.ref, 0, VIMCHARSET_ANSI, &item), VIMSTS_SUCCESS);
    std::string got;
    char buf[5120];
    std::vector<uint32_t> reads;
    // The request holds the size of the buffer, the buffer and the offset to read from. The
    // library updates size and offset with each read.
    VIMREADREQUEST req{sizeof buf, buf, 0};
    do {
      // The last read left the number of bytes delivered here. Without setting it again, the next
      // read would ask for no more than that.
      req.size = sizeof buf;
      ASSERT_EQ(VIMReadMessageItem(item, &req), VIMSTS_SUCCESS);
      got.append(buf, req.size);
      reads.push_back(req.size);
      // The offset has moved on by the bytes just delivered, so the next read continues without
      // help from the caller.
      EXPECT_EQ(req.offset, got.size());
    } while (req.size != 0);
    EXPECT_EQ(got, files[i].data) << files[i].name;
    // The end is known only from a read that gives nothing. 10241 bytes take reads of 5120, 5120,
    // 1 and 0, four in all, while 10240 bytes take 5120, 5120 and 0. An empty item takes the one
    // empty read.
    EXPECT_EQ(reads.size(), files[i].data.size() / 5120 + (files[i].data.size() % 5120 ? 2 : 1));
    EXPECT_EQ(VIMCloseMessageItem(item), VIMSTS_SUCCESS);
  }
  VIMITEMDESC desc;
  uint16_t icount = 1, imore = 1;
  ASSERT_EQ(VIMEnumerateMessageItems(m, &ipos, 1, &icount, &desc, 13, 6, &imore), VIMSTS_SUCCESS);
  // Past the last item the answer is again a success with a count of 0.
  EXPECT_EQ(icount, 0);
  VIMCloseMessage(m);

  // The text body alone is not an item.
  EXPECT_EQ(OpenNextFirstItem(c, &pos, &ref, &m, &desc, &imore), 0);
  // A message without items says so at the first question, with neither a count nor a flag.
  EXPECT_EQ(imore, 0);
  EXPECT_EQ(VIMCloseMessage(m), VIMSTS_SUCCESS);
  // A closed handle is recognised as no longer valid.
  EXPECT_EQ(VIMCloseMessage(m), VIMSTS_BAD_HANDLE);

  // Another mail system's message: a quoted-printable part whose name is a parameter of
  // its type only. A name with a path in it is data, not a path.
  std::ofstream(fs::path(m_po) / "mail/STATS/new/1000000000.M1P1.elsewhere")
      << "From: PO-B\nSubject: stats\nMIME-Version: 1.0\n"
         "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\nhi\n"
         "--b\nContent-Type: text/plain; name=\"../../QZMSTAT\"\nContent-Transfer-Encoding: quoted-printable\n\n"
         "Stat: /rcd=\nbeg=3D51\n\n--b--\n";
  // Found after the messages already seen, although its name is older.
  ASSERT_EQ(OpenNextFirstItem(c, &pos, &ref, &m, &desc, &imore), 1);
  // The name is handed over exactly as the message gives it, dots and slashes included.
  EXPECT_STREQ(desc.name, "../../QZMSTAT");
  VIMITEM item;
  ASSERT_EQ(VIMOpenMessageItem(m, &desc.ref, 0, VIMCHARSET_ANSI, &item), VIMSTS_SUCCESS);
  char text[64];
  VIMREADREQUEST req{sizeof text, text, 0};
  ASSERT_EQ(VIMReadMessageItem(item, &req), VIMSTS_SUCCESS);
  // The = at the line end joins the two lines and =3D stands for =. The last LF before the
  // delimiter belongs to the delimiter, so one LF remains.
  EXPECT_EQ(std::string(text, req.size), "Stat: /rcdbeg=51\n");
  VIMCloseMessageItem(item);
  VIMCloseMessage(m);
  ASSERT_EQ(VIMRemoveMessage(c, &ref), VIMSTS_SUCCESS);
}

// Every item of an open message, read whole: names as the items give them (ANSI).
std::vector<PostOfficeFile> ReadItems(VIMMESSAGE m) {
  std::vector<PostOfficeFile> files;
  VIMPOSITION ipos = 0;
  for (;;) {
    VIMITEMDESC desc;
    uint16_t icount = 1, imore = 0;
    // EXPECT is used because this function returns a value.
    EXPECT_EQ(VIMEnumerateMessageItems(m, &ipos, 1, &icount, &desc, 13, 6, &imore), VIMSTS_SUCCESS);
    // The count ends the loop, not the flag, so a message without items gives an empty list.
    if (icount == 0) return files;
    VIMITEM item;
    EXPECT_EQ(VIMOpenMessageItem(m, &desc.ref, 0, VIMCHARSET_ANSI, &item), VIMSTS_SUCCESS);
    // One byte more than announced: an item longer than its stated size would fill it and fail the
    // comparison. It also gives an empty item a buffer that is not empty.
    std::string data(desc.size + 1, '\0');
    VIMREADREQUEST req{uint32_t(data.size()), data.data(), 0};
    EXPECT_EQ(VIMReadMessageItem(item, &req), VIMSTS_SUCCESS);
    // Cuts the buffer to what the read delivered.
    data.resize(req.size);
    files.push_back({desc.name, data});
    VIMCloseMessageItem(item);
  }
}

// Messages from other mail systems and the program's own statistics mail: the files the
// items give and the files and text the listing gives are the same, and what they should be.
TEST_F(VimTest, MessagesOfEveryShapeGiveTheirFilesAndText) {
  // One message with what both ways of reading it must give. Names are kept twice because the
  // listing gives UTF-8 and the items give ANSI: \\xC3\\xBC in the one is \\xFC in the other.
  struct Case {
    const char* what;
    std::string raw;                     // empty: delivered by this library
    std::string text;                    // the text body the listing gives
    std::vector<PostOfficeFile> files;   // names in UTF-8 as the listing gives them
    std::vector<std::string> itemNames;  // the same names in ANSI, as the items give them
  };
  std::string everyByte;
  for (int i = 0; i < 256; ++i) everyByte += char(i);
  std::string stats;
  for (int i = 0; i < 200; ++i) stats += "Stat: /rcdbeg=" + std::to_string(i) + "\n";
  // The text expected is the plain part, not the HTML beside it, and a plain part marked as an
  // attachment counts as a file. Files come in the order of the message, however deep they are
  // nested. Some literals are split before an e, which the hex escape in front would otherwise
  // take as one of its digits.
  const Case cases[] = {
      {"statistics mail", "", "body", {{"QZMSTAT", stats}, {"BYTES", everyByte}}, {"QZMSTAT", "BYTES"}},
      {"nested multiparts",
       "From: PO-B\nSubject: nested\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=outer\n\n"
       "--outer\nContent-Type: multipart/alternative; boundary=inner\n\n"
       "--inner\nContent-Type: text/plain; charset=utf-8\n\nfirst text\n"
       "--inner\nContent-Type: text/html\n\n<p>html</p>\n--inner--\n"
       "--outer\nContent-Type: application/octet-stream\nContent-Disposition: attachment; filename=a.att\n"
       "Content-Transfer-Encoding: base64\n\nU3RhdDogL2E9\nMQo=\n"
       "--outer\nContent-Type: multipart/mixed; boundary=deep\n\n"
       "--deep\nContent-Type: text/plain\nContent-Disposition: attachment; filename=b.txt\n\nplain file\n"
       "--deep--\n--outer--\n",
       "first text",
       {{"a.att", "Stat: /a=1\n"}, {"b.txt", "plain file"}},
       {"a.att", "b.txt"}},
      {"quoted-printable text and file, CRLF lines",
       "From: PO-B\r\nSubject: qp\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
       "--b\r\nContent-Type: text/plain; charset=iso-8859-1\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
       "Gr=FC=DFe, soft=\r\n break\r\n"
       "--b\r\nContent-Type: application/octet-stream; name=q.bin\r\n"
       "Content-Transfer-Encoding: quoted-printable\r\n\r\na=3Db=0D=0A=00line two=\r\n"
       "--b--\r\n",
       "Gr\xC3\xBC\xC3\x9F" "e, soft break",
       {{"q.bin", std::string("a=b\r\n\0line two", 14)}},
       {"q.bin"}},
      {"no attachments, base64 text",
       "From: PO-B\nSubject: plain\nMIME-Version: 1.0\nContent-Type: text/plain; charset=utf-8\n"
       "Content-Transfer-Encoding: base64\n\nw6TDtsO8Cg==\n",
       "\xC3\xA4\xC3\xB6\xC3\xBC\n",
       {},
       {}},
      {"encoded file names, uuencode and broken base64",
       "From: PO-B\nSubject: names\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=b\n\n"
       "--b\nContent-Type: application/octet-stream\n"
       "Content-Disposition: attachment; filename*=utf-8''Gr%C3%BC%C3%9Fe.att\n"
       "Content-Transfer-Encoding: base64\n\nU3Rh\ndDog*L2I9Mgo\n"
       "--b\nContent-Type: application/octet-stream; name=\"=?utf-8?B?w6TDtsO8LmF0dA==?=\"\n"
       "Content-Transfer-Encoding: x-uuencode\n\nbegin 644 x\n+4W1A=#H@+V,],PH`\n`\nend\n"
       "--b--\n",
       "",
       // Base64 cut short of its last group: the decoded bytes before it.
       {{"Gr\xC3\xBC\xC3\x9F" "e.att", "Stat: /b="}, {"\xC3\xA4\xC3\xB6\xC3\xBC.att", "Stat: /c=3\n"}},
       {"Gr\xFC\xDF" "e.att", "\xE4\xF6\xFC.att"}},
  };
  // Session, container and position stay the same for all cases. The foreign messages reuse one
  // file name, so a message must be found as new even when an earlier one had its name.
  VIMSESSION s = Login();
  VIMCONTAINER c = Inbox(s);
  VIMPOSITION pos = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // An empty raw text stands for the program's own mail; the others are written straight into
    // new/, as another mail system would do.
    if (k.raw.empty())
      Deliver("stats", k.files);
    else
      std::ofstream(fs::path(m_po) / "mail/STATS/new/1000000000.M1P1.elsewhere", std::ios::binary) << k.raw;

    std::vector<PostOfficeMessageInfo> listed;
    ASSERT_EQ(PostOfficeList(m_po, "STATS", &listed), VIMSTS_SUCCESS);
    // Each round removes its message at the end, so exactly one is there.
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].text, k.text);
    ASSERT_EQ(listed[0].files.size(), k.files.size());
    for (size_t i = 0; i < k.files.size(); ++i) {
      EXPECT_EQ(listed[0].files[i].name, k.files[i].name);
      EXPECT_EQ(listed[0].files[i].data, k.files[i].data) << k.files[i].name;
    }

    VIMREF ref;
    uint16_t count, more;
    ASSERT_EQ(Next(c, &pos, &ref, &count, &more), VIMSTS_SUCCESS);
    ASSERT_EQ(count, 1);
    VIMMESSAGE m;
    ASSERT_EQ(VIMOpenMessage(c, &ref, 0, &m), VIMSTS_SUCCESS);
    // The second way to the same content: first the listing, now the calls the monitor uses.
    std::vector<PostOfficeFile> items = ReadItems(m);
    VIMCloseMessage(m);
    ASSERT_EQ(items.size(), k.files.size());
    for (size_t i = 0; i < k.files.size(); ++i) {
      // Only the names differ between the two ways; the data below is compared with the same
      // expected bytes.
      EXPECT_EQ(items[i].name, k.itemNames[i]);
      EXPECT_EQ(items[i].data, k.files[i].data) << k.files[i].name;
    }
    // Without this the next round would find two messages, or overwrite this one.
    ASSERT_EQ(VIMRemoveMessage(c, &ref), VIMSTS_SUCCESS);
  }
}

TEST_F(VimTest, ADeliveryInProgressIsReadContentionUntilItEnds) {
  Deliver("one", {{"QZMSTAT", "Stat: /rcdbeg=51\n"}});
  VIMSESSION s = Login();
  VIMCONTAINER c = Inbox(s);
  VIMPOSITION pos = 0;
  VIMREF ref;
  uint16_t count, more;
  VIMMESSAGE m;
  {
    // The lock stands for a delivery under way and ends with this block.
    PostOfficeDeliveryLock lock(m_po, "STATS");
    ASSERT_TRUE(lock.held());
    EXPECT_EQ(Next(c, &pos, &ref, &count, &more), VIMSTS_READ_CONTENTION);
    // The position has not moved, so the caller can simply repeat the call. The next call does so
    // and gets the message.
    EXPECT_EQ(pos, 0u);
  }
  ASSERT_EQ(Next(c, &pos, &ref, &count, &more), VIMSTS_SUCCESS);
  ASSERT_EQ(count, 1);
  ASSERT_EQ(VIMOpenMessage(c, &ref, 0, &m), VIMSTS_SUCCESS);
  VIMPOSITION ipos = 0;
  VIMITEMDESC desc;
  uint16_t icount = 1, imore;
  {
    // An open message is no protection: listing its items also has to wait while a delivery runs.
    PostOfficeDeliveryLock lock(m_po, "STATS");
    EXPECT_EQ(VIMEnumerateMessageItems(m, &ipos, 1, &icount, &desc, 13, 6, &imore), VIMSTS_READ_CONTENTION);
  }
  // The same call with the same position now gives the item, so the refused attempt skipped
  // nothing.
  ASSERT_EQ(VIMEnumerateMessageItems(m, &ipos, 1, &icount, &desc, 13, 6, &imore), VIMSTS_SUCCESS);
  EXPECT_STREQ(desc.name, "QZMSTAT");
  VIMCloseMessage(m);
}

// Adds what sending needs: a replaceable mail command and helpers that build a message in steps. A
// composed message belongs to the test until it is sent or closed.
class VimSendTest : public VimTest {
 protected:
  // A stand-in for the external mail command: writes its arguments, one a line, and its
  // standard input into files, and exits with the status given.
  void FakeSendmail(int exitStatus) {
    fs::path script = m_root / "sendmail";
    // The quotes around $@ keep each argument whole, so one with a blank in it would still take a
    // single line of the argv file.
    std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " << (m_root / "argv").string()
                          << "\ncat > " << (m_root / "stdin").string() << "\nexit " << exitStatus << "\n";
    // The library has to run the script, so it needs the permission to execute.
    fs::permissions(script, fs::perms::owner_all);
    // An earlier value is overwritten, so a test can switch to another exit status halfway.
    // TearDown removes the variable.
    setenv("BRISLE_SENDMAIL", script.c_str(), 1);
  }
  VIMSTATUS AddRecipient(VIMMESSAGE m, const char* name) {
    // Only a name is given and the address stays null. The library decides from the name whether
    // it is a local user or an outside address.
    VIMRECIPIENT r{VIMRCPTCLASS_NAME, {VIMCHARSET_ANSI, "", name}, {VIMCHARSET_ANSI, "", nullptr}};
    return VIMSetMessageRecipient(m, VIMRCPT_TO, &r);
  }
  VIMMESSAGE Compose(VIMSESSION s, const std::string& subject, const std::string& text) {
    VIMMESSAGE m = 0;
    EXPECT_EQ(VIMCreateMessage(s, "VIM_MAIL", &m), VIMSTS_SUCCESS);
    // The length is passed without a terminating NUL.
    EXPECT_EQ(VIMSetMessageHeader(m, VIMHDR_SUBJECT, uint16_t(subject.size()), subject.data()), VIMSTS_SUCCESS);
    // The buffer only points to the caller's text, which stays alive through the call below.
    VIMBUFFER body{uint32_t(text.size()), text.data()};
    EXPECT_EQ(VIMSetMessageItem(m, VIMITEMCLASS_NOTE, "VIM_TEXT", VIMCHARSET_ANSI, nullptr, &body), VIMSTS_SUCCESS);
    return m;
  }
};

TEST_F(VimSendTest, ALocalRecipientGetsTheMessageInTheirMailbox) {
  VIMSESSION s = Login();
  // An object name with a line break must not become a header of its own.
  VIMMESSAGE m = Compose(s, "TALWIEW: Error-PO\r\nBcc: victim@example.org", "Caf\xE9 down\r\n");
  // The spelling differs from the user's name on purpose; the To header checked below has Admin.
  EXPECT_EQ(AddRecipient(m, "admin"), VIMSTS_SUCCESS);
  // A refused recipient does not spoil the message: it can still be sent to the one accepted
  // before.
  EXPECT_EQ(AddRecipient(m, "NOBODY"), VIMSTS_UNKNOWN_RECIPIENT);
  EXPECT_EQ(AddRecipient(m, "../STATS"), VIMSTS_UNKNOWN_RECIPIENT);
  ASSERT_EQ(VIMSendMessage(m, 0, 0), VIMSTS_SUCCESS);
  EXPECT_EQ(VIMCloseMessage(m), VIMSTS_BAD_HANDLE);  // the library owns it now

  std::vector<PostOfficeMessageInfo> got;
  ASSERT_EQ(PostOfficeList(m_po, "Admin", &got), VIMSTS_SUCCESS);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].subject, "TALWIEW: Error-PO  Bcc: victim@example.org");
  // The sender is the user of the session; the message itself never sets one.
  EXPECT_EQ(got[0].from, "STATS");
  EXPECT_EQ(got[0].to, "Admin");
  // The body went in as ANSI, where \\xE9 is one byte, and comes back as UTF-8. Its CR LF is kept.
  EXPECT_EQ(got[0].text, "Caf\u00e9 down\r\n");
  EXPECT_TRUE(got[0].files.empty());
  std::string raw = ReadFile(fs::path(m_po) / "mail/Admin/new" / got[0].fileName);
  // The subject still contains the word, so the search looks for it at the start of a line, where
  // it would be a header. CR and LF have each become a blank.
  EXPECT_EQ(raw.find("\nBcc:"), std::string::npos);

  // A message checked and closed without sending leaves nothing behind.
  VIMMESSAGE check = 0;
  ASSERT_EQ(VIMCreateMessage(s, "VIM_MAIL", &check), VIMSTS_SUCCESS);
  EXPECT_EQ(AddRecipient(check, "NOBODY"), VIMSTS_UNKNOWN_RECIPIENT);
  // Without an accepted recipient there is nothing to send. The message stays with the caller, so
  // closing it succeeds, unlike after a send that worked.
  EXPECT_EQ(VIMSendMessage(check, 0, 0), VIMSTS_NO_RECIPIENTS);
  EXPECT_EQ(VIMCloseMessage(check), VIMSTS_SUCCESS);
  ASSERT_EQ(PostOfficeList(m_po, "Admin", &got), VIMSTS_SUCCESS);
  EXPECT_EQ(got.size(), 1u);
}

TEST_F(VimSendTest, OtherAddressesGoToTheMailCommandAsArguments) {
  FakeSendmail(0);
  VIMSESSION s = Login();
  VIMMESSAGE m = Compose(s, "TALWIEW: Warning", "queue is long");
  EXPECT_EQ(AddRecipient(m, "ops@example.org"), VIMSTS_SUCCESS);
  EXPECT_EQ(AddRecipient(m, "Admin"), VIMSTS_SUCCESS);
  // Each of these breaks the form of a plain address: a leading dash that a command could read as
  // an option, a blank, a second @, an empty domain, shell characters, a quoted local part.
  for (const char* bad : {"-oQ/tmp@x", "a b@example.org", "a@b@c", "x@", "a@b;rm -rf ~", "\"q\"@x"})
    EXPECT_EQ(AddRecipient(m, bad), VIMSTS_UNKNOWN_RECIPIENT) << bad;
  ASSERT_EQ(VIMSendMessage(m, 0, 0), VIMSTS_SUCCESS);

  // Only the outside address reaches the command; Admin is served locally. The -- ends the
  // options, so what follows can only be a recipient, and -f names the session's user as the
  // sender.
  EXPECT_EQ(ReadFile(m_root / "argv"), "-oi\n-f\nSTATS\n--\nops@example.org\n");
  std::string in = ReadFile(m_root / "stdin");
  EXPECT_NE(in.find("Subject: TALWIEW: Warning\n"), std::string::npos);
  // The header names both recipients, although each of the two ways of delivery serves only one.
  // The local one comes first even though it was added second.
  EXPECT_NE(in.find("To: Admin, ops@example.org\n"), std::string::npos);
  // The empty line between headers and body must be there, or the text would be read as a header.
  EXPECT_NE(in.find("\n\nqueue is long"), std::string::npos);
  std::vector<PostOfficeMessageInfo> local;
  ASSERT_EQ(PostOfficeList(m_po, "Admin", &local), VIMSTS_SUCCESS);
  EXPECT_EQ(local.size(), 1u);

  // A failing command is a failed send; the message stays with the caller.
  FakeSendmail(75);
  m = Compose(s, "again", "");
  EXPECT_EQ(AddRecipient(m, "ops@example.org"), VIMSTS_SUCCESS);
  // The exit status of the command decides: anything the script has read and stored counts for
  // nothing when it ends with 75.
  EXPECT_EQ(VIMSendMessage(m, 0, 0), VIMSTS_SEND_FAILED);
  EXPECT_EQ(VIMCloseMessage(m), VIMSTS_SUCCESS);
  // Now the command cannot even be started, which must give the same status as one that fails.
  setenv("BRISLE_SENDMAIL", (m_root / "no-such-command").c_str(), 1);
  m = Compose(s, "again", "");
  EXPECT_EQ(AddRecipient(m, "ops@example.org"), VIMSTS_SUCCESS);
  EXPECT_EQ(VIMSendMessage(m, 0, 0), VIMSTS_SEND_FAILED);
  char text[256], ext[256];
  // The extended text gives the system's reason for the last failure, which tells a missing
  // command from one that ran and failed.
  ASSERT_EQ(VIMStatusText(s, VIMSTS_SEND_FAILED, 256, text, 256, ext), VIMSTS_SUCCESS);
  EXPECT_STREQ(ext, "No such file or directory");
  VIMCloseMessage(m);
}

}  // namespace
