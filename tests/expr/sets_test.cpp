// Expression sets: golden sizes and offsets, stored keys, comparison, extraction and the
// bounds of key slots.

#include <gtest/gtest.h>

#include "exprcodec.h"
#include "exprtestutil.h"

namespace {

using namespace exprcodec;

// Formulas go through Compile, EXPRTYPE and EXPRADDS to become sets, which the tests then read
// either through the library or as raw bytes.
class SetsTest : public ExprHostTest {
 protected:

  // A set of formulas with their predicted types and sizes.
  static ExprSet* Make(std::initializer_list<std::pair<const char*, int16_t>> entries) {
    // EXPRADDS takes the address of the pointer because a set that grows may move to another
    // block; only the pointer after the last call is good. The caller owns the set and frees it
    // with EXPRDELS.
    ExprSet* set = nullptr;
    EXPECT_EQ(EXPRCREATES(&set), 0);
    for (auto [formula, direction] : entries) {
      Compiled c = Compile(formula);
      EXPECT_EQ(c.rc, 0) << formula;
      int16_t type, size;
      EXPECT_EQ(EXPRTYPE(c.code.data(), &type, &size), 0);
      EXPECT_EQ(EXPRADDS(c.code.data(), static_cast<uint16_t>(c.code.size()), type,
                         static_cast<uint16_t>(size), direction, &set), 0);
    }
    return set;
  }
  // Gives the set as bytes for the exprcodec readers. The pointer is stale once a call has moved
  // the set, so the tests ask for it anew each time.
  static const uint8_t* B(const ExprSet* s) { return reinterpret_cast<const uint8_t*>(s); }
};

TEST_F(SetsTest, GoldenSizesAndOffsets) {
  ExprSet* set = nullptr;
  ASSERT_EQ(EXPRCREATES(&set), 0);
  EXPECT_EQ(SetSize(B(set)), 8);
  EXPECT_EQ(SetCount(B(set)), 0);
  const uint8_t code[12] = {25, 21, 0, 0, 0, 1, 0, 8, 0, 16, 0, 0};
  ASSERT_EQ(EXPRADDS(code, 12, EXPR_NUMBER, 8, 1, &set), 0);
  // 8 bytes of set header, 10 for the entry and 12 of code make 30, and the code starts at 8 + 10
  // = 18.
  EXPECT_EQ(SetSize(B(set)), 30);
  EXPECT_EQ(GetEntry(B(set), 0).offset, 18);
  EXPECT_EQ(memcmp(B(set) + 18, code, 12), 0);
  // A second entry moves the codes 10 bytes on.
  ASSERT_EQ(EXPRADDS(code, 12, EXPR_NUMBER, 8, 0, &set), 0);
  // Two entries and two codes: 8 + 20 + 24 = 52. The first code now starts at 28 and the second at
  // 28 + 12 = 40.
  EXPECT_EQ(SetSize(B(set)), 52);
  EXPECT_EQ(GetEntry(B(set), 0).offset, 28);
  EXPECT_EQ(GetEntry(B(set), 1).offset, 40);
  // A key has a flag byte before each value, so two numbers take 2 * (1 + 8) bytes.
  EXPECT_EQ(EXPRSIZES(set), 18);
  // The handle word names the block itself; on disk it is 0.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(GlobalHandle(set)), Get16(B(set)));
  std::vector<uint8_t> disk(SetSize(B(set)));
  EncodeSet(B(set), disk.data());
  EXPECT_EQ(Get16(disk.data()), 0);
  // A long text cannot be an entry. The refused call adds nothing: after one deletion the count
  // below is 1.
  EXPECT_EQ(EXPRADDS(code, 12, EXPR_LONGTEXT, 10, 1, &set), -2008);
  // The second entry becomes entry 0 but keeps its offset of 40. A code must therefore be found
  // through its entry's offset and not worked out from the number of entries.
  EXPECT_EQ(EXPRDELPARTS(set, 0), 0);
  EXPECT_EQ(SetCount(B(set)), 1);
  EXPECT_EQ(GetEntry(B(set), 0).offset, 40);  // the codes stay where they are
  EXPECT_EQ(EXPRDELS(set), 0);
}

// The second number of each pair is the direction: 1 ascending, 0 descending. The key is (1 + 8) +
// (1 + 11) = 21 bytes, with flags at 0 and 9 and the values at 1 and 10.
TEST_F(SetsTest, KeysCompareEntryByEntry) {
  Fields().push_back({"k", EXPR_TEXT, 11, false, 0, 0, "b", false});
  ExprSet* set = Make({{"x", 1}, {"k", 0}});
  EXPECT_EQ(EXPRSIZES(set), 21);
  const uint8_t* key = nullptr;
  ASSERT_EQ(EXPREVALS(set, TestFetch, 0, &key), 0);
  // The key lies in a buffer of the library that a later EXPREVALS may overwrite or move, so the
  // first key is copied before the second is made.
  std::vector<uint8_t> first(key, key + 21);
  EXPECT_EQ(first[0], 0);
  EXPECT_EQ(GetDouble(first.data() + 1), 10);
  EXPECT_EQ(first[9], 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(first.data() + 10), "b");
  Fields().back().text = "a";
  ASSERT_EQ(EXPREVALS(set, TestFetch, 0, &key), 0);
  // (10, b) against (10, a): the text entry is descending.
  EXPECT_LT(EXPRCMPVALS(first.data(), key, set), 0);
  EXPECT_EQ(EXPRCMPVALS(key, key, set), 0);

  // A blank sorts first; numbers compare with the tolerance.
  uint8_t one[9] = {0}, near[9] = {0}, blank[9] = {128};
  PutDouble(one + 1, 1.0);
  PutDouble(near + 1, 1.00000000000005);
  EXPECT_EQ(CMPVALUES(one, near, EXPR_NUMBER, 0), 0);
  EXPECT_EQ(CMPVALUES(blank, one, EXPR_NUMBER, 0), -1);
  EXPECT_EQ(CMPVALUES(blank, blank, EXPR_NUMBER, 0), 0);
  // CMPVALUES2 takes each value and its flag apart. The last argument picks the case mode: with 0
  // abc equals ABC, with 1 ABC comes first.
  EXPECT_EQ(CMPVALUES2("abc", 0, "ABC", 0, EXPR_TEXT, 0), 0);
  EXPECT_LT(CMPVALUES2("ABC", 0, "abc", 0, EXPR_TEXT, 1), 0);
  EXPECT_LT(CMPVALUES2("ab", 0, "abc", 0, EXPR_TEXT, 1), 0);

  ExprSet* same = Make({{"x", 1}, {"k", 0}});
  // The same formulas with another direction for k are a different set, since the keys would sort
  // differently.
  ExprSet* other = Make({{"x", 1}, {"k", 1}});
  EXPECT_EQ(EXPRCMPS(set, same), 0);
  EXPECT_EQ(EXPRCMPS(set, set), 0);
  EXPECT_EQ(EXPRCMPS(set, other), -1);
  for (ExprSet* s : {set, same, other}) EXPRDELS(s);
  // Fields() is shared between tests, so a field added here must be gone before the next one runs.
  Fields().pop_back();
}

TEST_F(SetsTest, TextsAreCutToTheirSlot) {
  // An entry added with a text size of 4: at most 3 characters and a nul.
  Compiled c = Compile("name");
  ExprSet* set = nullptr;
  EXPRCREATES(&set);
  ASSERT_EQ(EXPRADDS(c.code.data(), static_cast<uint16_t>(c.code.size()), EXPR_TEXT, 4, 1, &set), 0);
  Compiled n = Compile("x");
  ASSERT_EQ(EXPRADDS(n.code.data(), static_cast<uint16_t>(n.code.size()), EXPR_NUMBER, 8, 1, &set), 0);
  const uint8_t* key = nullptr;
  ASSERT_EQ(EXPREVALS(set, TestFetch, 0, &key), 0);
  // The slot is a flag and four bytes: three characters and the nul. The sixth byte compared is
  // already the flag of the number, whose value starts at 6.
  EXPECT_EQ(memcmp(key, "\0Smi\0\0", 6), 0);
  EXPECT_EQ(GetDouble(key + 6), 10);  // the next slot is intact
  // A size of 0 (a host that counts on EXPRFINDFLDS) gets its size there.
  EXPRDELS(set);
  EXPRCREATES(&set);
  ASSERT_EQ(EXPRADDS(c.code.data(), static_cast<uint16_t>(c.code.size()), EXPR_TEXT, 0, 1, &set), 0);
  // Returning 0 lets the walk go on to its end; the size is then filled in with 21, the size of
  // the field name.
  auto keep = [](const uint8_t*, ExprContext) -> int16_t { return 0; };
  ASSERT_EQ(EXPRFINDFLDS(set, keep, 0), 0);
  EXPECT_EQ(GetEntry(B(set), 0).size, 21);
  EXPRDELS(set);
}

TEST_F(SetsTest, ATextThatFillsItsSlotIsReadNoFurther) {
  // Keys of a damaged index page: each text fills its slot of 4 without the nul. Every key
  // is a block of its own length, so a read past it is caught.
  const std::vector<uint8_t> abcd = {0, 'a', 'b', 'c', 'd'}, upper = {0, 'A', 'B', 'C', 'D'},
                             abce = {0, 'a', 'b', 'c', 'e'};
  Compiled c = Compile("name");
  ASSERT_EQ(c.code[0], 25);
  for (uint8_t header : {25, 24}) {  // case-blind, then exact
    std::vector<uint8_t> code = c.code;
    // The first byte of the entry's code decides how its keys compare, so the same formula is
    // added once under each header.
    code[0] = header;
    ExprSet* set = nullptr;
    EXPRCREATES(&set);
    ASSERT_EQ(EXPRADDS(code.data(), static_cast<uint16_t>(code.size()), EXPR_TEXT, 4, 1, &set), 0);
    EXPECT_LT(EXPRCMPVALS(abcd.data(), abce.data(), set), 0) << int(header);
    // ABCD and abcd are equal exactly when the header is the case-blind 25.
    EXPECT_EQ(EXPRCMPVALS(upper.data(), abcd.data(), set) == 0, header == 25) << int(header);
    EXPRDELS(set);
  }
  // Without a slot, a text is read over at most 255 characters and the nul.
  std::vector<uint8_t> a(257, 'a'), b(257, 'a');
  a[0] = b[0] = 0;
  b[256] = 'b';
  EXPECT_LT(CMPVALUES(a.data(), b.data(), EXPR_TEXT, 0), 0);
  EXPECT_LT(CMPVALUES(a.data(), b.data(), EXPR_TEXT, 1), 0);
}

TEST_F(SetsTest, TheKeyBufferGrowsAndShrinks) {
  Fields().push_back({"big", EXPR_TEXT, 2999, false, 0, 0, "big", false});
  ExprSet* big = Make({{"big", 1}});
  ExprSet* small = Make({{"x", 1}});
  const uint8_t* key = nullptr;
  ASSERT_EQ(EXPREVALS(big, TestFetch, 0, &key), 0);
  // The key needs 1 + 2999 bytes and the buffer grows to exactly that. The small key needs only 9,
  // and the buffer goes back to 512 and no lower.
  EXPECT_EQ(GlobalSize(GlobalHandle(key)), 3000u);
  ASSERT_EQ(EXPREVALS(small, TestFetch, 0, &key), 0);
  EXPECT_EQ(GlobalSize(GlobalHandle(key)), 512u);
  EXPRDELS(big);
  EXPRDELS(small);
  Fields().pop_back();
}

TEST_F(SetsTest, SortFieldsTypesAndExtraction) {
  ExprSet* single = Make({{"a", 0}});
  uint32_t ref = 0;
  // Starts at a value that is no direction, so the 0 expected below must have been written by the
  // call.
  int16_t dir = 9;
  // With -1 the set must consist of one entry that is a plain field; a computed entry or a second
  // entry gives -3001. An index of 0 or more picks one entry of a larger set.
  EXPECT_EQ(GETSORTFIELD(single, &ref, &dir, -1), 0);
  EXPECT_EQ(ref, 1u << 16);
  EXPECT_EQ(dir, 0);
  ExprSet* computed = Make({{"a + 1", 1}});
  EXPECT_EQ(GETSORTFIELD(computed, &ref, &dir, -1), -3001);
  ExprSet* two = Make({{"a", 1}, {"b", 1}});
  EXPECT_EQ(GETSORTFIELD(two, &ref, &dir, -1), -3001);
  EXPECT_EQ(GETSORTFIELD(two, &ref, &dir, 1), 0);
  EXPECT_EQ(ref, 2u << 16);
  EXPECT_EQ(EXPRUSESFLDS(two, 2u << 16), 1);
  EXPECT_EQ(EXPRUSESFLDS(two, 3u << 16), 0);

  ExprSet* copy = nullptr;
  ASSERT_EQ(EXPREXTRACTS(two, kExprExtractCopy, &copy, nullptr, nullptr), 0);
  EXPECT_EQ(EXPRCMPS(copy, two), 0);
  EXPECT_NE(copy, two);
  EXPECT_EQ(EXPRDELS(copy), 0);

  // The field filter: the host refuses field 2, marks the rest.
  env_->hooks.fieldCheck = [](uint16_t, uint32_t ref, uint16_t*) -> int16_t { return (ref >> 16) != 2; };
  ExprHostTable table = {5};
  ExprSet* kept = nullptr;
  uint8_t* marks = nullptr;
  ExprSet* mixed = Make({{"a", 1}, {"b", 1}, {"c + a", 1}});
  ASSERT_EQ(EXPREXTRACTS(mixed, 9, &kept, &marks, &table), 0);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(SetCount(B(kept)), 2);
  ASSERT_NE(marks, nullptr);
  // One mark for each of the table's five fields, with field n at index n - 1: 1 and 3 are used by
  // the kept entries, and 2 was refused. The caller frees the marks.
  EXPECT_EQ(std::vector<uint8_t>(marks, marks + 5), std::vector<uint8_t>({1, 0, 1, 0, 0}));
  env_->hooks.fieldCheck = nullptr;
  GlobalBlockFree(marks);
  for (ExprSet* s : {single, computed, two, kept, mixed}) EXPRDELS(s);

  // Predicted types.
  struct TypeCase {
    const char* formula;
    int16_t type, size;
  };
  // Sizes of texts include the nul and are upper bounds: Left(name, 3) keeps the 21 of name,
  // whatever the count says. A number used as text is allowed 129, so Combine(name, a) gives 20 +
  // 128 + 1 = 149.
  const TypeCase types[] = {
      {"Left(name, 3)", EXPR_TEXT, 21}, {"DayName(d)", EXPR_TEXT, 10}, {"d + 1", EXPR_DATE, 4},
      {"a < b", EXPR_BOOLEAN, 2},       {"d - d2", EXPR_NUMBER, 8},     {"Combine(name, a)", EXPR_TEXT, 149},
      {"If(bt, name, 1)", EXPR_TEXT, 129}, {"'abc'", EXPR_TEXT, 4},    {"Chr(65)", EXPR_TEXT, 2},
  };
  for (const TypeCase& t : types) {
    Compiled c = Compile(t.formula);
    int16_t type = -1, size = -1;
    ASSERT_EQ(EXPRTYPE(c.code.data(), &type, &size), 0) << t.formula;
    EXPECT_EQ(type, t.type) << t.formula;
    EXPECT_EQ(size, t.size) << t.formula;
  }
  Compiled s = Compile("SAverage(d)", true);
  int16_t type, size;
  ASSERT_EQ(EXPRTYPE(s.code.data(), &type, &size), 0);
  EXPECT_EQ(type, EXPR_DATE);
}

TEST_F(SetsTest, ConvertingKeysBetweenSets) {
  ExprSet* numbers = Make({{"x", 1}, {"d", 1}});
  ExprSet* texts = nullptr;
  EXPRCREATES(&texts);
  Compiled t = Compile("name");
  EXPRADDS(t.code.data(), static_cast<uint16_t>(t.code.size()), EXPR_TEXT, 4, 1, &texts);
  EXPRADDS(t.code.data(), static_cast<uint16_t>(t.code.size()), EXPR_TEXT, 12, 1, &texts);
  EXPRADDS(t.code.data(), static_cast<uint16_t>(t.code.size()), EXPR_TEXT, 12, 1, &texts);
  const uint8_t* key = nullptr;
  ASSERT_EQ(EXPREVALS(numbers, TestFetch, 0, &key), 0);
  // The slots take 5 + 13 + 13 bytes, which puts the flags at 0, 5 and 18. The filling of 0xEE
  // makes a byte that was never written show up in the checks.
  std::vector<uint8_t> out(EXPRSIZES(texts), 0xEE);
  // Entries are matched by position. The target's third entry has no partner among the two sources
  // and becomes a blank.
  ASSERT_EQ(EXPRCONVERTVALS(key, out.data(), numbers, texts), 0);
  EXPECT_EQ(out[0], 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(out.data() + 1), "10");
  EXPECT_EQ(out[5], 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(out.data() + 6), "4/21/1991");
  EXPECT_EQ(out[18], 128);  // no source entry
  EXPRDELS(numbers);
  EXPRDELS(texts);
}

TEST_F(SetsTest, CaseModeOfEveryEntry) {
  ExprSet* set = Make({{"name", 1}});
  auto exact = [](uint32_t, int16_t* flag, ExprContext) -> int16_t {
    *flag = 1;
    return 0;
  };
  // The set goes in by address because a code without a header grows by one byte, and the set may
  // have to move.
  ASSERT_EQ(EXPRSETCASES(&set, exact, 0), 0);
  EXPECT_EQ(B(set)[GetEntry(B(set), 0).offset], 24);
  // A code without its header gets one.
  ExprSet* bare = nullptr;
  EXPRCREATES(&bare);
  const uint8_t code[] = {21, 1, 0, 0, 12, 0, 21, 0, 0};
  EXPRADDS(code, sizeof code, EXPR_TEXT, 21, 1, &bare);
  // This callback never writes the flag, so the 25 below also requires that the flag is 0 before
  // the callback is called.
  auto none = [](uint32_t, int16_t*, ExprContext) -> int16_t { return 0; };
  ASSERT_EQ(EXPRSETCASES(&bare, none, 0), 0);
  const SetEntry e = GetEntry(B(bare), 0);
  EXPECT_EQ(e.codeLength, sizeof code + 1);
  EXPECT_EQ(B(bare)[e.offset], 25);
  EXPECT_EQ(memcmp(B(bare) + e.offset + 1, code, sizeof code), 0);
  EXPRDELS(set);
  EXPRDELS(bare);
}

}  // namespace

namespace {

TEST_F(SetsTest, ShortMemoryLeavesTheSetAsItWas) {
  ExprSet* set = Make({{"a", 1}});
  // The snapshot includes the handle word at the start, so the failed call must leave the same
  // block as well as the same contents.
  const std::vector<uint8_t> before(B(set), B(set) + SetSize(B(set)));
  // Compiled before the failure is set up, so that the failing allocation is the one made by
  // EXPRADDS. WinFailAllocation(0) switches the failure off again.
  Compiled c = Compile("b");
  WinFailAllocation(1);
  EXPECT_EQ(EXPRADDS(c.code.data(), static_cast<uint16_t>(c.code.size()), EXPR_NUMBER, 8, 1, &set), -1000);
  WinFailAllocation(0);
  EXPECT_EQ(std::vector<uint8_t>(B(set), B(set) + SetSize(B(set))), before);
  ExprSet* none = nullptr;
  WinFailAllocation(1);
  EXPECT_EQ(EXPRCREATES(&none), -1000);
  WinFailAllocation(0);
  ExprSet* copy = nullptr;
  WinFailAllocation(1);
  EXPECT_EQ(EXPREXTRACTS(set, kExprExtractCopy, &copy, nullptr, nullptr), -1000);
  WinFailAllocation(0);
  // A key that needs a larger buffer than memory gives.
  Fields().push_back({"huge", EXPR_TEXT, 4000, false, 0, 0, "huge", false});
  ExprSet* big = Make({{"huge", 1}});
  const uint8_t* key = nullptr;
  WinFailAllocation(1);
  EXPECT_EQ(EXPREVALS(big, TestFetch, 0, &key), -1000);
  WinFailAllocation(0);
  // The same call succeeds once memory is back, so the failed attempt must not leave the key
  // buffer unusable.
  EXPECT_EQ(EXPREVALS(big, TestFetch, 0, &key), 0);
  Fields().pop_back();
  EXPRDELS(big);
  EXPRDELS(set);
}

}  // namespace
