// The checksum, stored passwords, scrambling, the path shortening and the prompt of
// protected tables, and the password block of a .DBF header.
#include <cstring>
#include <string>
#include <vector>

#include "core/dos.h"
#include "engine/password.h"
#include "fixture.h"

namespace {

// These tests call the password functions directly, from plain byte buffers up to a header written
// to a real file. Encoded passwords are 17 bytes, the length first, and they pass from
// EncodePassword to the comparison, the scramble key and the header block. Two pieces of state
// outlive a call: the checksum position, which each add or subtract moves on, and the installed
// prompt, which a test must clear when it is done. Words joins the 18 accumulator bytes, low byte
// first, into the nine words the checksum tests compare.
std::vector<uint16_t> Words(const uint8_t acc[18]) {
  std::vector<uint16_t> w(9);
  for (int i = 0; i < 9; ++i) w[i] = static_cast<uint16_t>(acc[2 * i] | acc[2 * i + 1] << 8);
  return w;
}

TEST(Checksum, AddsFromThePositionSkippingByteZeroAndWrapsWords) {
  // 12 bytes from word 7: bytes 1..11 go to words 7, 8, 0, 1, ... 6, 7, 8 and the
  // position ends on word 0.
  uint8_t acc[18] = {};
  std::vector<uint8_t> data(12);
  for (int i = 0; i < 12; ++i) data[i] = static_cast<uint8_t>(0xF0 + i);
  ChecksumSetPosition(7);
  ChecksumAdd(acc, data.data(), 12);
  std::vector<uint16_t> want(9, 0);
  // Word 7 gets bytes 1 and 10 (0xF1 + 0xFA = 0x1EB) and word 8 bytes 2 and 11, so carries into
  // the high byte are covered too; the other seven words get one byte each.
  for (int i = 1, w = 7; i < 12; ++i, w = (w + 1) % 9) want[w] += data[i];
  EXPECT_EQ(Words(acc), want);
  EXPECT_EQ(ChecksumPosition(), 0);

  // Sums wrap at 16 bits, and subtracting the same bytes from the same start undoes them.
  uint8_t big[18];
  std::memset(big, 0xFF, sizeof big);
  // The leading 0 is the byte that is skipped, so only the 1 is added: word 3 goes from 0xFFFF to
  // 0.
  std::vector<uint8_t> two = {0, 1};
  ChecksumSetPosition(3);
  ChecksumAdd(big, two.data(), 2);
  EXPECT_EQ(Words(big)[3], 0);
  // The adds have moved the shared position on; without going back to 7 the bytes would be taken
  // from other words than they were added to.
  ChecksumSetPosition(7);
  ChecksumSubtract(acc, data.data(), 12);
  EXPECT_EQ(Words(acc), std::vector<uint16_t>(9, 0));
}

TEST(StoredPassword, EncodesUpperCasedAndComparesCaseBlind) {
  uint8_t a[17], b[17], c[17], empty[17];
  EncodePassword("abcdefghijklmnopq", a);  // 17 typed: the 17th is not kept
  EncodePassword("ABCDEFGHIJKLMNOP", b);
  EncodePassword("ABCDEFGHIJKLMNOX", c);
  EncodePassword("", empty);
  EXPECT_EQ(a[0], 16);
  EXPECT_EQ(std::memcmp(a, b, 17), 0);
  EXPECT_NE(a[1], 'A');  // not stored as typed
  EXPECT_EQ(ComparePasswords(a, b), 1);
  EXPECT_EQ(ComparePasswords(a, c), 0);
  EXPECT_EQ(empty[0], 255);
  EXPECT_EQ(ComparePasswords(empty, empty), 1);
  EXPECT_EQ(ComparePasswords(empty, a), 0);
}

TEST(Scramble, RoundTripsUnderEveryPasswordAndKeysDiffer) {
  std::vector<uint8_t> plain(256);
  for (int i = 0; i < 256; ++i) plain[i] = static_cast<uint8_t>(i);
  int distinct = 0;
  ScrambleKey first{};
  for (const char* text : {"", "a", "SECRET", "secret2", "0123456789ABCDEF"}) {
    uint8_t pw[17];
    EncodePassword(text, pw);
    ScrambleKey key;
    DeriveScrambleKey(&key, pw);
    EXPECT_GE(key.shift, 1);
    EXPECT_LE(key.shift, 7);
    std::vector<uint8_t> buf = plain;
    ScrambleBytes(key, buf.data(), 256);
    EXPECT_NE(buf, plain);
    UnscrambleBytes(key, buf.data(), 256);
    EXPECT_EQ(buf, plain);
    // Counts the first key and then each key whose mask differs from it, not the masks that differ
    // among themselves. While the count is 1, first is set again, but only to a key with the same
    // mask.
    if (distinct == 0 || key.mask != first.mask) ++distinct;
    if (distinct == 1) first = key;
  }
  EXPECT_GT(distinct, 1);
}

// A cut path keeps the file name and its last directory. The drive is kept too, while a path
// without one starts with a backslash. The file name itself is never cut, so the last case comes
// out longer than it went in.
TEST(ShortenPath, KeepsShortPathsAndCutsLongOnes) {
  struct Case {
    const char* path;
    const char* want;
  } cases[] = {
      {"C:\\DATA\\STATS\\CONN.DBF", "C:\\DATA\\STATS\\CONN.DBF"},
      {"C:\\MONITOR\\DATA\\STATISTICS\\DAILY\\CONN.DBF", "C:\\...\\DAILY\\CONN.DBF"},
      {"\\\\SERVER\\SHARE\\MONITOR\\DATA\\STATISTICS\\CONN.DBF", "\\...\\STATISTICS\\CONN.DBF"},
      {"VERYLONGFILENAMEWITHOUTANYDIRECTORY.DBF", "\\...\\VERYLONGFILENAMEWITHOUTANYDIRECTORY.DBF"},
  };
  for (const Case& c : cases) {
    char out[145];
    ShortenPath(c.path, out);
    EXPECT_STREQ(out, c.want) << c.path;
  }
}

int g_answer = 1;
std::string g_shown;
// Fills in the text whatever it answers, so the cases that fail also show that text from a refused
// prompt is not passed on.
int Prompt(const char* shortPath, char* text) {
  g_shown = shortPath;
  std::strcpy(text, "Secret");
  return g_answer;
}

TEST(AskTablePassword, MapsThePromptsAnswers) {
  uint8_t out[17], want[17];
  EncodePassword("SECRET", want);
  SetTablePasswordPrompt(nullptr);
  // With no prompt installed the result is the same as for a prompt that answers -1.
  EXPECT_EQ(AskTablePassword("C:\\T.DBF", out), DB_NO_MEMORY);
  SetTablePasswordPrompt(Prompt);
  struct Case {
    int answer;
    int16_t rc;
  } cases[] = {{1, 0}, {0, DB_CANCELLED}, {-1, DB_NO_MEMORY}};
  for (const Case& c : cases) {
    g_answer = c.answer;
    EXPECT_EQ(AskTablePassword("C:\\MONITOR\\DATA\\STATISTICS\\DAILY\\CONN.DBF", out), c.rc);
    EXPECT_EQ(g_shown, "C:\\...\\DAILY\\CONN.DBF");
    if (c.rc == 0) EXPECT_EQ(ComparePasswords(out, want), 1);
    else EXPECT_EQ(out[0], 0);
  }
  SetTablePasswordPrompt(nullptr);
}

class PasswordBlockTest : public LayerTest {};

TEST_F(PasswordBlockTest, ReadsCheckedPasswordsAndRefusesReadOnlyWithoutFull) {
  // A header of two fields: the block sits at 32 x 2 + 33 = 97.
  const std::string path = Path("P.DBF");
  uint8_t ro[17], full[17];
  EncodePassword("reader", ro);
  EncodePassword("writer", full);
  std::vector<uint8_t> header(97 + kPasswordBlockSize, 0);
  header[15] = 'L';
  PasswordBlockEncode(ro, full, header.data() + 97);
  int16_t h = -1;
  ASSERT_EQ(DosCreateFile(path.c_str(), &h), 0);
  uint32_t put = 0;
  ASSERT_EQ(DosWriteFile(h, header.data(), static_cast<uint32_t>(header.size()), &put), 0);

  // Only the file and the field count are set: the count gives the block's place, and the
  // protection mark is read from the file, as the last part shows by changing byte 15 there alone.
  DbfTable t{};
  t.file = h;
  t.fieldCount = 2;
  uint8_t a[17], b[17];
  ASSERT_EQ(DbfPasswordBlock(&t, a, b), 0);
  EXPECT_EQ(ComparePasswords(a, ro), 1);
  EXPECT_EQ(ComparePasswords(b, full), 1);

  // A damaged character fails its check: that password reads as absent.
  header[97 + 64 + 2] ^= 1;
  uint32_t pos = 0;
  // Back to the start, so that the changed header overwrites the old one.
  DosSeekFile(h, 0, &pos);
  DosWriteFile(h, header.data(), static_cast<uint32_t>(header.size()), &put);
  ASSERT_EQ(DbfPasswordBlock(&t, a, b), 0);
  // The changed byte is 66 bytes into the block, in the full password's part, so the read-only
  // password still reads.
  EXPECT_EQ(a[0], ro[0]);
  EXPECT_EQ(b[0], 0);
  // With no full password a read-only one is refused, and clearing it is no change.
  uint8_t none[17] = {};
  EXPECT_EQ(DbfWritePassword(&t, ro), DB_BAD_ARG);
  EXPECT_EQ(DbfWritePassword(&t, none), 0);

  // Not protected: no passwords, whatever the block holds.
  header[15] = 0;
  // Both passwords are made whole again, so that only the cleared byte 15 can account for the
  // empty answers.
  PasswordBlockEncode(ro, full, header.data() + 97);
  DosSeekFile(h, 0, &pos);
  DosWriteFile(h, header.data(), static_cast<uint32_t>(header.size()), &put);
  ASSERT_EQ(DbfPasswordBlock(&t, a, b), 0);
  EXPECT_EQ(a[0], 0);
  EXPECT_EQ(b[0], 0);
  DosCloseFile(h);
}

}  // namespace
