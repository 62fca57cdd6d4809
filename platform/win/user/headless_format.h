// The words of the lines written and read without a person (docs/headless.md).
#pragma once

#include <string>
#include <vector>

#include "user/internal.h"

namespace user {

// A caption as one word: "&Cancel" gives "Cancel".
std::string HeadlessWord(const std::string& caption);
// Text in double quotes, with \" \\ and \n escaped.
std::string Quoted(const std::string& text);
// The words of an answers line; a quoted part is one word (unescaped), also after "ID=".
std::vector<std::string> SplitHeadlessWords(const std::string& line);
// IDOK... for a button word (OK, Cancel, Abort, Retry, Ignore, Yes, No, any case) or its
// number; 0 for anything else.
int ButtonIdOf(const std::string& word);
const char* ButtonWord(int id);
// The text of a window (its stored text, without asking it).
std::string WindowTextOf(HWND hwnd);
// Runs a modal dialog made with the owner left enabled: disables the owner, loops, answers
// without a person, destroys the dialog; answers the result.
int RunModal(HWND dlg, HWND owner);

}  // namespace user
