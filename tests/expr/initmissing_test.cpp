// EXPRINIT failing: a host without its bit-count resource 26996, then short memory; the
// library stays uninitialised until a call succeeds.

#include <gtest/gtest.h>

#include "exprhost.h"

TEST(ExprInitMissing, FailuresLeaveTheLibraryUninitialised) {
  int16_t rc = 0;
  EXPECT_EQ(InitExprHost(HostResources::kNothing, &rc), nullptr);
  EXPECT_EQ(rc, -2010);
  // The environment block cannot be had.
  WinFailAllocation(1);
  EXPECT_EQ(InitExprHost(HostResources::kAll, &rc), nullptr);
  EXPECT_EQ(rc, -2010);
  WinFailAllocation(0);
  ExprEnv* env = InitExprHost(HostResources::kAll, &rc);
  EXPECT_EQ(rc, 0);
  ASSERT_NE(env, nullptr);
  EXPECT_STREQ(env->trueWord, "Yes");
}
