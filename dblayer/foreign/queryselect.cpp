// The snapshot of a select: a temporary dBASE IV table that receives every row of a
// select run through a table type's driver, read-only for its reader. It serves the
// stored-query type (a .QRY file's statement) and the layer's local copies of server
// tables (DbOpenTable of type ids 200 and 201), whose snapshots keep their source table
// and, when a row limit stopped the copy, the open select.
//
// A row of the select has its record id first (the select's record-id size s, maybe 0)
// and each field's flag byte and value at the field's valueOffset; the snapshot's row has
// the record number first (4 bytes) and its fields in the same order, a text at most as
// wide as the snapshot's field, a memo or picture value written into the snapshot's memo
// file after the row, and the record id in a last field "RecId" when s > 0.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/registry.h"
#include "engine/table.h"
#include "foreign.h"
#include "query.h"

namespace {

constexpr uint16_t kMinTextWidth = 10;
constexpr uint16_t kTextSlack = 10;

bool IsMemo(const FieldDesc& f) { return f.type == DB_FT_MEMO || f.type == DB_FT_PICTURE; }

// A snapshot text field whose width follows its longest value (with a text width given).
struct Narrowing {
  uint16_t field;  // index in the snapshot
  uint16_t width;  // the width the values need so far
};

// What one run of QryRunSelect holds open; the destructor closes what is still held.
struct Run {
  TableHandle* select = nullptr;
  TableHandle* snapshot = nullptr;
  uint8_t* buffer = nullptr;  // DbAlloc; a local copy's snapshot keeps it
  ~Run() {
    DbFree(buffer);
    if (snapshot) DbCloseTable(snapshot);
    if (select) DbCloseSelect(select);
  }
};

// The select's row (behind its record id) into the snapshot's row; raises the listed
// widths to each text's length + 10. The memo references of the select stay behind: the
// snapshot's memo fields are null until their values are written.
void ConvertRow(const FieldDesc* from, const uint8_t* row, const FieldDesc* to, uint16_t count,
                uint8_t* out, uint16_t outSize, std::vector<Narrowing>& list) {
  std::memset(out, 0, outSize);
  for (uint16_t k = 0; k < count; ++k) {
    const FieldDesc& a = from[k];
    const FieldDesc& b = to[k];
    uint8_t* flag = out + b.valueOffset;
    *flag = 0x80;
    if (row[a.valueOffset] & 0x80 || IsMemo(b)) continue;
    const uint8_t* value = row + a.valueOffset + 1;
    uint8_t* target = flag + 1;
    if (b.type == DB_FT_TEXT) {
      if (a.type != DB_FT_TEXT) continue;
      const size_t length = strnlen(reinterpret_cast<const char*>(value), a.width);
      for (Narrowing& n : list)
        if (n.field == k) n.width = std::max<uint16_t>(n.width, static_cast<uint16_t>(std::min<size_t>(length + kTextSlack, 0xFFFF)));
      const size_t kept = std::min<size_t>(length, b.width);
      std::memcpy(target, value, kept);
      target[kept] = 0;
    } else {
      if (a.type != b.type) continue;
      std::memcpy(target, value, std::min(DbFieldStorageSize(&a), DbFieldStorageSize(&b)));
    }
    *flag = 0;
  }
}

// Writes the memo and picture values of the select's current row into the snapshot's
// record recno.
int16_t CopyMemos(TableHandle* select, const FieldDesc* from, const uint8_t* row,
                  TableHandle* snapshot, const FieldDesc* to, uint16_t count, uint8_t* out,
                  std::vector<uint8_t>& data) {
  const uint32_t recno = DbValueRecno(out);
  for (uint16_t k = 0; k < count; ++k) {
    if (!IsMemo(to[k]) || !IsMemo(from[k]) || (row[from[k].valueOffset] & 0x80)) continue;
    uint32_t reference = 0;
    std::memcpy(&reference, row + from[k].valueOffset + 1, 4);
    if (reference == 0) continue;
    uint8_t ref[5];
    std::memcpy(ref, row + from[k].valueOffset, 5);
    uint32_t size = static_cast<uint32_t>(data.size()), length = 0;
    int16_t rc = DbReadMemo(select, 0, k, ref, &size, data.data(), &length, 0, 0);
    if (rc == 0 && length == 0 && size > data.size()) {
      data.resize(size);
      size = static_cast<uint32_t>(data.size());
      rc = DbReadMemo(select, 0, k, ref, &size, data.data(), &length, 0, 0);
    }
    if (rc != 0) return rc;
    if (length == 0) continue;
    rc = DbWriteMemo(snapshot, recno, k, out + to[k].valueOffset, length, data.data());
    if (rc != 0) return rc;
  }
  return 0;
}

void MarkReadOnly(TableHandle* snapshot) {
  DbfTable* t = AsDbf(snapshot);
  t->readOnly = 1;
  t->indexReadOnly = 1;
  t->memoReadOnly = 1;
}

}  // namespace

int16_t QryCreateResultTable(uint16_t count, const FieldDesc* fields, TableHandle** out,
                             uint16_t recordIdSize) {
  const uint16_t total = static_cast<uint16_t>(count + (recordIdSize > 0 ? 1 : 0));
  auto* copy = static_cast<FieldDesc*>(DbAlloc(sizeof(FieldDesc) * (total ? total : 1)));
  if (!copy) return DB_NO_MEMORY;
  for (uint16_t i = 0; i < count; ++i) {
    copy[i] = fields[i];
    if (copy[i].type == DB_FT_NUMBER) copy[i].type = DB_FT_BINARY;
    copy[i].fieldNo = static_cast<int16_t>(i);
  }
  if (recordIdSize > 0) {
    FieldDesc& id = copy[count];
    id = FieldDesc{};
    id.type = DB_FT_RECID;
    id.width = recordIdSize;
    id.fieldNo = static_cast<int16_t>(count);
    std::strcpy(id.name, "RecId");
  }
  uint16_t type = 0;
  while (type < RegistryCount() && Registry()[type].TypeId() != 7) ++type;
  int16_t rc = DB_BAD_ARG;
  if (type < RegistryCount()) {
    OpenTableInfo info{};
    // A snapshot is never shared: no region locks.
    const int16_t scheme = Engine().lockScheme;
    Engine().lockScheme = -1;
    rc = DbCreateTable(type, 0, nullptr, total, copy, out, &info);
    Engine().lockScheme = scheme;
  }
  DbFree(copy);
  return rc;
}

int16_t QryRunSelect(uint16_t type, uint32_t connection, TableHandle** out, const char* text,
                     OpenTableInfo* info, TableHandle* source, uint16_t sizeLimit, uint16_t option,
                     int16_t textWidth, uint32_t setting, uint16_t flag) {
  if (!out || !text || !info) return DB_BAD_ARG;
  *out = nullptr;
  Run run;
  uint8_t record14[14] = {};
  int16_t rc = DbOpenSelect(type, connection, text, &run.select, record14, source);
  if (rc != 0) {
    run.select = nullptr;
    return rc;
  }
  uint16_t count = 0, S = 0, s = 0;
  FieldDesc* from = nullptr;
  if ((rc = DbFieldList(run.select, &count, &from)) != 0 || (rc = DbRecordSize(run.select, &S)) != 0 ||
      (rc = DbRecIdSz(run.select, &s)) != 0)
    return rc;
  if (S < s) return DB_BAD_ARG;  // a row must hold its record id
  if ((rc = QryCreateResultTable(count, from, &run.snapshot, s)) != 0) {
    run.snapshot = nullptr;
    return rc;
  }
  uint16_t snapCount = 0, T = 0, t = 0;
  FieldDesc* to = nullptr;
  if ((rc = DbFieldList(run.snapshot, &snapCount, &to)) != 0 ||
      (rc = DbRecordSize(run.snapshot, &T)) != 0 || (rc = DbRecIdSz(run.snapshot, &t)) != 0)
    return rc;
  if (snapCount != count) return DB_BAD_TYPE;
  uint16_t texts = 0;
  bool hasMemo = false;
  std::vector<uint32_t> privateWords(count);  // the select's, kept past its close
  for (uint16_t k = 0; k < count; ++k) {
    if (from[k].type == DB_FT_TEXT) ++texts;
    hasMemo = hasMemo || IsMemo(to[k]);
    privateWords[k] = from[k].privateWord;
  }

  // The row buffer: room for either row layout and, at its end, the row's record id.
  const uint32_t size = std::max<uint32_t>(S - s, T - t) + std::max(s, t) + s;
  run.buffer = static_cast<uint8_t*>(DbAlloc(size));
  std::vector<uint8_t> row(T), memo(4096);
  if (!run.buffer) return DB_NO_MEMORY;
  uint8_t* savedId = run.buffer + size - s;

  const uint32_t limit = sizeLimit > 0 ? std::max<uint32_t>(1, uint32_t{sizeLimit} * 1000 / T) : 0;
  std::vector<Narrowing> narrowing;
  if (textWidth >= 0 && texts > 0)
    for (uint16_t k = 0; k < count; ++k)
      if (to[k].type == DB_FT_TEXT)
        narrowing.push_back({k, std::max<uint16_t>(static_cast<uint16_t>(textWidth), kMinTextWidth)});

  if ((rc = DbBeginInsert(run.snapshot)) != 0) return rc;
  uint32_t rows = 0;
  bool ended = false;
  while (limit == 0 || rows < limit) {
    uint16_t end = 0;
    if ((rc = DbReadSelect(run.select, run.buffer, &end)) != 0) return rc;
    if (end) {
      ended = true;
      break;
    }
    std::memcpy(savedId, run.buffer, s);
    ConvertRow(from, run.buffer, to, count, row.data(), T, narrowing);
    if (s > 0) {
      const FieldDesc& id = run.snapshot->fields[count];
      row[id.valueOffset] = 0;
      std::memcpy(row.data() + id.valueOffset + 1, savedId, std::min(s, id.width));
    }
    if ((rc = DbInsertRecord(run.snapshot, row.data())) != 0) return rc;
    if (hasMemo &&
        (rc = CopyMemos(run.select, from, run.buffer, run.snapshot, to, count, row.data(), memo)) != 0)
      return rc;
    ++rows;
  }
  if (ended) {
    DbCloseSelect(run.select);
    run.select = nullptr;
  }
  if ((rc = DbEndInsert(run.snapshot)) != 0) return rc;

  // Text fields wider than their longest value + 10 are narrowed to it.
  std::vector<FieldDesc> narrower;
  for (const Narrowing& n : narrowing) {
    if (n.width >= to[n.field].width) continue;
    FieldDesc d = to[n.field];
    d.width = n.width;
    d.fieldNo = static_cast<int16_t>(n.field);
    narrower.push_back(d);
  }
  if (!narrower.empty() &&
      (rc = DbAlterTable(&run.snapshot, static_cast<uint16_t>(narrower.size()), narrower.data())) != 0)
    return rc;

  FieldDesc* fields = run.snapshot->fields;
  for (uint16_t k = 0; k < count; ++k) fields[k].privateWord = privateWords[k];
  DbfTable* snap = AsDbf(run.snapshot);
  if (source) {
    // A local copy: the snapshot keeps its source, and a select that still has rows.
    snap->source = source;
    snap->sourceSelect = run.select;
    snap->sourceBuffer = run.buffer;
    snap->connection = connection;
    snap->copyOption = option;
    snap->copySetting = setting;
    snap->fillPeriod = flag ? 10 : 0;
    snap->taken = rows;
    if (run.select) {
      snap->nextSnapshot = Engine().fillList;
      Engine().fillList = snap;
    }
    if (info->flags & DB_OPEN_READONLY) MarkReadOnly(run.snapshot);
    for (uint16_t k = 0; k < count && k < source->fieldCount; ++k) {
      fields[k].privateWord = source->fields[k].privateWord;
      if (fields[k].type == DB_FT_DATE || fields[k].type == DB_FT_TIME)
        fields[k].decimals = source->fields[k].decimals;
    }
    run.buffer = nullptr;
    run.select = nullptr;
  } else {
    // Nothing would fill the rest of a select that a row limit stopped.
    if (run.select) {
      DbCloseSelect(run.select);
      run.select = nullptr;
    }
    std::memset(info, 0, sizeof *info);
    info->flags = DB_OPEN_READONLY;
    info->typeId = 10;
    MarkReadOnly(run.snapshot);
  }
  *out = run.snapshot;
  run.snapshot = nullptr;
  return 0;
}

int16_t QryCloseResult(TableHandle* snapshot) {
  if (!snapshot) return DB_BAD_ARG;
  DbfTable* t = AsDbf(snapshot);
  if (t->sourceSelect) {
    DbfUnlinkSnapshot(t);
    DbCloseSelect(t->sourceSelect);
    t->sourceSelect = nullptr;
  }
  t->source = nullptr;
  return DbCloseTable(snapshot);
}
