// The ODBC calls of the SQL driver, behind plain C++ types. The ODBC headers declare
// Windows type names of their own that clash with the platform's, so they are included by
// odbcapi.cpp alone; handles cross this interface as void pointers.
#pragma once

#include <cstdint>
#include <string>

namespace odbcapi {

using Handle = void*;  // an ODBC connection or statement handle, null for none

// The kinds of column types that the driver tells apart.
enum class Kind { kText, kLongText, kDecimal, kInteger, kFloat, kBit, kDate, kTime, kBinary, kOther };

struct Column {
  std::string name;   // UTF-8, as the driver reports it
  int sqlType = 0;    // the ODBC SQL type code
  Kind kind = Kind::kOther;
  uint64_t size = 0;  // column size (characters, digits) as reported, 0 unknown
  int digits = 0;     // decimal digits
};

enum class Fetch { kRow, kEnd, kError };

// The environment, made on first use; FreeEnvironment ends it.
bool Environment();
void FreeEnvironment();

// Connects with a connection string, without asking and without tracing. null on
// failure; *state then holds the first SQLSTATE ("" when none).
Handle Connect(const std::string& connection, std::string* state);
void Disconnect(Handle dbc);
std::string DbmsName(Handle dbc);
// Asks the driver for read-only access (a hint only).
void HintReadOnly(Handle dbc);
bool ManualCommit(Handle dbc);
void Rollback(Handle dbc);
// Runs a statement whose result is not looked at; true on success.
bool Run(Handle dbc, const char* sql);
// The first column of the first row of a query, "" when it gives none.
std::string QueryText(Handle dbc, const char* sql);
// Sets the current catalog and reads back the one in use ("" on failure).
std::string SwitchCatalog(Handle dbc, const std::string& name);

// A statement run on dbc; null on failure.
Handle Execute(Handle dbc, const std::string& sql);
void FreeStatement(Handle stmt);
// The number of result columns (0 when the statement gives no result set).
int ColumnCount(Handle stmt);
bool Describe(Handle stmt, int column, Column* out);
Fetch Next(Handle stmt);
// Values of the current row, columns from 1 in increasing order. Each returns false on a
// failure and sets *isNull for a null value.
bool GetDouble(Handle stmt, int column, double* out, bool* isNull);
bool GetBit(Handle stmt, int column, bool* out, bool* isNull);
bool GetDate(Handle stmt, int column, int* year, unsigned* month, unsigned* day, bool* isNull);
// The whole value as characters (UTF-8) or, with binary, as bytes.
bool GetData(Handle stmt, int column, bool binary, std::string* out, bool* isNull);

}  // namespace odbcapi
