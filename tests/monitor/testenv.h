// A fresh Windows directory per test, the program's module, no display, the virtual clock.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "afxwin.h"

class MonitorTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Writes text as the file name in the Windows directory.
  void WriteWinFile(const char* name, const std::string& text);
  std::string ReadFile(const std::string& path);
  std::string m_dir;  // the Windows directory (a Linux path)
};
