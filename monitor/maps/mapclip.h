// The maps' private clipboard format, "Brisle Monitor Nodes": a global block (shared,
// so that the clipboard can keep it) holding a class-library archive, without header,
// of exactly one object list: the copied map's selection, each selected node with its
// record (xnode.h, xgroup.h), a group with its whole member tree. Connections are not
// copied. The bytes follow the conventions of the map file (mapfile.h).
//
// Blocks on the clipboard may come from anywhere: they are read with the map file's
// checks (nodes only, every object once, groups at most 64 deep), and a block that fails
// them is refused whole before the map is touched.
#pragma once

#include "monitor/maps/vdoc.h"

// The format's number, registered under its name on first use and kept.
UINT MapNodesClipboardFormat();
// A new block holding the map's selection (reduced to the nodes without a selected
// group above them); the caller owns it. The block is freed when the archive throws,
// and the exception passes on.
HGLOBAL WriteSelectionBlock(CVoskDoc* doc);
// Reads the bytes of a block into nodes (the caller then owns them; DeleteNodeList frees
// them). Throws CArchiveException, or CMemoryException, when the bytes are not a list of
// nodes the map file would take; nodes is empty then. REQUIRES: nodes is empty.
void ReadClipboardNodes(const void* data, DWORD size, CObList& nodes);
