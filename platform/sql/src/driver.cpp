// The exports of the SQL driver library dbodbc.dll: one table type, "ODBC" (type id 30),
// whose tables are the results of SELECT statements run on any database that unixODBC
// reaches (a data source name, or connection attributes naming a driver and a database).
//
// The layer calls, besides DBInfo, InitDB and ExitDB:
//   DBLogin(typeId, server, user, password, extra, out connection, record, owner)
//       server: a data source name, or ODBC connection attributes ("Driver=...;...");
//       user and password: null when not given. The password is used for the connection
//       and not kept. *connection receives a non-zero handle.
//   DBLogout(connection)                      ends the connection and its selects
//   OpenCategory(connection, database name)   the connection's database must become it
//   OpenSelect(connection, statement, out select, 14-byte record, source table)
//   ReadSelect(select, value record, out end flag), CloseSelect(select)
//   ReadMemo(select, record number, field, reference, in/out size, buffer, out length, 0, 0)
//   RecIdSz, RecordSize, FieldList of a select (from its head)
// Every entry answers a result code of the layer (odbc.h lists the driver's own).
#include <cstring>
#include <dlfcn.h>

#include "dbdriver.h"
#include "odbc.h"
#include "win/module.h"

namespace {

const VS_FIXEDFILEINFO kVersion = {0xFEEF04BDu, 0x00010000u, 0x00030000u, 0x00000000u,
                                   0x00030000u, 0, 0, 0, 0, 2, 0, 0, 0};
const WinModuleDescriptor kModule = {"DBODBC", nullptr, 0, nullptr, 0, nullptr, 0, &kVersion};

constexpr uint32_t kTypeId = 30;

odbc::Select* AsSelect(TableHandle* h) { return static_cast<odbc::Select*>(h); }

}  // namespace

BRISLE_MODULE(kModule)

#define SQLDRV_EXPORT extern "C" __attribute__((visibility("default")))

SQLDRV_EXPORT int16_t DBInfo(uint8_t* record, HINSTANCE, HWND*, HWND*, uint16_t, uint16_t* number) {
  if (!record) return 0;
  if (!number || *number != 1) return DB_BAD_ARG;
  // The eight field-type blocks (seven words each): the sixth word allows the type. Numbers,
  // texts, dates, times, memos, logicals and pictures come from a select.
  for (int type = 0; type <= 6; ++type) record[type * 14 + 10] = 1;
  std::memcpy(record + 112, &kTypeId, 4);
  std::strncpy(reinterpret_cast<char*>(record + 270), "ODBC", 63);
  std::memset(record + 338, 0, 4);  // no file extension: its tables are statements
  std::strncpy(reinterpret_cast<char*>(record + 348), "SQL databases through ODBC", 79);
  *number = 1;
  return 0;
}

SQLDRV_EXPORT int16_t InitDB(FARPROC) {
  // The driver manager keeps process-wide state (its configuration cache, the ODBC drivers
  // it loaded) that is not given back when it is unloaded: it stays loaded when this
  // library goes at the layer's end, and a later start finds it as it was.
  dlopen("libodbc.so.2", RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
  return 0;
}

SQLDRV_EXPORT int16_t ExitDB(HINSTANCE) {
  odbc::End();
  return 0;
}

SQLDRV_EXPORT int16_t DBLogin(uint32_t, const char* server, const void* user, const void* password,
                              uint32_t, uint32_t* connection, void*, HINSTANCE) {
  return odbc::Connect(server, static_cast<const char*>(user), static_cast<const char*>(password),
                       connection);
}

SQLDRV_EXPORT int16_t DBLogout(uint32_t connection) { return odbc::Disconnect(connection); }

SQLDRV_EXPORT int16_t OpenCategory(uint32_t connection, void* name) {
  return odbc::OpenCatalog(connection, static_cast<const char*>(name));
}

SQLDRV_EXPORT int16_t OpenSelect(uint32_t connection, const char* text, TableHandle** handle,
                                 void*, void*) {
  return odbc::OpenSelect(connection, text, handle);
}

SQLDRV_EXPORT int16_t ReadSelect(TableHandle* select, void* values, uint16_t* end) {
  return odbc::ReadRow(AsSelect(select), values, end);
}

SQLDRV_EXPORT int16_t CloseSelect(TableHandle* select) { return odbc::CloseSelect(AsSelect(select)); }

SQLDRV_EXPORT int16_t ReadMemo(TableHandle* select, uint32_t, uint16_t field, void* memoRef,
                               uint32_t* position, void* buffer, uint32_t* length, uint16_t,
                               uint16_t) {
  return odbc::ReadMemo(AsSelect(select), field, memoRef, position, buffer, length);
}

SQLDRV_EXPORT int16_t RecIdSz(TableHandle* select, uint16_t* size) {
  if (!select || !size) return DB_BAD_ARG;
  *size = select->recordIdSize;
  return 0;
}

SQLDRV_EXPORT int16_t RecordSize(TableHandle* select, uint16_t* size) {
  if (!select || !size) return DB_BAD_ARG;
  *size = select->valueRecordSize;
  return 0;
}

SQLDRV_EXPORT int16_t FieldList(TableHandle* select, uint16_t* count, FieldDesc** fields) {
  if (!select || !count || !fields) return DB_BAD_ARG;
  *count = select->fieldCount;
  *fields = select->fields;
  return 0;
}
