// The program's password dialog: the path it shows, the masked edit box of 16 characters,
// OK and Cancel, driven as a person would.
#include <string>

#include "engine/password.h"
#include "fixture.h"
#include "win/harness.h"

namespace {

// AskTablePassword does not return until its dialog is closed, so each test first gives OnModal a
// handler that looks at the dialog and then ends it with Enter or Escape. SetUp makes the dialog
// the prompt that AskTablePassword calls, and TearDown takes it out again, since the prompt is
// shared by the whole process. What the handler sees is copied to locals and checked after the
// call.
class PasswordDialogTest : public LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    DbUsePasswordDialog();
  }
  void TearDown() override {
    SetTablePasswordPrompt(nullptr);
    LayerTest::TearDown();
  }
  WinHarness h_;
};

TEST_F(PasswordDialogTest, TypedPasswordIsMaskedLimitedAndEncoded) {
  std::string shown;
  long style = 0;
  h_.OnModal([&](HWND dlg, const std::string& kind) {
    ASSERT_EQ(kind, "dialog");
    shown = WinHarness::ItemText(dlg, 102);
    style = static_cast<long>(GetWindowLong(GetDlgItem(dlg, 101), GWL_STYLE));
    SetFocus(GetDlgItem(dlg, 101));
    h_.Type("abcdefghijklmnopqrst");  // 20 typed, 16 kept
    h_.Key(VK_RETURN);
  });
  uint8_t out[17], want[17];
  ASSERT_EQ(AskTablePassword("C:\\MONITOR\\DATA\\STATISTICS\\DAILY\\CONN.DBF", out), 0);
  EncodePassword("ABCDEFGHIJKLMNOP", want);
  EXPECT_EQ(ComparePasswords(out, want), 1);
  // The first byte is the length: of the 20 letters typed, a to p are kept, so it is 16.
  EXPECT_EQ(out[0], 16);
  EXPECT_EQ(shown, "C:\\...\\DAILY\\CONN.DBF");
  EXPECT_TRUE(style & ES_PASSWORD);

  h_.OnModal([&](HWND, const std::string&) { h_.Key(VK_ESCAPE); });
  EXPECT_EQ(AskTablePassword("C:\\T.DBF", out), DB_CANCELLED);
  EXPECT_EQ(out[0], 0);
}

// The dialog is owned by the active window (by none when no window is active).
TEST_F(PasswordDialogTest, OwnerIsTheActiveWindow) {
  HWND frame = CreateWindow("STATIC", "frame", WS_OVERLAPPED, 0, 0, 300, 200, nullptr, nullptr,
                            nullptr, nullptr);
  HWND other = CreateWindow("STATIC", "other", WS_OVERLAPPED, 0, 0, 300, 200, nullptr, nullptr,
                            nullptr, nullptr);
  ASSERT_TRUE(frame && other);
  // The frame is registered throughout, yet the first case expects no owner: it is no fallback
  // when no window is active.
  DbSetFrameWindow(frame);
  HWND owner = nullptr;
  h_.OnModal([&](HWND dlg, const std::string&) {
    owner = GetWindow(dlg, GW_OWNER);
    h_.Key(VK_ESCAPE);
  });
  uint8_t out[17];
  struct Case {
    HWND active, want;
  };
  for (const Case& c : {Case{nullptr, nullptr}, Case{other, other}, Case{frame, frame}}) {
    SetActiveWindow(c.active);
    ASSERT_EQ(GetActiveWindow(), c.active);
    // Cleared each time, so that an owner left from the case before cannot pass for this one.
    owner = nullptr;
    EXPECT_EQ(AskTablePassword("C:\\T.DBF", out), DB_CANCELLED);
    EXPECT_EQ(owner, c.want);
  }
  DbSetFrameWindow(nullptr);
}

}  // namespace
