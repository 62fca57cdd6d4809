// The engine's side of the companion index file. Until the companion index exists every
// table is a table without index: opening it answers DB_NO_INDEX_FILE, which callers take
// as "no tags, no stored options".
#include "table.h"

int16_t AdxOpen(DbfTable* t) {
  t->noCompanion = 1;
  return DB_NO_INDEX_FILE;
}

int16_t AdxSync(DbfTable* t) { return AdxOpen(t); }

int16_t AdxClose(DbfTable* t) {
  t->indexFile = -1;
  t->indexSlot = -1;
  return 0;
}
