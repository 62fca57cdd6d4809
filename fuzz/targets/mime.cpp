// Mail messages (MIME) in a mailbox of the messaging library: the input is one message
// file in the statistics user's Maildir, read as the intake reads it: enumerated,
// opened, its file items enumerated and each read to its end, in pieces. Every item
// must deliver exactly the size it was listed with. Opening a message parses it for its
// files alone, the post-office listing parses it whole: both must find the same message
// readable or not, and the same files. Whenever the quick reader of simple messages
// accepts the input, its files must equal the library's (the listing always parses with
// the library), name by name and byte by byte, and the library must find it readable.
#include <cstring>
#include <filesystem>
#include <vector>

#include "harness.h"
#include "platform/vim/src/quickmime.h"
#include "vim/postoffice.h"
#include "vim/vim.h"

namespace fs = std::filesystem;

namespace {

std::string g_po;
VIMSESSION g_session = 0;

// The items of message, each read whole in pieces.
std::vector<std::string> ReadItems(VIMMESSAGE message) {
  std::vector<std::string> items;
  VIMPOSITION position = 0;
  for (;;) {
    FUZZ_CHECK(items.size() < 10000);
    VIMITEMDESC desc{};
    uint16_t count = 1, more = 0;
    if (VIMEnumerateMessageItems(message, &position, 1, &count, &desc, 0, 0, &more) != VIMSTS_SUCCESS || count == 0)
      return items;
    FUZZ_CHECK(memchr(desc.name, 0, sizeof desc.name) != nullptr);
    VIMITEM item = 0;
    FUZZ_CHECK(VIMOpenMessageItem(message, &desc.ref, 0, 0, &item) == VIMSTS_SUCCESS);
    std::string data;
    std::vector<uint8_t> buffer(700);
    uint32_t total = 0;
    for (;;) {
      VIMREADREQUEST request{static_cast<uint32_t>(buffer.size()), buffer.data(), total};
      if (VIMReadMessageItem(item, &request) != VIMSTS_SUCCESS) break;
      FUZZ_CHECK(request.size <= buffer.size());
      if (request.size == 0) {
        FUZZ_CHECK(total == desc.size);
        break;
      }
      data.append(reinterpret_cast<const char*>(buffer.data()), request.size);
      total += request.size;
      FUZZ_CHECK(request.offset == total && total <= desc.size);
    }
    VIMCloseMessageItem(item);
    items.push_back(std::move(data));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartHeadless();
  g_po = fuzz::ScratchPath("po");
  FUZZ_CHECK(VIMInitialize() == VIMSTS_SUCCESS);
  FUZZ_CHECK(PostOfficeCreate(g_po) == VIMSTS_SUCCESS);
  FUZZ_CHECK(PostOfficeAddUser(g_po, "STATS", "pw") == VIMSTS_SUCCESS);
  FUZZ_CHECK(VIMOpenSession(g_po.c_str(), "STATS", "pw", 0x100, 0, &g_session) == VIMSTS_SUCCESS);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string box = g_po + "/mail/STATS";
  for (const char* sub : {"/new", "/cur"}) {
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(box + sub, ec)) fs::remove(e.path(), ec);
  }
  fuzz::WriteFile(box + "/new/1000000000.M1P1.fuzz", data, size);
  std::vector<PostOfficeMessageInfo> listed;
  const VIMSTATUS listing = PostOfficeList(g_po, "STATS", &listed);
  FUZZ_CHECK(listing == VIMSTS_SUCCESS || listing == VIMSTS_BAD_MESSAGE);
  std::vector<PostOfficeFile> quick;
  if (vimstore::QuickMessageFiles(reinterpret_cast<const char*>(data), size, &quick)) {
    FUZZ_CHECK(listing == VIMSTS_SUCCESS && listed.size() == 1);
    FUZZ_CHECK(quick.size() == listed[0].files.size());
    for (size_t i = 0; i < quick.size(); ++i) {
      FUZZ_CHECK(quick[i].name == listed[0].files[i].name);
      FUZZ_CHECK(quick[i].data == listed[0].files[i].data);
    }
  }
  VIMCONTAINER container = 0;
  FUZZ_CHECK(VIMOpenMessageContainer(g_session, nullptr, &container) == VIMSTS_SUCCESS);
  VIMPOSITION position = 0;
  for (int messages = 0;; ++messages) {
    FUZZ_CHECK(messages < 2);
    VIMREF ref{};
    VIMATTRIBUTE attribute{VIMATTR_MESSAGE_REF, sizeof ref, &ref};
    uint16_t count = 1, more = 0;
    if (VIMEnumerateMessages(container, &position, 1, 1, &attribute, &count, VIMSEL_ALL_MESSAGES, nullptr, 0,
                             &more) != VIMSTS_SUCCESS ||
        count == 0)
      break;
    VIMMESSAGE message = 0;
    const VIMSTATUS opened = VIMOpenMessage(container, &ref, 0, &message);
    FUZZ_CHECK(opened == listing);
    if (opened != VIMSTS_SUCCESS) continue;
    const std::vector<std::string> items = ReadItems(message);
    VIMCloseMessage(message);
    FUZZ_CHECK(listed.size() == 1 && items.size() == listed[0].files.size());
    for (size_t i = 0; i < items.size(); ++i) FUZZ_CHECK(items[i] == listed[0].files[i].data);
  }
  VIMCloseMessageContainer(container);
  return 0;
}
