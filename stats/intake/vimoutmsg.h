// An outgoing message on the monitor's mailbox session: notification mail and pages, and
// the check that a recipient name is known to the mail system.
//
//   CVIMOutMessage msg(session);        // throws CVIMException when it cannot be made
//   msg.SetSubject("PO down");
//   msg.AddTextItem(body);
//   if (!msg.AddRecipient(name, TRUE)) ...   // refused names are skipped quietly
//   msg.Send();
//
// The destructor closes a message that was not sent. Subject and recipient names reach
// the mail headers without CR or LF (the library turns them into blanks).
#pragma once

#include "afx.h"
#include "vim/vim.h"

class CVIMSession;

class CVIMOutMessage {
 public:
  // Creates a new message on the session's handle.
  // REQUIRES: the session is logged in (the callers check before).
  explicit CVIMOutMessage(const CVIMSession* session);
  ~CVIMOutMessage() { Close(); }
  CVIMOutMessage(const CVIMOutMessage&) = delete;
  CVIMOutMessage& operator=(const CVIMOutMessage&) = delete;

  // The subject (at most 65535 bytes are given). 0.
  int SetSubject(LPCSTR text);
  // The text of the message. 1.
  int AddTextItem(LPCSTR text);
  // Adds a recipient by name: 1; with quiet set, a name the mail system refuses answers 0
  // instead of throwing.
  int AddRecipient(LPCSTR name, BOOL quiet);
  // Sends the message; the library owns it afterwards. 1.
  int Send();
  // Drops a message not sent; never throws, nothing to do after Send.
  void Close();

  VIMSESSION m_hSession;
  VIMMESSAGE m_hMessage = 0;  // 0 when none is being composed
};
