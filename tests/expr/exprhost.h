// A host module for the expression library's tests: the resources a program gives the
// library (bit counts 26996, true and false words 416 and 417), and the locale the
// database layer fills in with WIN.INI's defaults.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include "talwexpr.h"

// What the test program's host module holds.
enum class HostResources {
  kAll,         // bit counts and the words "Yes"/"No" as strings 416/417
  kNoStrings,   // bit counts only
  kNothing,     // no resources at all
};

// Registers the test program as the host module, runs EXPRINIT with flag 1 and fills the
// default locale. Returns the environment, or null when EXPRINIT failed (result in *rc).
ExprEnv* InitExprHost(HostResources resources = HostResources::kAll, int16_t* rc = nullptr);

// The default locale of WIN.INI [intl] without entries: m/d/yy, 12-hour clock, "." and ",".
void FillDefaultLocale(ExprEnv& env);

// A fixture whose tests share one initialised library with the default locale, restored
// before each test.
class ExprHostTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { env_ = InitExprHost(); }
  void SetUp() override {
    ASSERT_NE(env_, nullptr);
    FillDefaultLocale(*env_);
  }
  static inline ExprEnv* env_ = nullptr;
};
