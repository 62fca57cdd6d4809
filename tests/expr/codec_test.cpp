// The verifier of sets read back from a file: a sound set passes, each kind of damage is
// refused before anything evaluates it.

#include <gtest/gtest.h>

#include <functional>

#include "exprcodec.h"
#include "exprtestutil.h"

namespace {

using namespace exprcodec;
using Bytes = std::vector<uint8_t>;

// A set on disk with the entries (code, type, size), laid out as the library lays it.
Bytes MakeSet(const std::vector<std::tuple<Bytes, uint16_t, uint16_t>>& entries) {
  const size_t count = entries.size();
  // The block is a head, one fixed-size entry for each code, then the codes back to back, so its
  // full size is known before anything is written.
  size_t size = kSetHead + kSetEntry * count;
  for (auto& e : entries) size += std::get<0>(e).size();
  Bytes b(size, 0);
  // The word at 2 holds the size of the whole block and the word at 6 the number of entries. Both
  // are 16 bits wide, which bounds the sets this helper can build. The other bytes of the head
  // stay 0.
  Put16(b.data() + 2, static_cast<uint16_t>(size));
  Put16(b.data() + 6, static_cast<uint16_t>(count));
  size_t at = kSetHead + kSetEntry * count;
  for (size_t i = 0; i < count; ++i) {
    const Bytes& code = std::get<0>(entries[i]);
    // Each entry records where its code starts, counted from the start of the block; advancing by
    // the code's length leaves no gap between codes.
    PutEntry(b.data(), i, {static_cast<uint16_t>(at), std::get<1>(entries[i]), std::get<2>(entries[i]),
                           static_cast<uint16_t>(code.size()), 1});
    memcpy(b.data() + at, code.data(), code.size());
    at += code.size();
  }
  return b;
}

// The damage cases below address this code by position: 0 is the header, 1 the opcode, 2 the field
// type, 5 the low byte of the field number and 9 the end.
const Bytes kField = {25, 21, 0, 0, 0, 1, 0, 8, 0, 0};                       // a
const Bytes kSum = {25, 21, 0, 0, 0, 1, 0, 8, 0, 16, 0, 0, 0, 0, 0, 0, 240, 63, 10, 0};  // a + 1

// The field number sits in the upper 16 bits of the reference, so 0x00010000 is field 1 and
// passes, while 9 in that place is refused. Type and context are ignored, which is why callers can
// pass a null context.
bool FieldsUpTo3(uint8_t, uint32_t ref, void*) { return (ref >> 16) >= 1 && (ref >> 16) <= 3; }

TEST(Codec, ASoundSetPassesAndDecodes) {
  Bytes disk = MakeSet({{kField, 0, 8}, {kSum, 0, 8}});
  EXPECT_EQ(VerifySet(disk.data(), disk.size(), FieldsUpTo3, nullptr), kVerifyOk);
  VerifyResult why;
  uint8_t* set = DecodeSet(disk.data(), disk.size(), FieldsUpTo3, nullptr, &why);
  ASSERT_NE(set, nullptr);
  // Two entries of size 8 give 18, one byte more than the size for each; the single text of size 3
  // in the last test gives 4.
  EXPECT_EQ(KeyLength(set), 18u);
  // In memory the first word holds the block's handle. On disk it is 0, so the comparison after
  // EncodeSet also shows that no handle is left in the encoded form.
  EXPECT_EQ(Get16(set), reinterpret_cast<uintptr_t>(GlobalHandle(set)));
  Bytes back(disk.size());
  EncodeSet(set, back.data());
  EXPECT_EQ(back, disk);
  SetBlockFree(set);
  // Code the parser made passes too.
  ASSERT_NE(InitExprHost(), nullptr);
  for (const char* f : {"a + b * c", "If(a < b, name, 'x')", "Avg(a, b, c, x)", "NumToText(a, '0.00')",
                        "not (a = b) and b0 or Round()", "DateToText(d, 'MM/DD/YYYY')"}) {
    Compiled c = Compile(f);
    ASSERT_EQ(c.rc, 0) << f;
    // VerifyCode takes bare code, with no set around it, so the parser's output can be checked as
    // it comes.
    EXPECT_EQ(VerifyCode(c.code.data(), c.code.size(), nullptr, nullptr), kVerifyOk) << f;
  }
}

// One way to spoil a sound set, with the result VerifySet must give for it.
struct Damage {
  const char* what;
  std::function<void(Bytes&)> apply;
  VerifyResult expected;
};

TEST(Codec, EachKindOfDamageIsRefused) {
  const Bytes sound = MakeSet({{kField, 0, 8}, {kSum, 0, 8}});
  const size_t code0 = kSetHead + 2 * kSetEntry, code1 = code0 + kField.size();
  // GetEntry hands back a copy, so the change counts only once PutEntry has written it into the
  // block.
  auto entry = [](Bytes& b, size_t i, auto change) {
    SetEntry e = GetEntry(b.data(), i);
    change(e);
    PutEntry(b.data(), i, e);
  };
  // Each case alters as little as it can, so that the expected result points at one check. For
  // example, opcode 10 adds the two operands in kSum; put first in code 0 it finds an empty stack
  // and gives kVerifyStack.
  const Damage cases[] = {
      {"size word", [](Bytes& b) { Put16(b.data() + 2, static_cast<uint16_t>(b.size() + 1)); }, kVerifyBlockSize},
      {"count beyond the block", [](Bytes& b) { Put16(b.data() + 6, 500); }, kVerifyBlockSize},
      {"short block", [](Bytes& b) { b.resize(6); }, kVerifyBlockSize},
      {"offset into the entries", [&](Bytes& b) { entry(b, 0, [](SetEntry& e) { e.offset = 10; }); }, kVerifyEntry},
      {"code past the block", [&](Bytes& b) { entry(b, 1, [](SetEntry& e) { e.codeLength = 200; }); }, kVerifyEntry},
      {"long-text entry", [&](Bytes& b) { entry(b, 0, [](SetEntry& e) { e.type = 4; }); }, kVerifyEntry},
      {"number of size 3", [&](Bytes& b) { entry(b, 0, [](SetEntry& e) { e.size = 3; }); }, kVerifyEntry},
      {"no header", [&](Bytes& b) { b[code0] = 21; }, kVerifyInstruction},
      {"unknown opcode", [&](Bytes& b) { b[code1 + 9] = 99; }, kVerifyInstruction},
      {"end missing", [&](Bytes& b) { b[code0 + 9] = 18; }, kVerifyInstruction},
      {"instruction past the code", [&](Bytes& b) { b[code1 + 9] = 17; b[code1 + 10] = 200; }, kVerifyInstruction},
      {"text without its nul", [&](Bytes& b) { b[code1 + 9] = 17; b[code1 + 10] = 6; }, kVerifyInstruction},
      {"underflow", [&](Bytes& b) { b[code0 + 1] = 10; }, kVerifyStack},
      {"two cells at the end", [&](Bytes& b) { b[code1 + 18] = 19; }, kVerifyStack},
      {"field type 6", [&](Bytes& b) { b[code0 + 2] = 6; }, kVerifyField},
      {"field beyond the table", [&](Bytes& b) { b[code0 + 5] = 9; }, kVerifyField},
      {"function 86", [&](Bytes& b) {
         // A call is the opcode 15, then the function number and the argument count as 16-bit
         // words, low byte first.
         b[code1 + 9] = 15; b[code1 + 10] = 86; b[code1 + 11] = 0; b[code1 + 12] = 2; b[code1 + 13] = 0;
       }, kVerifyFunction},
      {"argument count", [&](Bytes& b) {
         b[code1 + 9] = 15; b[code1 + 10] = 5; b[code1 + 11] = 0; b[code1 + 12] = 3; b[code1 + 13] = 0;
       }, kVerifyFunction},
      {"summary call", [&](Bytes& b) {
         b[code1 + 9] = 15; b[code1 + 10] = 63; b[code1 + 11] = 0; b[code1 + 12] = 1; b[code1 + 13] = 0;
         b[code1 + 14] = 0; b[code1 + 15] = 0;
       }, kVerifySummary},
      {"skip", [&](Bytes& b) { b[code1 + 9] = 22; b[code1 + 10] = 0; b[code1 + 11] = 0; }, kVerifySummary},
  };
  for (const Damage& d : cases) {
    // A fresh copy for each case keeps one damage from hiding the next.
    Bytes b = sound;
    d.apply(b);
    // The real length goes in beside the block, since its own size word may be the damaged part.
    // In the six-byte case the count at offset 6 lies outside the block, so the length has to be
    // tested before the count is read.
    EXPECT_EQ(VerifySet(b.data(), b.size(), FieldsUpTo3, nullptr), d.expected) << d.what;
    EXPECT_EQ(DecodeSet(b.data(), b.size(), FieldsUpTo3, nullptr, nullptr), nullptr) << d.what;
  }
}

// Code the verifier lets through may still be code the parser never makes: a call with
// any number of arguments given fewer than the function reads (^ATimeToText, none or one).
TEST(Codec, VerifiedCodeWithFewArgumentsHasAType) {
  ASSERT_NE(InitExprHost(), nullptr);
  const Bytes cases[] = {
      {25, 15, 80, 0, 0, 0, 0},                              // ^ATimeToText()
      {25, 16, 0, 0, 0, 0, 0, 0, 240, 63, 15, 80, 0, 1, 0, 0},  // ^ATimeToText(1)
  };
  for (const Bytes& code : cases) {
    ASSERT_EQ(VerifyCode(code.data(), code.size(), nullptr, nullptr), kVerifyOk);
    int16_t type = 0, size = 0;
    // EXPRTYPE must find the type without relying on an argument being there.
    EXPECT_EQ(EXPRTYPE(code.data(), &type, &size), 0);
    EXPECT_EQ(type, EXPR_TEXT);
  }
}

// The verifier does not tie an entry's type to its code's: a text entry over a number
// still makes a text slot that ends in its nul, so the key compares within itself.
TEST(Codec, ATextEntryOverANumberKeepsItsSlotTerminated) {
  ASSERT_NE(InitExprHost(), nullptr);
  const Bytes number = {25, 16, 0x9A, 0x99, 0x99, 0x99, 0x99, 0x99, 0xF1, 0x3F, 0};  // 1.1
  // The entry claims text of size 3 while its code yields a number, a mismatch that DecodeSet
  // accepts.
  const Bytes disk = MakeSet({{number, EXPR_TEXT, 3}});
  uint8_t* set = DecodeSet(disk.data(), disk.size(), FieldsUpTo3, nullptr, nullptr);
  ASSERT_NE(set, nullptr);
  const ExprSet* es = reinterpret_cast<const ExprSet*>(set);
  const uint8_t* key = nullptr;
  ASSERT_EQ(EXPREVALS(es, TestFetch, 0, &key), 0);
  ASSERT_EQ(KeyLength(set), 4u);
  const Bytes a(key, key + 4);
  // Byte 3 is the last of the slot. Without a nul there, comparing the key as text could run on
  // past its four bytes.
  EXPECT_EQ(a[3], 0);
  EXPECT_EQ(EXPRCMPVALS(a.data(), a.data(), es), 0);
  SetBlockFree(set);
}

}  // namespace
