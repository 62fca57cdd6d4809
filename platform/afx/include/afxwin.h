// The class library's window classes: command targets and message maps, windows and
// menus, device contexts and drawing objects, controls, the application, documents and
// templates, frames, views and dialogs.
#pragma once

#include "afx.h"
#include "afxcoll.h"
#include "afxres.h"
#include "windows.h"

#include "afxwin/msgmap.h"
#include "afxwin/gdi.h"
#include "afxwin/wnd.h"
#include "afxwin/controls.h"
#include "afxwin/doc.h"
#include "afxwin/app.h"
#include "afxwin/frame.h"
#include "afxwin/view.h"
#include "afxwin/dialog.h"
