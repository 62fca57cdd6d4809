// The texts of the SQL driver: exactly one SELECT per select, and connection strings in
// which no value can add an attribute.
#include <gtest/gtest.h>

#include "sqltext.h"

namespace {

// Each case pairs an input with the exact text SingleSelect must hand back, or null where it must
// return false. What follows the first closing semicolon may only be blanks, comments or further
// semicolons.
TEST(SingleSelectTest, OneStatementPassesAndASecondIsRefused) {
  struct Case {
    const char* text;
    const char* statement;  // null: refused
  };
  // Blanks and comments before the statement are cut, and so is everything from its closing
  // semicolon on. A comment with no semicolon before it stays: "SELECT a -- ; DELETE FROM t" comes
  // back whole.
  const Case cases[] = {
      {"SELECT a FROM t", "SELECT a FROM t"},
      {"  select a from t ;  ", "select a from t"},
      {"SELECT a FROM t; -- done", "SELECT a FROM t"},
      {"SELECT a FROM t;; /* end */ ;", "SELECT a FROM t"},
      {"WITH x AS (SELECT 1) SELECT * FROM x", "WITH x AS (SELECT 1) SELECT * FROM x"},
      {"/* lead */ SELECT 1", "SELECT 1"},
      {"SELECT ';' AS s, \"a;b\" FROM t", "SELECT ';' AS s, \"a;b\" FROM t"},
      {"SELECT 'it''s; fine'", "SELECT 'it''s; fine'"},
      {"SELECT 1 /* ; */ + 2", "SELECT 1 /* ; */ + 2"},
      {"SELECT a -- ; DELETE FROM t", "SELECT a -- ; DELETE FROM t"},
      {"SELECT 1; DELETE FROM t", nullptr},
      {"SELECT 1;DELETE FROM t;", nullptr},
      {"SELECT 'a'';'; DROP TABLE t", nullptr},
      {"SELECT 1; /* x */ UPDATE t SET a = 1", nullptr},
      // Forms that some server reads otherwise count as ending the statement.
      {"SELECT 'a\\'; DELETE FROM t; --'", nullptr},
      {"SELECT /* /* */ ; DELETE FROM t */ 1", nullptr},
      {"SELECT [a;b] FROM t", nullptr},
      {"SELECT 'open", nullptr},
      {"SELECT 1 /* open", nullptr},
      {"DELETE FROM t", nullptr},
      {"SELECTa FROM t", nullptr},
      {"", nullptr},
      {" ; ", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The junk shows that a refusal empties the output instead of leaving the caller's old text in
    // it.
    std::string out = "junk";
    EXPECT_EQ(sqltext::SingleSelect(c.text, &out), c.statement != nullptr);
    EXPECT_EQ(out, c.statement ? c.statement : "");
  }
}

TEST(ConnectionStringTest, ValuesStayOneAttributeEach) {
  struct Case {
    const char* server;
    const char* user;  // null: not given
    const char* password;
    const char* want;
  };
  // A server text without attributes becomes a DSN, while one that has them is passed on without
  // its last semicolon. In the third case the password x}y;PWD=z becomes {x}}y;PWD=z}: the doubled
  // brace keeps the value open, so its semicolon starts no second PWD.
  const Case cases[] = {
      {"stats", "ann", "pw", "CommLog=0;Debug=0;DSN=stats;UID=ann;PWD={pw}"},
      {"Driver=SQLite3;Database=/srv/a.db;", nullptr, nullptr,
       "CommLog=0;Debug=0;Driver=SQLite3;Database=/srv/a.db"},
      {"my dsn ", "a;b", "x}y;PWD=z", "CommLog=0;Debug=0;DSN=my dsn;UID={a;b};PWD={x}}y;PWD=z}"},
      {"stats", "", "", "CommLog=0;Debug=0;DSN=stats;UID={};PWD={}"},
      {"  ", "ann", "pw", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.server);
    sqltext::Login login;
    login.server = c.server;
    // Null and empty differ: a null user leaves UID out, an empty one gives UID={}.
    login.hasUser = c.user != nullptr;
    login.user = c.user ? c.user : "";
    login.hasPassword = c.password != nullptr;
    login.password = c.password ? c.password : "";
    std::string out;
    EXPECT_EQ(sqltext::ConnectionString(login, &out), c.want != nullptr);
    if (c.want) {
      EXPECT_EQ(out, c.want);
    }
  }
}

}  // namespace
