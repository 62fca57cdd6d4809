// CString: formatting, substrings, buffers and string resources.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "afx.h"

namespace {

TEST(StringFormat, Conversions) {
  CString s;
  struct Case {
    CString got;
    const char* want;
  };
  CString name("PO1");
  // Wraps Format so that a table row can build its result in one expression. The arguments are
  // forwarded by value, including a whole CString.
  auto F = [](auto... args) {
    CString r;
    r.Format(args...);
    return r;
  };
  // Some rows need a second look. %*d takes its width from the arguments, so 3 and 9 give "  9".
  // %hd keeps the low 16 bits: 70000 - 65536 = 4464. A null string prints "(null)", and an unknown
  // conversion such as %q is copied unchanged.
  const Case cases[] = {
      {F("%s%s", "Parser: ", "bad line"), "Parser: bad line"},
      {F("[%s]", name), "[PO1]"},  // a CString passes for %s
      {F("%d:%d", -5, 3), "-5:3"},
      {F("%ld", static_cast<LONG>(-123456789)), "-123456789"},
      {F("%ld", static_cast<long>(-7)), "-7"},
      {F("%lu", static_cast<DWORD>(4000000000u)), "4000000000"},
      {F("%u", 65535u), "65535"},
      {F("%02d/%02d/%02d", 1, 2, 95), "01/02/95"},
      {F("%04u", 7u), "0007"},
      {F("%X %04X %lX", 255, 0xAB, static_cast<DWORD>(0xDEADBEEF)), "FF 00AB DEADBEEF"},
      {F("%2i|%-4d|%*d", 5, 7, 3, 9), " 5|7   |  9"},
      {F("%c%c", 'O', 'K'), "OK"},
      {F("%hd", 70000), "4464"},
      {F("%.2f", 2.345), "2.35"},
      {F("100%%"), "100%"},
      {F("%s", static_cast<const char*>(nullptr)), "(null)"},
      {F("Messages: %ld", static_cast<LONG>(INT32_MAX)), "Messages: 2147483647"},
      {F("%q end"), "%q end"},
  };
  for (const Case& c : cases) EXPECT_STREQ(c.got, c.want);
  // Long results are not cut.
  s.Format("%s|%s", CString('x', 300).operator LPCSTR(), "y");
  // 300 characters, the bar and "y" make 302.
  EXPECT_EQ(s.GetLength(), 302);
}

TEST(String, PiecesAndSearch) {
  CString s("  Post Office\t\r\n");
  s.TrimRight();
  s.TrimLeft();
  EXPECT_EQ(s, "Post Office");
  EXPECT_EQ(s.Left(4), "Post");
  EXPECT_EQ(s.Right(6), "Office");
  EXPECT_EQ(s.Mid(5), "Office");
  EXPECT_EQ(s.Mid(5, 2), "Of");
  // Out-of-range arguments are clamped and do not fail: a start past the end or a negative count
  // gives an empty string, and a count that is too large gives the whole string.
  EXPECT_EQ(s.Mid(50), "");
  EXPECT_EQ(s.Left(-1), "");
  EXPECT_EQ(s.Right(99), s);
  EXPECT_EQ(s.Find('O'), 5);
  EXPECT_EQ(s.Find("ice"), 8);
  EXPECT_EQ(s.Find('z'), -1);
  EXPECT_EQ(s.ReverseFind('f'), 7);
  // Finds the first character that is in the set: "f" at 6 comes before "c" at 9.
  EXPECT_EQ(s.FindOneOf("fc"), 6);
  s.MakeUpper();
  EXPECT_EQ(s, "POST OFFICE");
  EXPECT_EQ(s.CompareNoCase("post office"), 0);
  s.MakeLower();
  EXPECT_EQ(s, "post office");
  EXPECT_LT(CString("abc").Compare("abd"), 0);
  EXPECT_TRUE(CString("b") > "a");
  EXPECT_TRUE("a" < CString("b"));
  EXPECT_EQ(CString("ab") + 'c' + "d" + CString("e"), "abcde");
  s.SetAt(0, 'P');
  EXPECT_EQ(s[0], 'P');
  EXPECT_EQ(s.GetAt(1), 'o');
}

// Case follows code page 1252, not the C locale: accented letters change case too.
TEST(String, AnsiCase) {
  // \xFF becomes \x9F, which breaks the usual distance of 0x20 between the cases, so simple
  // arithmetic on the byte would be wrong.
  CString s("r\xE9seau \xFF\xE6");
  s.MakeUpper();
  EXPECT_EQ(s, "R\xC9SEAU \x9F\xC6");
  EXPECT_EQ(s.CompareNoCase("r\xE9seau \xFF\xE6"), 0);
  s.MakeLower();
  EXPECT_EQ(s, "r\xE9seau \xFF\xE6");
  // By byte value \xC9 is greater than "F" (0x46), so a plain byte comparison would give the
  // opposite order.
  EXPECT_LT(CString("\xC9t\xE9").CompareNoCase("F"), 0);  // \xC9 sorts with E
  // Collation puts lower case first when the letters are otherwise equal, whereas byte order would
  // put "ABC" first.
  EXPECT_LT(CString("abc").Collate("ABC"), 0);
}

TEST(String, Buffers) {
  CString s("abc");
  // Asks for room for at least 10 characters and keeps the present text. Writing through p does
  // not update the stored length; ReleaseBuffer does that.
  LPSTR p = s.GetBuffer(10);
  EXPECT_STREQ(p, "abc");
  std::strcpy(p, "longer");
  // Without an argument the length is taken from the terminator that strcpy wrote.
  s.ReleaseBuffer();
  EXPECT_EQ(s, "longer");
  EXPECT_EQ(s.GetLength(), 6);
  p = s.GetBuffer(0);
  // An explicit length cuts the text there: "longer" becomes "lo".
  s.ReleaseBuffer(2);
  EXPECT_EQ(s, "lo");
  // Sets the length to 4 at once and keeps "lo", so filling in the last two characters is enough
  // and no ReleaseBuffer follows.
  p = s.GetBufferSetLength(4);
  p[2] = 'x';
  p[3] = 'y';
  EXPECT_EQ(s, "loxy");
  s.Empty();
  EXPECT_TRUE(s.IsEmpty());
}

// Id 700 comes last, out of numeric order, so loading it also covers an unsorted table.
const WinStringEntry kStrings[] = {
    {42, "Permanently delete map '%1'?"},
    {912, "Unable to create a file in %1 (%2)."},
    {1122, "File not found"},
    {700, "%d of %s"},
};
const WinModuleDescriptor kModule = {"AFXTEST", kStrings, 4, nullptr, 0, nullptr, 0};

TEST(String, Resources) {
  // The handle is global to the process: string loads look in this module until it is reset at the
  // end of the test.
  AfxSetResourceHandle(WinModuleInstance(&kModule));
  CString s;
  EXPECT_TRUE(s.LoadString(1122));
  EXPECT_EQ(s, "File not found");
  EXPECT_FALSE(s.LoadString(9999));
  // A failed load clears the string, so the text loaded before does not linger.
  EXPECT_TRUE(s.IsEmpty());
  AfxFormatString1(s, 42, "Main");
  EXPECT_EQ(s, "Permanently delete map 'Main'?");
  // Inserted text is not scanned again: the second argument "%1" appears literally in the result.
  AfxFormatString2(s, 912, "C:\\DB", "%1");
  EXPECT_EQ(s, "Unable to create a file in C:\\DB (%1).");
  // The unsigned argument selects the overload that takes a string id and loads "%d of %s" as the
  // format.
  s.Format(700u, 3, "five");
  EXPECT_EQ(s, "3 of five");
  AfxSetResourceHandle(nullptr);
}

}  // namespace
