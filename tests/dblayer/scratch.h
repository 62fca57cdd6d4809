// Tests that run programs (dbtool, python3-dbfread, Perl's XBase) on files in a scratch
// directory of their own.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

// Runs cmd through the shell and returns its standard output; *status gets its status.
inline std::string Shell(const std::string& cmd, int* status = nullptr) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  int rc = pclose(p);
  if (status) *status = rc;
  return out;
}

// A test (Base: ::testing::Test or a TestWithParam) with a scratch directory dir_,
// removed afterwards.
template <class Base>
class ScratchDir : public Base {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/dblayer-scratch-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    if (std::system(("rm -rf '" + dir_ + "'").c_str()) != 0) ADD_FAILURE();
  }
  std::string dir_;
};
