// EXPRINIT with a host that has its bit counts but no strings 416 and 417.

#include <gtest/gtest.h>

#include <cstring>

#include "exprhost.h"

TEST(ExprInit, BuildsTheEnvironmentOnce) {
  int16_t rc = 1;
  ExprEnv* env = InitExprHost(HostResources::kNoStrings, &rc);
  ASSERT_EQ(rc, 0);
  ASSERT_NE(env, nullptr);
  // Without the host's words: Yes and No.
  EXPECT_STREQ(env->trueWord, "Yes");
  EXPECT_EQ(env->trueWordLength, 3);
  EXPECT_STREQ(env->falseWord, "No");
  EXPECT_EQ(env->falseWordLength, 2);
  // The bit counts come from the host.
  EXPECT_EQ(env->bitCounts[0xFF], 8);
  EXPECT_EQ(env->bitCounts[0x11], 2);
  // Lists: 86 names then a null; the month array is followed by the short months.
  EXPECT_STREQ(env->funcNames[0], "Abs");
  EXPECT_STREQ(env->funcNames[85], "IsLastRecord");
  EXPECT_EQ(env->funcNames[79][0], '\x01');
  EXPECT_EQ(env->funcNames[86], nullptr);
  EXPECT_STREQ(env->monthNames[11], "December");
  EXPECT_EQ(env->monthNames + 12, env->monthSNames);
  EXPECT_STREQ(env->monthSNames[0], "Jan");
  EXPECT_STREQ(env->daySNames[6], "Sat");
  EXPECT_STREQ(env->ordStrings[3], "Fourth");
  EXPECT_STREQ(env->textOperators[2], "or");
  EXPECT_EQ(env->textOperators[3], nullptr);
  EXPECT_EQ(memcmp(env->formatLetters, "MDY432\"", 7), 0);
  EXPECT_EQ(env->formatLetters[7], 0);
  EXPECT_EQ(env->argCounts[6], -1);
  EXPECT_EQ(env->summarySizes[66], 20);

  ExprEnv* again = nullptr;
  ExprHostHooks* hooks = nullptr;
  EXPECT_EQ(EXPRINIT(GetModuleHandle(nullptr), &again, &hooks, 1), 0);
  EXPECT_EQ(again, env);
  EXPECT_EQ(hooks, &env->hooks);
  ExprEnv* untouched = nullptr;
  EXPECT_EQ(EXPRINIT(GetModuleHandle(nullptr), &untouched, nullptr, 0), -1);
  EXPECT_EQ(untouched, nullptr);
  EXPECT_EQ(EXPREXIT(), 0);
  EXPECT_EQ(EXPRINIT(GetModuleHandle(nullptr), nullptr, nullptr, 0), -1);
}

TEST(ExprInit, ExportsByOrdinal) {
  ASSERT_NE(InitExprHost(HostResources::kNoStrings), nullptr);
  HMODULE lib = GetModuleHandle("TALWEXPR");
  ASSERT_NE(lib, nullptr);
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(lib, MAKEINTRESOURCE(11))),
            reinterpret_cast<void*>(&EXPRPARSE));
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(lib, MAKEINTRESOURCE(30))),
            reinterpret_cast<void*>(&TODATE));
}
