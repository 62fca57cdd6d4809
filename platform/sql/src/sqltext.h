// Texts that the SQL driver builds or checks before they reach an ODBC driver: the one
// statement of a select, and the connection string of a login. Pure functions, so that
// they can be tested (and fuzzed) without a database.
#pragma once

#include <string>
#include <string_view>

namespace sqltext {

// Checks that text holds exactly one statement that begins with SELECT or WITH, and gives
// it back without a closing semicolon and the blanks and comments around it. Quotes
// ('...' and "...", with doubled quote characters inside), line comments (--, to the end
// of the text) and block comments (/* */, not nested) are skipped. Only the quoting and
// comment forms that every server reads the same way count: a text that some server could
// read as two statements is refused, even when another would read it as one. Returns
// false (and leaves *statement empty) for no statement, a second statement, an unclosed
// quote or comment, or another first word.
bool SingleSelect(std::string_view text, std::string* statement);

// The login of a connection, as the query type gives it (UTF-8).
struct Login {
  std::string server;    // a data source name, or connection attributes ("KEY=value;...")
  std::string user;      // empty: none given
  std::string password;  // empty: none given
  bool hasUser = false;
  bool hasPassword = false;
};

// The ODBC connection string of a login: the server as it is when it holds '=' (the
// attributes of a connection, written by the user), else DSN=server; then UID and PWD when
// given. Values that could be read as more than one attribute are put in braces, with a
// closing brace doubled; the password always is. Logging of the driver (CommLog, Debug)
// is switched off, because some drivers write the password into their logs. Returns
// false for an empty server. The caller wipes the string after use.
bool ConnectionString(const Login& login, std::string* out);

// Wipes a string's characters (also those past its size) and empties it.
void Wipe(std::string* s);

}  // namespace sqltext
