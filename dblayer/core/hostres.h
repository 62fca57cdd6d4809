// The resources of the layer's own boxes, which the layer finds in its host's module (the
// instance given to DbLayerInit). A host lists them in its resource table with
// BRISLE_DBHOST_RESOURCES.
//
//   DIALOG 32715  the three-button question of DbQuestionBox: static 101 (the question,
//                 up to four lines), push buttons 102, 103 and 104 (texts set by the caller)
#pragma once

#include <cstdint>

#include "win/module.h"
#include "win/user.h"

enum : uint16_t {
  IDD_QUESTION = 32715,
  IDC_QUESTION_TEXT = 101,
  IDC_QUESTION_FIRST = 102,  // the first of the three buttons; 103 and 104 follow
};

extern const WinDialogTemplate kQuestionDialog;

#define BRISLE_DBHOST_RESOURCES \
  { RT_DIALOG, MAKEINTRESOURCE(IDD_QUESTION), &kQuestionDialog, sizeof kQuestionDialog }
