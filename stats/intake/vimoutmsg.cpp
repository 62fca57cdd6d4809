/*
 * Builds and sends one message through the VIM library: the constructor creates it, the setters
 * fill it, and Send or Close ends it. Check turns a failed status into a CVIMException. A nonzero
 * m_hMessage means the message still has to be closed, so Send and Close both clear it.
 */
#include "stats/intake/vimoutmsg.h"

#include <algorithm>
#include <cstring>

#include "stats/intake/vimsession.h"

namespace {

constexpr size_t kRecipientNameMax = 1023;

void Check(VIMSTATUS status, VIMSESSION session) {
  // Only the low 16 bits, the code, decide: 0x00020000 passes although its upper half is set.
  if ((status & 0xFFFF) != 0) ThrowVIMException(status, session);
}

}  // namespace

CVIMOutMessage::CVIMOutMessage(const CVIMSession* session) : m_hSession(session->m_hSession) {
  Check(VIMCreateMessage(m_hSession, "VIM_MAIL", &m_hMessage), m_hSession);
}

int CVIMOutMessage::SetSubject(LPCSTR text) {
  const size_t n = std::min<size_t>(strlen(text), 0xFFFF);
  Check(VIMSetMessageHeader(m_hMessage, VIMHDR_SUBJECT, static_cast<uint16_t>(n), text), m_hSession);
  return 0;
}

int CVIMOutMessage::AddTextItem(LPCSTR text) {
  const VIMBUFFER content = {static_cast<uint32_t>(strlen(text)), text};
  Check(VIMSetMessageItem(m_hMessage, VIMITEMCLASS_NOTE, "VIM_TEXT", VIMCHARSET_ANSI, nullptr, &content), m_hSession);
  return 1;
}

int CVIMOutMessage::AddRecipient(LPCSTR name, BOOL quiet) {
  char value[kRecipientNameMax + 1];
  strncpy(value, name, kRecipientNameMax);
  // strncpy adds no terminator when name has 1023 bytes or more.
  value[kRecipientNameMax] = '\0';
  const VIMRECIPIENT recipient = {VIMRCPTCLASS_NAME, {VIMCHARSET_ANSI, "", value}, {VIMCHARSET_ANSI, "", nullptr}};
  try {
    Check(VIMSetMessageRecipient(m_hMessage, VIMRCPT_TO, &recipient), m_hSession);
  } catch (CVIMException&) {
    if (quiet) return 0;
    throw;
  }
  return 1;
}

int CVIMOutMessage::Send() {
  Check(VIMSendMessage(m_hMessage, 0, 0), m_hSession);
  // Reached only on success: if Check throws, the handle stays and the destructor closes the
  // unsent message.
  m_hMessage = 0;
  return 1;
}

void CVIMOutMessage::Close() {
  if (!m_hMessage) return;
  VIMCloseMessage(m_hMessage);
  m_hMessage = 0;
}
