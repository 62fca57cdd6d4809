#include "monitor/maps/mapclip.h"

#include "afxpriv.h"

namespace {
constexpr char kFormatName[] = "Brisle Monitor Nodes";
constexpr UINT kGrowBytes = 4096;
constexpr int kArchiveBuffer = 512;
}  // namespace

UINT MapNodesClipboardFormat() {
  static const UINT format = ::RegisterClipboardFormat(kFormatName);
  return format;
}

HGLOBAL WriteSelectionBlock(CVoskDoc* doc) {
  // The file frees its block on every path until Detach hands it over.
  CSharedFile file(GMEM_DDESHARE | GMEM_MOVEABLE, kGrowBytes);
  CArchive ar(&file, CArchive::store, kArchiveBuffer);
  doc->SerializeSelection(ar);
  ar.Close();
  return file.Detach();
}

void ReadClipboardNodes(const void* data, DWORD size, CObList& nodes) {
  // The file only reads the block (it cannot grow), so the block stays as it is.
  CMemFile file(static_cast<BYTE*>(const_cast<void*>(data)), size);
  CArchive ar(&file, CArchive::load, kArchiveBuffer);
  CXObjManager::ReadSelection(ar, nodes);
  ar.Close();
}
