// A quick reader of the files of the one message shape the statistics intake receives
// almost always, beside the MIME library: it answers "not mine" for anything else.
#pragma once

#include <cstddef>
#include <vector>

#include "vim/postoffice.h"

namespace vimstore {

// The files of the message in data[0, size) when it has the simple shape read here:
// plain top-level headers with one Content-Type of multipart/mixed and a plain boundary,
// then parts that are either a text/plain part without a name or an
// application/octet-stream part with a plain name and well-formed base64, and a closing
// boundary. Every byte must be printable ASCII, a tab or LF.
// TRUE with *files filled (names and decoded bytes, in the order of the parts) exactly as
// the MIME library gives them; FALSE for any other message, *files then unspecified:
// the caller parses it with the library.
bool QuickMessageFiles(const char* data, size_t size, std::vector<PostOfficeFile>* files);

}  // namespace vimstore
