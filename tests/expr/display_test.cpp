// EXPRDISPLAY: code back to formula text, which parses to the same code again.

#include <gtest/gtest.h>

#include <string>

#include "exprtestutil.h"

namespace {

class DisplayTest : public ExprHostTest {};

// Undoes the numbering of TestResolve: the high word less one is the index, so 0x20000 gives index
// 1, "b". Reference 0 wraps to a huge index and is refused with -2004, like a number past the
// table.
int16_t FieldName(uint32_t ref, char* name, ExprContext) {
  const size_t i = (ref >> 16) - 1;
  if (i >= Fields().size()) return -2004;
  strcpy(name, Fields()[i].name);
  return 0;
}

// Returns the shown text, or "error" with the code, so that a test compares one string either way.
// The buffer starts full of 0x7F, so a missing nul shows up as stray characters.
std::string Display(const std::vector<uint8_t>& code, uint16_t capacity = 512, int16_t* rc = nullptr) {
  std::string out(capacity, '\x7F');
  uint16_t left = capacity;
  const int16_t r = EXPRDISPLAY(code.data(), &left, out.data(), FieldName, 0);
  if (rc) *rc = r;
  if (r != 0) return "error " + std::to_string(r);
  // left goes in as the capacity and comes back as the unused bytes, with the nul counted as used:
  // "a + b * c" in 512 leaves 502.
  EXPECT_EQ(left, capacity - strlen(out.c_str()) - 1);
  return out.c_str();
}

TEST_F(DisplayTest, ShownTexts) {
  const struct {
    const char* formula;
    const char* shown;
  } cases[] = {
      {"a+b*c", "a + b * c"},
      {"(a+b)*c", "(a + b) * c"},
      {"Combine(x,'it''s')", "Combine(x, 'it''s')"},
      {"not bt and bt or bt", " not bt and bt or bt"},
      {"-a", " -a"},
      {"Pi()", "Pi()"},
      {"a<=b", "a <= b"},
      {"NumToText(a,'#,##0.00')", "NumToText(a, '#,##0.00')"},
      {"DateToText(d,'D\"th\"MM')", "DateToText(d, 'D\"th\"MM')"},
      {"\"net amount\" / 2", "\"net amount\" / 2"},
      {"1.5 + 1000000", "1.5 + 1000000"},
  };
  // Spacing comes from the display, not from the input: not and the unary minus get a blank in
  // front even at the start of the text.
  for (const auto& c : cases) {
    Compiled code = Compile(c.formula);
    ASSERT_EQ(code.rc, 0) << c.formula;
    EXPECT_EQ(Display(code.code), c.shown) << c.formula;
  }
}

TEST_F(DisplayTest, DisplayedFormulasParseToTheSameCode) {
  // Every operator, and a function of each family with its argument forms.
  const char* const formulas[] = {
      "a < b", "a > b", "a <= b", "a >= b", "a = b", "a <> b", "not bt", "bt and bt", "bt or bt",
      "a + b", "a - b", "a * b", "a / b", "-a", "+a", "(a)", "((a + b) * -(c - x)) / 2",
      "a + b * c - x / 2 = 7 or not bt and a <> 3",
      "If(a > b, 'yes', 'no')", "Blank(n0, 0)", "IsBlank(name)", "TextToDate('4/21/91')",
      "Round(a * 1.25, 2)", "Avg()", "Avg(a, b, c, x)", "Pmt(1000, 0.01, 12)", "Random()",
      "Combine(Upper(name), ' ', Lower(name))", "Like(name, 'S*h')", "Middle(name, 2, 3)",
      "Position(name, 'it''s', 1)", "SoundsLike(name, 'Smyth')",
      "Date(4, 21, 1991) + 30", "DayName(d)", "WeekOfYear(d)", "Time(13, 5, 7, 50)", "Today()",
      "NumToText(a, '#,##0.00;(#,##0.00)')", "NumToText(a, '>3 0.0E+00|=2 00|0%')",
      "DateToText(d, 'MMMM D, YYYY \"in\"\"Q\"\"\" 4')", "\"net amount\" * 2", "memo",
  };
  for (const char* f : formulas) {
    Compiled first = Compile(f);
    ASSERT_EQ(first.rc, 0) << f;
    const std::string shown = Display(first.code);
    Compiled again = Compile(shown.c_str());
    ASSERT_EQ(again.rc, 0) << f << " shown as " << shown;
    // The code is compared, not the text, because the display may space a formula differently:
    // "-a" comes back as " -a" yet must compile to the same bytes.
    EXPECT_EQ(again.code, first.code) << f << " shown as " << shown;
  }
  // A summary formula, whose code holds the skip over the arguments.
  Compiled s = Compile("SSum(a * 2) / SCount(a) + 1", false);
  // Without allowSummary the parser gets a null summary pointer and refuses SSum with -2006, so
  // the shown text below is recompiled with the flag too.
  EXPECT_EQ(s.rc, -2006);
  Compiled sum = Compile("SSum(x * 2) + 1", true);
  ASSERT_EQ(sum.rc, 0);
  const std::string shown = Display(sum.code);
  EXPECT_EQ(shown, "SSum(x * 2) + 1");
  EXPECT_EQ(Compile(shown.c_str(), true).code, sum.code);
}

TEST_F(DisplayTest, CapacityAndMalformedCode) {
  Compiled c = Compile("a + b * c");
  int16_t rc = 0;
  Display(c.code, 9, &rc);  // "a + b * c" and its nul need 10
  EXPECT_EQ(rc, -2000);
  EXPECT_EQ(Display(c.code, 10), "a + b * c");
  // 41 pieces on the stack at once.
  std::string many = "Avg(";
  for (int i = 0; i < 41; ++i) many += i ? ", a" : "a";
  many += ")";
  Compiled wide = Compile(many.c_str());
  ASSERT_EQ(wide.rc, 0);
  // Avg's arguments are joined as they come: a, a, 19, a, 19 ... at most 2 pieces.
  EXPECT_EQ(Display(wide.code, 1024).substr(0, 9), "Avg(a, a,");
  // Hand-made code: the header 25, then 41 number instructions (opcode 16 and the eight bytes of a
  // zero double) and the end byte 0. With no operator to join them, all 41 texts stay separate,
  // and -2000 comes back although 1024 bytes would hold them.
  std::vector<uint8_t> deep = {25};
  for (int i = 0; i < 41; ++i) deep.insert(deep.end(), {16, 0, 0, 0, 0, 0, 0, 0, 0});
  deep.push_back(0);
  Display(deep, 1024, &rc);
  EXPECT_EQ(rc, -2000);
  // Code that does not reduce to one text.
  EXPECT_EQ(Display({25, 16, 0, 0, 0, 0, 0, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0}), "error -2003");
  EXPECT_EQ(Display({25, 10, 0}), "error -2003");
  EXPECT_EQ(Display({25, 18, 0}), "error -2003");
}

}  // namespace
