// An independent checker of companion index files (.ADX / .OYZ) for the tests.
//
// It reads the whole file and walks every page from the header down, without using the
// engine's page code, so that a fault in the B-tree or the bulk builder cannot hide itself:
//   - the header: version, signature, T against N, the area offsets and capacities, the
//     first page, the page sizes;
//   - the tag directory against the key expression area (stored expressions packed, each
//     with its own length, no overlap, no gap);
//   - every tree: the root is a branch, bottom flags agree with the depth, entries ascend,
//     each separator is its child's highest key, leaves are chained both ways, the
//     continuation flags match the neighbouring pages, record lists ascend, and the bottom
//     branch names exactly the leaves that hold more than a continued list;
//   - every live (key, record number) pair of a tag once, returned in key order;
//   - every page unit from the first page up to the next-page counter in exactly one tree
//     or one free run (leaks and double frees show).
// What it finds comes back as a list of findings in plain words; an empty list is a sound
// file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// How the keys of one tag are stored and ordered.
struct AdxCheckKey {
  int16_t type = 0;     // field type, 8 for an expression, above 8 a raw key of type - 9 bytes
  uint16_t length = 0;  // bytes of a key (text keys of type 1 are variable in the pages)
  // Negative, 0, positive as a is below, equal to, above b.
  std::function<int(const uint8_t* a, const uint8_t* b)> compare;
};

struct AdxCheckPair {
  std::string key;  // the key's stored bytes (a text key: status byte, then text and NUL)
  uint32_t recno;
};

struct AdxCheckTag {
  uint16_t slot = 0;         // directory entry
  uint32_t serial = 0;
  uint32_t root = 0;         // 0xFFFFFFFF = empty tree
  int16_t field = -1;        // field number of a one-field key, -1 for an expression
  uint16_t kind = 0;
  uint16_t branchLevels = 0; // levels of branch pages, root included
  uint32_t leafPages = 0;    // leaves in the chain
  uint32_t branchPages = 0;
  std::vector<AdxCheckPair> pairs;  // in key order
};

struct AdxCheckOptions {
  // Record numbers above this are findings (0: no limit).
  uint32_t maxRecno = 0;
  // Describes the keys of a tag when the default does not serve; answers false to use the
  // default (the field's type from the field area, or the stored expression).
  std::function<bool(const AdxCheckTag& tag, AdxCheckKey* key)> describe;
};

struct AdxCheckReport {
  std::vector<std::string> findings;
  std::vector<AdxCheckTag> tags;   // used directory entries, in slot order
  uint32_t freeBranchPages = 0;    // pages on the two free lists
  uint32_t freeLeafPages = 0;

  bool ok() const { return findings.empty(); }
  // The findings, one a line (for test messages).
  std::string Text() const;
  // The tag of a directory slot, or null.
  const AdxCheckTag* Tag(uint16_t slot) const;
};

// The key of a number field as tags store it: status byte 0, then the double.
std::string AdxNumberKey(double d);

AdxCheckReport AdxCheckFile(const std::string& path, const AdxCheckOptions& options = {});
AdxCheckReport AdxCheckImage(const std::vector<uint8_t>& file, const AdxCheckOptions& options = {});
