// fuzz_seeds DIR: writes seeds of the program's own files through their real writers into
// DIR/<target>/: SAVED.MSG queues, FETCHED.MSG and STORING.MSG notes, and the rule file
// with the default rules. (Tables come from fuzz/makeseeds.sh; texts from the tests.)
#include <cstdio>
#include <filesystem>
#include <memory>

#include "afxcoll.h"
#include "harness.h"
#include "intakefuzz.h"
#include "mdx/mdx.h"
#include "mdxlayout.h"
#include "monitor/maps/mapdata.h"
#include "monitor/maps/mapfile.h"
#include "monitor/maps/vdoc.h"
#include "monitor/maps/vframe.h"
#include "monitor/maps/vview.h"
#include "monitor/monitorapp.h"
#include "monitor/netobj/xnode.h"
#include "monitor/resource.h"
#include "notify/notifyset.h"
#include "stats/intake/attachment.h"
#include "stats/intake/fetchmark.h"
#include "stats/intake/storenote.h"

namespace fs = std::filesystem;

namespace {

// Set from the command line before the first Keep, which builds its target paths from it.
std::string g_out;

// Moves the database file made by a writer into the seeds of target.
void Keep(const char* file, const char* target, const char* seed) {
  const fs::path to = fs::path(g_out) / target;
  fs::create_directories(to);
  // The file is copied, so the original stays in the database directory for the writer's next
  // save. Overwriting lets the program run again on the same DIR.
  fs::copy_file(fuzz::ScratchPath("DB") + "/" + file, to / seed, fs::copy_options::overwrite_existing);
}

}  // namespace

// Each block fills a structure, has its writer save it into the database directory, and calls Keep
// before the next save replaces the file. Returns 2 for wrong usage and 1 when an index, a window
// or the configuration cannot be made.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds DIR\n");
    return 2;
  }
  g_out = argv[1];
  fuzz::StartIntake();
  const std::string db = fuzz::FreshDatabaseDir();

  {
    CSavedAttachmentList list;
    list.Append(std::make_unique<CFileReadAttachment>("QZMSTAT", "F:\\DB\\1.ATT", &list));
    list.Save();
    Keep("SAVED.MSG", "savedmsg", "seed-one");
    auto* second = list.Append(std::make_unique<CFileReadAttachment>("QZMUPDAT", "F:\\DB\\2.ATT", &list));
    // The list took over the unique_ptr, so the entry is reached through the pointer Append
    // returned. The change has to come before Save to be part of seed-three.
    second->m_position = 74;
    // A name of 300 characters is longer than a single length byte could count (255).
    list.Append(std::make_unique<CFileReadAttachment>(std::string(300, 'N').c_str(), "F:\\DB\\3.ATT", &list));
    list.Save();
    Keep("SAVED.MSG", "savedmsg", "seed-three");
    list.RemoveAll();
  }
  {
    CFetchMark mark;
    mark.items.push_back({"QZMSTAT", 148, 0x1234abcd5678ef90ull, "F:\\DB\\1.ATT"});
    WriteFetchMark(mark);
    Keep("FETCHED.MSG", "fetchedmsg", "seed-one");
    // Added to the same mark, so the second seed holds both items. The digest here is computed
    // over zero bytes, where the first item has a fixed constant.
    mark.items.push_back({"QZMUPDAT", 0, FetchDigest("", 0), "F:\\DB\\2.ATT"});
    mark.queued = TRUE;
    WriteFetchMark(mark);
    Keep("FETCHED.MSG", "fetchedmsg", "seed-two-queued");
  }
  {
    CStoreNote note;
    note.path = "F:\\DB\\1.ATT";
    note.start = 0;
    note.end = 74;
    note.mark.kind = 3;
    note.mark.lastRecord = 12;
    note.mark.mergeRecord = 7;
    note.mark.mergeCount = 2;
    note.mark.kyvSent = 5;
    CStoreNoteFile file;
    file.Write(note);
    // Closed first, so that Keep does not copy a file that is still open for writing.
    file.Close();
    Keep("STORING.MSG", "storingmsg", "seed-conn");
  }
  {
    CNotifySet set;
    // 10 is the block size by which the list grows, not a number of rules; the list starts out
    // empty.
    set.m_pRules = new CObList(10);
    set.Load();  // no file: the defaults
    set.Save();
    Keep("TALWIEWN.CFG", "notifycfg", "seed-defaults");
    set.DeleteAll();
  }
  {
    // .MDX files of the mdx target's table (NAME C(8), NUM N(4)).
    const struct {
      const char* seed;
      std::vector<mdx::TagSpec> tags;
    } files[] = {
        {"seed-two-tags", {{"BYNAME", "NAME", "", false, false}, {"BYNUM", "NUM", "NUM > 1", false, true}}},
        {"seed-unique-expr", {{"UPNAME", "UPPER(NAME)+STR(NUM,4)", "", true, false}}},
    };
    for (const auto& f : files) {
      StoredLayout host(db + "/SALES.MDX");
      // The index is created only if the file was. Both rounds use the same path, which is why
      // Keep runs inside the loop.
      if (Int21Create(host.path.c_str(), DOS_DENY_NONE, &host.handle) != 0 ||
          mdx::Index::Create(&host, "SALES", f.tags) != 0)
        return 1;
      Keep("SALES.MDX", "mdx", f.seed);
    }
  }
  {
    // TALWIEWM.CFG with the main window and no map, one map and two maps.
    static CMonitorApp app;
    // A frame window deletes itself when its window is destroyed, so it is made with new and ended
    // by DestroyWindow below, with no delete.
    auto* main = new CMDIFrameWnd;
    if (!main->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE)) return 1;
    main->ShowWindow(SW_SHOW);
    app.m_pMainWnd = main;
    auto maps = std::make_unique<CMapDocTemplate>(IDR_MAPTYPE, RUNTIME_CLASS(CVoskDoc), RUNTIME_CLASS(CMDIHelpWnd),
                                                  RUNTIME_CLASS(CVoskView));
    app.m_pMapTemplate = maps.get();
    const char* seeds[] = {"seed-no-map", "seed-one-map", "seed-two-maps"};
    // Maps add up over the rounds: n = 0 saves none, n = 1 adds "Network" with m_autoAddPOs 1, and
    // n = 2 adds "Gateways" with 0 beside it.
    for (int n = 0; n < 3; ++n) {
      if (n > 0) {
        CViewProperties p;
        p.m_name = n == 1 ? "Network" : "Gateways";
        p.m_autoAddPOs = n == 1 ? 1 : 0;
        if (!CreateMapFrame(maps.get(), &p)) return 1;
      }
      if (!SaveConfig(&app)) return 1;
      Keep("TALWIEWM.CFG", "mapfile", seeds[n]);
    }
    // The maps' clipboard block: an archive of one list of nodes.
    {
      // CObList keeps bare pointers and does not delete its elements, so the nodes can live on the
      // stack; declared out here, they outlast the list.
      CXPO a(11), b(12);
      a.SetName("Arnholt");
      b.SetName("Brisle");
      CMemFile file;
      {
        CArchive ar(&file, CArchive::store);
        CObList list;
        list.AddTail(&a);
        list.AddTail(&b);
        list.Serialize(ar);
        // The archive buffers its output; closing it flushes the rest into file, without which the
        // length read below could be too small.
        ar.Close();
      }
      // Read before Detach, which resets the file's length to 0 and hands its buffer to the
      // caller; that is why the block ends with free.
      const DWORD n = file.GetLength();
      BYTE* bytes = file.Detach();
      const fs::path to = fs::path(g_out) / "clipboard";
      fs::create_directories(to);
      fuzz::WriteFile((to / "seed-two-nodes").string(), bytes, n);
      free(bytes);
    }
    maps->CloseAllDocuments(FALSE);
    // app is static and outlives maps and the main window, so both of its borrowed pointers are
    // cleared before their targets go.
    app.m_pMapTemplate = nullptr;
    app.m_pMainWnd = nullptr;
    main->DestroyWindow();
  }
  return 0;
}
