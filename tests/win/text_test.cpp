/*
 * Checks the text functions for Windows code page 1252: letter case and classes, sort order,
 * copying, formatting, and conversion to and from the OEM pages and UTF-8. Where the range is
 * small enough the tests walk through all byte values and count the results; elsewhere they use
 * tables of chosen cases. The OEM code page is a setting shared by the whole process, so a test
 * that converts sets the page it needs first.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "win/text.h"

namespace {

// Lets the tables hold bytes as ints from 0 to 255, since a plain char may be signed and would
// turn 0xE9 negative.
char C(int byte) { return static_cast<char>(byte); }
// Built from a list of bytes so that the result can hold a NUL in the middle, where a string made
// from a plain literal would end.
std::string S(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += C(b);
  return s;
}

TEST(Text, CaseAndClasses) {
  // The distance between the cases is not constant: 0xE9 and 0xC9 are 0x20 apart, 0x9A and 0x8A
  // 0x10, 0xFF and 0x9F 0x60. Flipping one bit would not do for all of them.
  struct Case {
    int lower, upper;
  } pairs[] = {{'a', 'A'}, {'z', 'Z'}, {0xE9, 0xC9}, {0xFE, 0xDE}, {0x9A, 0x8A}, {0x9C, 0x8C},
               {0x9E, 0x8E}, {0xFF, 0x9F}};
  for (const Case& c : pairs) {
    EXPECT_EQ(WinUpperChar(C(c.lower)), C(c.upper)) << c.lower;
    EXPECT_EQ(WinLowerChar(C(c.upper)), C(c.lower)) << c.upper;
    EXPECT_TRUE(IsCharLower(C(c.lower)) && IsCharUpper(C(c.upper))) << c.lower;
  }
  // No partner: the letters ß µ ƒ, the signs × ÷, digits and punctuation stay as they are.
  for (int b : {0xDF, 0xB5, 0x83, 0xD7, 0xF7, int{'1'}, int{'['}, 0xAA}) {
    EXPECT_EQ(WinUpperChar(C(b)), C(b)) << b;
    EXPECT_EQ(WinLowerChar(C(b)), C(b)) << b;
  }
  EXPECT_TRUE(IsCharAlpha(C(0xDF)) && IsCharAlpha(C(0xAA)) && IsCharAlpha(C(0x83)));
  // 0xAA, the feminine ordinal sign, counts as a letter but as neither upper nor lower case.
  EXPECT_FALSE(IsCharAlpha(C(0xD7)) || IsCharAlpha('5') || IsCharUpper(C(0xAA)) || IsCharLower(C(0xAA)));
  EXPECT_TRUE(IsCharAlphaNumeric('5') && IsCharAlphaNumeric(C(0xF1)));
  // 0xB2, the superscript two, is not taken for a digit.
  EXPECT_FALSE(IsCharAlphaNumeric('_') || IsCharAlphaNumeric(C(0xB2)));

  // The space after \xe9 also ends the escape, which would otherwise take in any hex digits that
  // follow. The conversion works in place and returns the pointer it was given.
  char text[] = "caf\xe9 \xdf-x";
  EXPECT_EQ(AnsiUpper(text), text);
  EXPECT_STREQ(text, "CAF\xc9 \xdf-X");
  EXPECT_STREQ(AnsiLower(text), "caf\xe9 \xdf-x");
  // The character form: a value below 0x10000 in the pointer.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(AnsiUpper(reinterpret_cast<LPSTR>(uintptr_t{0xE0}))), 0xC0u);
  // The buffer form goes by its count and does not stop at a NUL, so the letters behind it are
  // converted too.
  char buff[] = {'a', 0, 'b', C(0xE4)};
  EXPECT_EQ(AnsiUpperBuff(buff, 4), 4u);
  EXPECT_EQ(std::string(buff, 4), S({'A', 0, 'B', 0xC4}));
}

TEST(Text, CollationWeights) {
  // Every byte but NUL has a weight; only the two cases of a letter share one.
  std::set<int> seen;
  int shared = 0;
  for (int b = 1; b < 256; ++b) {
    int w = WinCollationWeight(static_cast<unsigned char>(b));
    ASSERT_GT(w, 0) << b;
    // The same byte in the other case, or the byte itself when it has none.
    unsigned char partner = static_cast<unsigned char>(IsCharLower(C(b)) ? WinUpperChar(C(b)) : WinLowerChar(C(b)));
    if (partner != b) {
      EXPECT_EQ(w, WinCollationWeight(partner)) << b;
      // Counted at the lower-case byte only, so each pair adds one.
      if (IsCharLower(C(b))) ++shared;
    } else {
      EXPECT_TRUE(seen.insert(w).second) << "weight shared by byte " << b;
    }
  }
  EXPECT_EQ(WinCollationWeight(0), 0);
  // 26 pairs in ASCII, 30 among 0xE0 to 0xFE (31 bytes less the division sign), and 4 more whose
  // lower-case bytes are 0x9A, 0x9C, 0x9E and 0xFF.
  EXPECT_EQ(shared, 26 + 30 + 4);
}

TEST(Text, CompareOrder) {
  // Case decides in lstrcmp only when the weights tie, and then lower case comes first. "ABC"
  // against "abd" is settled by c before d; "aBc" against "abC" ties, and the first difference in
  // case, B against b, gives 1.
  struct Case {
    std::string a, b;
    int cmpi, cmp;
  } cases[] = {
      {"", "", 0, 0},
      {"", "a", -1, -1},
      {"ab", "abc", -1, -1},
      {"abc", "ABC", 0, -1},
      {"ABC", "abd", -1, -1},
      {"aBc", "abC", 0, 1},
      {"a", "B", -1, -1},
      {"Z", "a", 1, 1},
      {"\x01", " ", -1, -1},
      {" ", "!", -1, -1},
      {"~", "0", -1, -1},
      {"9", "A", -1, -1},
      {"1", "\xb9", -1, -1},     // ¹ right after 1
      {"\xb9", "2", -1, -1},
      {"e", "\xe9", -1, -1},     // é after e
      {"\xc9", "\xe9", 0, 1},    // É and é
      {"\xe9", "f", -1, -1},
      {"\xe9t\xe9", "ETE", 1, 1},
      {"s", "\xdf", -1, -1},     // ß after s, before t
      {"\xdf", "t", -1, -1},
      {"\x9f", "\xff", 0, 1},    // Ÿ and ÿ
      {"z", "\x8e", -1, -1},     // Ž after z
      {"\x9e", "\xfe", -1, -1},  // then Þ
  };
  // Each pair is also compared the other way round and must give the negated result, as a sort
  // relies on.
  for (const Case& c : cases) {
    EXPECT_EQ(lstrcmpi(c.a.c_str(), c.b.c_str()), c.cmpi) << c.a << " / " << c.b;
    EXPECT_EQ(lstrcmpi(c.b.c_str(), c.a.c_str()), -c.cmpi) << c.b << " / " << c.a;
    EXPECT_EQ(lstrcmp(c.a.c_str(), c.b.c_str()), c.cmp) << c.a << " / " << c.b;
    EXPECT_EQ(lstrcmp(c.b.c_str(), c.a.c_str()), -c.cmp) << c.b << " / " << c.a;
  }
  EXPECT_EQ(lstrcmpi(nullptr, ""), 0);
}

TEST(Text, CopyAndLength) {
  char buf[8] = "xxxxxxx";
  // The count includes the NUL, so 5 leaves room for four characters.
  EXPECT_STREQ(lstrcpyn(buf, "abcdefghij", 5), "abcd");
  EXPECT_STREQ(lstrcpyn(buf, "ab", 5), "ab");
  EXPECT_STREQ(lstrcpyn(buf, "zz", 0), "ab");  // nothing written
  // Relies on the "ab" that the zero-length copy left in place.
  EXPECT_STREQ(lstrcat(buf, "cd"), "abcd");
  EXPECT_STREQ(lstrcpy(buf, "q"), "q");
  EXPECT_EQ(lstrlen(nullptr), 0);
  EXPECT_EQ(lstrlen("abc"), 3);
  const char* text = "ab";
  EXPECT_EQ(AnsiNext(text), text + 1);
  // At the terminating NUL the pointer stays put, so a loop cannot step past the end; AnsiPrev
  // likewise stops at the start.
  EXPECT_EQ(AnsiNext(text + 2), text + 2);
  EXPECT_EQ(AnsiPrev(text, text + 1), text);
  EXPECT_EQ(AnsiPrev(text, text), text);
}

// The arguments pass through an ellipsis without conversion to what the format expects, so callers
// must give each one the right type, as the LONG and DWORD values below do. The returned count is
// checked against the text's real length on each call.
std::string Format(const char* format, ...) {
  char buf[WinFormatLimit + 16];
  va_list args;
  va_start(args, format);
  int n = wvsprintf(buf, format, args);
  va_end(args);
  EXPECT_EQ(n, static_cast<int>(strlen(buf)));
  return buf;
}

TEST(Text, Format) {
  // The sign counts towards the width, so -42 in %05d gives -0042. The smallest LONG is written as
  // a subtraction because 2147483648 does not fit an int.
  EXPECT_EQ(Format("%d|%5d|%-5d|%05d|%ld", -42, 42, 42, -42, LONG{-2147483647 - 1}), "-42|   42|42   |-0042|-2147483648");
  // A width is only a minimum: %04u prints all six digits of 123456.
  EXPECT_EQ(Format("%u|%02u|%04u|%lu", 7u, 7u, 123456u, DWORD{4294967295u}), "7|07|123456|4294967295");
  EXPECT_EQ(Format("%x|%X|%04X|%lx", 255u, 255u, 0xABu, DWORD{0xDEADBEEF}), "ff|FF|00AB|deadbeef");
  // For strings the precision cuts, so %.2s makes "ab" of "abc", and a null pointer prints as
  // (null).
  EXPECT_EQ(Format("[%s][%6s][%-6s][%.2s][%s]", "ab", "ab", "ab", "abc", static_cast<const char*>(nullptr)),
            "[ab][    ab][ab    ][ab][(null)]");
  // An unknown conversion is copied as it stands.
  EXPECT_EQ(Format("%c%c 100%% %q", 'o', 'k'), "ok 100% %q");
  EXPECT_EQ(Format("%.3d", 5), "005");
  // Output beyond the limit is cut, with the last place kept for the NUL.
  std::string longText(2000, 'x');
  EXPECT_EQ(Format("%s", longText.c_str()).size(), static_cast<size_t>(WinFormatLimit - 1));
}

// For every byte of each page: exactly the characters both pages hold (ASCII, and 54 of
// 1252's upper half in 437, 97 in 850) come back unchanged from a round trip.
TEST(Text, OemAnsiRoundTripForEveryByte) {
  for (int cp : {437, 850}) {
    WinSetOemCodePage(cp);
    ASSERT_EQ(WinOemCodePage(), cp);
    int ansiKept = 0, oemKept = 0;
    for (int b = 0; b < 256; ++b) {
      char a = C(b), o, back;
      // There and back from the 1252 side; the second half of the loop starts from the OEM side
      // with the same byte value.
      AnsiToOemBuff(&a, &o, 1);
      OemToAnsiBuff(&o, &back, 1);
      if (back == a) ++ansiKept;
      char oem = C(b), ansi, again;
      OemToAnsiBuff(&oem, &ansi, 1);
      AnsiToOemBuff(&ansi, &again, 1);
      if (again == oem) ++oemKept;
      if (b < 0x80) {
        EXPECT_TRUE(o == a && ansi == oem) << b;
      }
    }
    // That is 182 bytes for page 437 and 225 for page 850.
    EXPECT_EQ(ansiKept, cp == 437 ? 128 + 54 : 128 + 97) << cp;
    // Shared characters pair up one to one, so both directions keep the same number.
    EXPECT_EQ(oemKept, ansiKept) << cp;
  }
  struct Case {
    // A character the page lacks becomes a similar one where there is one: 0xC3, A with a tilde,
    // is plain A in 437 but has its own byte 0xC7 in 850. Byte 0x81, which 1252 leaves unassigned,
    // becomes a question mark.
    int cp, ansi, oem;
  } fits[] = {{437, 0xE9, 0x82}, {437, 0xC4, 0x8E}, {437, 0xC3, 'A'}, {850, 0xC3, 0xC7},
              {437, 0x80, 'E'},  {437, 0x93, '"'},  {437, 0x81, '?'}, {850, 0xD7, 0x9E}};
  for (const Case& c : fits) {
    WinSetOemCodePage(c.cp);
    char text[] = {C(c.ansi), 'x', 0};
    EXPECT_TRUE(AnsiToOem(text, text));  // in place
    EXPECT_EQ(text[0], C(c.oem)) << c.cp << " " << c.ansi;
    EXPECT_EQ(text[1], 'x');
  }
  // Needed because the last case above left page 850 set.
  WinSetOemCodePage(437);
  char oem[] = "\xb3\xc4\xda";  // box drawing: vertical, horizontal, corner
  OemToAnsi(oem, oem);
  EXPECT_STREQ(oem, "|-+");

  setenv("BRISLE_WINDIR", "/nonexistent/brisle-windir", 1);  // no SYSTEM.INI
  setenv("BRISLE_OEMCP", "850", 1);
  // Zero drops the page set before and has it worked out again, here from the environment
  // variable; with that gone too, the result falls back to 437.
  WinSetOemCodePage(0);
  EXPECT_EQ(WinOemCodePage(), 850);
  unsetenv("BRISLE_OEMCP");
  WinSetOemCodePage(0);
  EXPECT_EQ(WinOemCodePage(), 437);
}

TEST(Text, Utf8) {
  // Includes the bytes 1252 leaves unassigned, which must survive the round trip as well.
  for (int b = 1; b < 256; ++b) {
    std::string one(1, C(b));
    EXPECT_EQ(WinUtf8ToAnsi(WinAnsiToUtf8(one)), one) << b;
  }
  EXPECT_EQ(WinAnsiToUtf8("\x80 caf\xe9"), "\xe2\x82\xac caf\xc3\xa9");
  // A valid character that 1252 lacks gives one question mark however many bytes it takes, while
  // malformed input gives one for each bad byte: the three of the surrogate become three.
  struct Case {
    std::string utf8, ansi;
  } cases[] = {
      {"\xc5\x93uvre", "\x9cuvre"},  // œ
      {"\xe4\xb8\xad", "?"},         // a character 1252 lacks
      {"\xf0\x9f\x98\x80!", "?!"},   // four bytes
      {"\xc0\xaf", "??"},            // overlong
      {"a\xe2\x82", "a??"},          // cut short
      {"\xed\xa0\x80", "???"},       // surrogate
      {"\xff", "?"},
  };
  for (const Case& c : cases) EXPECT_EQ(WinUtf8ToAnsi(c.utf8), c.ansi) << c.utf8;
}

}  // namespace
