// Number sequences in the companion index (the record layout is in sequence.h).
#include "sequence.h"

#include <cstring>

#include "core/le.h"
#include "dbf.h"
#include "index/adxfile.h"

namespace {

// The companion of t, open; DB_FIELD_NO for a field beyond the table.
int16_t Companion(DbfTable* t, uint16_t f, uint32_t* offset) {
  DbfSetCurrent(t);
  if (f >= t->fieldCount) return DB_FIELD_NO;
  int16_t rc = AdxOpen(t);
  if (rc != 0) return rc;
  uint8_t raw[2];
  uint32_t got = 2;
  // The word at byte 26 of the companion's header is the start of the field area. With that word
  // at 100, three fields and f = 1, the record sits at 100 + 51 * 3 + 28 * 1 = 281.
  if (DbfReadAt(t->indexFile, 26, raw, &got) != 0) return ADX_HEADER_READ;
  *offset = LeGet16(raw) + kAdxFieldDescSize * t->fieldCount + kAdxSequenceSize * f;
  return 0;
}

// Runs io (a read or write of the 28 bytes at offset) under the sequence lock rules.
template <typename Io>
int16_t Locked(DbfTable* t, uint16_t f, bool alreadyLocked, bool keepLock, Io io) {
  uint32_t offset = 0;
  int16_t rc = Companion(t, f, &offset);
  if (rc != 0) return rc;
  const bool lock = t->shared && !alreadyLocked;
  // The lock is taken only after the companion is open and the field number has passed, so the
  // early returns above have nothing to release.
  if (lock && (rc = LockSequenceRegion()) != 0) return rc;
  rc = io(offset);
  // A caller that asks to keep the lock holds it only when 0 comes back; if io fails, a lock taken
  // here is dropped at once. With alreadyLocked set and keepLock clear, this releases the lock an
  // earlier call took, which is how the put in AdxSeqNext ends a draw.
  if (t->shared && ((lock && rc != 0) || !keepLock)) UnlockSequenceRegion();
  return rc;
}

int16_t WritableCompanion(DbfTable* t) {
  DbfSetCurrent(t);
  int16_t rc = AdxOpen(t);
  if (rc != 0) return rc;
  return t->indexReadOnly ? DB_READONLY : 0;
}

}  // namespace

void SequenceEncode(const SequenceRecord& s, uint8_t out[28]) {
  // Clearing first leaves bytes 22 to 27 zero, as no field is stored there.
  std::memset(out, 0, 28);
  LePut16(out, static_cast<uint16_t>(s.field));
  LePut16(out + 2, s.cycle);
  LePut32(out + 4, static_cast<uint32_t>(s.next));
  LePut32(out + 8, static_cast<uint32_t>(s.upper));
  LePut32(out + 12, static_cast<uint32_t>(s.lower));
  LePut32(out + 16, static_cast<uint32_t>(s.increment));
  LePut16(out + 20, s.exhausted);
}

void SequenceDecode(const uint8_t in[28], SequenceRecord* s) {
  // The cast to a signed 16-bit value turns a stored 0xFFFF back into -1, the mark that AdxSeqRead
  // and AdxSeqNext test for.
  s->field = static_cast<int16_t>(LeGet16(in));
  s->cycle = LeGet16(in + 2);
  s->next = static_cast<int32_t>(LeGet32(in + 4));
  s->upper = static_cast<int32_t>(LeGet32(in + 8));
  s->lower = static_cast<int32_t>(LeGet32(in + 12));
  s->increment = static_cast<int32_t>(LeGet32(in + 16));
  s->exhausted = LeGet16(in + 20);
}

int32_t SequenceStep(SequenceRecord* s) {
  const int32_t out = s->next;
  // The sum is formed unsigned because signed overflow is undefined in C++; the wrapped result is
  // recognised just below.
  const int32_t c = static_cast<int32_t>(static_cast<uint32_t>(s->next) +
                                         static_cast<uint32_t>(s->increment));
  enum { kInside, kHigh, kLow } exit = kInside;
  // Wrapping is tested before the limits, since a wrapped sum lands at the far end of the range.
  // INT32_MAX + 1 becomes INT32_MIN, which is below s->next, so it counts as leaving at the top
  // and not at the bottom.
  if (s->increment < 0 && c > s->next) exit = kLow;        // wrapped below INT32_MIN
  else if (s->increment > 0 && c < s->next) exit = kHigh;  // wrapped above INT32_MAX
  else if (s->upper != kSeqNoUpper && c >= s->upper) exit = kHigh;
  else if (s->lower != kSeqNoLower && c <= s->lower) exit = kLow;
  int32_t next = c;
  if (exit != kInside) {
    if (!s->cycle) {
      // The value in hand is still given out; only later draws are refused. With next 9, increment
      // 1 and upper 10, the candidate 10 reaches the limit, so this draw returns 9, next stays 9
      // and the flag is set.
      s->exhausted = 1;
      next = s->next;
    } else if (exit == kHigh) {
      // The restart value is the lower limit itself, not one step past it: with lower 1 the draw
      // after the last one returns 1. Without a lower limit, counting restarts at the smallest
      // 32-bit value.
      next = s->lower == kSeqNoLower ? INT32_MIN : s->lower;
    } else {
      next = s->upper == kSeqNoUpper ? INT32_MAX : s->upper;
    }
  }
  s->next = next;
  return out;
}

int16_t AdxGetSeqRecord(DbfTable* t, uint16_t f, SequenceRecord* s, bool alreadyLocked,
                        bool keepLock) {
  return Locked(t, f, alreadyLocked, keepLock, [&](uint32_t offset) -> int16_t {
    uint8_t raw[28];
    uint32_t got = 28;
    if (DbfReadAt(t->indexFile, offset, raw, &got) != 0) return ADX_HEADER_READ;
    SequenceDecode(raw, s);
    return 0;
  });
}

int16_t AdxPutSeqRecord(DbfTable* t, uint16_t f, const SequenceRecord& s, bool alreadyLocked,
                        bool keepLock) {
  return Locked(t, f, alreadyLocked, keepLock, [&](uint32_t offset) -> int16_t {
    uint8_t raw[28];
    SequenceEncode(s, raw);
    return DbfWriteAt(t->indexFile, offset, raw, 28) == 0 ? 0 : ADX_HEADER_WRITE;
  });
}

int16_t AdxSeqWrite(DbfTable* t, uint16_t f, int32_t next, int32_t upper, int32_t lower,
                    int32_t increment, uint16_t cycle) {
  int16_t rc = WritableCompanion(t);
  if (rc != 0) return rc;
  SequenceRecord s;
  s.field = static_cast<int16_t>(f);
  s.cycle = cycle;
  s.next = next;
  s.upper = upper;
  s.lower = lower;
  s.increment = increment;
  // The whole record is replaced without reading the old one. The exhausted flag keeps its default
  // of 0, so defining a sequence again makes an exhausted one usable.
  return AdxPutSeqRecord(t, f, s, false, false);
}

int16_t AdxSeqRead(DbfTable* t, uint16_t f, SequenceRecord* out) {
  int16_t rc = AdxGetSeqRecord(t, f, out, false, false);
  if (rc != 0) return rc;
  // The record has been decoded into *out even when the field has no sequence, so its contents
  // count only when 0 is returned.
  return out->field == -1 ? DB_SEQ_MISSING : 0;
}

// The result is a status, not a truth value: 0 means the sequence exists. An exhausted sequence
// also gives 0.
int16_t AdxSeqExists(DbfTable* t, uint16_t f) {
  SequenceRecord s;
  return AdxSeqRead(t, f, &s);
}

int16_t AdxSeqNext(DbfTable* t, uint16_t f, int32_t* value) {
  int16_t rc = WritableCompanion(t);
  if (rc != 0) return rc;
  SequenceRecord s;
  // The lock is kept past this read so that no other process can draw between it and the write
  // below.
  rc = AdxGetSeqRecord(t, f, &s, false, true);
  if (rc != 0) return rc;
  if (s.field == -1 || s.exhausted) {
    // No put follows on this path, so the lock kept by the read must be released here.
    if (t->shared) UnlockSequenceRegion();
    // The missing mark is tested first because an unused record of a new companion is all 0xFF, so
    // its exhausted word is non-zero too.
    return s.field == -1 ? DB_SEQ_MISSING : DB_SEQ_IN_USE;
  }
  const int32_t drawn = SequenceStep(&s);
  // The record is written before the value is handed out: a value is never given twice.
  rc = AdxPutSeqRecord(t, f, s, true, false);
  // When the write fails, *value is left untouched and the number is not handed out.
  if (rc == 0) *value = drawn;
  return rc;
}

int16_t AdxSeqDelete(DbfTable* t, uint16_t f) {
  int16_t rc = WritableCompanion(t);
  if (rc != 0) return rc;
  SequenceRecord none;
  // The defaults already give field -1 and zeros elsewhere; only the two limits have non-zero
  // "none" values to clear.
  none.upper = none.lower = 0;  // all bytes behind the field word are zero
  return AdxPutSeqRecord(t, f, none, false, false);
}

// ----- the engine's entries -----

int16_t DbfWriteSequence(TableHandle* h, uint32_t* out, uint16_t field, uint32_t next,
                         uint32_t upper, uint32_t lower, uint32_t increment, uint16_t cycle) {
  // The field number is echoed before anything is checked, so *out is set even when the write
  // fails.
  if (out) *out = field;
  return AdxSeqWrite(AsDbf(h), field, static_cast<int32_t>(next), static_cast<int32_t>(upper),
                     static_cast<int32_t>(lower), static_cast<int32_t>(increment), cycle);
}

int16_t DbfReadSequence(TableHandle* h, uint16_t field, uint16_t, uint32_t* next,
                        uint32_t* upper, uint32_t* lower, uint32_t* increment, uint32_t* cycle,
                        uint32_t* exhausted) {
  SequenceRecord s;
  const int16_t rc = AdxSeqRead(AsDbf(h), field, &s);
  // On any error the caller's outputs stay as they were. Each output pointer may be null.
  if (rc != 0) return rc;
  if (next) *next = static_cast<uint32_t>(s.next);
  if (upper) *upper = static_cast<uint32_t>(s.upper);
  if (lower) *lower = static_cast<uint32_t>(s.lower);
  if (increment) *increment = static_cast<uint32_t>(s.increment);
  if (cycle) *cycle = s.cycle;
  if (exhausted) *exhausted = s.exhausted;
  return 0;
}

int16_t DbfGetSequence(TableHandle* h, uint16_t field, uint16_t, uint32_t* value) {
  int32_t v = 0;
  const int16_t rc = AdxSeqNext(AsDbf(h), field, &v);
  // A null value pointer does not prevent the draw: the sequence has already moved on by then.
  if (rc == 0 && value) *value = static_cast<uint32_t>(v);
  return rc;
}

int16_t DbfDeleteSequence(TableHandle* h, uint16_t field, uint16_t) {
  return AdxSeqDelete(AsDbf(h), field);
}

int16_t DbfFieldSequence(TableHandle* h, uint16_t field, uint32_t* out) {
  if (out) *out = field;
  return AdxSeqExists(AsDbf(h), field);
}
