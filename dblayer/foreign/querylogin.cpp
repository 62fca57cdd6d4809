// The login of the stored-query type and the layer's server-login services behind it: a
// remembered login, connecting, remembering, and the login prompt.
//
// ServerLoginRecord: a 779-byte zeroed block from the local heap, handed between the
// query type and the login services; it holds a password, so it is wiped before it is
// freed, on every path.
//
//   offset  size  field
//      0      4   type id of the table type (32-bit)
//      4    256   server name, NUL-terminated
//    260     35   user name (at most 32 characters)
//    295     32   password (at most 31 characters)
//    327      4   connection handle that a successful login leaves (32-bit)
//    331    448   unused, zero
//
// Connecting hands the server, user and password to the type's driver through its login
// entry (DbLogin with the server as the option text and the user and password as the two
// pointers after it). A login fails closed: a driver that reports success without a
// connection handle has not logged in. Remembered logins keep the server, user, type and
// connection, never the password, and live in memory until the layer ends.
#include <cstring>
#include <string>
#include <vector>

#include "core/le.h"
#include "core/registry.h"
#include "query.h"

namespace {

enum : uint16_t {
  kRecordSize = 779,
  kTypeId = 0,
  kServer = 4,
  kServerSize = 256,
  kUser = 260,
  kUserSize = 35,
  kPassword = 295,
  kPasswordSize = 32,
  kConnection = 327,
};

constexpr int16_t kDialogCancelled = 2;  // the login dialog's answer for Cancel

// A ServerLoginRecord, wiped and freed when it goes out of scope.
class LoginRecord {
 public:
  LoginRecord() : p_(static_cast<uint8_t*>(DbLocalAlloc(kRecordSize))) {
    if (p_) std::memset(p_, 0, kRecordSize);
  }
  LoginRecord(const LoginRecord&) = delete;
  LoginRecord& operator=(const LoginRecord&) = delete;
  ~LoginRecord() {
    if (!p_) return;
    explicit_bzero(p_, kRecordSize);
    DbLocalFree(p_);
  }
  bool Valid() const { return p_ != nullptr; }
  uint8_t* Bytes() { return p_; }

 private:
  uint8_t* p_;
};

char* Text(uint8_t* record, uint16_t offset) { return reinterpret_cast<char*>(record + offset); }
void PutText(uint8_t* record, uint16_t offset, uint16_t size, const char* text) {
  std::strncpy(Text(record, offset), text ? text : "", size - 1);
  record[offset + size - 1] = 0;
}

struct RememberedLogin {
  uint32_t typeId;
  std::string server, user;
  uint32_t connection;
};
std::vector<RememberedLogin> g_remembered;
ServerLoginPrompt g_prompt = nullptr;

// The remembered login of a server, user and type, or null.
const RememberedLogin* FindLoginHook(const char* server, const char* user, uint32_t typeId) {
  for (const RememberedLogin& r : g_remembered)
    if (r.typeId == typeId && r.server == server && r.user == user) return &r;
  return nullptr;
}

// Connects the record's login through the driver of its type: 0 with the record's
// connection set, or the failure.
int16_t ConnectLoginHook(uint8_t* record) {
  const uint32_t typeId = LeGet32(record + kTypeId);
  int16_t type = -1;
  for (uint16_t i = 0; i < RegistryCount() && type < 0; ++i)
    if (Registry()[i].TypeId() == typeId) type = static_cast<int16_t>(i);
  if (type < 0) return QRY_NO_TYPE;
  const char* user = Text(record, kUser);
  const char* password = Text(record, kPassword);
  uint32_t connection = 0;
  const int16_t rc = DbLogin(static_cast<uint16_t>(type), Text(record, kServer),
                             user[0] ? user : nullptr, password[0] ? password : nullptr, 0,
                             &connection);
  if (rc != 0) return rc;
  if (connection == 0) return DB_CANCELLED;  // no connection: not logged in
  LePut32(record + kConnection, connection);
  return 0;
}

// Remembers a connected login (mode 2: for later opens of the same server and user).
void RememberLoginHook(uint8_t* record, uint16_t /*mode*/) {
  const uint32_t typeId = LeGet32(record + kTypeId);
  const char* server = Text(record, kServer);
  const char* user = Text(record, kUser);
  if (FindLoginHook(server, user, typeId)) return;
  g_remembered.push_back({typeId, server, user, LeGet32(record + kConnection)});
}

// Asks for the user and password and connects: 0, kDialogCancelled, or the failure.
int16_t LoginDialogHook(uint8_t* record, uint16_t /*type*/) {
  if (!g_prompt) return kDialogCancelled;  // nobody to ask
  char user[33] = {}, password[32] = {};
  std::strncpy(user, Text(record, kUser), sizeof user - 1);
  const int answer = g_prompt(Text(record, kServer), user, password);
  user[sizeof user - 1] = 0;
  password[sizeof password - 1] = 0;
  if (answer == 1) {
    PutText(record, kUser, kUserSize, user);
    PutText(record, kPassword, kPasswordSize, password);
  }
  explicit_bzero(password, sizeof password);
  if (answer != 1) return kDialogCancelled;
  const int16_t rc = ConnectLoginHook(record);
  if (rc == 0) RememberLoginHook(record, 2);
  return rc;
}

}  // namespace

void SetServerLoginPrompt(ServerLoginPrompt prompt) { g_prompt = prompt; }

void QryForgetLogins() { g_remembered.clear(); }

int16_t QryLogin(uint32_t* connection, uint16_t type, const char* server, const char* user,
                 bool userGiven, const char* password, bool passwordGiven) {
  *connection = 0;
  if (type >= RegistryCount()) return QRY_NO_TYPE;
  const uint32_t typeId = Registry()[type].TypeId();
  if (userGiven && server[0]) {
    if (const RememberedLogin* known = FindLoginHook(server, user, typeId)) {
      *connection = known->connection;
      return 0;
    }
  }
  LoginRecord record;
  if (!record.Valid()) return DB_NO_MEMORY;
  uint8_t* r = record.Bytes();
  LePut32(r + kTypeId, typeId);
  PutText(r, kServer, kServerSize, server);
  PutText(r, kUser, kUserSize, user);
  if (passwordGiven) PutText(r, kPassword, kPasswordSize, password);
  int16_t rc;
  if (userGiven && passwordGiven && server[0]) {
    rc = ConnectLoginHook(r);
    if (rc == 0) RememberLoginHook(r, 2);
  } else {
    rc = LoginDialogHook(r, type);
    if (rc == kDialogCancelled) return DB_CANCELLED;
  }
  if (rc != 0) return rc;
  *connection = LeGet32(r + kConnection);
  return *connection != 0 ? 0 : DB_CANCELLED;
}
