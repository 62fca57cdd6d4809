/*
 * Checks that scrambling a password can be undone with the same user name and key, and that
 * changing either gives another text. The key is shared by all calls, so a test that changes it
 * must put it back.
 */
#include <gtest/gtest.h>

#include <string>

#include "stats/intake/scrambler.h"

namespace {

TEST(ScramblerTest, RoundTripKeepsLengthAndPrintability) {
  const char* passwords[] = {"", "a", "secret", " ~!@#$%^&*()_+{}|:<>?", "pass\tword\x01"};
  for (const char* pw : passwords) {
    CString s = ScramblePassword("ADMIN", pw);
    ASSERT_EQ(s.GetLength(), static_cast<int>(strlen(pw))) << pw;
    for (int i = 0; i < s.GetLength(); ++i) {
      unsigned char in = pw[i], out = s[i];
      // Characters from 32 to 126 stay in that range; others, such as the tab and \x01, pass
      // unchanged.
      if (in >= 32 && in <= 126) EXPECT_TRUE(out >= 32 && out <= 126) << pw;
      else EXPECT_EQ(out, in) << pw;
    }
    EXPECT_EQ(std::string(UnscramblePassword("ADMIN", s)), pw);
  }
}

TEST(ScramblerTest, KeyedByUserNameAndInstallationValue) {
  CString a = ScramblePassword("ADMIN", "secretpassword");
  EXPECT_NE(std::string(a), "secretpassword");
  EXPECT_EQ(std::string(ScramblePassword("ADMIN", "secretpassword")), std::string(a));
  EXPECT_NE(std::string(ScramblePassword("ADMIM", "secretpassword")), std::string(a));
  EXPECT_NE(std::string(UnscramblePassword("ADMIM", a)), "secretpassword");

  EXPECT_EQ(GetScrambleKey(), kDefaultScrambleKey);
  SetScrambleKey(kDefaultScrambleKey + 1);
  CString b = ScramblePassword("ADMIN", "secretpassword");
  EXPECT_NE(std::string(b), std::string(a));
  EXPECT_EQ(std::string(UnscramblePassword("ADMIN", b)), "secretpassword");
  // Restores the shared key for tests that run later in the same process.
  SetScrambleKey(kDefaultScrambleKey);
}

TEST(ScramblerTest, WorksOnAtMost256Characters) {
  std::string longpw(300, 'x');
  // Of the 300 characters the last 44 are dropped.
  EXPECT_EQ(ScramblePassword("U", longpw.c_str()).GetLength(), 256);
}

}  // namespace
