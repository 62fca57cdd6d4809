// The shared memory file: an archive written into a global block that goes to the
// clipboard in a private format, and read back from the clipboard's block.
#include <gtest/gtest.h>

#include "afxpriv.h"
#include "testutil.h"

namespace {

CWinApp theApp;

TEST(SharedFileTest, AnArchiveGoesThroughTheClipboardInAPrivateFormat) {
  UseTestModule();
  CString long_text('x', 5000);  // more than one growth step of 4096
  CSharedFile out;
  {
    CArchive ar(&out, CArchive::store);
    ar << static_cast<WORD>(0x1234) << long_text;
    ar.Close();
  }
  HGLOBAL h = out.Detach();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(::GlobalSize(h) % 4096, 0u);
  EXPECT_EQ(out.GetLength(), 0u);

  UINT cf = ::RegisterClipboardFormat("Brisle Test Nodes");
  if (!::OpenClipboard(nullptr)) {
    ::GlobalFree(h);
    GTEST_SKIP() << "the window system has no clipboard yet";
  }
  ::EmptyClipboard();
  ::SetClipboardData(cf, h);  // the clipboard owns the block now
  ::CloseClipboard();
  EXPECT_TRUE(::IsClipboardFormatAvailable(cf));

  ASSERT_TRUE(::OpenClipboard(nullptr));
  HGLOBAL hData = ::GetClipboardData(cf);
  ASSERT_NE(hData, nullptr);
  CSharedFile in;
  in.SetHandle(hData, FALSE);
  WORD w = 0;
  CString text;
  {
    CArchive ar(&in, CArchive::load);
    ar >> w >> text;
  }
  EXPECT_EQ(in.Detach(), hData);  // still the clipboard's
  ::CloseClipboard();
  EXPECT_EQ(w, 0x1234);
  EXPECT_EQ(text, long_text);
}

}  // namespace
