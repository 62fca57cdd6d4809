/*
 * Wraps the ODBC calls the driver needs, turning return codes into bools, null handles or empty
 * strings. One environment, made on first use, serves all connections; each connection yields
 * statement handles from Execute, whose rows are stepped with Next and read column by column with
 * the Get functions. Callers free statements before their connection, and connections before the
 * environment.
 */
#include "odbcapi.h"

#include <sql.h>
#include <sqlext.h>

#include <cstring>

namespace odbcapi {

namespace {

SQLHENV g_env = SQL_NULL_HENV;

// SQL_NO_DATA is not a success here, so Next and GetData test for it before they call this.
bool Ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// Gives the five-character SQLSTATE of the handle's first diagnostic record, or an empty string if
// there is none. The tiny message buffer may cut the message, which ODBC reports as success with
// info, and Ok accepts that.
std::string FirstState(SQLSMALLINT kind, SQLHANDLE handle) {
  SQLCHAR state[6] = {};
  SQLINTEGER native = 0;
  SQLCHAR message[8];
  SQLSMALLINT length = 0;
  // The message is not read: it is neither shown nor logged.
  const SQLRETURN rc = SQLGetDiagRec(kind, handle, 1, state, &native, message, sizeof message, &length);
  return Ok(rc) ? reinterpret_cast<const char*>(state) : "";
}

// Date and time appear under both their ODBC 2 and ODBC 3 codes, as a driver may report either.
// Types not listed, timestamps among them, become kOther.
Kind KindOf(SQLSMALLINT type) {
  switch (type) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR: return Kind::kText;
    case SQL_LONGVARCHAR:
    case SQL_WLONGVARCHAR: return Kind::kLongText;
    case SQL_DECIMAL:
    case SQL_NUMERIC: return Kind::kDecimal;
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT: return Kind::kInteger;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE: return Kind::kFloat;
    case SQL_BIT: return Kind::kBit;
    case SQL_TYPE_DATE:
    case SQL_DATE: return Kind::kDate;
    case SQL_TYPE_TIME:
    case SQL_TIME: return Kind::kTime;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY: return Kind::kBinary;
    default: return Kind::kOther;
  }
}

}  // namespace

bool Environment() {
  if (g_env != SQL_NULL_HENV) return true;
  if (!Ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &g_env))) {
    g_env = SQL_NULL_HENV;
    return false;
  }
  // The version has to be declared before a connection handle is allocated; the driver manager
  // refuses the allocation otherwise.
  SQLSetEnvAttr(g_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  return true;
}

// Clearing g_env lets a later Connect allocate a new environment.
void FreeEnvironment() {
  if (g_env != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, g_env);
  g_env = SQL_NULL_HENV;
}

// Returns a connected handle the caller ends with Disconnect, or null. The state stays empty when
// no environment or handle could be had, and otherwise holds the SQLSTATE of the failed login.
Handle Connect(const std::string& connection, std::string* state) {
  state->clear();
  SQLHDBC dbc = SQL_NULL_HDBC;
  if (!Environment() || !Ok(SQLAllocHandle(SQL_HANDLE_DBC, g_env, &dbc))) return nullptr;
  SQLSetConnectAttr(dbc, SQL_ATTR_TRACE, reinterpret_cast<SQLPOINTER>(SQL_OPT_TRACE_OFF), 0);
  // No completed connection string is asked for: it would repeat the password.
  const SQLRETURN rc = SQLDriverConnect(
      dbc, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(connection.data())),
      static_cast<SQLSMALLINT>(connection.size()), nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
  // The state must be read before the handle is freed, because the diagnostic records go with it.
  if (!Ok(rc)) {
    *state = FirstState(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    return nullptr;
  }
  return dbc;
}

// A handle can be freed only once disconnected. SQLDisconnect refuses while a transaction is open,
// which is why the callers that ran selects roll back first.
void Disconnect(Handle dbc) {
  if (!dbc) return;
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
}

std::string DbmsName(Handle dbc) {
  char name[64] = {};
  SQLSMALLINT length = 0;
  if (!Ok(SQLGetInfo(dbc, SQL_DBMS_NAME, name, sizeof name, &length))) return std::string();
  return name;
}

void HintReadOnly(Handle dbc) {
  SQLSetConnectAttr(dbc, SQL_ATTR_ACCESS_MODE, reinterpret_cast<SQLPOINTER>(SQL_MODE_READ_ONLY), 0);
}

// With autocommit off, a transaction starts with the first statement and lasts until Rollback, so
// several selects can share one.
bool ManualCommit(Handle dbc) {
  return Ok(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT,
                              reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0));
}

void Rollback(Handle dbc) { SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK); }

// For statements without a result of interest: the statement handle is freed at once and only
// success is reported.
bool Run(Handle dbc, const char* sql) {
  SQLHSTMT st = SQL_NULL_HSTMT;
  if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st))) return false;
  const bool ok = Ok(SQLExecDirect(st, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql)), SQL_NTS));
  SQLFreeHandle(SQL_HANDLE_STMT, st);
  return ok;
}

// Returns the first column of the first row, at most 63 characters. Failure, no row and a null
// value all give an empty string, so a caller can only compare with a value it expects.
std::string QueryText(Handle dbc, const char* sql) {
  SQLHSTMT st = SQL_NULL_HSTMT;
  std::string value;
  if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st))) return value;
  char buf[64] = {};
  SQLLEN ind = 0;
  if (Ok(SQLExecDirect(st, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql)), SQL_NTS)) &&
      Ok(SQLFetch(st)) && Ok(SQLGetData(st, 1, SQL_C_CHAR, buf, sizeof buf, &ind)) &&
      ind != SQL_NULL_DATA)
    value = buf;
  SQLFreeHandle(SQL_HANDLE_STMT, st);
  return value;
}

// The result of setting is ignored; the catalog is read back instead. If "sales" is asked for and
// the driver stays in "main", "main" is returned and the caller sees the mismatch. An empty string
// means the catalog could not be read.
std::string SwitchCatalog(Handle dbc, const std::string& name) {
  SQLSetConnectAttr(dbc, SQL_ATTR_CURRENT_CATALOG, const_cast<char*>(name.data()),
                    static_cast<SQLINTEGER>(name.size()));
  char current[256] = {};
  SQLINTEGER length = 0;
  if (!Ok(SQLGetConnectAttr(dbc, SQL_ATTR_CURRENT_CATALOG, current, sizeof current - 1, &length)))
    return std::string();
  return current;
}

// On success the open statement passes to the caller, who must give it to FreeStatement; on
// failure it is freed here.
Handle Execute(Handle dbc, const std::string& sql) {
  SQLHSTMT st = SQL_NULL_HSTMT;
  if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st))) return nullptr;
  if (!Ok(SQLExecDirect(st, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.data())),
                        static_cast<SQLINTEGER>(sql.size())))) {
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    return nullptr;
  }
  return st;
}

void FreeStatement(Handle stmt) {
  if (stmt) SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

// A statement that yields no result set, such as an UPDATE, has 0 columns; a failed call gives 0
// too.
int ColumnCount(Handle stmt) {
  SQLSMALLINT n = 0;
  return Ok(SQLNumResultCols(stmt, &n)) && n > 0 ? n : 0;
}

// Columns count from 1, as in ODBC. On failure *out is left untouched; a name over 255 bytes
// arrives cut and still counts as success.
bool Describe(Handle stmt, int column, Column* out) {
  SQLCHAR name[256] = {};
  SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
  SQLULEN size = 0;
  if (!Ok(SQLDescribeCol(stmt, static_cast<SQLUSMALLINT>(column), name, sizeof name, &nameLength,
                         &type, &size, &digits, &nullable)))
    return false;
  out->name = reinterpret_cast<const char*>(name);
  out->sqlType = type;
  out->kind = KindOf(type);
  out->size = size;
  out->digits = digits;
  return true;
}

// Keeps the normal end of the rows apart from a failed fetch, so that an error is not taken for a
// short result.
Fetch Next(Handle stmt) {
  const SQLRETURN rc = SQLFetch(stmt);
  if (rc == SQL_NO_DATA) return Fetch::kEnd;
  return Ok(rc) ? Fetch::kRow : Fetch::kError;
}

// For a null the driver sets only the indicator, so *out means something only when *isNull is
// false.
bool GetDouble(Handle stmt, int column, double* out, bool* isNull) {
  SQLLEN ind = 0;
  if (!Ok(SQLGetData(stmt, static_cast<SQLUSMALLINT>(column), SQL_C_DOUBLE, out, sizeof *out, &ind)))
    return false;
  *isNull = ind == SQL_NULL_DATA;
  return true;
}

bool GetBit(Handle stmt, int column, bool* out, bool* isNull) {
  unsigned char bit = 0;
  SQLLEN ind = 0;
  if (!Ok(SQLGetData(stmt, static_cast<SQLUSMALLINT>(column), SQL_C_BIT, &bit, sizeof bit, &ind)))
    return false;
  *isNull = ind == SQL_NULL_DATA;
  *out = bit != 0;
  return true;
}

// The struct starts zeroed, so a null date gives year, month and day 0 along with *isNull.
bool GetDate(Handle stmt, int column, int* year, unsigned* month, unsigned* day, bool* isNull) {
  SQL_DATE_STRUCT d{};
  SQLLEN ind = 0;
  if (!Ok(SQLGetData(stmt, static_cast<SQLUSMALLINT>(column), SQL_C_TYPE_DATE, &d, sizeof d, &ind)))
    return false;
  *isNull = ind == SQL_NULL_DATA;
  *year = d.year;
  *month = d.month;
  *day = d.day;
  return true;
}

// Collects a value of any length by calling SQLGetData repeatedly, each call continuing where the
// last stopped. A 10000-byte text comes as pieces of 4095, 4095 and 1810 bytes.
bool GetData(Handle stmt, int column, bool binary, std::string* out, bool* isNull) {
  out->clear();
  *isNull = false;
  const SQLSMALLINT kind = binary ? SQL_C_BINARY : SQL_C_CHAR;
  char chunk[4096];
  for (;;) {
    SQLLEN ind = 0;
    const SQLRETURN rc = SQLGetData(stmt, static_cast<SQLUSMALLINT>(column), kind, chunk,
                                    sizeof chunk, &ind);
    if (rc == SQL_NO_DATA) return true;  // the whole value was delivered before
    if (!Ok(rc)) return false;
    // Tested before the length is used, since the null mark is a negative number and would turn
    // huge as a size_t.
    if (ind == SQL_NULL_DATA) {
      *isNull = true;
      return true;
    }
    // Each piece of a text ends in a zero byte the driver adds.
    const size_t room = binary ? sizeof chunk : sizeof chunk - 1;
    size_t got = room;
    // The indicator tells what was left before this call, not what the chunk holds: 10000, then
    // 5905, then 1810 in the example. Only a value below the room is the piece's own length.
    if (ind != SQL_NO_TOTAL && static_cast<size_t>(ind) < room) got = static_cast<size_t>(ind);
    // When the driver cannot tell the total, the closing zero byte is what shows where a text
    // piece ends.
    if (!binary) got = strnlen(chunk, got);
    out->append(chunk, got);
    // Plain success means the value is complete; success with info means it was cut, so the loop
    // asks for more.
    if (rc == SQL_SUCCESS) return true;
  }
}

}  // namespace odbcapi
