// The stored-query (Query) table type inside the layer: the .QRY reader, the server login
// and the snapshot builder. The entries the layer calls are in foreign.h.
//
// A .QRY file is text: KEY=value lines, then an SQL statement from the word SELECT to the
// end of the file. For example
//
//   TYPE=ODBC
//   SERVER=Driver=SQLite3;Database=/srv/stats/net.db
//   USER=monitor
//   SELECT name, sent FROM offices
//   WHERE sent > 10
//
// Keys (any case, letters and digits, at most 19 kept): TYPE (the display name of a table
// type, required), NETTYPE (its first character and a colon go in front of the server),
// SERVER, PATH, CONNECT or CONNECTION (the server, the last one wins), USER or USERNAME,
// PASS, PWD or PASSWORD, DATABASE; others are ignored. Without a password key the login
// asks (the login prompt of the host), so a .QRY file need not hold a password.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "dblayer.h"

// Result codes of the stored-query type.
constexpr int16_t QRY_NO_TYPE = -5509;      // the TYPE value names no registered table type
constexpr int16_t QRY_NO_SELECT = -5510;    // the file ended before SELECT (or reading failed)
constexpr int16_t QRY_TYPE_MISSING = -5511; // the file has no TYPE line
constexpr int16_t QRY_READ = -5512;         // reading the statement failed

// What the header of a .QRY file names. The password is wiped when the header goes.
struct QryHeader {
  int16_t type = -1;         // registry index of the TYPE value
  char netType = 0;          // first character of NETTYPE, 0 without
  char server[256] = {};     // with the NETTYPE prefix once QryApplyNetType ran
  char user[33] = {};
  char password[32] = {};
  char database[31] = {};
  bool userGiven = false;
  bool passwordGiven = false;
  bool databaseGiven = false;

  QryHeader() = default;
  QryHeader(const QryHeader&) = delete;
  QryHeader& operator=(const QryHeader&) = delete;
  ~QryHeader();
};

// Finds the registry index of a table type by its display name; -1 when none.
using QryTypeLookup = std::function<int16_t(const char* displayName)>;
// The lookup over the layer's registry.
int16_t QryFindType(const char* displayName);

// Reads the header from size bytes at data: the key lines up to the word SELECT, whose
// offset goes to *selectAt. 0, or QRY_NO_SELECT, QRY_TYPE_MISSING, QRY_NO_TYPE. The
// NETTYPE prefix is not applied yet.
int16_t QryParseHeaderBytes(const uint8_t* data, size_t size, const QryTypeLookup& lookup,
                            QryHeader* header, uint32_t* selectAt);
// Puts "c:" (c the NETTYPE character) in front of the server, cut to 255 characters.
void QryApplyNetType(QryHeader* header);
// The statement as the type runs it: each byte below 32 a blank, ended by a zero byte or
// by the end of the bytes.
void QryStatementText(const uint8_t* data, size_t size, char* out);

// Logs in to the server of a type: a remembered login of the server, user and type, else
// a new one with the user and password given, or asked for when either is missing. 0 and
// a non-zero connection, or the failure (-999 when the login did not happen: refused,
// cancelled, or nobody to ask).
int16_t QryLogin(uint32_t* connection, uint16_t type, const char* server, const char* user,
                 bool userGiven, const char* password, bool passwordGiven);

// The host's login prompt: asks for the login of a server. user (33 bytes) comes filled
// with what is known and is given back; password (32 bytes) receives what was typed. 1 on
// OK, 0 on cancel. Tests set their own; null: nobody can be asked.
using ServerLoginPrompt = int (*)(const char* server, char* user, char* password);
void SetServerLoginPrompt(ServerLoginPrompt prompt);
// Forgets the remembered logins (their connections end with the drivers).
void QryForgetLogins();

// Creates the snapshot of a select's fields: a temporary dBASE IV table with every number
// stored as an 8-byte double, and a last field "RecId" when recordIdSize > 0.
int16_t QryCreateResultTable(uint16_t count, const FieldDesc* fields, TableHandle** out,
                             uint16_t recordIdSize);
