// New Map with its two dialogs, Manage Map's lists, Delete Map, the map window's close
// and caption, and the notifications' add-to-map action.
#include <gtest/gtest.h>

#include <cstdlib>

#include "maptest.h"
#include "monitor/resource.h"
#include "monitor/maps/mapdlgs.h"
#include "monitor/maps/vframe.h"
#include "monitor/maps/vview.h"
#include "notify/notifyhost.h"
#include "win/harness.h"
#include "win/user_host.h"

namespace {

// Drives the map dialogs and map windows headlessly against a fake database and checks what they
// leave in the documents, the undo list and the restarted program. Answers reach a dialog in two
// ways: as lines queued with WinSetAnswers before the call that opens it, or through an OnModal
// callback that works the controls while DoModal is running. WinHeadlessLines then tells which
// dialogs and boxes appeared and how each one ended. The tests share the four objects added in
// SetUp, whose types and order the expected lists rely on.
class MapDialogsTest : public MapWindowTest {
 protected:
  void SetUp() override {
    MapWindowTest::SetUp();
    // The ids and the names both run downwards here, so a list sorted upwards by either would not
    // match the expected order.
    m_data.AddObject(14, 20, "Mobile");
    m_data.AddObject(13, 0, "Charlie");
    m_data.AddObject(12, 0, "Bravo");
    m_data.AddObject(11, 30, "Alpha queue");
  }
  static std::vector<std::string> Names(CVoskDoc* doc) {
    std::vector<std::string> names;
    // The walk leaves out the groups themselves but still returns their members, so a grouped node
    // counts like a top-level one.
    CXNodeWalk walk(doc->m_objects.m_nodes, CXNodeWalk::kSkipGroups);
    while (CXNode* node = walk.Next()) names.push_back(static_cast<LPCSTR>(node->GetName()));
    return names;
  }
  // Selects the line of text in a multiple-selection list of dlg.
  static void SelectLine(HWND dlg, int list, const char* text) {
    HWND h = GetDlgItem(dlg, list);
    // Starting at -1 searches the whole list. A missing text gives LB_ERR (-1) and fails the
    // assertion below, which leaves only this helper: the calling test runs on.
    const LRESULT at = SendMessage(h, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text));
    ASSERT_GE(at, 0) << text;
    // LB_SETSEL adds the line to whatever is selected already, and it sends no notification to the
    // parent. The LBN_SELCHANGE is therefore sent by hand, as a user's click would cause it.
    SendMessage(h, LB_SETSEL, TRUE, at);
    SendMessage(dlg, WM_COMMAND, list, MAKELPARAM(WinHandleWord(h), LBN_SELCHANGE));
  }
  WinHarness h_;
};

TEST_F(MapDialogsTest, NewMapMakesTheMapThroughBothDialogsAndSavesIt) {
  WinSetAnswers({"dialog 113 103=\"Net\" -106 OK", "dialog 114 143 OK"});
  App().OnNewMap(TRUE);
  ASSERT_EQ(Maps().size(), 1u);
  CVoskDoc* doc = Maps()[0];
  EXPECT_EQ(doc->GetTitle(), "Net");
  EXPECT_TRUE(doc->GetProperties().IsKYVMap());
  EXPECT_EQ(doc->GetProperties().m_autoAddPOs, 0);
  // Added in the cache's order, each with its undo entry; the file is written.
  EXPECT_EQ(Names(doc), (std::vector<std::string>{"Mobile", "Charlie", "Bravo", "Alpha queue"}));
  EXPECT_EQ(doc->m_undo.GetCount(), 4);
  EXPECT_FALSE(doc->IsModified());
  EXPECT_EQ(Restart(), 1);
  const auto& lines = WinHeadlessLines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "dialog 113 \"Create New Map\" answered: 103=\"Net\" -106 OK");
}

TEST_F(MapDialogsTest, ANameThatAnotherMapHasIsRefused) {
  NewMap("Net");
  // Only one answer is queued. The refused name brings up the message box and then the dialog
  // again, which finds no answer and ends with Cancel: three lines in all.
  WinSetAnswers({"dialog 113 103=\"Net\" OK"});
  App().OnNewMap(FALSE);
  EXPECT_EQ(Maps().size(), 1u);
  const auto& lines = WinHeadlessLines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "box \"\" \"A map with this name already exists. Choose a different name.\" OK* -> OK");
  EXPECT_NE(lines[2].find("-> Cancel"), std::string::npos);
  // The map's own name is no clash when its properties are edited.
  CViewProperties p;
  // The dialog works on this copy, so the open map keeps its own properties.
  p.CopyFrom(Maps()[0]->GetProperties());
  WinSetAnswers({"dialog 113 +109 OK"});
  CViewPropertiesDlg dlg(m_main, &p, FALSE);
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(p.m_autoAddMobileUsers, 1);
  // OK waits for a name.
  h_.OnModal([&](HWND d, const std::string&) {
    SetDlgItemText(d, 103, "");
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, IDOK)));
    SetDlgItemText(d, 103, "x");
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, IDOK)));
    h_.Pump();
    if (const char* dir = getenv("BRISLE_TEST_SHOTS")) WinWriteScreenshot((std::string(dir) + "/mapproperties.png").c_str());
    // Posted, not sent, so the dialog handles the Cancel after this callback has returned.
    PostMessage(d, WM_COMMAND, IDCANCEL, 0);
  });
  CViewPropertiesDlg again(m_main, &p, FALSE);
  EXPECT_EQ(again.DoModal(), IDCANCEL);
}

TEST_F(MapDialogsTest, ManageMapListsFiltersAndChangesOnlyWhatIsLeftChanged) {
  CVoskDoc* doc = NewMap("Net");
  doc->InsertObject(m_data.Object(12), FALSE);
  doc->InsertObject(m_data.Object(14), FALSE);
  doc->m_objects.Select(doc->m_objects.FindById(14), FALSE);
  doc->CreateGroup("Group");  // its member is listed, not the group
  h_.OnModal([&](HWND dlg, const std::string&) {
    EXPECT_EQ(WinHarness::ListItems(GetDlgItem(dlg, IDC_MANAGE_IN_MAP)), (std::vector<std::string>{"Bravo", "Mobile"}));
    // Charlie stands before Alpha queue, as in SetUp: this list is not sorted by name.
    EXPECT_EQ(WinHarness::ListItems(GetDlgItem(dlg, IDC_MANAGE_NOT_IN_MAP)),
              (std::vector<std::string>{"Charlie", "Alpha queue"}));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, IDC_MANAGE_ADD)));
    // Queues: type 30 only.
    SendDlgItemMessage(dlg, IDC_MANAGE_TYPE, CB_SETCURSEL, 2, 0);
    // CB_SETCURSEL does not notify the dialog either, so without this message the label and the
    // list would keep the previous type.
    SendMessage(dlg, WM_COMMAND, IDC_MANAGE_TYPE, MAKELPARAM(WinHandleWord(GetDlgItem(dlg, IDC_MANAGE_TYPE)), CBN_SELCHANGE));
    EXPECT_EQ(WinHarness::Text(GetDlgItem(dlg, IDC_MANAGE_NOT_IN_MAP_LABEL)), "Queues &not in Map:");
    EXPECT_EQ(WinHarness::ListItems(GetDlgItem(dlg, IDC_MANAGE_NOT_IN_MAP)), (std::vector<std::string>{"Alpha queue"}));
    // Added and taken out again; taken out and added back: nothing changes.
    SelectLine(dlg, IDC_MANAGE_NOT_IN_MAP, "Alpha queue");
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, IDC_MANAGE_ADD)));
    SendMessage(dlg, WM_COMMAND, IDC_MANAGE_ADD, 0);
    // Index -1 deselects every line. SelectLine only adds to a selection, so a line left selected
    // here would be removed together with the two chosen next.
    SendDlgItemMessage(dlg, IDC_MANAGE_IN_MAP, LB_SETSEL, FALSE, -1);
    SelectLine(dlg, IDC_MANAGE_IN_MAP, "Alpha queue");
    SelectLine(dlg, IDC_MANAGE_IN_MAP, "Bravo");
    SendMessage(dlg, WM_COMMAND, IDC_MANAGE_REMOVE, 0);
    // Bravo is no queue: it leaves the map's list without joining the queues'.
    EXPECT_EQ(WinHarness::ListItems(GetDlgItem(dlg, IDC_MANAGE_NOT_IN_MAP)), (std::vector<std::string>{"Alpha queue"}));
    // Charlie has type 0 and is missing from the queues' list, so the type must be changed back
    // before that line can be selected.
    SendDlgItemMessage(dlg, IDC_MANAGE_TYPE, CB_SETCURSEL, 0, 0);
    SendMessage(dlg, WM_COMMAND, IDC_MANAGE_TYPE, MAKELPARAM(WinHandleWord(GetDlgItem(dlg, IDC_MANAGE_TYPE)), CBN_SELCHANGE));
    SelectLine(dlg, IDC_MANAGE_NOT_IN_MAP, "Charlie");
    SendMessage(dlg, WM_COMMAND, IDC_MANAGE_ADD, 0);
    h_.Pump();
    if (const char* dir = getenv("BRISLE_TEST_SHOTS")) WinWriteScreenshot((std::string(dir) + "/managemap.png").c_str());
    SendMessage(dlg, WM_COMMAND, IDOK, 0);
  });
  CManageMapDlg dlg(doc->GetFirstView(), doc);
  EXPECT_EQ(dlg.DoModal(), IDOK);
  // Only the net difference reaches the map: Bravo is gone, Charlie is appended, and Alpha queue,
  // added and removed within the dialog, leaves no trace. The undo list holds one entry, not one
  // for each move between the lists.
  EXPECT_EQ(Names(doc), (std::vector<std::string>{"Mobile", "Charlie"}));
  EXPECT_EQ(doc->m_undo.GetCount(), 1);
}

TEST_F(MapDialogsTest, ManageMapEndsWithThreeWhenItCannotWork) {
  CVoskDoc* doc = NewMap("Net");
  doc->InsertObject(m_data.Object(12), FALSE);
  struct Case {
    const char* what;
    std::function<void()> setup;
    const char* text;
  } cases[] = {
      {"the database is closed", [&] { m_data.open = FALSE; }, "This operation is not allowed because the database is closed"},
      {"a map object is missing", [&] { m_data.Object(12)->m_name = "Renamed"; },
       "Information for an object in the current map is missing from the database."},
      {"no objects at all", [&] { doc->DeleteObjectById(12), m_data.objects.clear(); },
       "Brisle View has not detected any mail system objects."},
  };
  // The setups build on each other, so their order matters. The rename in the second case still
  // leaves an object with id 12, which shows that an equal id is not enough for a match. The third
  // case takes that node out of the map before emptying the database, as it would otherwise be one
  // more map object missing from it.
  for (const Case& c : cases) {
    c.setup();
    WinClearHeadlessLines();
    CManageMapDlg dlg(doc->GetFirstView(), doc);
    EXPECT_EQ(dlg.DoModal(), kManageMapNotPossible) << c.what;
    ASSERT_FALSE(WinHeadlessLines().empty()) << c.what;
    EXPECT_NE(WinHeadlessLines()[0].find(c.text), std::string::npos) << WinHeadlessLines()[0];
    // Undoes the first setup, so that the later cases reach their own message and not the one
    // about the closed database.
    m_data.open = TRUE;
  }
}

TEST_F(MapDialogsTest, DeleteMapAsksFirstAndTheFileFollows) {
  CVoskDoc* doc = NewMap("Old");
  NewMap("Other");
  auto* frame = static_cast<CVoskFrame*>(doc->GetFirstView()->GetParentFrame());
  WinSetAnswers({"box No"});
  frame->DeleteMap();
  EXPECT_EQ(Maps().size(), 2u);
  EXPECT_EQ(WinHeadlessLines()[0], "box \"\" \"Permanently delete map 'Old'?\" Yes No* -> No");
  EXPECT_EQ(Restart(), 2);  // written all the same
  // Restart gives back newly read maps, so the document and its frame are looked up again and the
  // old pointers are not used.
  doc = Maps()[0];
  frame = static_cast<CVoskFrame*>(doc->GetFirstView()->GetParentFrame());
  WinSetAnswers({"box Yes"});
  frame->DeleteMap();
  ASSERT_EQ(Maps().size(), 1u);
  // The test makes no SaveConfig call of its own between the deletion and this restart.
  EXPECT_EQ(Restart(), 1);
  EXPECT_EQ(Maps()[0]->GetTitle(), "Other");
}

TEST_F(MapDialogsTest, AMapWindowClosesToAnIconAndItsCaptionClearsTheAlert) {
  CVoskDoc* doc = NewMap("Net");
  CFrameWnd* frame = doc->GetFirstView()->GetParentFrame();
  // Closing only minimizes the frame: the window and its document must survive, as both are used
  // again below.
  frame->SendMessage(WM_CLOSE);
  h_.Pump();
  EXPECT_TRUE(IsWindow(frame->m_hWnd));
  EXPECT_TRUE(frame->IsIconic());
  frame->ShowWindow(SW_RESTORE);
  doc->SetAlerted(TRUE);
  EXPECT_TRUE(FlashAlertedMaps(m_template.get()));
  // SendMessage returns after the frame has handled the click, so the alert can be checked at
  // once. With no alerted map left, FlashAlertedMaps turns from TRUE to FALSE.
  frame->SendMessage(WM_NCLBUTTONDOWN, HTCAPTION, 0);
  EXPECT_FALSE(doc->IsAlerted());
  EXPECT_FALSE(FlashAlertedMaps(m_template.get()));
}

TEST_F(MapDialogsTest, TheAddToMapActionFindsTheMapByItsExactName) {
  CVoskDoc* doc = NewMap("Net");
  NewMap("Other");
  CNotifyHost host;
  // The action dialog offers the open maps' names, in the template's order.
  CStringList names;
  host.ListOpenMapNames(&names);
  ASSERT_EQ(names.GetCount(), 2);
  EXPECT_EQ(names.GetHead(), "Net");
  EXPECT_EQ(names.GetTail(), "Other");
  // Differs from "Net" in case only, and that is enough for the call to fail and leave the map
  // empty.
  EXPECT_FALSE(host.AddObjectsToMap("net", 12, 13));
  EXPECT_TRUE(doc->m_objects.m_nodes.IsEmpty());
  // The host finds objects in the statistics database's cache: this double stands for it.
  struct Host : CNotifyHost {
    FakeMapDatabase* data;
    const CObjectItem* FindObject(DWORD id) override { return data->Object(id); }
  } fake;
  // Must be set before the first AddObjectsToMap call, since FindObject reads through this
  // pointer.
  fake.data = &m_data;
  EXPECT_TRUE(fake.AddObjectsToMap("Net", 12, 13));
  EXPECT_EQ(Names(doc), (std::vector<std::string>{"Bravo", "Charlie"}));
  EXPECT_EQ(doc->m_undo.GetCount(), 1);  // for the second object only
  // Object 12 is on the map already and the second id is 0: the call still succeeds, and the map
  // stays at two nodes.
  EXPECT_TRUE(fake.AddObjectsToMap("Net", 12, 0));
  EXPECT_EQ(Names(doc).size(), 2u);
}

TEST_F(MapDialogsTest, APopUpMenuOfTheViewComesFromItsResource) {
  CVoskDoc* doc = NewMap("Net");
  CVoskView* view = doc->GetFirstView();
  // Set by hand so that the check after the block can see it cleared. The inner scope destroys the
  // tracker before that check.
  view->m_popupActive = 1;
  {
    // Menu 3's Edit popup, brought up to date before it is tracked (nobody picks: the
    // menu loop ends without a command).
    CPopupMenuTracker tracker(IDR_MAPTYPE, 1, CPoint(10, 10), view);
    tracker.Track();
  }
  EXPECT_EQ(view->m_popupActive, 0);
  // The constructor itself throws, before anything is tracked: here for a popup position the menu
  // does not have, below for a menu resource that does not exist.
  EXPECT_THROW(CPopupMenuTracker(IDR_MAPTYPE, 40, CPoint(0, 0), view), CResourceException);
  EXPECT_THROW(CPopupMenuTracker(9999, 0, CPoint(0, 0), view), CResourceException);
}

}  // namespace
