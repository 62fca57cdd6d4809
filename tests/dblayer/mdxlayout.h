// The stored layout of the tests' SALES tables as the .MDX engine sees it (NAME C(8) at
// offset 1, NUM N(4) at 9), to make and read .MDX files beside a table of the layer.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "dos/dos.h"
#include "mdx/mdx.h"

struct StoredLayout : mdx::Host {
  explicit StoredLayout(std::string path) : path(std::move(path)) {}
  ~StoredLayout() override {
    if (handle >= 0) Int21Close(handle);
  }
  int FindField(std::string_view name, mdx::FieldInfo* f) override {
    if (name == "NAME") *f = {'C', 1, 8, 0};
    else if (name == "NUM") *f = {'N', 9, 4, 0};
    else return -1;
    return 0;
  }
  int16_t FileHandle() override {
    if (handle < 0 && Int21Open(path.c_str(), DOS_READWRITE | DOS_DENY_NONE, &handle) != 0)
      handle = -1;
    return handle;
  }
  std::string path;
  int16_t handle = -1;
};
