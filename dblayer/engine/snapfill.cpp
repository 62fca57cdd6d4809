// Lazy filling of snapshots. A local copy of a server table is made with its first rows;
// while rows remain its select stays open and the snapshot is on the engine's fill list.
// Reads that need a record beyond the rows taken take more first (read.cpp), ReadLast and
// Index take all of them, and a background turn (DbfFillRoundRobin) takes one batch now
// and then. The snapshot leaves the list when its select runs out or when it is closed.
#include <algorithm>
#include <cstring>

#include "snaprows.h"
#include "table.h"

namespace {

constexpr uint16_t kTextSlack = 10;

bool IsMemo(const FieldDesc& f) { return f.type == DB_FT_MEMO || f.type == DB_FT_PICTURE; }

}  // namespace

// ----- one row of the select into the snapshot -----

int16_t SnapshotRows::Begin(TableHandle* select, TableHandle* snapshot, uint8_t* buffer) {
  select_ = select;
  snapshot_ = snapshot;
  buffer_ = buffer;
  uint16_t count = 0, snapCount = 0, S = 0, T = 0;
  FieldDesc* from = nullptr;
  FieldDesc* to = nullptr;
  int16_t rc = 0;
  if ((rc = DbFieldList(select, &count, &from)) != 0 || (rc = DbRecordSize(select, &S)) != 0 ||
      (rc = DbRecIdSz(select, &idSize_)) != 0 || (rc = DbFieldList(snapshot, &snapCount, &to)) != 0 ||
      (rc = DbRecordSize(snapshot, &T)) != 0)
    return rc;
  if (snapCount != count) return DB_BAD_TYPE;
  if (S < idSize_) return DB_BAD_ARG;  // a row must hold its record id
  from_ = from;
  to_ = to;
  count_ = count;
  hasMemo_ = false;
  for (uint16_t k = 0; k < count; ++k) hasMemo_ = hasMemo_ || IsMemo(to[k]);
  row_.assign(T, 0);
  if (memo_.empty()) memo_.resize(4096);
  return 0;
}

// The select's row (behind its record id) into the snapshot's row. The memo references of
// the select stay behind: the snapshot's memo fields are null until their values are written.
void SnapshotRows::ConvertRow(std::vector<SnapshotWidth>* widths) {
  uint8_t* out = row_.data();
  std::memset(out, 0, row_.size());
  for (uint16_t k = 0; k < count_; ++k) {
    const FieldDesc& a = from_[k];
    const FieldDesc& b = to_[k];
    uint8_t* flag = out + b.valueOffset;
    *flag = 0x80;
    if (buffer_[a.valueOffset] & 0x80 || IsMemo(b)) continue;
    const uint8_t* value = buffer_ + a.valueOffset + 1;
    uint8_t* target = flag + 1;
    if (b.type == DB_FT_TEXT) {
      if (a.type != DB_FT_TEXT) continue;
      const size_t length = strnlen(reinterpret_cast<const char*>(value), a.width);
      if (widths)
        for (SnapshotWidth& w : *widths)
          if (w.field == k)
            w.width = std::max<uint16_t>(w.width, static_cast<uint16_t>(std::min<size_t>(length + kTextSlack, 0xFFFF)));
      const size_t kept = std::min<size_t>(length, b.width);
      std::memcpy(target, value, kept);
      target[kept] = 0;
    } else {
      if (a.type != b.type) continue;
      std::memcpy(target, value, std::min(DbFieldStorageSize(&a), DbFieldStorageSize(&b)));
    }
    *flag = 0;
  }
  if (idSize_ > 0) {
    const FieldDesc& id = to_[count_];
    out[id.valueOffset] = 0;
    std::memcpy(out + id.valueOffset + 1, buffer_, std::min(idSize_, id.width));
  }
}

// Writes the memo and picture values of the select's current row into the snapshot's
// record that was just inserted.
int16_t SnapshotRows::CopyMemos() {
  uint8_t* out = row_.data();
  const uint32_t recno = DbValueRecno(out);
  for (uint16_t k = 0; k < count_; ++k) {
    if (!IsMemo(to_[k]) || !IsMemo(from_[k]) || (buffer_[from_[k].valueOffset] & 0x80)) continue;
    uint32_t reference = 0;
    std::memcpy(&reference, buffer_ + from_[k].valueOffset + 1, 4);
    if (reference == 0) continue;
    uint8_t ref[5];
    std::memcpy(ref, buffer_ + from_[k].valueOffset, 5);
    uint32_t size = static_cast<uint32_t>(memo_.size()), length = 0;
    int16_t rc = DbReadMemo(select_, 0, k, ref, &size, memo_.data(), &length, 0, 0);
    if (rc == 0 && length == 0 && size > memo_.size()) {
      memo_.resize(size);
      size = static_cast<uint32_t>(memo_.size());
      rc = DbReadMemo(select_, 0, k, ref, &size, memo_.data(), &length, 0, 0);
    }
    if (rc != 0) return rc;
    if (length == 0) continue;
    rc = DbWriteMemo(snapshot_, recno, k, out + to_[k].valueOffset, length, memo_.data());
    if (rc != 0) return rc;
  }
  return 0;
}

int16_t SnapshotRows::CopyRow(uint32_t* taken, bool* ended, std::vector<SnapshotWidth>* widths) {
  uint16_t end = 0;
  *ended = false;
  int16_t rc = DbReadSelect(select_, buffer_, &end);
  if (rc != 0) return rc;
  if (end) {
    *ended = true;
    return 0;
  }
  ConvertRow(widths);
  if ((rc = DbInsertRecord(snapshot_, row_.data())) != 0) return rc;
  ++*taken;
  return hasMemo_ ? CopyMemos() : 0;
}

// ----- the fill -----

int16_t DbfFillSnapshot(DbfTable* t, uint32_t count) {
  if (!t || !t->sourceSelect) return 0;
  DbfTable* const current = Engine().current;
  SnapshotRows rows;
  int16_t rc = rows.Begin(t->sourceSelect, t, t->sourceBuffer);
  if (rc != 0) return rc;
  // The rows go into the snapshot alone: its readers' read-only flag and its link to the
  // source are set aside meanwhile.
  const int16_t readOnly = t->readOnly;
  TableHandle* const source = t->source;
  t->readOnly = 0;
  t->source = nullptr;
  uint32_t left = count == 0 ? 1 : count;
  rc = DbBeginInsert(t);
  if (rc == 0) {
    while (left > 0) {
      bool ended = false;
      if ((rc = rows.CopyRow(&t->taken, &ended, nullptr)) != 0) break;
      if (ended) {
        TableHandle* select = t->sourceSelect;
        DbfUnlinkSnapshot(t);
        t->sourceSelect = nullptr;
        rc = DbCloseSelect(select);
        break;
      }
      if (count != kFillAll) --left;
    }
    const int16_t ended = DbEndInsert(t);
    if (rc == 0) rc = ended;
  }
  t->readOnly = readOnly;
  t->source = source;
  DbfSetCurrent(current);
  return rc;
}

int16_t DbfTakeThrough(DbfTable* t, uint32_t n, uint32_t wanted) {
  if (!t->sourceSelect || n <= t->taken) return 0;
  return DbfFillSnapshot(t, std::max({uint32_t{t->fillBatch}, wanted, n - t->taken}));
}

int16_t DbfFillRoundRobin() {
  EngineState& e = Engine();
  // From where the last turn stopped, once round the list, to a snapshot that fills in
  // the background.
  DbfTable* start = e.fillTurn ? e.fillTurn : e.fillList;
  DbfTable* t = start;
  while (t && t->fillPeriod == 0) {
    t = t->nextSnapshot ? t->nextSnapshot : e.fillList;
    if (t == start) t = nullptr;
  }
  if (!t) return 0;
  e.fillTurn = t->nextSnapshot;
  if (++t->fillCounter < t->fillPeriod) return 0;
  t->fillCounter = 0;
  return DbfFillSnapshot(t, t->fillBatch);
}
