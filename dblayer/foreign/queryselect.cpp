// The snapshot of a select: a temporary dBASE IV table that receives the rows of a
// select run through a table type's driver, read-only for its reader. It serves the
// stored-query type (a .QRY file's statement: every row) and the layer's local copies of
// server tables (DbOpenTable of type ids 200 and 201), whose snapshots keep their source
// table and, when a row limit stopped the first copy, the open select from which the
// engine takes the other rows later (engine/snapfill.cpp). The row layouts of select and
// snapshot are told in engine/snaprows.h.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/registry.h"
#include "engine/snaprows.h"
#include "engine/table.h"
#include "foreign.h"
#include "query.h"

namespace {

constexpr uint16_t kMinTextWidth = 10;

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

// Its rows and memo values are read-only for the reader; index tags may still be made on
// it, to read it in another order (they go with the temporary table).
void MarkReadOnly(TableHandle* snapshot) { AsDbf(snapshot)->readOnly = 1; }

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
  std::vector<uint32_t> privateWords(count);  // the select's, kept past its close
  for (uint16_t k = 0; k < count; ++k) {
    if (from[k].type == DB_FT_TEXT) ++texts;
    privateWords[k] = from[k].privateWord;
  }

  // The row buffer: room for a row of either layout and a record id. A local copy's
  // later fills read their rows into it too.
  const uint32_t size = std::max<uint32_t>(S - s, T - t) + std::max(s, t) + s;
  run.buffer = static_cast<uint8_t*>(DbAlloc(size));
  if (!run.buffer) return DB_NO_MEMORY;
  SnapshotRows copy;
  if ((rc = copy.Begin(run.select, run.snapshot, run.buffer)) != 0) return rc;

  // The first rows: all of them, or as many as the size limit holds.
  const uint32_t limit = sizeLimit > 0 ? std::max<uint32_t>(1, uint32_t{sizeLimit} * 1000 / T) : 0;
  std::vector<SnapshotWidth> narrowing;
  if (textWidth >= 0 && texts > 0)
    for (uint16_t k = 0; k < count; ++k)
      if (to[k].type == DB_FT_TEXT)
        narrowing.push_back({k, std::max<uint16_t>(static_cast<uint16_t>(textWidth), kMinTextWidth)});

  if ((rc = DbBeginInsert(run.snapshot)) != 0) return rc;
  uint32_t rows = 0;
  bool ended = false;
  while (limit == 0 || rows < limit) {
    if ((rc = copy.CopyRow(&rows, &ended, &narrowing)) != 0) return rc;
    if (ended) break;
  }
  if (ended) {
    DbCloseSelect(run.select);
    run.select = nullptr;
  }
  if ((rc = DbEndInsert(run.snapshot)) != 0) return rc;

  // Text fields wider than their longest value + 10 are narrowed to it.
  std::vector<FieldDesc> narrower;
  for (const SnapshotWidth& n : narrowing) {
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
    snap->fillBatch = option;
    snap->copySetting = setting;
    snap->fillCounter = 0;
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
