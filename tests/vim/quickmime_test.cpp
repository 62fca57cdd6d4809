// The quick reader of simple messages against the MIME library: every message it accepts
// must give the library's files, and whatever it refuses must still be read (by the
// library) when only the files are asked for.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "quickmime.h"
#include "store.h"

namespace fs = std::filesystem;

namespace {

// Top-level headers of a message of the usual shape, up to its Content-Type.
const std::string kTop =
    "Date: Sun, 27 Dec 2026 13:52:49 +0000\n"
    "From: Router statistics <Arnholt@brisle.invalid>\n"
    "Subject: Statistics Arnholt\n"
    "To: STATS\n"
    "MIME-Version: 1.0\n";
// Each part starts with its own delimiter line and ends with an empty line, whose LF belongs to
// the next delimiter. The pieces can therefore be joined, left out or repeated freely.
const std::string kText = "--b1\nContent-Type: text/plain; charset=utf-8\n\nRouter statistics of Arnholt.\n\n";
// The name stands on both the type and the disposition, so a case can drop or change either one.
// The base64 data takes two lines of 24 and 20 characters, and the padding cases replace the
// second.
const std::string kFile =
    "--b1\nContent-Type: application/octet-stream; name=QZMSTAT\n"
    "Content-Disposition: attachment; filename=QZMSTAT\nContent-Transfer-Encoding: base64\n\n"
    "U3RhdDogL3JjZGJlZz01MQpT\ndGF0OiAvbGlzdD00LjgK\n\n";
// This ends with the empty line that closes the top-level headers, so a case that adds a header
// puts it in front of this piece.
const std::string kMixed = "Content-Type: multipart/mixed; boundary=\"b1\"\n\n";
const std::string kEnd = "--b1--\n";

// m with its first from replaced.
std::string Replace(std::string m, const std::string& from, const std::string& to) {
  // Only the first match is replaced. A piece that is not found fails the test but returns m
  // unchanged, so the remaining cases still run. An empty piece matches at 0, which is how
  // With("", "") gives the usual message untouched.
  size_t at = m.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? m : m.replace(at, from.size(), to);
}

// The usual message with one piece replaced.
std::string With(const std::string& from, const std::string& to) {
  // The parts are joined before the search, so a replaced piece may reach over the seam between
  // two of them.
  return Replace(kTop + kMixed + kText + kFile + kEnd, from, to);
}

// The usual message with another boundary.
std::string WithBoundary(const std::string& boundary) {
  std::string m = With("", "");
  // The boundary occurs in the header and in each delimiter line, and all of them must change
  // together. The search goes on behind the inserted text: with \"b1-\" it would otherwise find
  // the same b1 again and never end.
  for (size_t at = 0; (at = m.find("b1", at)) != std::string::npos; at += boundary.size()) m.replace(at, 2, boundary);
  return m;
}

// Gives each test a directory of its own for the message file, since the library parser is called
// with a path while the quick reader is called with bytes in memory.
class QuickMimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string base = getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp";
    // mkdtemp writes the final name over the X characters, so it needs a string that can be
    // changed.
    std::string tmpl = base + "/quickmimeXXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    m_dir = tmpl;
  }
  void TearDown() override { fs::remove_all(m_dir); }

  // Checks the reader's answer on message, and that its files are the library's.
  void Check(const std::string& label, const std::string& message, bool accepted) {
    // Names the case in each failure below, since all cases of a table run through the same lines.
    SCOPED_TRACE(label);
    const std::string path = (m_dir / "msg").string();
    std::ofstream(path, std::ios::binary) << message;
    PostOfficeMessageInfo library, filesOnly;
    // The library's full parse is the reference for both comparisons. Its status is kept and not
    // asserted here, because a refused message need not parse successfully.
    const VIMSTATUS status = vimstore::ParseMessageFile(path, &library, vimstore::MessageParts::All);
    std::vector<PostOfficeFile> quick;
    // The answer itself is tested first. A failed ASSERT leaves only this function, so the next
    // case of the table still runs.
    ASSERT_EQ(vimstore::QuickMessageFiles(message.data(), message.size(), &quick), accepted);
    // What the quick reader left in its list after a refusal is not looked at; only an accepted
    // message has files to compare.
    if (accepted) {
      ASSERT_EQ(status, VIMSTS_SUCCESS);
      // The counts must agree before the loop, which uses one index for both lists.
      ASSERT_EQ(quick.size(), library.files.size());
      for (size_t i = 0; i < quick.size(); ++i) {
        EXPECT_EQ(quick[i].name, library.files[i].name) << i;
        EXPECT_EQ(quick[i].data, library.files[i].data) << i;
      }
    }
    // The intake's own call, quick or not, gives what the library gives.
    ASSERT_EQ(vimstore::ParseMessageFile(path, &filesOnly, vimstore::MessageParts::FilesOnly), status);
    // This holds for refused messages too, so a fallback that lost or renamed a file would show
    // here.
    ASSERT_EQ(filesOnly.files.size(), library.files.size());
    for (size_t i = 0; i < filesOnly.files.size(); ++i) {
      EXPECT_EQ(filesOnly.files[i].name, library.files[i].name) << i;
      EXPECT_EQ(filesOnly.files[i].data, library.files[i].data) << i;
    }
  }
  fs::path m_dir;
};

// Ties the quick reader to the composer: mail this library writes with files must be accepted, or
// the quick path would not serve the program's own mail.
TEST_F(QuickMimeTest, ComposedStatisticsMailIsReadQuickly) {
  std::string stats;
  // The file is several thousand bytes long, so its base64 data runs over many lines.
  for (int i = 0; i < 120; ++i) stats += "Stat: /rcdbeg=" + std::to_string(i) + "\nStat: /local=Arnholt\n";
  std::string binary;
  // All 256 byte values occur, NUL and those above 127 included. 256 leaves a remainder of one
  // when divided by three, which pads with two =, and the first 254 bytes leave two, which pads
  // with one.
  for (int i = 0; i < 256; ++i) binary.push_back(char(i));
  // Sizes with every remainder of three, so each form of padding occurs; an empty file.
  std::vector<PostOfficeFile> files = {{"QZMSTAT", stats}, {"KYV4245.ATT", binary}, {"A.B", binary.substr(0, 254)},
                                       {"EMPTY", ""}};
  Check("one file", vimstore::ComposeMessage("Router statistics <Arnholt@brisle.invalid>", {"STATS"},
                                             "Statistics Arnholt", "Router statistics of Arnholt.", {files[0]}),
        true);
  // A sender without an address, two recipients, an empty body text and an empty file still count
  // as the usual shape.
  Check("four files", vimstore::ComposeMessage("Router statistics", {"STATS", "Admin"}, "Statistics", "", files),
        true);
  // Without files the composer writes a single text part, which is the library's.
  Check("no files", vimstore::ComposeMessage("X", {"STATS"}, "Statistics", "text", {}), false);
}

// Sets the least the quick reader has to take. Acceptance alone is not enough, as Check also
// compares each name and each byte with the library's.
TEST_F(QuickMimeTest, AcceptedShapesMatchTheLibrary) {
  // Most rows change one piece of the usual message, so a failing label points at the cause. The
  // first match counts: \"name=QZMSTAT\" with its LF hits the type line, while
  // \"filename=QZMSTAT\" hits the disposition. Base64 groups of four may run over line ends, as in
  // the row that puts the second = on a line of its own.
  const struct {
    const char* label;
    std::string message;
  } cases[] = {
      {"usual", With("", "")},
      {"unquoted boundary", With("boundary=\"b1\"", "boundary=b1")},
      {"no MIME-Version", With("MIME-Version: 1.0\n", "")},
      {"folded subject", With("Subject: Statistics Arnholt\n", "Subject: Statistics\n\tArnholt\n")},
      {"lower-case header names", With("Content-Type: multipart", "content-type: multipart")},
      {"name on the type only", With("Content-Disposition: attachment; filename=QZMSTAT\n", "")},
      {"disposition without name", With("; filename=QZMSTAT", "")},
      {"disposition name wins", With("filename=QZMSTAT", "filename=\"other name.att\"")},
      {"quoted name", With("name=QZMSTAT\n", "name=\"Q Z;M\"\n")},
      {"token specials in name", With("filename=QZMSTAT", "filename=a.b-c_d~e!#$%&'*+^`{|}")},
      {"quoted-printable text", With("utf-8\n\n", "utf-8\nContent-Transfer-Encoding: quoted-printable\n\n")},
      {"text without charset", With("text/plain; charset=utf-8", "text/plain")},
      {"file part only", kTop + kMixed + kFile + kEnd},
      {"text part only", kTop + kMixed + kText + kEnd},
      {"two files", kTop + kMixed + kText + kFile + kFile + kEnd},
      {"no LF after the end", kTop + kMixed + kText + kFile + "--b1--"},
      {"padding", With("dGF0OiAvbGlzdD00LjgK\n", "dGF0OiAvbGlzdD00Lg==\n")},
      {"one-byte padding", With("dGF0OiAvbGlzdD00LjgK\n", "dGF0OiAvbGlzdD00Ljg=\n")},
      {"padding split over lines", With("dGF0OiAvbGlzdD00LjgK\n", "dGF0OiAvbGlzdD00Lg=\n=\n")},
      {"line lengths and empty lines", With("dGF0OiAvbGlzdD00LjgK\n", "d\n\nGF0OiAvbGlzdD00\nLjgK\n\n\n")},
      {"unused low bits", With("dGF0OiAvbGlzdD00LjgK\n", "dGF0OiAvbGlzdD00Lh==\n")},
      {"tabs", With("Content-Type: multipart/mixed; boundary", "Content-Type:\tmultipart/mixed;\tboundary")},
      {"boundary with specials", WithBoundary("=-a'()+_,./:?b")},
      {"longest boundary", WithBoundary(std::string(70, 'b'))},
  };
  // The rows share one message file, which Check writes anew each time.
  for (const auto& c : cases) Check(c.label, c.message, true);
}

// A refusal is no error: it hands the message to the library. What must not happen is that the
// quick reader accepts one of these and gives an answer of its own.
TEST_F(QuickMimeTest, UnusualShapesGoToTheLibrary) {
  // Several rows sit just past an accepted one: a boundary of 71 characters against 70, or three =
  // against two. In \"length not four\" the data has 24 + 21 = 45 characters, one more than whole
  // groups. The NUL row gives the length 20 explicitly, because a string made from the bare
  // literal would end at the NUL.
  const struct {
    const char* label;
    std::string message;
  } cases[] = {
      {"CRLF lines", [] {
         std::string m = With("", ""), out;
         // Both branches must be strings for the conditional to have one type, hence the string of
         // a single character.
         for (char ch : m) out += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
         return out;
       }()},
      {"mbox first line", "From someone Sun Dec 27 13:52:49 2026\n" + With("", "")},
      {"blank first line", "\n" + With("", "")},
      {"duplicate type", With(kMixed, "Content-Type: text/plain\n" + kMixed)},
      {"duplicate encoding", With("base64\n", "base64\nContent-Transfer-Encoding: base64\n")},
      {"folded type", With("mixed; boundary", "mixed;\n boundary")},
      {"top-level encoding", With(kMixed, "Content-Transfer-Encoding: 7bit\n" + kMixed)},
      {"top-level text", With("multipart/mixed; boundary=\"b1\"", "text/plain")},
      {"alternative", With("multipart/mixed", "multipart/alternative")},
      {"other parameter", With("boundary=\"b1\"", "boundary=\"b1\"; charset=x")},
      {"nested multipart", With("text/plain; charset=utf-8", "multipart/mixed; boundary=b2")},
      {"message part", With("text/plain; charset=utf-8", "message/rfc822")},
      {"quoted-printable file", With("Encoding: base64", "Encoding: quoted-printable")},
      {"text with a name", With("text/plain; charset=utf-8", "text/plain; name=NOTE.TXT")},
      {"text with a disposition", With("charset=utf-8\n", "charset=utf-8\nContent-Disposition: inline\n")},
      {"encoded word", With("filename=QZMSTAT", "filename=\"=?utf-8?q?QZ=41?=\"")},
      {"continued parameter", With("filename=QZMSTAT", "filename*=utf-8''QZ%41")},
      {"backslash", With("filename=QZMSTAT", "filename=\"QZ\\\"M\"")},
      {"eight-bit name", With("filename=QZMSTAT", "filename=\"QZ\xc3\x84M\"")},
      {"empty name", With("filename=QZMSTAT", "filename=\"\"")},
      {"no name", Replace(With("; name=QZMSTAT", ""), "; filename=QZMSTAT", "")},
      {"bad base64 character", With("dGF0OiAvbGlzdD00LjgK", "dGF0OiAvbGlzdD00Lj*K")},
      {"padding inside", With("dGF0OiAvbGlzdD00LjgK", "dGH4GiQt==vkrY49WfbV")},
      {"data after padding", With("dGF0OiAvbGlzdD00LjgK\n", "dGF0OiAvbGlzdD00Lg==\nYWI=\n")},
      {"three padding", With("dGF0OiAvbGlzdD00LjgK\n", "dGF0OiAvbGlzdD00L===\n")},
      {"length not four", With("dGF0OiAvbGlzdD00LjgK", "dGJ0ExVzlPuklY90SzuZp")},
      {"blank in base64", With("dGF0OiAvbGlzdD00LjgK", "dGF0OiAv bGlzdD00LjgK")},
      {"boundary with trailing blank", With("\n--b1\nContent-Type: app", "\n--b1 \nContent-Type: app")},
      {"end with trailing text", With(kEnd, "--b1-- done\n")},
      {"missing end", kTop + kMixed + kText + kFile},
      {"epilogue", With(kEnd, kEnd + "after\n")},
      {"preamble", With(kMixed, kMixed + "This is a message in parts.\n")},
      {"NUL byte", With("Router statistics of", std::string("Router\0statistics of", 20))},
      {"empty part", With(kEnd, "--b1\n\n" + kEnd)},
      {"part without type", With("Content-Type: text/plain; charset=utf-8\n", "")},
      {"other part header", With("charset=utf-8\n", "charset=utf-8\nContent-ID: <x>\n")},
      {"blank continuation line", With("Subject: Statistics Arnholt\n", "Subject: Statistics Arnholt\n \n")},
      {"header name of a digit", With("To: STATS\n", "1To: STATS\n")},
      {"boundary ending in -", WithBoundary("b1-")},
      {"boundary too long", WithBoundary(std::string(71, 'b'))},
  };
  // Check expects the refusal and then still compares the files-only call with the library.
  for (const auto& c : cases) Check(c.label, c.message, false);
}

}  // namespace
