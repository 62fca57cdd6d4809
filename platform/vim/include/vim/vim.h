// The messaging library: sessions on a post office, the inbox, messages and their items,
// and composing and sending mail.
//
// A post office is a directory (see vim/postoffice.h for its layout). Each user's mailbox
// is a Maildir of MIME messages; the items of a message are its MIME parts that carry a
// file name (the text body is not an item). Text at this interface is 8-bit ANSI
// (Windows-1252); MIME text is converted to and from UTF-8 inside the library.
//
// Every call returns a VIMSTATUS: the class in the high 16 bits and the code in the low
// 16 bits; a call failed when the code is not 0. VIMStatusText turns a status into text.
// Handles are small numbers, 0 is never a valid handle. Calls that close something never
// fail in a way the caller must handle: they give VIMSTS_BAD_HANDLE for an unknown handle
// and forget a known one in every case.
#pragma once

#include <cstdint>

typedef uint32_t VIMSTATUS;
typedef uint32_t VIMSESSION;    // a logged-in session on one mailbox
typedef uint32_t VIMCONTAINER;  // an open message container (the inbox)
typedef uint32_t VIMMESSAGE;    // an open received message, or a message being composed
typedef uint32_t VIMITEM;       // an open item of a received message
typedef uint64_t VIMPOSITION;   // an enumeration position; 0 is before the first entry

// The reference of a message in its container, or of an item in its message.
struct VIMREF {
  uint8_t bytes[8];
};

// Status codes (class 0 unless stated).
constexpr VIMSTATUS VIMSTS_SUCCESS = 0;
constexpr VIMSTATUS VIMSTS_READ_CONTENTION = 1;  // a delivery holds the mailbox; retry later
constexpr VIMSTATUS VIMSTS_FAILURE = 2;          // an operating-system call failed
constexpr VIMSTATUS VIMSTS_OUT_OF_MEMORY = 3;
constexpr VIMSTATUS VIMSTS_BAD_PARAM = 4;        // a null or unsupported argument
constexpr VIMSTATUS VIMSTS_BAD_HANDLE = 5;
constexpr VIMSTATUS VIMSTS_NOT_INITIALIZED = 6;  // VIMInitialize was not called
constexpr VIMSTATUS VIMSTS_NO_SUCH_POST_OFFICE = 7;
constexpr VIMSTATUS VIMSTS_NO_SUCH_MESSAGE = 8;  // removed or gone from the mailbox
constexpr VIMSTATUS VIMSTS_NO_SUCH_ITEM = 9;
constexpr VIMSTATUS VIMSTS_BAD_MESSAGE = 10;     // a mailbox file that is not a MIME message
constexpr VIMSTATUS VIMSTS_BAD_PASSWORD = 11;    // wrong password or unknown user at login
constexpr VIMSTATUS VIMSTS_UNSUPPORTED = 12;     // a capability or type this library lacks
constexpr VIMSTATUS VIMSTS_UNKNOWN_RECIPIENT = 13;
constexpr VIMSTATUS VIMSTS_NO_RECIPIENTS = 14;   // sending a message without recipients
constexpr VIMSTATUS VIMSTS_SEND_FAILED = 15;     // the external mail command failed
constexpr VIMSTATUS VIMSTS_BAD_NAME = 16;        // a user name that cannot name a mailbox
constexpr VIMSTATUS VIMSTS_USER_EXISTS = 17;
// Class FFCF: the post office is shut down (its QZPODOWN marker file exists).
constexpr VIMSTATUS VIMSTS_PO_DOWN = 0xFFCF0001u;

// Constants of the calls.
constexpr uint32_t VIMCAP_MAIL_SYSTEM = 72;     // capability: the mail system's name, "BRISLE"
constexpr uint32_t VIMATTR_MESSAGE_REF = 76;    // message attribute: its VIMREF, 8 bytes
constexpr uint32_t VIMSEL_ALL_MESSAGES = 58;    // message selector: every message, in delivery order
constexpr uint32_t VIMCHARSET_ANSI = 55;        // text in Windows-1252
constexpr uint32_t VIMHDR_SUBJECT = 91;         // header item: the subject
constexpr uint32_t VIMITEMCLASS_NOTE = 62;      // message item: the text of the message
constexpr uint32_t VIMRCPT_TO = 97;             // recipient list: the primary recipients
constexpr uint32_t VIMRCPTCLASS_NAME = 26;      // recipient given by name
constexpr uint32_t VIMITEMCLASS_FILE = 1;       // an item description's class: a file item

// One attribute asked of each enumerated message: the library stores size bytes at value.
struct VIMATTRIBUTE {
  uint32_t attribute;  // VIMATTR_MESSAGE_REF
  uint32_t size;       // REQUIRES: 8 for VIMATTR_MESSAGE_REF
  void* value;
};

// What an item enumeration delivers about one item.
struct VIMITEMDESC {
  uint32_t itemClass;  // VIMITEMCLASS_FILE
  char name[256];      // the item's file name in ANSI, at most 255 bytes, NUL-terminated
  VIMREF ref;          // for VIMOpenMessageItem
  uint32_t size;       // the decoded size in bytes
};

// A read from an item: in, the size wanted and the offset to read at; out, size is the
// number of bytes read (0 at the end) and offset has advanced by it.
struct VIMREADREQUEST {
  uint32_t size;
  void* buffer;
  uint32_t offset;
};

// A block of bytes handed to the library.
struct VIMBUFFER {
  uint32_t size;
  const void* data;
};

// A name or address of a recipient. type is ignored (may be null or empty); a null or
// empty value is absent.
struct VIMENTITY {
  uint32_t charset;  // VIMCHARSET_ANSI
  const char* type;
  const char* value;
};
struct VIMRECIPIENT {
  uint32_t recipientClass;  // VIMRCPTCLASS_NAME
  VIMENTITY name;           // a user of the session's post office, or an address user@domain
  VIMENTITY address;        // when given, used instead of the name
};

// Starts and ends the library. VIMInitialize may be called again (it counts); the last
// VIMTerminate closes every handle still open.
VIMSTATUS VIMInitialize();
VIMSTATUS VIMTerminate();

// Copies the text of a capability into buffer (NUL-terminated, cut to size-1 bytes).
// Only VIMCAP_MAIL_SYSTEM is known; it gives "BRISLE".
VIMSTATUS VIMQueryCapability(uint32_t capability, uint32_t size, void* buffer);

// Logs user into the post office at path (a DOS- or Linux-form directory). The password
// is checked against the user list's salted hash; a wrong password and an unknown user
// both give VIMSTS_BAD_PASSWORD. While the post office is shut down: VIMSTS_PO_DOWN.
// version and options are the caller's interface level; they are not checked.
VIMSTATUS VIMOpenSession(const char* path, const char* user, const char* password, uint32_t version,
                         uint32_t options, VIMSESSION* session);
// Ends a session; containers and messages opened through it stay usable until closed.
VIMSTATUS VIMCloseSession(VIMSESSION session);

// The text of status into text (textSize bytes) and, when the failure came with an
// operating-system error, that error's text into extended (else empty). Both are
// NUL-terminated and cut to fit. session may be 0. Fails with VIMSTS_BAD_PARAM when a
// buffer is null or has size 0.
VIMSTATUS VIMStatusText(VIMSESSION session, VIMSTATUS status, uint32_t textSize, char* text,
                        uint32_t extendedSize, char* extended);

// Opens the session user's inbox (name must be null: there is no other container).
VIMSTATUS VIMOpenMessageContainer(VIMSESSION session, const char* name, VIMCONTAINER* container);
VIMSTATUS VIMCloseMessageContainer(VIMCONTAINER container);

// Delivers the next message after *position, in delivery order (the order in which
// messages reached the mailbox, whoever delivered them): fills the attributes, sets *count
// to 1 and advances *position; at the end *count is 0. *more is 1 when further messages
// follow. A position stays valid when messages are removed, also the one last delivered,
// so removing each message after reading it and asking again gives the next one. Position
// 0 starts from the beginning.
// REQUIRES: skip 1 (the next message), *count >= 1, selector VIMSEL_ALL_MESSAGES;
// selectorParam and flags are ignored.
// While a delivery holds the mailbox (PostOfficeDeliveryLock) the call gives
// VIMSTS_READ_CONTENTION and changes nothing.
VIMSTATUS VIMEnumerateMessages(VIMCONTAINER container, VIMPOSITION* position, int32_t skip,
                               uint16_t attributeCount, VIMATTRIBUTE* attributes, uint16_t* count,
                               uint32_t selector, const void* selectorParam, uint32_t flags,
                               uint16_t* more);

// Opens a message of the container by its reference (flags ignored).
VIMSTATUS VIMOpenMessage(VIMCONTAINER container, const VIMREF* ref, uint32_t flags, VIMMESSAGE* message);
// Closes a received message, or drops a message being composed without sending it.
VIMSTATUS VIMCloseMessage(VIMMESSAGE message);
// Deletes a message from the mailbox. A message already gone gives VIMSTS_NO_SUCH_MESSAGE.
VIMSTATUS VIMRemoveMessage(VIMCONTAINER container, const VIMREF* ref);

// Delivers the next item of a message after *position into *item, with the same position,
// count, more and contention rules as VIMEnumerateMessages; at the end *count is 0 and
// *item is untouched. REQUIRES: skip 1; the two selectors are ignored (every file item,
// in the order of the message).
VIMSTATUS VIMEnumerateMessageItems(VIMMESSAGE message, VIMPOSITION* position, int32_t skip,
                                   uint16_t* count, VIMITEMDESC* item, uint32_t selector,
                                   uint32_t selector2, uint16_t* more);

// Opens an item of a received message (flags and charset ignored: items are bytes).
VIMSTATUS VIMOpenMessageItem(VIMMESSAGE message, const VIMREF* ref, uint32_t flags, uint32_t charset,
                             VIMITEM* item);
// Reads up to request->size bytes at request->offset (see VIMREADREQUEST).
VIMSTATUS VIMReadMessageItem(VIMITEM item, VIMREADREQUEST* request);
VIMSTATUS VIMCloseMessageItem(VIMITEM item);

// Composing. A new message of type "VIM_MAIL" from the session's user.
VIMSTATUS VIMCreateMessage(VIMSESSION session, const char* type, VIMMESSAGE* message);
// Sets a header item; only VIMHDR_SUBJECT (length bytes of ANSI text; CR and LF become
// blanks) is known.
VIMSTATUS VIMSetMessageHeader(VIMMESSAGE message, uint32_t header, uint16_t length, const void* value);
// Sets the text of the message: itemClass VIMITEMCLASS_NOTE, type "VIM_TEXT", ANSI text.
// name must be null. A second call replaces the text.
VIMSTATUS VIMSetMessageItem(VIMMESSAGE message, uint32_t itemClass, const char* type, uint32_t charset,
                            const char* name, const VIMBUFFER* content);
// Adds a recipient to list VIMRCPT_TO. A name that is neither a user of the post office
// nor an address user@domain gives VIMSTS_UNKNOWN_RECIPIENT and adds nothing.
VIMSTATUS VIMSetMessageRecipient(VIMMESSAGE message, uint32_t list, const VIMRECIPIENT* recipient);
// Sends the message: each user of the post office gets it in their mailbox; the other
// addresses are handed, together, to the external mail command (the environment variable
// BRISLE_SENDMAIL, default /usr/sbin/sendmail, run without a shell as
// "sendmail -oi -f USER -- ADDRESS..." with the message on its standard input). On success
// the library owns the message and the handle is gone; on failure it stays open.
// reserved and flags must be 0.
VIMSTATUS VIMSendMessage(VIMMESSAGE message, uint32_t reserved, uint32_t flags);
