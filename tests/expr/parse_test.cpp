// The lexer and the parser: byte code of the worked examples, locale separators and
// quoting, and the error codes and parsed lengths of bad formulas.

#include <gtest/gtest.h>

#include "exprcodec.h"
#include "exprtestutil.h"

namespace {

using Bytes = std::vector<uint8_t>;

class ParseTest : public ExprHostTest {};

// A field instruction of the test field named name.
Bytes Field(const char* name) {
  uint32_t ref;
  int16_t type, size, cs;
  EXPECT_EQ(TestResolve(nullptr, name, &ref, &type, &size, &cs, 0), 0) << name;
  // A field instruction is eight bytes: opcode 21, the type, the reference in four bytes and the
  // size with its low byte first. The four zeros only keep the place that Put32 fills next.
  Bytes b = {21, static_cast<uint8_t>(type), 0, 0, 0, 0, static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8)};
  exprcodec::Put32(b.data() + 2, ref);
  return b;
}

// Opcode 16 and the eight bytes of the double. The round brackets matter: b(9, 16) is nine bytes
// of 16, of which PutDouble overwrites the last eight, while braces would give just the two bytes
// 9 and 16.
Bytes Number(double d) {
  Bytes b(9, 16);
  exprcodec::PutDouble(b.data() + 1, d);
  return b;
}

// The function number goes in low byte first. The high byte of the count is a fixed 0, so argc has
// to stay below 256.
Bytes Call(uint16_t fn, uint16_t argc) {
  return {15, static_cast<uint8_t>(fn), static_cast<uint8_t>(fn >> 8), static_cast<uint8_t>(argc), 0};
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The expected code is postfix, between a header byte and a closing 0. In a + b * c the three
// fields come first, then 12 multiplies b by c and 10 adds a, so the order of the bytes alone
// carries the precedence.
TEST_F(ParseTest, WorkedExamplesCompileToTheirByteCode) {
  EXPECT_EQ(Compile("a + b * c").code, Cat({{25}, Field("a"), Field("b"), Field("c"), {12, 10, 0}}));
  // and binds looser than or.
  EXPECT_EQ(Compile("a and b or c").code, Cat({{25}, Field("a"), Field("b"), Field("c"), {7, 6, 0}}));
  EXPECT_EQ(Compile("a or b and c").code, Cat({{25}, Field("a"), Field("b"), {7}, Field("c"), {6, 0}}));
  // The brackets leave a byte of their own, 18, ahead of the prefix minus 14; the next case has no
  // brackets and no 18.
  EXPECT_EQ(Compile("-(a)").code, Cat({{25}, Field("a"), {18, 14, 0}}));
  // Prefix operators bind tighter than every binary one.
  EXPECT_EQ(Compile("- a * b").code, Cat({{25}, Field("a"), {14}, Field("b"), {12, 0}}));
  EXPECT_EQ(Compile("not a = b").code, Cat({{25}, Field("a"), {5}, Field("b"), {8, 0}}));
  // An empty first argument: f(, x) is one argument.
  EXPECT_EQ(Compile("Abs(, a)").code, Cat({{25, 20}, Field("a"), {19}, Call(0, 1), {0}}));
  // An empty list leaves 20 and no 19. With at least one argument, 19 stands right before the
  // call, as in the cases on either side.
  EXPECT_EQ(Compile("Pi()").code, Cat({{25, 20}, Call(36, 0), {0}}));
  EXPECT_EQ(Compile("Atan2(a, 2)").code, Cat({{25}, Field("a"), Number(2), {19}, Call(5, 2), {0}}));
  // The operator words are names where an operand stands.
  EXPECT_EQ(Compile("and + 1").code, Cat({{25}, Field("and"), Number(1), {10, 0}}));
  // Here not is the left operand, so the minus is the binary 11 and not the prefix 14.
  EXPECT_EQ(Compile("not - a").code, Cat({{25}, Field("not"), Field("a"), {11, 0}}));
  // The length byte counts the text after the doubled quote has become one: 4, not 5. A nul
  // follows the text, and then the closing 0 of the code.
  EXPECT_EQ(Compile("'it''s'").code, Bytes({25, 17, 4, 'i', 't', '\'', 's', 0, 0}));
  EXPECT_EQ(Compile("''").code, Bytes({25, 17, 0, 0, 0}));
  // A case-sensitive field makes the header 24.
  EXPECT_EQ(Compile("cs").code[0], 24);
}

TEST_F(ParseTest, SummariesAndFormatPatterns) {
  Compiled s = Compile("SSum(x) / 2", true);
  ASSERT_EQ(s.rc, 0);
  EXPECT_EQ(s.summary, 8);
  // The call of a summary carries two bytes more than Call() writes, so it is spelled out.
  Bytes call = {15, 63, 0, 1, 0, 0, 0};
  EXPECT_EQ(s.code, Cat({{25, 22, 8, 0}, Field("x"), call, Number(2), {13, 0}}));
  Compiled two = Compile("2 * SCount(a)", true);
  ASSERT_EQ(two.rc, 0);
  EXPECT_EQ(two.summary, 8);

  // The literal is compiled in place: opcode 23 instead of 17, the same length 8, and one code for
  // each character. The first # becomes 11 and the later ones 10, the comma 5, the point 6 and
  // each 0 here 8.
  Compiled n = Compile("NumToText(a, '#,##0.00')");
  ASSERT_EQ(n.rc, 0);
  EXPECT_EQ(n.code, Cat({{25}, Field("a"), {23, 8, 11, 5, 10, 10, 8, 6, 8, 8, 0, 19}, Call(84, 2), {0}}));
  // Date patterns get opcode 26. The length 7 counts both quotes, which stay in the code as 7
  // around the unchanged letters t and h; D is 2 and each M is 1.
  Compiled d = Compile("DateToText(d, 'D\"th\"MM')");
  ASSERT_EQ(d.rc, 0);
  EXPECT_EQ(d.code, Cat({{25}, Field("d"), {26, 7, 2, 7, 't', 'h', 7, 1, 1, 0, 19}, Call(17, 2), {0}}));
  EXPECT_EQ(Compile("NumToText(a, '\"open')").rc, -2002);
}

// One formula under one pair of separators; an empty code means that the compilation has to fail.
struct LexCase {
  char decimal, list;
  const char* text;
  Bytes code;
};

TEST_F(ParseTest, SeparatorsFollowTheLocale) {
  // With a decimal comma the list separator is the semicolon, so "1,5; 2" is two arguments. A
  // point is still read as a decimal sign there: ",5" and ".5" both give 0.5. The tenth decimal of
  // 1.2345678901 is lost.
  const LexCase cases[] = {
      {'.', ',', "Atan2(1.5, 2)", Cat({{25}, Number(1.5), Number(2), {19}, Call(5, 2), {0}})},
      {',', ';', "Atan2(1,5; 2)", Cat({{25}, Number(1.5), Number(2), {19}, Call(5, 2), {0}})},
      {',', ';', ",5", Cat({{25}, Number(0.5), {0}})},
      {',', ';', ".5", Cat({{25}, Number(0.5), {0}})},
      {'.', ',', "1.2345678901", Cat({{25}, Number(1.23456789), {0}})},
      {'.', ',', "a<>b", Cat({{25}, Field("a"), Field("b"), {9, 0}})},
      {'.', ',', "AND and And", Bytes{}},  // three operators: a syntax error
      {'.', ',', "a AND b", Cat({{25}, Field("a"), Field("b"), {6, 0}})},
      {'.', ',', "\"net amount\" + 1", Cat({{25}, Field("\"net amount\""), Number(1), {10, 0}})},
  };
  for (const LexCase& c : cases) {
    env_->decimalSep = c.decimal;
    env_->listSep = c.list;
    Compiled r = Compile(c.text);
    if (c.code.empty()) {
      EXPECT_NE(r.rc, 0) << c.text;
    } else {
      EXPECT_EQ(r.rc, 0) << c.text;
      EXPECT_EQ(r.code, c.code) << c.text;
    }
  }
}

// The qualifier is split off at the locale's decimal separator, so t.amount and t,amount both have
// to hand "t" to the resolver. Quoted names are looked up with their quotes, which is why the
// added fields are spelled with them.
TEST_F(ParseTest, QualifiersAndQuotedNamesReachTheResolver) {
  Fields().push_back({"amount", EXPR_NUMBER, 8, false, 1, 0, nullptr, false});
  Fields().push_back({"\"a'b\"", EXPR_NUMBER, 8, false, 1, 0, nullptr, false});
  Fields().push_back({"\"and\"", EXPR_NUMBER, 8, false, 1, 0, nullptr, false});
  EXPECT_EQ(Compile("t.amount").rc, 0);
  EXPECT_EQ(g_lastQualifier, "t");
  env_->decimalSep = ',';
  env_->listSep = ';';
  EXPECT_EQ(Compile("t,amount").rc, 0);
  EXPECT_EQ(g_lastQualifier, "t");
  FillDefaultLocale(*env_);
  EXPECT_EQ(Compile("\"a\"\"b\"").rc, 0);
  EXPECT_EQ(Compile("\"and\"").rc, 0);  // a quoted word is a name
  // The field list outlives this function body, so the three added fields are taken off again; the
  // count has to match the push_back calls above.
  Fields().resize(Fields().size() - 3);
}

struct BadCase {
  const char* text;
  int16_t rc;
  uint16_t parsed;
};

TEST_F(ParseTest, BadFormulasGiveTheirErrorAndParsedLength) {
  // These strings are named because the cases keep only their c_str() pointers, which must stay
  // valid through the loop. They sit on both sides of the limits: 99 digits and 255 characters
  // pass, 100 and 256 give -2000.
  const std::string digits99(99, '9'), digits100(100, '9');
  const std::string longText = "'" + std::string(256, 'x') + "'";
  const std::string text255 = "'" + std::string(255, 'x') + "'";
  const BadCase cases[] = {
      {"SSum(x) / SCount(x)", -2011, 7},
      {"x / SSum(x)", -2009, 1},
      {"SSum(x) / x", -2009, 7},
      {"Left(name)", -2001, 0},
      {"(a", kExprOpenParens, 0},
      {"a)", kExprCloseParens, 1},
      {"a b", -2002, 1},
      {"", -2002, 0},
      {"a + (", kExprOpenParens, 1},
      {"Nope(a)", -2008, 0},
      {"zz + 1", -2004, 2},  // the name itself was read
      {"pic", -2004, 3},
      {"a < > b", -2002, 1},
      {"'abc", kExprUnclosedText, 0},
      {"\"abc", kExprUnclosedName, 0},
      {digits100.c_str(), -2000, 0},
      {longText.c_str(), -2000, 0},
  };
  // The parsed length ends behind the last accepted part and leaves out the operator after it:
  // "SSum(x) / x" gives 7, the length of "SSum(x)".
  for (const BadCase& c : cases) {
    Compiled r = Compile(c.text, true);
    EXPECT_EQ(r.rc, c.rc) << c.text;
    EXPECT_EQ(r.parsed, c.parsed) << c.text;
  }
  EXPECT_EQ(Compile("SSum(a)").rc, -2006);  // no summary-size pointer
  EXPECT_EQ(Compile("Avg(a, b, c)").rc, 0);
  EXPECT_EQ(Compile("Avg()").rc, 0);
  EXPECT_EQ(Compile(digits99.c_str()).rc, 0);
  EXPECT_EQ(Compile(text255.c_str()).rc, 0);
  // The third argument is the room for the code. The 19 bytes are the header, two fields of 8, the
  // operator and the closing 0, so 18 is one too few.
  EXPECT_EQ(Compile("a + b", false, 0).rc, -2000);
  EXPECT_EQ(Compile("a + b", false, 18).rc, -2000);  // the code needs 19 bytes
  EXPECT_EQ(Compile("a + b", false, 19).rc, 0);
}

// A slot kept by any one round would add up over the 200 rounds until a later compilation failed.
TEST_F(ParseTest, ACompilationGivesBackItsPoolSlots) {
  // More names than the pool has slots, compiled one after another.
  for (int i = 0; i < 200; ++i) ASSERT_EQ(Compile("a + b * c - 'text' + name").rc, 0);
}

}  // namespace

namespace {

TEST_F(ParseTest, WalkersSeeEveryField) {
  // A field that stands only inside a summary's arguments is still found.
  Compiled s = Compile("SSum(x) / 2", true);
  ASSERT_EQ(s.rc, 0);
  EXPECT_EQ(EXPRUSESFLD(s.code.data(), 4u << 16), 1);
  EXPECT_EQ(EXPRUSESFLD(s.code.data(), 1u << 16), 0);
  // Today() stops the special walk before the field behind it.
  static int calls;
  // The variable is static so that the lambda can reach it without a capture and still convert to
  // a plain function pointer. It therefore keeps its value between runs of the test and is cleared
  // here.
  calls = 0;
  auto count = [](const uint8_t*, uint16_t, uint16_t, uint16_t) -> int16_t {
    ++calls;
    return 0;
  };
  Compiled t = Compile("Today() + a");
  EXPECT_EQ(EXPRFINDFLDSPECIAL(t.code.data(), count, 0, 0), 54);
  EXPECT_EQ(calls, 0);
  Compiled f = Compile("a + b");
  EXPECT_EQ(EXPRFINDFLDSPECIAL(f.code.data(), count, 0, 0), 0);
  EXPECT_EQ(calls, 2);
  // A non-zero result from the callback ends the walk and becomes the result of EXPRFINDFLD. The
  // operand pointer stands behind opcode 21, so its first byte is the field's type.
  auto stop = [](const uint8_t* operand, ExprContext) -> int16_t { return operand[0] == EXPR_NUMBER ? 7 : 0; };
  EXPECT_EQ(EXPRFINDFLD(f.code.data(), stop, 0), 7);
  // The case mode follows the fields.
  EXPECT_EQ(EXPRISCASESENS(f.code.data()), 0);
  // Only b, with reference 2 << 16, is reported as case-sensitive; one such field is enough to
  // switch the whole code.
  auto exact = [](uint32_t ref, int16_t* flag, ExprContext) -> int16_t {
    *flag = ref == (2u << 16);
    return 0;
  };
  EXPECT_EQ(EXPRSETCASE(f.code.data(), exact, 0), 0);
  EXPECT_EQ(EXPRISCASESENS(f.code.data()), 1);
  // This code begins with the field opcode and has no 24 or 25 to rewrite, so EXPRSETCASE refuses
  // it with -1.
  uint8_t bare[] = {21, 0, 0, 0, 1, 0, 8, 0, 0};
  EXPECT_EQ(EXPRSETCASE(bare, exact, 0), -1);
}

TEST_F(ParseTest, StoredCodeGetsItsPatternsCompiled) {
  // The parser leaves a computed argument alone; EXPRFMTCVT compiles a literal in stored
  // code with "." and "," standing for the locale's separators.
  std::vector<uint8_t> code = {25, 21, 0, 0, 0, 1, 0, 8, 0, 17, 4, '0', '.', '0', '0', 0, 19,
                               15, 84, 0, 2, 0, 0};
  // The locale is turned round on purpose: the point in the stored '0.00' must still come out as
  // the decimal code 6, although the locale's thousands separator is now a point.
  env_->decimalSep = ',';
  env_->thousandSep = '.';
  EXPECT_EQ(EXPRFMTCVT(code.data(), 0), 0);
  EXPECT_EQ(code[9], 23);
  // The text starts at index 11, behind the header, the eight bytes of the field, the opcode and
  // the length. The pattern takes exactly the four bytes of the literal, so nothing behind it
  // moves.
  EXPECT_EQ(std::vector<uint8_t>(code.begin() + 11, code.begin() + 15), std::vector<uint8_t>({9, 6, 8, 8}));
}

}  // namespace
