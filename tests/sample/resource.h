// Resource ids of the sample program.
#pragma once

#include "afxres.h"

enum : UINT {
  IDR_MAIN = 2,
  IDR_SHEET = 3,
  IDD_ABOUT = 100,
  IDD_SHAPES = 101,
  IDC_NAME = 1000,
  IDC_SHAPES = 1001,
  IDC_FILLED = 1002,
};
