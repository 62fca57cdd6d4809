// Expression sets: lists of compiled expressions with directions, evaluated into one
// flat stored key (layouts in exprcodec.h), and the comparison and conversion of keys.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "convtext.h"
#include "exprconv.h"
#include "exprlib.h"

namespace expr {

namespace {

using namespace exprcodec;

// Keeps a list of compiled expressions in one relocatable block and works with the keys they
// produce. The block holds a head with size and count words, then the entry table, then the codes,
// which entries find by offset. EXPRADDS grows the block, and EXPREVALS runs the codes in entry
// order into the library's shared key buffer. A key is a row of slots, each a marker byte (128 for
// blank, 0 for a value) and the entry's size in bytes. Comparison and conversion walk a key by
// those same sizes, so it must be read with a set whose entries match.
uint8_t* Block(ExprSet* set) { return reinterpret_cast<uint8_t*>(set); }
const uint8_t* Block(const ExprSet* set) { return reinterpret_cast<const uint8_t*>(set); }
ExprSet* AsSet(uint8_t* block) { return reinterpret_cast<ExprSet*>(block); }

// Offsets count from the start of the block, so they survive a move by reallocation, but not a
// change in the size of the entry table.
const uint8_t* EntryCode(const uint8_t* set, const SetEntry& e) { return set + e.offset; }

// A stored value handed over without the width of its slot: its text is read to the nul,
// over at most 255 characters and the nul.
constexpr size_t kStoredTextRoom = 256;

// A text value of a key slot of `room` bytes, as a terminated string. A key read from an
// index page may fill its slot to the last byte without the nul: such a text is copied and
// ended at the slot's end; a terminated one is used where it stands.
class SlotText {
 public:
  SlotText(const uint8_t* value, size_t room) {
    const char* text = reinterpret_cast<const char*>(value);
    // With a room of 4, "abc" and its nul give length 3 and are used in place, while "abcd" gives
    // 4, equal to the room, and is copied. In the first case the key must outlive this object.
    m_length = strnlen(text, room);
    if (m_length < room) {
      m_text = text;
    } else {
      m_copy.assign(text, m_length);
      m_text = m_copy.c_str();
    }
  }
  // Copying is ruled out because m_text may point into the object's own m_copy.
  SlotText(const SlotText&) = delete;
  SlotText& operator=(const SlotText&) = delete;
  const char* Text() const { return m_text; }
  size_t Length() const { return m_length; }

 private:
  const char* m_text;  // terminated
  size_t m_length;     // characters before the nul
  std::string m_copy;  // the text of a slot without its nul
};

// Compares two texts of a key exactly: OEM copies, unsigned bytes, through the nul of b.
int CompareExact(const SlotText& a, const SlotText& b) {
  const size_t la = a.Length(), lb = b.Length();
  std::string x(la + 1, 0), y(lb + 1, 0);
  exprconv::CopyToOem(a.Text(), x.data(), la);
  exprconv::CopyToOem(b.Text(), y.data(), lb);
  // Running through the nul of b settles prefixes: "ab" against "abc" meets 0 and 'c' at index 2
  // and gives -1, and the other way round gives 1.
  for (size_t i = 0; i <= lb; ++i) {
    const unsigned char p = i <= la ? static_cast<unsigned char>(x[i]) : 0;
    const unsigned char q = static_cast<unsigned char>(y[i]);
    if (p != q) return p < q ? -1 : 1;
  }
  return 0;
}

// Compares two values; a text is read to its nul, but over no more than `room` bytes.
int16_t CompareValues(const uint8_t* a, bool blankA, const uint8_t* b, bool blankB, int16_t type,
                      int16_t exact, size_t room) {
  // Two blanks are equal, and a blank sorts before any value. The value bytes are not looked at in
  // either case.
  if (blankA || blankB) return blankA == blankB ? 0 : (blankA ? -1 : 1);
  switch (type) {
    case EXPR_NUMBER: {
      const double d = GetDouble(a) - GetDouble(b);
      // The tolerance is absolute: 0.1 + 0.2 and 0.3 differ by about 5.6e-17 and count as equal.
      return d < -1e-13 ? -1 : (d > 1e-13 ? 1 : 0);
    }
    case EXPR_TEXT: {
      const SlotText x(a, room), y(b, room);
      if (exact) return static_cast<int16_t>(CompareExact(x, y));
      const int r = exprconv::CompareNoCase(x.Text(), y.Text());
      // Limits the result before it is narrowed; a plain cast would turn 65536 into 0, which means
      // equal.
      return static_cast<int16_t>(r < -32768 ? -32768 : (r > 32767 ? 32767 : r));
    }
    case EXPR_DATE:
    case EXPR_TIME: {
      const uint32_t x = Get32(a), y = Get32(b);
      return x < y ? -1 : (x > y ? 1 : 0);
    }
    case EXPR_BOOLEAN: {
      // Any nonzero word counts as true, so 1 and 2 are equal, and false sorts before true.
      const int x = Get16(a) != 0, y = Get16(b) != 0;
      return static_cast<int16_t>(x - y);
    }
    default: return 0;
  }
}

}  // namespace

}  // namespace expr

using namespace expr;
using namespace exprcodec;

TALWEXPR_API int16_t EXPRCREATES(ExprSet** set) {
  uint8_t* block = SetBlockAlloc(kSetHead);
  if (block == nullptr) return -1000;
  // The handle and count words stay as SetBlockAlloc delivers them. The caller owns the new block
  // and gives it back through EXPRDELS.
  Put16(block + 2, kSetHead);
  *set = AsSet(block);
  return 0;
}

TALWEXPR_API int16_t EXPRADDS(const uint8_t* code, uint16_t codeLen, int16_t type, uint16_t size,
                              int16_t direction, ExprSet** set) {
  if (type == EXPR_LONGTEXT) return -2008;
  uint8_t* block = Block(*set);
  const size_t oldSize = SetSize(block), count = SetCount(block);
  const size_t newSize = oldSize + codeLen + kSetEntry;
  // Entry offsets are 16-bit as well, so this limit also keeps the new code's offset within range.
  if (newSize > 0xFFFF) return -1000;  // the size word holds the block's size
  uint8_t* grown = SetBlockRealloc(block, newSize);
  if (grown == nullptr) return -1000;
  block = grown;
  const size_t codes = kSetHead + kSetEntry * count;
  // The entry table grows by one entry, so the codes have to move up before the new entry is
  // written over their old start. Each existing offset then rises by the same amount, and the new
  // code lands at the old end plus one entry.
  memmove(block + codes + kSetEntry, block + codes, oldSize - codes);
  for (size_t i = 0; i < count; ++i) {
    SetEntry e = GetEntry(block, i);
    e.offset = static_cast<uint16_t>(e.offset + kSetEntry);
    PutEntry(block, i, e);
  }
  const uint16_t offset = static_cast<uint16_t>(oldSize + kSetEntry);
  PutEntry(block, count, {offset, static_cast<uint16_t>(type), size, codeLen, static_cast<uint16_t>(direction)});
  memcpy(block + offset, code, codeLen);
  Put16(block + 2, static_cast<uint16_t>(newSize));
  Put16(block + 6, static_cast<uint16_t>(count + 1));
  *set = AsSet(block);
  return 0;
}

TALWEXPR_API int16_t EXPRDELS(ExprSet* set) {
  SetBlockFree(Block(set));
  return 0;
}

TALWEXPR_API int16_t EXPRDELPARTS(ExprSet* set, uint16_t index) {
  uint8_t* block = Block(set);
  const uint16_t count = SetCount(block);
  if (index >= count) return 0;
  uint8_t* at = block + kSetHead + kSetEntry * index;
  // Closes the gap in the entry table only: with 3 entries and index 1, one entry moves down. The
  // codes stay where they are, so the remaining offsets hold. The size word still counts the
  // removed bytes, and a later EXPRADDS carries them along.
  memmove(at, at + kSetEntry, kSetEntry * (count - index - 1u));
  Put16(block + 6, static_cast<uint16_t>(count - 1));
  return 0;
}

TALWEXPR_API uint16_t EXPRSIZES(const ExprSet* set) {
  return static_cast<uint16_t>(KeyLength(Block(set)));
}

TALWEXPR_API int16_t EXPRUSESFLDS(const ExprSet* set, uint32_t ref) {
  const uint8_t* block = Block(set);
  for (size_t i = 0; i < SetCount(block); ++i)
    if (EXPRUSESFLD(EntryCode(block, GetEntry(block, i)), ref)) return 1;
  return 0;
}

TALWEXPR_API int16_t EXPRFINDFLDS(ExprSet* set, ExprFieldWalk callback, ExprContext data) {
  uint8_t* block = Block(set);
  for (size_t i = 0; i < SetCount(block); ++i) {
    SetEntry e = GetEntry(block, i);
    const uint8_t* code = EntryCode(block, e);
    if (int16_t r = EXPRFINDFLD(code, callback, data); r != 0) return r;
    // Type and size are worked out again after the field walk and stored in the entry. A changed
    // size moves the later slots, so keys built earlier may no longer fit the set. On an error the
    // entries already handled keep their new values.
    int16_t type = 0, size = 0;
    if (int16_t r = EXPRTYPE(code, &type, &size); r != 0) return r;
    e.type = static_cast<uint16_t>(type);
    e.size = static_cast<uint16_t>(size);
    PutEntry(block, i, e);
  }
  return 0;
}

TALWEXPR_API int16_t EXPREVALS(const ExprSet* set, ExprFieldFetch fetch, ExprContext context,
                               const uint8_t** key) {
  LibState& lib = Lib();
  const uint8_t* block = Block(set);
  const size_t total = KeyLength(block);
  // Removes the previous key, since a blank slot below receives nothing but its marker.
  memset(lib.keyBuffer, 0, lib.keyBufferSize);
  size_t at = 0;
  for (size_t i = 0; i < SetCount(block); ++i) {
    const SetEntry e = GetEntry(block, i);
    const size_t need = at + 1 + e.size;
    if (need > lib.keyBufferSize) {
      // Taking the larger of the two values lets one growth cover the rest of the key as well. The
      // new size must fit the 16-bit keyBufferSize, and if the reallocation fails the library
      // keeps its old buffer.
      const size_t grow = std::max(need, total);
      void* p = lib.keyBuffer;
      if (grow > 0xFFFF || !BlockRealloc(&p, grow)) return -1000;
      lib.keyBuffer = static_cast<uint8_t*>(p);
      lib.keyBufferSize = static_cast<uint16_t>(grow);
    }
    ExprResult r;
    if (int16_t rc = EXPREVAL(EntryCode(block, e), &r, fetch, nullptr, context); rc != 0) return rc;
    // The address is formed only after a possible growth, because that may move the buffer.
    uint8_t* slot = lib.keyBuffer + at;
    if (r.blank) {
      slot[0] = 128;
    } else {
      slot[0] = 0;
      // A value never reaches past its slot: a text keeps at most size - 1 characters.
      if (r.type == EXPR_TEXT) {
        // With a size of 5, a text of 8 characters keeps 4, and its nul goes to slot[5], the last
        // byte of the slot.
        const size_t n = e.size > 0 ? std::min<size_t>(r.size, e.size - 1u) : 0;
        memcpy(slot + 1, r.value, n);
        if (e.size > 0) slot[1 + n] = 0;
      } else {
        memcpy(slot + 1, r.value, std::min<size_t>(r.size, e.size));
        // A text entry whose code gave another type (a set read from a damaged file):
        // its slot still ends in the nul that comparisons read up to.
        if (e.type == EXPR_TEXT && e.size > 0) slot[e.size] = 0;
      }
    }
    at = need;
  }
  // Gives memory back only when the buffer is over 2048 bytes and exceeds the key by more than
  // 1024. A buffer of 4000 with a key of 300 shrinks to 512; with a key of 3500 it stays. A failed
  // shrink does no harm, as the key is still in the old buffer.
  if (lib.keyBufferSize > 2048 && total < lib.keyBufferSize - 1024u) {
    const size_t shrink = std::max<size_t>(total, 512);
    void* p = lib.keyBuffer;
    if (BlockRealloc(&p, shrink)) {
      lib.keyBuffer = static_cast<uint8_t*>(p);
      lib.keyBufferSize = static_cast<uint16_t>(shrink);
    }
  }
  *key = lib.keyBuffer;
  return 0;
}

// The operand starts behind the kField byte, with the type first and the reference after it. A
// result of 0 lets the walk go on, 1 makes EXPREXTRACTS leave the expression out, and a negative
// value is an error. The field number is the upper half of the reference, so 0x00030002 means
// field 3.
TALWEXPR_API int16_t EXPRFIELDCLLBK(const uint8_t* operand, ExprExtractState* state) {
  const uint32_t ref = Get32(operand + 1);
  const uint16_t field = static_cast<uint16_t>(ref >> 16);
  const uint16_t count = state->table ? state->table->fieldCount : 0;
  const ExprHostHooks& hooks = Env().hooks;
  if (field == 0x7FFD || field == 0x7FFF) {
    // These two field numbers stand for an expression supplied by the host. Its fields are checked
    // by recursion, so one refused field inside it refuses the whole expression.
    const uint8_t* code = hooks.derivedCode ? hooks.derivedCode(ref) : nullptr;
    if (code == nullptr) return 0;
    for (size_t pos = 1; code[pos] != kEnd; pos += InstructionSize(code, pos))
      if (code[pos] == kField)
        if (int16_t r = EXPRFIELDCLLBK(code + pos + 1, state); r != 0) return r;
    return 0;
  }
  if (field >= 1 && field <= 255 && field != state->ownField) {
    uint16_t scratch[3] = {field, 0, 0};
    if (hooks.fieldCheck && hooks.fieldCheck(state->ownField, ref, scratch) == 0) return 1;
    if (state->marksWanted) {
      if (state->marks == nullptr) {
        state->marks = static_cast<uint8_t*>(BlockAlloc(count ? count : 1));
        if (state->marks == nullptr) return -1000;
        // The own field does not cause the marks to be allocated. If it was met earlier,
        // ownFieldUsed remembered it, and its mark is set now.
        if (state->ownFieldUsed && state->ownField >= 1 && state->ownField <= count)
          state->marks[state->ownField - 1] = 1;
      }
      // The array has one byte per table field: with 10 fields, field 12 may pass the check but
      // gets no mark.
      if (field <= count) state->marks[field - 1] = 1;
    }
  } else if (field == state->ownField && field >= 1 && field <= count) {
    if (state->marks) state->marks[field - 1] = 1;
    else state->ownFieldUsed = 1;
  }
  return 0;
}

TALWEXPR_API int16_t EXPREXTRACTS(const ExprSet* set, uint16_t mode, ExprSet** out, uint8_t** marks,
                                  const ExprHostTable* table) {
  const uint8_t* block = Block(set);
  if (mode == kExprExtractCopy) {
    uint8_t* copy = SetBlockAlloc(SetSize(block));
    if (copy == nullptr) return -1000;
    // The copy below overwrites the whole head, so the handle has to be saved first and put back.
    const uint16_t handle = Get16(copy);  // the copy keeps its own handle
    memcpy(copy, block, SetSize(block));
    Put16(copy, handle);
    *out = AsSet(copy);
    return 0;
  }
  // Outside copy mode, the mode argument is the own field's number.
  ExprExtractState state = {nullptr, mode, static_cast<int16_t>(marks != nullptr), 0, table};
  ExprSet* result = nullptr;
  // Releases the partial set and the marks together and clears both outputs, so the caller has
  // nothing to free after an error.
  auto fail = [&](int16_t rc) {
    if (result) EXPRDELS(result);
    BlockFree(state.marks);
    *out = nullptr;
    if (marks) *marks = nullptr;
    return rc;
  };
  for (size_t i = 0; i < SetCount(block); ++i) {
    const SetEntry e = GetEntry(block, i);
    const uint8_t* code = EntryCode(block, e);
    int16_t verdict = 0;
    for (size_t pos = 1; code[pos] != kEnd && verdict == 0; pos += InstructionSize(code, pos))
      if (code[pos] == kField) verdict = EXPRFIELDCLLBK(code + pos + 1, &state);
    if (verdict < 0) return fail(verdict);
    if (verdict > 0) continue;
    // The result is created with the first expression kept. If none is kept, the call succeeds and
    // *out is null.
    if (result == nullptr && EXPRCREATES(&result) != 0) return fail(-1000);
    if (int16_t rc = EXPRADDS(code, e.codeLength, static_cast<int16_t>(e.type), e.size,
                              static_cast<int16_t>(e.direction), &result); rc != 0)
      return fail(rc);
  }
  *out = result;
  // Ownership passes to the caller. The pointer can be null on success, for example when the
  // expressions use no field other than the own one.
  if (marks) *marks = state.marks;
  else BlockFree(state.marks);
  return 0;
}

// Tells only equal (0) from different (-1) and gives no order. Directions count as equal when both
// are zero or both are nonzero. Offsets are left out, so sets that differ only in where their
// codes lie still match.
TALWEXPR_API int16_t EXPRCMPS(const ExprSet* a, const ExprSet* b) {
  if (a == b) return 0;
  const uint8_t* x = Block(a);
  const uint8_t* y = Block(b);
  if (SetCount(x) != SetCount(y)) return -1;
  for (size_t i = 0; i < SetCount(x); ++i) {
    const SetEntry p = GetEntry(x, i), q = GetEntry(y, i);
    if (p.type != q.type || p.size != q.size || p.codeLength != q.codeLength ||
        (p.direction != 0) != (q.direction != 0) ||
        memcmp(x + p.offset, y + q.offset, p.codeLength) != 0)
      return -1;
  }
  return 0;
}

TALWEXPR_API int16_t CMPVALUES(const uint8_t* a, const uint8_t* b, int16_t type, int16_t exact) {
  return CompareValues(a + 1, a[0] == 128, b + 1, b[0] == 128, type, exact, kStoredTextRoom);
}

TALWEXPR_API int16_t CMPVALUES2(const void* a, int16_t blankA, const void* b, int16_t blankB,
                                int16_t type, int16_t exact) {
  // These values carry no marker byte and no known width, so a text must end in a nul.
  return CompareValues(static_cast<const uint8_t*>(a), blankA != 0, static_cast<const uint8_t*>(b),
                       blankB != 0, type, exact, SIZE_MAX);
}

TALWEXPR_API int16_t EXPRCMPVALS(const uint8_t* a, const uint8_t* b, const ExprSet* set) {
  const uint8_t* block = Block(set);
  size_t at = 0;
  for (size_t i = 0; i < SetCount(block); ++i) {
    const SetEntry e = GetEntry(block, i);
    // Each expression decides for itself whether case matters, through the header byte of its
    // code.
    const int16_t exact = block[e.offset] == kExactCase;
    const int16_t r = CompareValues(a + at + 1, a[at] == 128, b + at + 1, b[at] == 128,
                                    static_cast<int16_t>(e.type), exact, e.size);
    // The first slot that differs decides. A direction of zero reverses the order: 3 against 5
    // gives -1 and is returned as 1.
    if (r != 0) return e.direction ? r : static_cast<int16_t>(-r);
    at += 1u + e.size;
  }
  return 0;
}

TALWEXPR_API int16_t EXPRCONVERTVALS(const uint8_t* src, uint8_t* dst, const ExprSet* srcSet,
                                     const ExprSet* dstSet) {
  const uint8_t* s = Block(srcSet);
  const uint8_t* d = Block(dstSet);
  const size_t n = std::min(SetCount(s), SetCount(d));
  size_t from = 0, to = 0;
  for (size_t i = 0; i < SetCount(d); ++i) {
    const SetEntry de = GetEntry(d, i);
    uint8_t* slot = dst + to;
    // Each slot starts out blank and becomes a value only after a conversion without error.
    // Entries beyond the end of the source set therefore stay blank.
    slot[0] = 128;
    if (i < n) {
      const SetEntry se = GetEntry(s, i);
      const ExprSourceDesc sd = {static_cast<int16_t>(se.type)};
      const bool text = de.type == EXPR_TEXT;
      const ExprDestDesc dd = {static_cast<int16_t>(de.type),
                               static_cast<int16_t>(text ? std::min(de.size > 0 ? de.size - 1 : 0, 255) : 255),
                               static_cast<int16_t>(text ? 0 : -1)};
      // The destination's slot receives at most its size (a text cut to size - 1 and a nul).
      uint8_t value[256] = {};
      int16_t err = 0;
      exprconv::StoreValueInField(Env(), &sd, src[from] == 128, src + from + 1, &dd, &err, value,
                                  exprconv::ConvArith::kMultiply);
      if (!err) {
        slot[0] = 0;
        memcpy(slot + 1, value, std::min<size_t>(de.size, sizeof value));
      }
      // Moves on even after a failed conversion, which keeps the source in step with the entries.
      from += 1u + se.size;
    }
    to += 1u + de.size;
  }
  return 0;
}

TALWEXPR_API int16_t GETSORTFIELD(const ExprSet* set, uint32_t* ref, int16_t* direction, int16_t index) {
  const uint8_t* block = Block(set);
  const uint16_t count = SetCount(block);
  if (index == -1) {
    if (count != 1) return -3001;
    index = 0;
  }
  if (index < 0 || index >= count) return -3001;
  const SetEntry e = GetEntry(block, static_cast<size_t>(index));
  const uint8_t* code = EntryCode(block, e);
  // Accepts only a code that is a single field: 1 header byte, 8 for the field instruction and 1
  // for kEnd make 10. The length is tested first, so code[9] is not read from a shorter code. The
  // reference lies at 3, behind header, opcode and type.
  if (e.codeLength != 10 || code[1] != kField || code[9] != kEnd) return -3001;
  *ref = Get32(code + 3);
  *direction = static_cast<int16_t>(e.direction);
  return 0;
}

TALWEXPR_API int16_t EXPRSETCASES(ExprSet** set, ExprCaseCallback callback, ExprContext data) {
  uint8_t* block = Block(*set);
  const size_t count = SetCount(block);
  size_t missing = 0;
  for (size_t i = 0; i < count; ++i)
    if (EXPRISCASESENS(EntryCode(block, GetEntry(block, i))) < 0) ++missing;
  // The header adds a byte in front of a code, which cannot be done in place, so the whole set is
  // rebuilt.
  if (missing > 0) {
    // A new block in which every code without a case header gets the header 25.
    ExprSet* fresh = nullptr;
    if (EXPRCREATES(&fresh) != 0) return -1000;
    for (size_t i = 0; i < count; ++i) {
      const SetEntry e = GetEntry(block, i);
      const uint8_t* code = EntryCode(block, e);
      std::basic_string<uint8_t> withHeader;
      if (EXPRISCASESENS(code) < 0) {
        withHeader.push_back(kIgnoreCase);
        withHeader.append(code, e.codeLength);
        // The code now points into withHeader, which lives until the end of this pass, after
        // EXPRADDS has copied it.
        code = withHeader.data();
      }
      const uint16_t length = static_cast<uint16_t>(e.codeLength + (withHeader.empty() ? 0 : 1));
      if (EXPRADDS(code, length, static_cast<int16_t>(e.type), e.size, static_cast<int16_t>(e.direction),
                   &fresh) != 0) {
        EXPRDELS(fresh);
        return -1000;
      }
    }
    // The old set is freed only once the new one is complete; until then a failure leaves the
    // caller's set as it was.
    EXPRDELS(*set);
    *set = fresh;
    block = Block(fresh);
  }
  for (size_t i = 0; i < count; ++i)
    EXPRSETCASE(block + GetEntry(block, i).offset, callback, data);
  return 0;
}
