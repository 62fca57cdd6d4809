// The public dispatchers: type checks, fixed answers of empty slots, the retry rule, and
// the built-in answers of the name entries.
#include <cstring>

#include "core/host.h"
#include "core/registry.h"
#include "fixture.h"

namespace {

// Driver entries are plain functions without a context, so they report through these globals. A
// test sets the counter to 0 before it uses it.
int g_calls = 0;
uint16_t g_countSeen = 0;

// Spoils the count before it fails. A second call with the same variable would record 7 in
// g_countSeen instead of the caller's 5.
int16_t ConflictReadNext(TableHandle*, uint16_t, const void*, uint32_t, uint16_t* count, void*) {
  ++g_calls;
  g_countSeen = *count;
  *count = 7;
  return DB_SHARING;
}
int16_t ConflictIndex(TableHandle*, uint32_t, const void*, uint16_t, uint16_t, uint16_t*) {
  ++g_calls;
  return DB_SHARING;
}
// The handle is static so that it outlives the call. The result is not 0, yet the table exists.
int16_t CreatedWithWarning(uint32_t, const char*, uint16_t, FieldDesc*, TableHandle** out,
                           OpenTableInfo*, HINSTANCE) {
  static TableHandle handle{};
  *out = &handle;
  return -5520;
}

int g_selects = 0;
TableHandle g_server{};
int16_t ServerOpen(uint32_t, const char*, TableHandle** out, OpenTableInfo*, HINSTANCE) {
  *out = &g_server;
  return 0;
}
// Answers only with an open table and a place for the row count. It reports 10 rows and 8 bytes
// needed; "SELECT" with its ending zero takes 7 of them.
int16_t ServerSelect(uint32_t, const char*, uint16_t* size, uint16_t* needed, char* buffer,
                     TableHandle* open, uint32_t* rows) {
  ++g_selects;
  if (!open || !rows) return DB_BAD_ARG;
  *rows = 10;
  *needed = 8;
  if (*size >= 8) std::strcpy(buffer, "SELECT");
  return 0;
}

class DispatchTest : public LayerTest {
 protected:
  // A driver type of our own: an entry table with the given slots, at the registry's end.
  uint16_t AddDriverType(std::initializer_list<std::pair<uint16_t, FARPROC>> slots,
                         uint32_t typeId = 300) {
    uint16_t number = 0;
    EXPECT_EQ(AllocEntryTable(&number), 0);
    // Slots not named by the test stay empty, which lets the tests check the fixed answers too.
    for (auto [slot, proc] : slots) EntryTable(static_cast<int16_t>(number))->slot[slot] = proc;
    CategoryRecord r{};
    std::memset(r.image, 0, CR_SIZE);
    r.SetTypeId(typeId);
    r.SetEntryIndex(static_cast<int16_t>(number));
    r.SetText(CR_SHORT_NAME, CR_SHORT_NAME_LEN, "dbxfake.dll");
    SetEntryCapabilities(&r, number);
    Registry().push_back(r);
    // handle_ stands for a table of this type that was never opened. Calls by handle find the
    // driver through entryIndex, so tests may use it at once.
    handle_.entryIndex = static_cast<int16_t>(number);
    std::strcpy(handle_.path, "C:\\DATA\\FAKE.DBF");
    // This is the type's place in the registry, for the calls that take a type. It is not the
    // number of the entry table.
    return static_cast<uint16_t>(RegistryCount() - 1);
  }
  TableHandle handle_{};
};

TEST_F(DispatchTest, ASharingConflictIsCancelledAndTheTimeoutReset) {
  AddDriverType({{SLOT_ReadNext, reinterpret_cast<FARPROC>(ConflictReadNext)},
                 {SLOT_INDEX, reinterpret_cast<FARPROC>(ConflictIndex)}});
  g_calls = 0;
  // A value unlike the 500 expected later, so that a reset can be seen.
  DbLockTimeout = 123;
  uint16_t count = 5;
  // The driver's sharing conflict reaches the caller as a cancellation, because the user is taken
  // to have given up.
  EXPECT_EQ(DbReadNext(&handle_, 0, nullptr, 1, &count, nullptr), DB_CANCELLED);
  EXPECT_EQ(g_calls, 1);  // the question has no text: Cancel at once
  EXPECT_EQ(g_countSeen, 5);
  EXPECT_EQ(DbLockTimeout, 500);
  // The index build never asks and leaves the time-out alone.
  DbLockTimeout = 123;
  // Here the driver's own code comes through unchanged.
  EXPECT_EQ(DbIndex(&handle_, 0, nullptr, 0, 0, nullptr), DB_SHARING);
  EXPECT_EQ(DbLockTimeout, 123);
  DbLockTimeout = 500;
  // Empty slots give their fixed answers.
  EXPECT_EQ(DbReadFirst(&handle_, 0, &count, nullptr), DB_NO_ENTRY);
  // An empty slot is not always an error: this one answers "no", while DbReadFirst has no such
  // answer to give.
  EXPECT_EQ(DbIsKeyField(&handle_, 0, 0), 0);
  uint16_t value = 9;
  EXPECT_EQ(DbGetCaseSensitivity(&handle_, &value), 0);
  // The 9 was overwritten, so a driver without this entry counts as case sensitive.
  EXPECT_EQ(value, 1);
  EXPECT_EQ(DbAskRetry("C:\\DATA\\PO.DBF"), 0);
  // 2 is what Windows returns for Cancel.
  EXPECT_EQ(DbMessageBox(55555, 0), 2);
  EXPECT_EQ(GetCfgInt(38050, 38052, 20000), -1);
}

TEST_F(DispatchTest, TypeLevelCalls) {
  TableHandle* h = nullptr;
  OpenTableInfo info{};
  // The first index past the last type, so each call below must refuse it before it looks for an
  // entry.
  const uint16_t beyond = RegistryCount();
  EXPECT_EQ(DbOpenTable(beyond, 0, "x", &h, &info), DB_NO_ENTRY);
  EXPECT_EQ(DbLogin(beyond, "4", nullptr, nullptr, 0, nullptr), DB_NO_ENTRY);
  EXPECT_EQ(DbCreateTable(beyond, 0, "x", 0, nullptr, &h, &info), DB_NO_ENTRY);
  // The stored-query type answers for itself (here: no such file) and counts no use.
  EXPECT_EQ(DbOpenTable(3, 0, Path("Q.QRY").c_str(), &h, &info), DB_NOT_FOUND);
  EXPECT_EQ(Registry()[3].Word(CR_USE_COUNT), 0);
  // A foreign type without the entry.
  EXPECT_EQ(DbReadMemo(nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, 0, 0), DB_BAD_ARG);
  EXPECT_EQ(DbHasEntry(4, SLOT_ReadMemo), 1);
  EXPECT_EQ(DbHasEntry(6, SLOT_ReadMemo), 0);
  EXPECT_EQ(DbHasEntry(1, SLOT_CreateQuery), 1);  // the built-in types answer 1

  // A driver's "created with a warning" results count as created.
  uint16_t type = AddDriverType({{SLOT_CreateTable, reinterpret_cast<FARPROC>(CreatedWithWarning)}});
  info = {};
  EXPECT_EQ(DbCreateTable(type, 0, "x", 0, nullptr, &h, &info), -5520);
  // The driver's handle began as all zeros. The dispatcher filled in the entry index, without
  // which later calls on the handle would not find their driver.
  EXPECT_EQ(h->entryIndex, handle_.entryIndex);
  // The warning counts as a success here too: the type has one table in use.
  EXPECT_EQ(Registry()[type].Word(CR_USE_COUNT), 1);
}

TEST_F(DispatchTest, AServerTableIsKeptWhereItIsWhenNoLocalCopyFits) {
  uint16_t type = AddDriverType({{SLOT_OpenTable, reinterpret_cast<FARPROC>(ServerOpen)},
                                 {SLOT_MakeSelect, reinterpret_cast<FARPROC>(ServerSelect)}},
                                200);
  g_selects = 0;
  TableHandle* h = nullptr;
  OpenTableInfo info{};
  EXPECT_EQ(DbOpenTable(type, 0, "SERVER:TABLE", &h, &info), 0);
  // The caller gets the driver's own handle, not one of a local copy.
  EXPECT_EQ(h, &g_server);
  EXPECT_EQ(g_selects, 1);  // asked for its selection; the size limit keeps it remote
  EXPECT_EQ(Registry()[type].Word(CR_USE_COUNT), 1);
  // The flag is set afresh, and the zeros clear what the first open may have left in info.
  info = {DB_OPEN_QUIET, 0, {}};
  EXPECT_EQ(DbOpenTable(type, 0, "SERVER:TABLE", &h, &info), 0);
  EXPECT_EQ(g_selects, 1);  // quiet: no local copy is considered
}

TEST_F(DispatchTest, FieldNamesAreCheckedAndQuoted) {
  // out is null where the name is refused and its text is not compared. The 33 letters are one
  // example of a name too long. Type 3 leaves " ab " as it is, blanks included, whereas type 1
  // trims.
  struct Check {
    uint16_t type;
    const char* in;
    int16_t rc;
    const char* out;
  } checks[] = {
      {1, "  \"Total Sum\"  ", 0, "Total Sum"}, {1, " Name ", 0, "Name"},
      {1, "x\"a\"", DB_NAME_QUOTES, nullptr},  {1, "\"a\" b", DB_NAME_QUOTES, nullptr},
      {1, "\"\"", DB_NAME_EMPTY, nullptr},      {1, "   ", DB_NAME_EMPTY, nullptr},
      {1, "\"", DB_NAME_EMPTY, nullptr},        {1, "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFG", DB_NAME_LONG, nullptr},
      {3, " ab ", 0, " ab "},                   {1, "\"open", 0, "open"},
  };
  for (const Check& c : checks) {
    // The check edits the name in place, so it works on a writable copy.
    char name[64];
    std::strcpy(name, c.in);
    EXPECT_EQ(DbChkFldName(c.type, 0, 0, 0, name, 0, 0, 0), c.rc) << c.in;
    if (c.out) {
      EXPECT_STREQ(name, c.out) << c.in;
    }
  }
  // size is the room the quoted name may use. "x y" needs 3 characters, 2 quotes and the ending
  // zero, so 5 is too small, while "a.b" fits exactly in 6. A quote inside a name is doubled.
  struct Quote {
    const char* in;
    size_t size;
    int16_t rc;
    const char* out;
  } quotes[] = {
      {"Total Sum", 64, 0, "\"Total Sum\""}, {"Plain", 64, 0, "Plain"},
      {"\"a b\"", 64, 0, "\"a b\""},          {"a\"b c", 64, 0, "\"a\"\"b c\""},
      {"\"a\"b\"", 64, DB_BAD_ARG, "\"a\"b\""}, {"x y", 5, DB_BAD_ARG, "x y"},
      {"a.b", 6, 0, "\"a.b\""},
  };
  for (const Quote& q : quotes) {
    char name[64];
    std::strcpy(name, q.in);
    EXPECT_EQ(DbFldNmConvert(1, 0, 0, name, q.size), q.rc) << q.in;
    // Compared after a failure as well: a refused name keeps its text.
    EXPECT_STREQ(name, q.out) << q.in;
  }
  EXPECT_EQ(DbCmpFldNm(1, 0, 0, "amount", "AMOUNT"), 1);
  EXPECT_EQ(DbCmpFldNm(1, 0, 0, "amount", "AMOUNTS"), 0);
}

TEST_F(DispatchTest, FieldListLeavesOutASnapshotsRecordId) {
  // The second field is the record id that the list must hide, although it is part of the table.
  TableHandle* h = Create("SNAP", 1, {Field("A", DB_FT_TEXT, 2), Field("RecId", DB_FT_RECID, 4)});
  ASSERT_NE(h, nullptr);
  uint16_t n = 0;
  FieldDesc* fields = nullptr;
  EXPECT_EQ(DbFieldList(h, &n, &fields), 0);
  EXPECT_EQ(n, 1);
  // The list is the handle's own array, not a copy, so it must not be freed or used after the
  // close.
  EXPECT_EQ(fields, h->fields);
  uint16_t size = 0;
  EXPECT_EQ(DbRecordSize(h, &size), 0);
  EXPECT_EQ(size, h->valueRecordSize);
  EXPECT_EQ(DbRecIdSz(h, &size), 0);
  EXPECT_EQ(size, 4);
  EXPECT_EQ(DbGetCaseSensitivity(h, &size), 0);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(DbIsLocal(h), 1);
  size = 1;
  // The table has no index, so a search by one is refused.
  EXPECT_EQ(DbSearch(h, 1, nullptr, 0, &size, nullptr), DB_NO_TAG);
  FieldDesc f{};
  f.type = DB_FT_TEXT;
  f.width = 10;
  EXPECT_EQ(DbFieldStorageSize(&f), 11);
  f.type = DB_FT_LOGICAL;
  // The width is still 10 from the text above and plays no part for a logical field.
  EXPECT_EQ(DbFieldStorageSize(&f), 2);
  DbCloseTable(h);
}

}  // namespace
