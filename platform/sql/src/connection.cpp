// Connections of the SQL driver: the login, the read-only session and the database.
#include <memory>
#include <strings.h>

#include "odbc.h"
#include "sqltext.h"
#include "win/text.h"

namespace odbc {

namespace {

std::vector<std::unique_ptr<Connection>> g_connections;  // handle n is slot n - 1

// Makes a new connection read-only; false when the server cannot be made so.
bool MakeReadOnly(Connection* c) {
  c->dialect = strcasecmp(odbcapi::DbmsName(c->dbc).c_str(), "SQLite") == 0 ? Dialect::kSqlite
                                                                            : Dialect::kOther;
  // A hint to the driver only; what holds is the session or transaction below.
  odbcapi::HintReadOnly(c->dbc);
  const bool manual = odbcapi::ManualCommit(c->dbc);
  if (c->dialect == Dialect::kSqlite)
    return odbcapi::Run(c->dbc, "PRAGMA query_only = 1") &&
           odbcapi::QueryText(c->dbc, "PRAGMA query_only") == "1";
  return manual;
}

std::string Utf8(const char* ansi) { return ansi ? WinAnsiToUtf8(ansi) : std::string(); }

}  // namespace

Connection* Find(uint32_t handle) {
  if (handle == 0 || handle > g_connections.size()) return nullptr;
  return g_connections[handle - 1].get();
}

int16_t Connect(const char* server, const char* user, const char* password, uint32_t* handle) {
  if (!handle) return kNoConnection;
  *handle = 0;
  sqltext::Login login;
  login.server = Utf8(server);
  login.hasUser = user != nullptr;
  login.user = Utf8(user);
  login.hasPassword = password != nullptr;
  login.password = Utf8(password);
  std::string text;
  const bool built = sqltext::ConnectionString(login, &text);
  sqltext::Wipe(&login.password);
  if (!built) return kNoConnection;
  auto c = std::make_unique<Connection>();
  std::string state;
  c->dbc = odbcapi::Connect(text, &state);
  sqltext::Wipe(&text);
  if (!c->dbc) {
    // IM: the driver manager found no such data source or driver.
    return state.compare(0, 2, "IM") == 0 ? kNoSource : kLoginFailed;
  }
  if (!MakeReadOnly(c.get())) {
    odbcapi::Disconnect(c->dbc);
    return kOpenFailed;
  }
  size_t slot = 0;
  while (slot < g_connections.size() && g_connections[slot]) ++slot;
  if (slot == g_connections.size()) g_connections.emplace_back();
  g_connections[slot] = std::move(c);
  *handle = static_cast<uint32_t>(slot + 1);
  return 0;
}

int16_t Disconnect(uint32_t handle) {
  Connection* c = Find(handle);
  if (!c) return kNoConnection;
  CloseSelects(handle);
  odbcapi::Rollback(c->dbc);
  odbcapi::Disconnect(c->dbc);
  g_connections[handle - 1].reset();
  return 0;
}

int16_t OpenCatalog(uint32_t handle, const char* name) {
  Connection* c = Find(handle);
  if (!c || !name) return kNoConnection;
  // Some drivers answer success without changing the database: what counts is the
  // database the connection uses afterwards.
  const std::string wanted = Utf8(name);
  return odbcapi::SwitchCatalog(c->dbc, wanted) == wanted ? 0 : kOpenFailed;
}

int16_t BeginReadOnly(Connection* c) {
  if (c->openSelects++ > 0 || c->dialect == Dialect::kSqlite) return 0;
  if (odbcapi::Run(c->dbc, "SET TRANSACTION READ ONLY")) return 0;
  c->openSelects = 0;
  odbcapi::Rollback(c->dbc);
  return kOpenFailed;
}

void EndReadOnly(Connection* c) {
  if (c->openSelects > 0 && --c->openSelects > 0) return;
  odbcapi::Rollback(c->dbc);
}

void End() {
  CloseSelects(0);
  for (size_t i = 0; i < g_connections.size(); ++i)
    if (g_connections[i]) Disconnect(static_cast<uint32_t>(i + 1));
  g_connections.clear();
  odbcapi::FreeEnvironment();
}

}  // namespace odbc
