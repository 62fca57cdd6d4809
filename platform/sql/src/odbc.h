// The SQL driver library over ODBC (unixODBC): its connections and selects.
//
// A connection is one ODBC connection, named to the layer by a small non-zero number (the
// 32-bit connection handle of the layer's login). Every connection is read-only: SQLite
// connections run with "PRAGMA query_only", all others in manual-commit mode where each
// run of selects is one transaction begun with "SET TRANSACTION READ ONLY" and rolled
// back when the last select closes. A server that refuses either gets no select.
//
// A select is the layer's table head (TableHandle) of one result set. Its value record:
//
//   offset                  content
//   0                       no record id (record-id size 0)
//   fields[i].valueOffset   flag byte (0x80 null), then the value in storage form:
//                             number   8-byte double         text   width + 1 (ANSI, NUL)
//                             date     32-bit day number     time   32-bit hundredths
//                             logical  16-bit 0 or 1         memo, picture: 32-bit reference
//
// A memo or picture value stays with the select until the next row is read; its reference
// is the field's number + 1, and ReadMemo delivers it. Texts cross ODBC as UTF-8 and are
// 1252 (ANSI) on the layer's side.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dblayer.h"
#include "odbcapi.h"

namespace odbc {

// Result codes of the driver (the layer's codes).
constexpr int16_t kNoConnection = DB_BAD_ARG;  // no such connection, or no server given
constexpr int16_t kRefused = DB_BAD_ARG;       // not exactly one SELECT, or no result set
constexpr int16_t kLoginFailed = DB_CANCELLED; // the server did not accept the login
constexpr int16_t kNoSource = DB_NOT_FOUND;    // the data source or ODBC driver is not there
constexpr int16_t kOpenFailed = DB_OPEN;       // the server refused the statement, the
                                               // read-only session or the database
constexpr int16_t kReadFailed = DB_READ;       // fetching a row failed

enum class Dialect { kSqlite, kOther };

struct Connection {
  odbcapi::Handle dbc = nullptr;
  Dialect dialect = Dialect::kOther;
  int openSelects = 0;  // the read-only transaction ends when the last one closes
};

struct Select : TableHandle {
  odbcapi::Handle stmt = nullptr;
  uint32_t connection = 0;
  std::vector<FieldDesc> fieldArray;
  std::vector<std::string> memos;  // long values of the current row, by field
  std::vector<bool> hasMemo;
};

// Connections (connection.cpp).
int16_t Connect(const char* server, const char* user, const char* password, uint32_t* handle);
int16_t Disconnect(uint32_t handle);
Connection* Find(uint32_t handle);
int16_t OpenCatalog(uint32_t handle, const char* name);
// Begins the read-only transaction of a connection's first open select.
int16_t BeginReadOnly(Connection* c);
// Ends it when no select is open any more: nothing a select did is kept.
void EndReadOnly(Connection* c);
// Closes every select and connection and frees the environment.
void End();

// Selects (select.cpp).
int16_t OpenSelect(uint32_t connection, const char* text, TableHandle** out);
int16_t ReadRow(Select* s, void* values, uint16_t* end);
int16_t CloseSelect(Select* s);
int16_t ReadMemo(Select* s, uint16_t field, const void* memoRef, uint32_t* position, void* buffer,
                 uint32_t* length);
// Closes the selects of a connection (0: of every connection).
void CloseSelects(uint32_t connection);

}  // namespace odbc
