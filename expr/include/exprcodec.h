// The persisted encodings of the expression library: byte code, expression-set blocks and
// stored keys, with the verifier for sets read back from a file.
//
// The database access layer keeps all three inside its companion index files, so they
// are encoded byte for byte, little-endian, and this one module (exprcodec.cpp, compiled
// into the library and into the layer: ${TALWEXPR_CODEC_SOURCES}) owns them.
//
// Byte code: a header byte (25 ignore case, 24 exact case), instructions in postfix
// order, the end instruction 0.
//
//   opcode  operands (after the opcode byte)                      size
//   0       end                                                   1
//   1-14    < > <= >= not and or = <> + - * / negate              1
//   15      call: u16 function, u16 argc [, u16 summary offset]   5 (7 for a summary)
//   16      number: 8-byte IEEE double                            9
//   17      text: u8 length n, n bytes, nul                       n + 3
//   18-20   parentheses, next argument, empty argument list       1
//   21      field: u8 type, u32 reference, u16 size               8
//   22      skip: u16 n (the summary's argument code follows)     3
//   23, 26  compiled number / date pattern, laid out as 17        n + 3
//   24, 25  header only
//
// ExprSet block:
//
//   offset  width  field
//   0       2      handle (0 on disk; a dummy in memory)
//   2       2      size of the block in bytes
//   4       2      reserved (never set)
//   6       2      count of entries
//   8       10*n   entries: u16 code offset (from the block start), u16 result type,
//                  u16 result size (a text's counts its nul), u16 code length,
//                  u16 direction (nonzero ascending)
//   ...            the codes, back to back (removing an entry leaves its code behind)
//
// Stored key: per entry a status byte (0 value, 128 blank) and a slot of the entry's
// result size: double (8), day number or hundredths (4, u32), boolean (2, u16), or the
// text with its nul. Length = count + the sum of the result sizes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace exprcodec {

// ---- Little-endian fields --------------------------------------------------------------
inline uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline double GetDouble(const uint8_t* p) {
  uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | p[i];
  double d;
  memcpy(&d, &bits, sizeof d);
  return d;
}
inline void PutDouble(uint8_t* p, double d) {
  uint64_t bits;
  memcpy(&bits, &d, sizeof bits);
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(bits >> (8 * i));
}

// ---- Byte code -------------------------------------------------------------------------
enum Op : uint8_t {
  kEnd = 0, kLess = 1, kGreater = 2, kLessEq = 3, kGreaterEq = 4, kNot = 5, kAnd = 6, kOr = 7,
  kEqual = 8, kNotEqual = 9, kAdd = 10, kSub = 11, kMul = 12, kDiv = 13, kNeg = 14,
  kCall = 15, kNumber = 16, kText = 17, kParen = 18, kNextArg = 19, kEmptyArgs = 20,
  kField = 21, kSkip = 22, kNumFormat = 23, kExactCase = 24, kIgnoreCase = 25, kDateFormat = 26,
};

constexpr int kFunctionCount = 86;
constexpr uint16_t kFnSummaryFirst = 61, kFnSummaryLast = 68;
extern const int16_t kArgCounts[kFunctionCount];     // -1: any number
extern const uint16_t kSummarySizes[kFunctionCount];

inline bool IsSummaryFunction(uint16_t fn) { return fn >= kFnSummaryFirst && fn <= kFnSummaryLast; }

// The size of the instruction at code[pos] as the code walkers step (they do not skip a
// summary's argument code).
inline size_t InstructionSize(const uint8_t* code, size_t pos) {
  switch (code[pos]) {
    case kCall: return IsSummaryFunction(Get16(code + pos + 1)) ? 7 : 5;
    case kNumber: return 9;
    case kText:
    case kNumFormat:
    case kDateFormat: return static_cast<size_t>(code[pos + 1]) + 3;
    case kField: return 8;
    case kSkip: return 3;
    default: return 1;
  }
}

// ---- ExprSet blocks --------------------------------------------------------------------
constexpr size_t kSetHead = 8, kSetEntry = 10;

struct SetEntry {
  uint16_t offset, type, size, codeLength, direction;
};

inline uint16_t SetSize(const uint8_t* set) { return Get16(set + 2); }
inline uint16_t SetCount(const uint8_t* set) { return Get16(set + 6); }
inline SetEntry GetEntry(const uint8_t* set, size_t i) {
  const uint8_t* e = set + kSetHead + kSetEntry * i;
  return {Get16(e), Get16(e + 2), Get16(e + 4), Get16(e + 6), Get16(e + 8)};
}
inline void PutEntry(uint8_t* set, size_t i, const SetEntry& v) {
  uint8_t* e = set + kSetHead + kSetEntry * i;
  Put16(e, v.offset);
  Put16(e + 2, v.type);
  Put16(e + 4, v.size);
  Put16(e + 6, v.codeLength);
  Put16(e + 8, v.direction);
}
// Bytes of a stored key of the set.
size_t KeyLength(const uint8_t* set);

// Movable, zero-filled global blocks of the platform, locked for their life: the one
// allocator of the process, so a block made by the layer can be freed by the library and
// back. Realloc returns the new address, or nullptr with the old block kept as it was;
// bytes it adds are zero.
void* GlobalBlockAlloc(size_t size);
void GlobalBlockFree(void* block);
void* GlobalBlockRealloc(void* block, size_t newSize);

// Set blocks: global blocks that keep their own handle in the handle word.
uint8_t* SetBlockAlloc(size_t size);
void SetBlockFree(uint8_t* block);
uint8_t* SetBlockRealloc(uint8_t* block, size_t newSize);

// ---- Verifier --------------------------------------------------------------------------

// The host's check of a field operand (type, reference): true when its table has it.
typedef bool (*FieldCheck)(uint8_t type, uint32_t ref, void* data);

enum VerifyResult {
  kVerifyOk = 0,
  kVerifyBlockSize,    // size field, count and entries disagree with the block
  kVerifyEntry,        // an entry's offset, length, type or size is out of range
  kVerifyInstruction,  // unknown opcode, or an instruction reaches past the code
  kVerifyStack,        // a stack underflow, overflow, or not exactly one cell at the end
  kVerifyFunction,     // function number or argument count out of range
  kVerifyField,        // field type or reference refused
  kVerifySummary,      // a summary call or skip inside a set
};

// Verifies one entry's code of length n: header, instruction sizes inside n, the end
// instruction last, opcodes, function numbers and argument counts, field types below 6
// (and the host's check when given), no summary, and a stack depth that never underflows,
// stays within 120 cells and ends at exactly one cell.
VerifyResult VerifyCode(const uint8_t* code, size_t n, FieldCheck check, void* data);
// Verifies a set block of length n read back from a file, every entry's code included.
VerifyResult VerifySet(const uint8_t* block, size_t n, FieldCheck check, void* data);

// Copies a verified set from file bytes into a new set block (handle word 0); nullptr
// when the bytes fail the verifier or memory is short.
uint8_t* DecodeSet(const uint8_t* bytes, size_t n, FieldCheck check, void* data,
                   VerifyResult* why);
// The bytes of a set for a file: the block with its handle word 0. out holds SetSize.
void EncodeSet(const uint8_t* set, uint8_t* out);

}  // namespace exprcodec
