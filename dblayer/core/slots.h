// The 93 slots of a driver entry table, in their fixed order, with the export name by
// which a driver library's entry is bound (exact text). Slots 23 to 25 have no name and
// slot 74 is the table's in-use marker; neither is ever bound.
#pragma once

#include <cstdint>

#define DB_DRIVER_SLOTS(X)                                                              \
  X(0, InitDB) X(1, ExitDB) X(2, ExecEnd) X(3, OpenTable) X(4, CreateTable)             \
  X(5, CloseTable) X(6, DeleteTable) X(7, RenameTable) X(8, MakeSelect)                 \
  X(9, AlterTable) X(10, ReadRecord) X(11, ReadFirst) X(12, ReadLast) X(13, ReadNext)   \
  X(14, ReadPrev) X(15, Search) X(16, SearchNext) X(17, DeleteRecord)                   \
  X(18, ModifyRecord) X(19, INSERTRECORD) X(20, INDEX) X(21, ReadMemo)                  \
  X(22, WriteMemo) X(26, DBLogin) X(27, DBLogout) X(28, GetTables)                      \
  X(29, UnlockRecord) X(30, ChkFldName) X(31, RecordCount) X(32, GetIndexes)            \
  X(33, WriteSequence) X(34, ReadSequence) X(35, GetSequence) X(36, DeleteSequence)     \
  X(37, FieldSequence) X(38, CompactTable) X(39, SearchIdx) X(40, SearchNextIdx)        \
  X(41, IsLocal) X(42, CreateKeyTable) X(43, DeleteIndex) X(44, GetCategories)          \
  X(45, GetCurrentCat) X(46, OpenCategory) X(47, IsKeyField) X(48, IsSameTable)         \
  X(49, CmpFldNm) X(50, FldNmConvert) X(51, List) X(52, ListNext)                       \
  X(53, SetTableOptions) X(54, GetTableOptions) X(55, GetExtIdx) X(56, SetExtIdx)       \
  X(57, SetPassword) X(58, GetPassword) X(59, OpenSelect) X(60, CloseSelect)            \
  X(61, ReadSelect) X(62, CopyTable) X(63, BeginInsert) X(64, EndInsert)                \
  X(65, CreateQuery) X(66, ReadCache) X(67, CloseCache) X(68, SearchCount)              \
  X(69, ExtCreate) X(70, ExtAddExpr) X(71, ExtAddJoin) X(72, ExtJoinTrue)               \
  X(73, ExtCombine) X(75, Flush) X(76, Hold) X(77, RelativeRead)                        \
  X(78, GetSecondaryIndexes) X(79, GetSecondaryIndexInfo) X(80, GetServers)             \
  X(81, GetSpecialCategories) X(82, GetCategoryInfo) X(83, Configure)                   \
  X(84, OpenSpecialCategory) X(85, CategoryShortToLong) X(86, RecIdSz)                  \
  X(87, RecordSize) X(88, FieldList) X(89, GetCaseSensitivity)                          \
  X(90, IsFieldTypeModifiable) X(91, GetTableProperty) X(92, RefreshPKState)

enum DriverSlot : uint16_t {
#define DB_SLOT_ENUM(n, name) SLOT_##name = n,
  DB_DRIVER_SLOTS(DB_SLOT_ENUM)
#undef DB_SLOT_ENUM
  SLOT_IN_USE = 74,
  DRIVER_SLOT_COUNT = 93,
};

// The export name of a slot, or nullptr for the unnamed slots.
const char* DriverSlotName(uint16_t slot);
