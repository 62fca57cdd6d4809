/*
 * Gives each test a scratch directory with a database opened on it, and an owner that turns names
 * into ids and back in memory. SetUp points the program path and the environment at that directory
 * before it registers the program and opens the database. TearDown closes the database before it
 * removes the files. ReadHeader reads a table file directly, past the database layer.
 */
#include "db_fixture.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "toolhost.h"
#include "win/module.h"
#include "win/paths.h"

DWORD FakeOwner::GetObjectId(LPCSTR name, DWORD type) {
  if (!name || !*name) return 0;
  auto it = objects.find(name);
  if (it != objects.end()) return it->second.first;
  // Ids follow the order of first use: 11, then 12, and so on. A known name returns above, so its
  // first type stays.
  objects[name] = {nextId, type};
  return nextId++;
}

CString FakeOwner::GetObjectName(DWORD id) {
  for (const auto& [name, value] : objects)
    if (value.first == id) return CString(name.c_str());
  return CString("<Unknown>");
}

DWORD* FakeOwner::GetConnAggregateSlot(DWORD localId, DWORD remoteId) {
  // Both directions share one entry: 11 to 12 gets slot 0, 12 to 11 gets slot 1.
  const bool localFirst = localId < remoteId;
  auto& pair = slots[localFirst ? std::make_pair(localId, remoteId) : std::make_pair(remoteId, localId)];
  return &pair[localFirst ? 0 : 1];
}

void FakeOwner::ResetConnAggregateSlots() {
  for (auto& [key, pair] : slots) pair[0] = pair[1] = 0;
}

void StatDbTest::SetUp() {
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  char tmpl[] = "/tmp/statdb-test-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  dir_ = tmpl;
  WinSetProgramPath((dir_ + "/talwiew").c_str());
  setenv("BRISLE_WINDIR", dir_.c_str(), 1);
  DbToolRegisterProgram();
  ASSERT_TRUE(db_.Open(dir_.c_str(), 7));
}

std::string StatDbTest::HostPath(const std::string& name) const {
  return WinHostPath((dir_ + "\\" + name).c_str());
}

void StatDbTest::TearDown() {
  db_.Close();
  WinSetProgramPath("");
  unsetenv("BRISLE_WINDIR");
  std::string cmd = "rm -rf '" + dir_ + "'";
  if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "cannot remove " << dir_;
}

std::vector<StatDbTest::HeaderField> StatDbTest::ReadHeader(const std::string& file) const {
  std::ifstream in(HostPath(file), std::ios::binary);
  std::vector<uint8_t> b(std::istreambuf_iterator<char>(in), {});
  std::vector<HeaderField> fields;
  if (b.size() < 33) return fields;
  // Descriptors are 32 bytes each, from offset 32 up to the 0x0D byte.
  for (size_t at = 32; at + 32 <= b.size() && b[at] != 0x0D; at += 32) {
    HeaderField f;
    f.name.assign(reinterpret_cast<const char*>(&b[at]), strnlen(reinterpret_cast<const char*>(&b[at]), 11));
    f.type = static_cast<char>(b[at + 11]);
    f.width = b[at + 16];
    fields.push_back(f);
  }
  return fields;
}
