// EXPRINIT with a host that lacks its bit-count resource 26996.

#include <gtest/gtest.h>

#include "exprhost.h"

TEST(ExprInitMissing, HostWithoutBitCountsFails) {
  int16_t rc = 0;
  EXPECT_EQ(InitExprHost(HostResources::kNothing, &rc), nullptr);
  EXPECT_EQ(rc, -2010);
}
