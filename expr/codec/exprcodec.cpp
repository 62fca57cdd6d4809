// Byte code, expression-set blocks and stored keys: tables, blocks and the verifier.
// The layouts are drawn in exprcodec.h.

#include "exprcodec.h"

#include <windows.h>

namespace exprcodec {

// Argument counts by function number (-1: any number).
const int16_t kArgCounts[kFunctionCount] = {
    1, 1, 1, 1, 1, 2, -1, 2, 1, -1,   // Abs Acos Asc Asin Atan Atan2 Avg Blank Chr Combine
    1, 3, 1, 1, 1, 1, 1, 2, 1, 1,     // Cos Date Day DayName DayOfWeek DayOfYear Degree DateToText Exp Factorial
    2, 1, 1, 3, 1, 2, 1, 2, 1, 1,     // Fill Hour Hundredth If IsBlank Left Length Like Ln Log
    1, 3, 1, 2, 1, 1, 0, 3, 2, 2,     // Lower Middle Minute Mod Month MonthName Pi Position Pow Prefix
    1, 1, 0, 4, 2, -1, 1, 1, 1, 2,    // Proper Radian Random Replace Right Round Second Sign Sin Span
    2, 1, 1, 4, 0, 3, 1, -1, 1, 1,    // SpanUntil Sqrt Tan Time Today Translate Trim Trunc Upper WeekOfYear
    1, 1, 1, 1, 1, 1, 1, 1, 2, 2,     // Year SAverage SCount SSum SMin SMax SStd SVar SNPV Exact
    2, -1, -1, 3, 3, 3, 3, 3, 0, 3,   // SoundsLike Std Var Pmt PV FV NPeriods SLN CurrTime ^ADateToText
    -1, 1, 1, 1, 2, 0,                // ^ATimeToText TextToTime TextToDate TextToBool NumToText IsLastRecord
};

// Bytes of summary area by function number.
const uint16_t kSummarySizes[kFunctionCount] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    12, 8, 8, 10, 10, 20, 20, 12,  // SAverage SCount SSum SMin SMax SStd SVar SNPV
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};

size_t KeyLength(const uint8_t* set) {
  size_t n = SetCount(set);
  size_t total = n;
  for (size_t i = 0; i < n; ++i) total += GetEntry(set, i).size;
  return total;
}

void* GlobalBlockAlloc(size_t size) {
  if (size > 0xFFFFFFFFu) return nullptr;
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<DWORD>(size));
  if (h == nullptr) return nullptr;
  return GlobalLock(h);
}

void GlobalBlockFree(void* block) {
  if (block == nullptr) return;
  HGLOBAL h = GlobalHandle(block);
  GlobalUnlock(h);
  GlobalFree(h);
}

void* GlobalBlockRealloc(void* block, size_t newSize) {
  if (newSize > 0xFFFFFFFFu) return nullptr;
  HGLOBAL h = GlobalHandle(block);
  GlobalUnlock(h);
  HGLOBAL moved = GlobalReAlloc(h, static_cast<DWORD>(newSize), GMEM_MOVEABLE | GMEM_ZEROINIT);
  if (moved == nullptr) {
    GlobalLock(h);  // the old block stays as it was
    return nullptr;
  }
  return GlobalLock(moved);
}

namespace {
uint8_t* StampHandle(void* block) {
  auto* p = static_cast<uint8_t*>(block);
  if (p) Put16(p, static_cast<uint16_t>(reinterpret_cast<uintptr_t>(GlobalHandle(p))));
  return p;
}
}  // namespace

uint8_t* SetBlockAlloc(size_t size) { return StampHandle(GlobalBlockAlloc(size)); }

void SetBlockFree(uint8_t* block) { GlobalBlockFree(block); }

uint8_t* SetBlockRealloc(uint8_t* block, size_t newSize) {
  return StampHandle(GlobalBlockRealloc(block, newSize));
}

VerifyResult VerifyCode(const uint8_t* code, size_t n, FieldCheck check, void* data) {
  constexpr int kMaxDepth = 120;
  if (n < 2 || (code[0] != kExactCase && code[0] != kIgnoreCase)) return kVerifyInstruction;
  int depth = 0;
  size_t pos = 1;
  while (pos < n) {
    const uint8_t op = code[pos];
    // The operands must lie inside the code before their size can be read.
    size_t need = 1;
    if (op == kCall) need = 5;
    else if (op == kText || op == kNumFormat || op == kDateFormat || op == kSkip) need = 2;
    if (pos + need > n) return kVerifyInstruction;
    if (op == kCall && pos + InstructionSize(code, pos) > n) return kVerifyInstruction;
    const size_t size = InstructionSize(code, pos);
    if (pos + size > n) return kVerifyInstruction;
    int pops = 0, pushes = 0;
    switch (op) {
      case kEnd:
        if (pos + 1 != n) return kVerifyInstruction;
        return depth == 1 ? kVerifyOk : kVerifyStack;
      case kLess: case kGreater: case kLessEq: case kGreaterEq: case kAnd: case kOr:
      case kEqual: case kNotEqual: case kAdd: case kSub: case kMul: case kDiv:
        pops = 2, pushes = 1;
        break;
      case kNot: case kNeg:
        pops = 1, pushes = 1;
        break;
      case kCall: {
        const uint16_t fn = Get16(code + pos + 1), argc = Get16(code + pos + 3);
        if (fn >= kFunctionCount) return kVerifyFunction;
        if (IsSummaryFunction(fn)) return kVerifySummary;
        if (kArgCounts[fn] >= 0 ? argc != kArgCounts[fn] : argc > kMaxDepth) return kVerifyFunction;
        pops = argc, pushes = 1;
        break;
      }
      case kNumber:
        pushes = 1;
        break;
      case kText: case kNumFormat: case kDateFormat:
        if (code[pos + size - 1] != 0) return kVerifyInstruction;
        pushes = 1;
        break;
      case kParen: case kNextArg: case kEmptyArgs:
        break;
      case kField: {
        const uint8_t type = code[pos + 1];
        if (type >= 6) return kVerifyField;
        if (check && !check(type, Get32(code + pos + 2), data)) return kVerifyField;
        pushes = 1;
        break;
      }
      case kSkip:
        return kVerifySummary;
      default:
        return kVerifyInstruction;  // 24 and 25 belong to the header only
    }
    if (depth < pops) return kVerifyStack;
    depth += pushes - pops;
    if (depth > kMaxDepth) return kVerifyStack;
    pos += size;
  }
  return kVerifyInstruction;  // no end instruction
}

VerifyResult VerifySet(const uint8_t* block, size_t n, FieldCheck check, void* data) {
  if (n < kSetHead || SetSize(block) != n) return kVerifyBlockSize;
  const size_t count = SetCount(block);
  const size_t codes = kSetHead + kSetEntry * count;
  if (codes > n) return kVerifyBlockSize;
  size_t key = count;
  for (size_t i = 0; i < count; ++i) {
    const SetEntry e = GetEntry(block, i);
    if (e.offset < codes || static_cast<size_t>(e.offset) + e.codeLength > n) return kVerifyEntry;
    switch (e.type) {
      case 0: if (e.size != 8) return kVerifyEntry; break;
      case 1: if (e.size < 1) return kVerifyEntry; break;
      case 2: case 3: if (e.size != 4) return kVerifyEntry; break;
      case 5: if (e.size != 2) return kVerifyEntry; break;
      default: return kVerifyEntry;
    }
    key += e.size;
    if (VerifyResult r = VerifyCode(block + e.offset, e.codeLength, check, data); r != kVerifyOk)
      return r;
  }
  if (key > 0xFFFF) return kVerifyEntry;
  return kVerifyOk;
}

uint8_t* DecodeSet(const uint8_t* bytes, size_t n, FieldCheck check, void* data,
                   VerifyResult* why) {
  VerifyResult r = VerifySet(bytes, n, check, data);
  if (why) *why = r;
  if (r != kVerifyOk) return nullptr;
  uint8_t* set = SetBlockAlloc(n);
  if (set == nullptr) return nullptr;
  const uint16_t handle = Get16(set);  // the block's own, not the file's 0
  memcpy(set, bytes, n);
  Put16(set, handle);
  return set;
}

void EncodeSet(const uint8_t* set, uint8_t* out) {
  memcpy(out, set, SetSize(set));
  Put16(out, 0);
}

}  // namespace exprcodec
