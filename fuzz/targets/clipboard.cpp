// The maps' clipboard format ("Brisle Monitor Nodes"): a block from the clipboard read
// into a list of nodes, as a paste does before it touches the map. The reader either
// gives nodes (and only nodes), or throws with the list left empty.
#include "afxcoll.h"
#include "harness.h"
#include "intakefuzz.h"
#include "monitor/maps/mapclip.h"
#include "monitor/monitorapp.h"
#include "monitor/netobj/xgroup.h"
#include "monitor/netobj/xnode.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartIntake();
  static CMonitorApp app;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CObList nodes;
  try {
    ReadClipboardNodes(data, static_cast<DWORD>(size), nodes);
  } catch (CException&) {
    FUZZ_CHECK(nodes.IsEmpty());
    return 0;
  }
  for (POSITION pos = nodes.GetHeadPosition(); pos;) FUZZ_CHECK(nodes.GetNext(pos)->IsKindOf(RUNTIME_CLASS(CXNode)));
  DeleteNodeList(nodes);
  return 0;
}
