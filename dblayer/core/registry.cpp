// The table-type registry, the driver entry tables and the binding of driver entries.
#include "registry.h"

#include <cstdlib>
#include <cstring>

#include "engine/dbf.h"
#include "foreign/foreign.h"
#include "win/module.h"

namespace {

// Holds the table types and the function tables that serve them, in two vectors joined by the
// entry index in each record's image. The built-in types must be registered first, because that
// step replaces the whole registry, while the file types are appended, each with a table of its
// own. For driver libraries, a table is allocated and then filled from the library's exports by
// slot name. The capability map in a record is a snapshot of its table, so it has to be computed
// after the slots are set.
std::vector<CategoryRecord> g_registry;
// A table's position is its number in the records, so tables are only appended, and all are
// cleared together.
std::vector<DriverEntryTable> g_entryTables;

// The macro turns each slot name into its exact export text, case included; slots it does not list
// stay null.
struct SlotNames {
  const char* name[DRIVER_SLOT_COUNT] = {};
  SlotNames() {
#define DB_SLOT_NAME_INIT(n, slotName) name[n] = #slotName;
    DB_DRIVER_SLOTS(DB_SLOT_NAME_INIT)
#undef DB_SLOT_NAME_INIT
  }
};
const SlotNames kSlotNames;

// The cast drops the signature, so a caller must cast back to the entry's real type before
// calling.
template <class F>
FARPROC Proc(F f) {
  return reinterpret_cast<FARPROC>(f);
}

// A null function leaves its slot empty, and so its capability bit clear.
struct ForeignType {
  int16_t (*init)(CategoryRecord*);
  const char* shortName;
  FARPROC open, create, close, del, alter, readFirst, readNext, insert, readMemo;
};

}  // namespace

const char* DriverSlotName(uint16_t slot) {
  return slot < DRIVER_SLOT_COUNT ? kSlotNames.name[slot] : nullptr;
}

// Zeroes the rest of the field, so no older text stays in the image: "dbase3" in 13 bytes is
// followed by 7 zeros. size must be at least 1.
void CategoryRecord::SetText(uint16_t off, uint16_t size, const char* text) {
  size_t n = std::strlen(text);
  if (n > static_cast<size_t>(size - 1)) n = size - 1;
  std::memcpy(image + off, text, n);
  std::memset(image + off + n, 0, size - n);
}

std::vector<CategoryRecord>& Registry() { return g_registry; }
uint16_t RegistryCount() { return static_cast<uint16_t>(g_registry.size()); }

// The markers -1 and -2 are negative, so unloaded and built-in records get null here.
DriverEntryTable* EntryTable(int16_t number) {
  if (number < 0 || static_cast<size_t>(number) >= g_entryTables.size()) return nullptr;
  return &g_entryTables[number];
}

// Appending may move every table; pointers from EntryTable must be fetched again afterwards.
int16_t AllocEntryTable(uint16_t* number) {
  g_entryTables.push_back(DriverEntryTable{});
  *number = static_cast<uint16_t>(g_entryTables.size() - 1);
  return 0;
}

// Slot 19 is byte 2, mask 0x10. The slot is not checked against the map's 12 bytes.
int TestCapabilityBit(const uint8_t* map, uint16_t slot) {
  return (map[slot / 8] & (0x80 >> (slot % 8))) != 0;
}

void SetEntryCapabilities(CategoryRecord* record, uint16_t number) {
  uint8_t* map = record->image + CR_ENTRY_MAP;
  std::memset(map, 0, 12);
  const DriverEntryTable* table = EntryTable(static_cast<int16_t>(number));
  if (!table) return;
  for (uint16_t n = 0; n < DRIVER_SLOT_COUNT; ++n)
    if (table->slot[n]) map[n / 8] |= static_cast<uint8_t>(0x80 >> (n % 8));
}

// The library handle is read from this very record, so type must be the library's first type. An
// export that is not found stores null over any earlier pointer.
void BindDriverEntries(uint16_t type, uint16_t number) {
  DriverEntryTable* table = EntryTable(static_cast<int16_t>(number));
  if (!table || type >= g_registry.size()) return;
  HINSTANCE lib = g_registry[type].library;
  for (uint16_t n = 0; n < DRIVER_SLOT_COUNT; ++n)
    if (kSlotNames.name[n]) table->slot[n] = GetProcAddress(lib, kSlotNames.name[n]);
}

// Writes only the slots served here and leaves the others as the caller had them, so the table
// needs room for all slots.
int16_t DriverServices(HINSTANCE, FARPROC* t) {
  const FARPROC first[] = {Proc(DbfInitDB),    Proc(DbfExitDB),     Proc(DbfExecEnd),
                           Proc(DbfOpenTable), Proc(DbfCreateTable), Proc(DbfCloseTable),
                           Proc(DbfDeleteTable)};
  for (int i = 0; i < 7; ++i) t[i] = first[i];
  const FARPROC reads[] = {Proc(DbfReadRecord), Proc(DbfReadFirst), Proc(DbfReadLast),
                           Proc(DbfReadNext),   Proc(DbfReadPrev),  Proc(DbfSearch),
                           Proc(DbfSearchNext), Proc(DbfDeleteRecord), Proc(DbfModifyRecord),
                           Proc(DbfInsertRecord), Proc(DbfIndex),   Proc(DbfReadMemo),
                           Proc(DbfWriteMemo)};
  // Slots 7 to 9 are skipped; these 13 entries follow slot order from ReadRecord (10) to WriteMemo
  // (22).
  for (int i = 0; i < 13; ++i) t[10 + i] = reads[i];
  t[SLOT_RecordCount] = Proc(DbfRecordCount);
  t[SLOT_GetIndexes] = Proc(DbfGetIndexes);
  t[SLOT_SearchIdx] = Proc(DbfSearchIdx);
  t[SLOT_SearchNextIdx] = Proc(DbfSearchNextIdx);
  t[SLOT_DeleteIndex] = Proc(DbfDeleteIndex);
  t[SLOT_CmpFldNm] = Proc(DbfCmpFldNm);
  t[SLOT_List] = Proc(DbfList);
  t[SLOT_ListNext] = Proc(DbfListNext);
  t[SLOT_BeginInsert] = Proc(DbfBeginInsert);
  t[SLOT_EndInsert] = Proc(DbfEndInsert);
  t[SLOT_RelativeRead] = Proc(DbfRelativeRead);
  return 0;
}

int16_t RegisterBuiltinTypes() {
  // The engine starts before the registry is touched, so a failure here leaves the registry
  // unchanged.
  int16_t rc = DbfInitDB(Proc(DriverServices));
  if (rc != 0) return rc;
  static const char* const kNames[4] = {"dbase3", "dbase4", "Foxpro", "Query"};
  static int16_t (*const kInit[4])(CategoryRecord*) = {InitDbase3Type, InitDbase4Type,
                                                        InitFoxproType, InitQueryType};
  // The order fixes type indexes 0 to 3, which LoadTypeDriver takes as built-in.
  g_registry.assign(4, CategoryRecord{});
  for (int i = 0; i < 4; ++i) {
    CategoryRecord& r = g_registry[i];
    std::memset(r.image, 0, CR_SIZE);
    kInit[i](&r);
    // Set after the initialiser, so these values win over whatever it wrote.
    r.SetWord(CR_ORIGIN, 1);
    r.SetEntryIndex(ENTRY_NOT_LOADED);
    r.SetText(CR_SHORT_NAME, CR_SHORT_NAME_LEN, kNames[i]);
  }
  return 0;
}

int16_t RegisterFileTypes() {
  const ForeignType types[4] = {
      {InitDelimTextType, "ascii", Proc(TxtDelimOpenTable), Proc(TxtDelimCreateTable),
       Proc(TxtCloseTable), Proc(TxtDeleteTable), Proc(FileTypeAlterTable),
       Proc(TxtDelimReadFirst), Proc(TxtDelimReadNext), Proc(TxtDelimInsertRecord),
       Proc(TxtDelimReadMemo)},
      {InitFixedTextType, "ascii", Proc(TxtFixedOpenTable), Proc(TxtFixedCreateTable),
       Proc(TxtCloseTable), Proc(TxtDeleteTable), Proc(TxtFixedAlterTable),
       Proc(TxtFixedReadFirst), Proc(TxtFixedReadNext), Proc(TxtFixedInsertRecord),
       Proc(TxtFixedReadMemo)},
      {InitExcelType, "excel", Proc(XlsOpenTable), Proc(XlsCreateTable), Proc(XlsCloseTable),
       Proc(XlsDeleteTable), Proc(FileTypeAlterTable), Proc(XlsReadFirst), Proc(XlsReadNext),
       Proc(XlsInsertRecord), nullptr},
      {InitWorksheetType, "korvane", Proc(WksOpenTable), Proc(WksCreateTable),
       Proc(WksCloseTable), Proc(WksDeleteTable), Proc(FileTypeAlterTable), Proc(WksReadFirst),
       Proc(WksReadNext), Proc(WksInsertRecord), nullptr},
  };
  for (const ForeignType& ft : types) {
    CategoryRecord r{};
    // A type that fails to initialise is left out without an error, and the types after it move
    // down one index.
    if (ft.init(&r) != 0) continue;
    uint16_t number = 0;
    if (AllocEntryTable(&number) != 0) {
      // The record has no destructor, so its texts must be freed by hand when it is dropped.
      std::free(r.extension);
      std::free(r.driverText);
      continue;
    }
    DriverEntryTable& t = g_entryTables[number];
    t.slot[SLOT_OpenTable] = ft.open;
    t.slot[SLOT_CreateTable] = ft.create;
    t.slot[SLOT_CloseTable] = ft.close;
    t.slot[SLOT_DeleteTable] = ft.del;
    t.slot[SLOT_AlterTable] = ft.alter;
    t.slot[SLOT_ReadFirst] = ft.readFirst;
    t.slot[SLOT_ReadNext] = ft.readNext;
    t.slot[SLOT_INSERTRECORD] = ft.insert;
    t.slot[SLOT_ReadMemo] = ft.readMemo;
    r.SetEntryIndex(static_cast<int16_t>(number));
    r.SetText(CR_SHORT_NAME, CR_SHORT_NAME_LEN, ft.shortName);
    r.SetWord(CR_MODULE, -1);
    r.SetWord(CR_USE_COUNT, 0);
    r.SetWord(CR_ORIGIN, 2);
    std::memset(r.image + 344, 0, 4);
    SetEntryCapabilities(&r, number);
    // The copy shares the text pointers and becomes their owner; RegistryFree releases them once.
    g_registry.push_back(r);
  }
  return 0;
}

// Frees no library handles; DbLayerExit runs DriversExit first, while the records still hold them.
void RegistryFree() {
  for (CategoryRecord& r : g_registry) {
    std::free(r.extension);
    std::free(r.thirdText);
    std::free(r.driverText);
    r.extension = r.thirdText = r.driverText = nullptr;
  }
  g_registry.clear();
  g_entryTables.clear();
}
