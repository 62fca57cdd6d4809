// The messaging calls of vim/vim.h over the files of a post office (store.h).
//
// Handles index one table per kind. A container keeps the messages of its mailbox in
// delivery order, each under a number given when it was first seen; a message reference
// and an enumeration position are such numbers, so a position stays meaningful when
// messages are removed. The container rescans the mailbox only when new/ or cur/ changed
// (their modification times) or when the enumeration reached the end.
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "store.h"
#include "win/text.h"

// Reading runs from a session through its container to a message and its file items. Writing
// starts from a session with an outgoing message, which is filled in piece by piece and then
// delivered to local mailboxes and the external mail command. Each object hangs in a table under a
// 32-bit handle, and shared pointers let a dependent object outlive the closing of its parent's
// handle. VIMInitialize must come before VIMOpenSession, from which the other handles descend. One
// mutex guards the tables and what they hold.
extern char** environ;

using namespace vimstore;

namespace {

// Copied by value into outgoing messages, and reduced to a path in containers, so both go on
// working after VIMCloseSession.
struct Session {
  std::string poDir;  // Linux form
  std::string user;   // as stored in the user list
};

// Lives behind a shared_ptr and is not to be copied: the destructor closes lockFd, and a copy
// would close the same descriptor again. Received messages hold it too, so the descriptor may stay
// open after VIMCloseMessageContainer.
struct Container {
  std::string mailboxDir;
  int lockFd = -1;
  // Starts at 1 because 0 means "no message" in NextMessageId and "before the first" as a
  // position. Numbers are not reused, and each container counts for itself, so a reference is
  // meaningful only in the container that gave it.
  uint64_t nextId = 1;
  std::map<uint64_t, std::string> byId;  // delivery order
  // The inverse of byId. Both maps must change together, or Rescan would take a known file for a
  // new one or miss a new one.
  std::unordered_map<std::string, uint64_t> byName;
  // Modification times of new/ and cur/ as of the last completed scan. They start at zero, so the
  // first Rescan normally finds a difference and lists the folders.
  timespec newTime{}, curTime{};
  ~Container() {
    if (lockFd >= 0) close(lockFd);
  }
};

// One type for both directions, told apart by outgoing. A received message has container and files
// set; an outgoing one has the fields below the flag and a null container, so calls must test
// outgoing before touching either group.
struct Message {
  std::shared_ptr<Container> container;  // received messages
  std::vector<PostOfficeFile> files;
  bool outgoing = false;
  Session from;                            // outgoing messages
  std::string subject;                     // ANSI
  std::string text;                        // ANSI
  std::vector<std::string> localRcpts;     // stored user names
  std::vector<std::string> externalRcpts;  // addresses
};

// The shared pointer lets reading go on after VIMCloseMessage has dropped the message's handle.
struct Item {
  std::shared_ptr<const Message> message;  // keeps the decoded data alive
  size_t index;                            // into message->files
};

// Maps handles to shared objects. Handles start at 1 and the counter steps over 0 when it wraps,
// so Add does not give out 0, which VIMOpenSession uses for "no session". Get returns a null
// pointer for an unknown handle.
template <class T>
struct Table {
  uint32_t next = 1;
  std::unordered_map<uint32_t, std::shared_ptr<T>> items;
  uint32_t Add(std::shared_ptr<T> p) {
    uint32_t h = next++;
    if (next == 0) next = 1;
    items[h] = std::move(p);
    return h;
  }
  std::shared_ptr<T> Get(uint32_t h) const {
    auto it = items.find(h);
    return it == items.end() ? nullptr : it->second;
  }
  bool Remove(uint32_t h) { return items.erase(h) != 0; }
};

// Guards the count, the tables and the objects in them. It is held during folder scans and during
// a whole send, so other calls wait for those; VIMOpenSession and VIMOpenMessage release it around
// their file work.
std::mutex g_mutex;
int g_initCount = 0;
Table<Session> g_sessions;
Table<Container> g_containers;
Table<Message> g_messages;
Table<Item> g_items;

// Stores the number lowest byte first, whatever the byte order of the machine: 258 becomes the
// bytes 2, 1 and six zeros. GetRef must mirror this order.
void PutRef(uint64_t v, VIMREF* ref) {
  for (int i = 0; i < 8; ++i) ref->bytes[i] = uint8_t(v >> (8 * i));
}
uint64_t GetRef(const VIMREF* ref) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= uint64_t(ref->bytes[i]) << (8 * i);
  return v;
}

// Cuts the text to size - 1 bytes and always ends it with NUL. The size must be at least 1, since
// 0 would wrap around in the subtraction; callers check it or pass a fixed array size.
void CopyText(const std::string& s, uint32_t size, char* out) {
  size_t n = std::min<size_t>(s.size(), size - 1);
  memcpy(out, s.data(), n);
  out[n] = '\0';
}

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// TRUE while a delivery holds the mailbox's lock.
bool DeliveryInProgress(Container& c) {
  // Opened on first use and kept for the container's life. Without a lock file the answer is "no
  // delivery", so reading still works.
  if (c.lockFd < 0) c.lockFd = OpenLockFile(c.mailboxDir);
  if (c.lockFd < 0) return false;
  // A shared lock taken without waiting fails with EWOULDBLOCK while someone holds the lock
  // exclusively. Two readers probing at once do not disturb each other. Other errors count as "no
  // delivery".
  if (flock(c.lockFd, LOCK_SH | LOCK_NB) != 0) return errno == EWOULDBLOCK;
  flock(c.lockFd, LOCK_UN);
  return false;
}

// Brings the container's list up to the mailbox: drops files that are gone, numbers new
// files in delivery order after the known ones.
VIMSTATUS Rescan(Container& c, bool force) {
  struct stat n, k;
  if (stat((c.mailboxDir + "/new").c_str(), &n) != 0 || stat((c.mailboxDir + "/cur").c_str(), &k) != 0)
    return Fail(VIMSTS_FAILURE, errno);
  // Equal times let the listing be skipped. Two changes within one tick of the file system's clock
  // can leave the time equal, which is why NextMessageId forces a scan near the end.
  if (!force && SameTime(n.st_mtim, c.newTime) && SameTime(k.st_mtim, c.curTime)) return VIMSTS_SUCCESS;
  std::vector<std::string> rels;
  if (VIMSTATUS st = ListMaildir(c.mailboxDir, &rels)) return st;
  std::unordered_map<std::string, bool> present;
  std::vector<MaildirKey> fresh;
  for (std::string& rel : rels) {
    if (c.byName.count(rel)) {
      present[rel] = true;
      continue;
    }
    MaildirKey key;
    // A file that vanished after the listing yields no key and gets no number.
    if (MaildirKeyOf(c.mailboxDir, rel, &key)) fresh.push_back(std::move(key));
  }
  // Names are compared with their folder, so a file moved from new/ to cur/ counts as gone and as
  // new: it loses its number and gets a fresh one at the end.
  for (auto it = c.byId.begin(); it != c.byId.end();) {
    if (!present.count(it->second)) {
      c.byName.erase(it->second);
      it = c.byId.erase(it);
    } else {
      ++it;
    }
  }
  // Only the new files are sorted among themselves. A late file with an older time still comes
  // after the known ones, so positions already handed out do not skip it.
  std::sort(fresh.begin(), fresh.end());
  for (MaildirKey& key : fresh) {
    // The name is copied here before the next line moves it out of key; the two lines cannot
    // change places.
    c.byName[key.rel] = c.nextId;
    c.byId[c.nextId++] = std::move(key.rel);
  }
  // These times were read before the listing. A file arriving during the listing changes the
  // folder's time after that, so the next call sees a difference and scans again.
  c.newTime = n.st_mtim;
  c.curTime = k.st_mtim;
  return VIMSTS_SUCCESS;
}

// The message after position, rescanning once when the list seems to end there.
VIMSTATUS NextMessageId(Container& c, uint64_t position, uint64_t* id, bool* more) {
  if (VIMSTATUS st = Rescan(c, false)) return st;
  // The position itself need not exist any more. With messages 1, 2 and 5 left, position 3 leads
  // to 5, and position 0 to 1.
  auto it = c.byId.upper_bound(position);
  // The last known message also triggers the forced scan, not just the end of the list, because
  // more must tell whether another one follows. The iterator is looked up again since the scan may
  // have erased its entry.
  if (it == c.byId.end() || std::next(it) == c.byId.end()) {
    if (VIMSTATUS st = Rescan(c, true)) return st;
    it = c.byId.upper_bound(position);
  }
  *id = it == c.byId.end() ? 0 : it->first;
  *more = it != c.byId.end() && std::next(it) != c.byId.end();
  return VIMSTS_SUCCESS;
}

// The shutdown status is compared whole, before the mask drops the upper 16 bits; the switch has
// no case for it.
const char* StatusMessage(VIMSTATUS status) {
  if (status == VIMSTS_PO_DOWN) return "The post office is shut down";
  switch (status & 0xFFFF) {
    case VIMSTS_SUCCESS: return "Success";
    case VIMSTS_READ_CONTENTION: return "The mailbox is busy with a delivery";
    case VIMSTS_FAILURE: return "The mail system could not complete the operation";
    case VIMSTS_OUT_OF_MEMORY: return "Out of memory";
    case VIMSTS_BAD_PARAM: return "Invalid parameter";
    case VIMSTS_BAD_HANDLE: return "Invalid handle";
    case VIMSTS_NOT_INITIALIZED: return "The mail library is not initialized";
    case VIMSTS_NO_SUCH_POST_OFFICE: return "No post office at this path";
    case VIMSTS_NO_SUCH_MESSAGE: return "The message does not exist";
    case VIMSTS_NO_SUCH_ITEM: return "The message item does not exist";
    case VIMSTS_BAD_MESSAGE: return "The message cannot be read";
    case VIMSTS_BAD_PASSWORD: return "Invalid user name or password";
    case VIMSTS_UNSUPPORTED: return "Not supported by this mail system";
    case VIMSTS_UNKNOWN_RECIPIENT: return "Unknown recipient";
    case VIMSTS_NO_RECIPIENTS: return "The message has no recipients";
    case VIMSTS_SEND_FAILED: return "The external mail command failed";
    case VIMSTS_BAD_NAME: return "Unknown or invalid user name";
    case VIMSTS_USER_EXISTS: return "The user already exists";
    default: return "Unknown mail system status";
  }
}

// Hands bytes to the external mail command for the addresses; no shell is involved.
VIMSTATUS RunSendmail(const std::string& from, const std::vector<std::string>& addresses,
                      const std::string& bytes) {
  const char* env = getenv("BRISLE_SENDMAIL");
  std::string program = env && *env ? env : "/usr/sbin/sendmail";
  // -oi keeps a line with a single dot from ending the message, -f sets the envelope sender, and
  // -- ends the options so that an address is not read as one.
  std::vector<std::string> args = {program, "-oi", "-f", from, "--"};
  args.insert(args.end(), addresses.begin(), addresses.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of args, so args must be complete before this loop and
  // unchanged until the spawn.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // A socket rather than a pipe, so that a command that exits early gives an error, not SIGPIPE.
  int sv[2];
  // Close-on-exec keeps the child from inheriting sv[0]; holding that end itself, it would never
  // see the end of its input. The copy that dup2 makes as descriptor 0 does not carry the flag.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return Fail(VIMSTS_SEND_FAILED, errno);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, sv[1], 0);
  pid_t pid;
  // posix_spawn returns the error number instead of setting errno, and does not search PATH, so
  // program must be a path.
  int err = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The child must be the only holder of this end. If it stayed open here, a command that exits
  // early would cause no send error, and send could block once the buffer is full.
  close(sv[1]);
  if (err != 0) {
    close(sv[0]);
    return Fail(VIMSTS_SEND_FAILED, err);
  }
  bool written = true;
  for (size_t at = 0; at < bytes.size();) {
    ssize_t n = send(sv[0], bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved at once, because close and waitpid below may change errno.
      err = errno;
      written = false;
      break;
    }
    at += size_t(n);
  }
  // Closing gives the command its end of input. It has to come before waitpid, or both processes
  // would wait for each other. The wait also follows a failed write, so that no zombie remains.
  close(sv[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!written) return Fail(VIMSTS_SEND_FAILED, err);
  // There is no system error to report for a command that ran and failed, so 0 is recorded and the
  // extended status text stays empty.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return Fail(VIMSTS_SEND_FAILED, 0);
  return VIMSTS_SUCCESS;
}

// Called with g_mutex held. All recipients get the same bytes, with local names and external
// addresses together in the To line. Local mailboxes come first, and the first failure ends the
// send. The stored ANSI texts become UTF-8 only here.
VIMSTATUS SendLocked(Message& m) {
  if (m.localRcpts.empty() && m.externalRcpts.empty()) return VIMSTS_NO_RECIPIENTS;
  std::vector<std::string> to = m.localRcpts;
  to.insert(to.end(), m.externalRcpts.begin(), m.externalRcpts.end());
  std::string bytes = ComposeMessage(m.from.user, to, WinAnsiToUtf8(m.subject), WinAnsiToUtf8(m.text), {});
  for (const std::string& user : m.localRcpts)
    if (VIMSTATUS st = WriteToMailbox(MailboxDir(m.from.poDir, user), bytes)) return st;
  if (!m.externalRcpts.empty()) return RunSendmail(m.from.user, m.externalRcpts, bytes);
  return VIMSTS_SUCCESS;
}

}  // namespace

VIMSTATUS VIMInitialize() {
  std::lock_guard<std::mutex> lock(g_mutex);
  ++g_initCount;
  return VIMSTS_SUCCESS;
}

// Calls are counted, and only the last matching one empties the tables. The handle counters run
// on, so a handle from before does not name an object opened soon after a new VIMInitialize.
VIMSTATUS VIMTerminate() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_initCount == 0) return VIMSTS_NOT_INITIALIZED;
  if (--g_initCount == 0) {
    g_items.items.clear();
    g_messages.items.clear();
    g_containers.items.clear();
    g_sessions.items.clear();
  }
  return VIMSTS_SUCCESS;
}

VIMSTATUS VIMQueryCapability(uint32_t capability, uint32_t size, void* buffer) {
  if (!buffer || size == 0) return VIMSTS_BAD_PARAM;
  if (capability != VIMCAP_MAIL_SYSTEM) return VIMSTS_UNSUPPORTED;
  CopyText("BRISLE", size, static_cast<char*>(buffer));
  return VIMSTS_SUCCESS;
}

// The mutex is released while files are read and the password is hashed, so a slow login does not
// hold up other threads. The session handle is 0 on failures past the first checks.
VIMSTATUS VIMOpenSession(const char* path, const char* user, const char* password, uint32_t, uint32_t,
                         VIMSESSION* session) {
  if (!path || !user || !session) return VIMSTS_BAD_PARAM;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_initCount == 0) return VIMSTS_NOT_INITIALIZED;
  }
  *session = 0;
  std::string po = HostDir(path);
  struct stat st;
  if (stat(po.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return Fail(VIMSTS_NO_SUCH_POST_OFFICE, errno);
  // The presence of this file alone shuts the post office, whatever the password. It is looked for
  // when a session opens; sessions already open are not ended by it.
  if (access(HostDir(po + "/QZPODOWN").c_str(), F_OK) == 0) return VIMSTS_PO_DOWN;
  std::string stored, hash;
  VIMSTATUS found = FindUser(po, user, &stored, &hash);
  if (found == VIMSTS_NO_SUCH_POST_OFFICE || found == VIMSTS_FAILURE) return found;
  // An unknown user and a wrong password give the same status, so a caller cannot find out which
  // names exist. A null password counts as an empty one.
  if (found != VIMSTS_SUCCESS || !CheckPassword(password ? password : "", hash)) return VIMSTS_BAD_PASSWORD;
  // The stored name becomes a directory name in MailboxDir, so it must pass the name check first.
  if (!PostOfficeValidUserName(stored)) return VIMSTS_BAD_NAME;
  std::lock_guard<std::mutex> lock(g_mutex);
  *session = g_sessions.Add(std::make_shared<Session>(Session{po, stored}));
  return VIMSTS_SUCCESS;
}

VIMSTATUS VIMCloseSession(VIMSESSION session) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_sessions.Remove(session) ? VIMSTS_SUCCESS : VIMSTS_BAD_HANDLE;
}

VIMSTATUS VIMStatusText(VIMSESSION, VIMSTATUS status, uint32_t textSize, char* text, uint32_t extendedSize,
                        char* extended) {
  if (!text || textSize == 0 || !extended || extendedSize == 0) return VIMSTS_BAD_PARAM;
  CopyText(StatusMessage(status), textSize, text);
  // The error belongs to the calling thread and to this status, so the text must be asked for on
  // the thread where the call failed.
  int err = LastOsError(status);
  CopyText(err ? strerror(err) : "", extendedSize, extended);
  return VIMSTS_SUCCESS;
}

VIMSTATUS VIMOpenMessageContainer(VIMSESSION session, const char* name, VIMCONTAINER* container) {
  // Only the user's own mailbox can be opened, which a null name stands for.
  if (name || !container) return VIMSTS_BAD_PARAM;
  std::lock_guard<std::mutex> lock(g_mutex);
  auto s = g_sessions.Get(session);
  if (!s) return VIMSTS_BAD_HANDLE;
  auto c = std::make_shared<Container>();
  c->mailboxDir = MailboxDir(s->poDir, s->user);
  struct stat st;
  if (stat((c->mailboxDir + "/new").c_str(), &st) != 0) return Fail(VIMSTS_FAILURE, errno);
  *container = g_containers.Add(std::move(c));
  return VIMSTS_SUCCESS;
}

VIMSTATUS VIMCloseMessageContainer(VIMCONTAINER container) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_containers.Remove(container) ? VIMSTS_SUCCESS : VIMSTS_BAD_HANDLE;
}

// Returns one message per call, whatever count asks for, and moves position to its number. At the
// end count becomes 0 and position stays, so a later call with it picks up new mail.
VIMSTATUS VIMEnumerateMessages(VIMCONTAINER container, VIMPOSITION* position, int32_t skip,
                               uint16_t attributeCount, VIMATTRIBUTE* attributes, uint16_t* count, uint32_t selector,
                               const void*, uint32_t, uint16_t* more) {
  if (!position || !count || !more || skip != 1 || *count < 1 || selector != VIMSEL_ALL_MESSAGES ||
      (attributeCount && !attributes))
    return VIMSTS_BAD_PARAM;
  for (uint16_t i = 0; i < attributeCount; ++i)
    if (attributes[i].attribute != VIMATTR_MESSAGE_REF || attributes[i].size != 8 || !attributes[i].value)
      return VIMSTS_BAD_PARAM;
  std::lock_guard<std::mutex> lock(g_mutex);
  auto c = g_containers.Get(container);
  if (!c) return VIMSTS_BAD_HANDLE;
  // Checked before anything is changed, so the caller can repeat the call with the same position.
  if (DeliveryInProgress(*c)) return VIMSTS_READ_CONTENTION;
  uint64_t id = 0;
  bool further = false;
  if (VIMSTATUS st = NextMessageId(*c, *position, &id, &further)) return st;
  *more = further ? 1 : 0;
  if (id == 0) {
    *count = 0;
    return VIMSTS_SUCCESS;
  }
  for (uint16_t i = 0; i < attributeCount; ++i) PutRef(id, static_cast<VIMREF*>(attributes[i].value));
  *count = 1;
  *position = id;
  return VIMSTS_SUCCESS;
}

VIMSTATUS VIMOpenMessage(VIMCONTAINER container, const VIMREF* ref, uint32_t, VIMMESSAGE* message) {
  if (!ref || !message) return VIMSTS_BAD_PARAM;
  std::shared_ptr<Container> c;
  std::string path;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    c = g_containers.Get(container);
    if (!c) return VIMSTS_BAD_HANDLE;
    auto it = c->byId.find(GetRef(ref));
    if (it == c->byId.end()) return VIMSTS_NO_SUCH_MESSAGE;
    // The path is copied under the mutex because another thread may erase the entry once the mutex
    // is released. Parsing then runs unlocked; a file removed meanwhile shows up as a parse
    // failure.
    path = c->mailboxDir + "/" + it->second;
  }
  PostOfficeMessageInfo info;
  if (VIMSTATUS st = ParseMessageFile(path, &info, MessageParts::FilesOnly)) return st;
  auto m = std::make_shared<Message>();
  m->container = c;
  m->files = std::move(info.files);
  for (PostOfficeFile& f : m->files) {
    f.name = WinUtf8ToAnsi(f.name);
    if (f.name.size() > 255) f.name.resize(255);
  }
  std::lock_guard<std::mutex> lock(g_mutex);
  *message = g_messages.Add(std::move(m));
  return VIMSTS_SUCCESS;
}

VIMSTATUS VIMCloseMessage(VIMMESSAGE message) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_messages.Remove(message) ? VIMSTS_SUCCESS : VIMSTS_BAD_HANDLE;
}

VIMSTATUS VIMRemoveMessage(VIMCONTAINER container, const VIMREF* ref) {
  if (!ref) return VIMSTS_BAD_PARAM;
  std::lock_guard<std::mutex> lock(g_mutex);
  auto c = g_containers.Get(container);
  if (!c) return VIMSTS_BAD_HANDLE;
  auto it = c->byId.find(GetRef(ref));
  if (it == c->byId.end()) return VIMSTS_NO_SUCH_MESSAGE;
  // Copied because erasing the entry from byId destroys the string that the iterator refers to.
  std::string rel = it->second;
  c->byName.erase(rel);
  c->byId.erase(it);
  // The folder's time before and after our own unlink: unchanged before means nobody else
  // changed it since the last scan, so the scan stays valid after it.
  std::string folder = c->mailboxDir + "/" + rel.substr(0, 3);
  struct stat before;
  bool current = stat(folder.c_str(), &before) == 0 &&
                 SameTime(before.st_mtim, rel[0] == 'n' ? c->newTime : c->curTime);
  if (unlink((c->mailboxDir + "/" + rel).c_str()) != 0)
    return Fail(errno == ENOENT ? VIMSTS_NO_SUCH_MESSAGE : VIMSTS_FAILURE, errno);
  struct stat after;
  // Only the time of the folder touched is taken over. If somebody else had changed it before, the
  // old time stays and the next Rescan lists the folders.
  if (current && stat(folder.c_str(), &after) == 0) (rel[0] == 'n' ? c->newTime : c->curTime) = after.st_mtim;
  return VIMSTS_SUCCESS;
}

VIMSTATUS VIMEnumerateMessageItems(VIMMESSAGE message, VIMPOSITION* position, int32_t skip, uint16_t* count,
                                   VIMITEMDESC* item, uint32_t, uint32_t, uint16_t* more) {
  if (!position || !count || !item || !more || skip != 1 || *count < 1) return VIMSTS_BAD_PARAM;
  std::lock_guard<std::mutex> lock(g_mutex);
  auto m = g_messages.Get(message);
  if (!m || m->outgoing) return VIMSTS_BAD_HANDLE;
  if (DeliveryInProgress(*m->container)) return VIMSTS_READ_CONTENTION;
  // The number of the last item returned is also the zero-based index of the next. With 3 files
  // and position 1, files[1] is returned under reference 2, position becomes 2 and more is 1.
  uint64_t next = *position;  // items are numbered from 1
  if (next >= m->files.size()) {
    *count = 0;
    *more = 0;
    return VIMSTS_SUCCESS;
  }
  const PostOfficeFile& f = m->files[next];
  item->itemClass = VIMITEMCLASS_FILE;
  CopyText(f.name, sizeof item->name, item->name);
  PutRef(next + 1, &item->ref);
  item->size = uint32_t(f.data.size());
  *position = next + 1;
  *count = 1;
  *more = next + 1 < m->files.size() ? 1 : 0;
  return VIMSTS_SUCCESS;
}

VIMSTATUS VIMOpenMessageItem(VIMMESSAGE message, const VIMREF* ref, uint32_t, uint32_t, VIMITEM* item) {
  if (!ref || !item) return VIMSTS_BAD_PARAM;
  std::lock_guard<std::mutex> lock(g_mutex);
  auto m = g_messages.Get(message);
  if (!m || m->outgoing) return VIMSTS_BAD_HANDLE;
  uint64_t index = GetRef(ref);
  // References count from 1 while files counts from 0, so 0 is invalid and the size itself is
  // still valid.
  if (index == 0 || index > m->files.size()) return VIMSTS_NO_SUCH_ITEM;
  *item = g_items.Add(std::make_shared<Item>(Item{m, size_t(index - 1)}));
  return VIMSTS_SUCCESS;
}

VIMSTATUS VIMReadMessageItem(VIMITEM item, VIMREADREQUEST* request) {
  if (!request || (request->size && !request->buffer)) return VIMSTS_BAD_PARAM;
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_items.Get(item);
  if (!it) return VIMSTS_BAD_HANDLE;
  const std::string& data = it->message->files[it->index].data;
  // Both values are clamped to the data. Reading 5 bytes at offset 8 of 10 gives size 2 and offset
  // 10; the next read gives size 0, which marks the end. The updated request can be passed in
  // again to continue.
  size_t offset = std::min<size_t>(request->offset, data.size());
  size_t n = std::min<size_t>(request->size, data.size() - offset);
  memcpy(request->buffer, data.data() + offset, n);
  request->size = uint32_t(n);
  request->offset = uint32_t(offset + n);
  return VIMSTS_SUCCESS;
}

VIMSTATUS VIMCloseMessageItem(VIMITEM item) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_items.Remove(item) ? VIMSTS_SUCCESS : VIMSTS_BAD_HANDLE;
}

VIMSTATUS VIMCreateMessage(VIMSESSION session, const char* type, VIMMESSAGE* message) {
  if (!type || !message) return VIMSTS_BAD_PARAM;
  if (strcmp(type, "VIM_MAIL") != 0) return VIMSTS_UNSUPPORTED;
  std::lock_guard<std::mutex> lock(g_mutex);
  auto s = g_sessions.Get(session);
  if (!s) return VIMSTS_BAD_HANDLE;
  auto m = std::make_shared<Message>();
  m->outgoing = true;
  // A copy of the session, so the message can still be sent after the session is closed.
  m->from = *s;
  *message = g_messages.Add(std::move(m));
  return VIMSTS_SUCCESS;
}

VIMSTATUS VIMSetMessageHeader(VIMMESSAGE message, uint32_t header, uint16_t length, const void* value) {
  if (length && !value) return VIMSTS_BAD_PARAM;
  if (header != VIMHDR_SUBJECT) return VIMSTS_UNSUPPORTED;
  std::lock_guard<std::mutex> lock(g_mutex);
  auto m = g_messages.Get(message);
  if (!m || !m->outgoing) return VIMSTS_BAD_HANDLE;
  std::string subject(static_cast<const char*>(value), length);
  // Cuts at the first NUL within length, so a count that includes the terminator does no harm.
  // Line breaks are then removed because one would end the Subject header line early.
  subject.resize(strnlen(subject.c_str(), subject.size()));
  m->subject = StripLineBreaks(std::move(subject));
  return VIMSTS_SUCCESS;
}

VIMSTATUS VIMSetMessageItem(VIMMESSAGE message, uint32_t itemClass, const char* type, uint32_t,
                            const char* name, const VIMBUFFER* content) {
  if (!type || name || !content || (content->size && !content->data)) return VIMSTS_BAD_PARAM;
  if (itemClass != VIMITEMCLASS_NOTE || strcmp(type, "VIM_TEXT") != 0) return VIMSTS_UNSUPPORTED;
  std::lock_guard<std::mutex> lock(g_mutex);
  auto m = g_messages.Get(message);
  if (!m || !m->outgoing) return VIMSTS_BAD_HANDLE;
  // Replaces any earlier text. Exactly size bytes are taken, with no stop at a NUL, unlike the
  // subject.
  m->text.assign(static_cast<const char*>(content->data), content->size);
  return VIMSTS_SUCCESS;
}

VIMSTATUS VIMSetMessageRecipient(VIMMESSAGE message, uint32_t list, const VIMRECIPIENT* recipient) {
  if (!recipient) return VIMSTS_BAD_PARAM;
  if (list != VIMRCPT_TO) return VIMSTS_UNSUPPORTED;
  // A non-empty address wins over the name.
  const char* given = recipient->address.value && *recipient->address.value ? recipient->address.value
                                                                              : recipient->name.value;
  if (!given) return VIMSTS_BAD_PARAM;
  std::string name = StripLineBreaks(given);
  size_t first = name.find_first_not_of(' ');
  // Trims blanks at both ends: for "  ann " first is 2 and the last letter is at 4, so 3
  // characters are kept. A text of blanks only becomes empty.
  name = first == std::string::npos ? "" : name.substr(first, name.find_last_not_of(' ') - first + 1);
  std::lock_guard<std::mutex> lock(g_mutex);
  auto m = g_messages.Get(message);
  if (!m || !m->outgoing) return VIMSTS_BAD_HANDLE;
  std::string stored;
  // An '@' decides between an external address and a local user. Local names are compared as
  // stored, so "ANN" and "ann" become one recipient; external addresses must match exactly to
  // count as repeated. Adding a recipient twice succeeds without effect.
  if (name.find('@') == std::string::npos) {
    if (FindUser(m->from.poDir, name, &stored, nullptr) != VIMSTS_SUCCESS || !PostOfficeValidUserName(stored))
      return VIMSTS_UNKNOWN_RECIPIENT;
    if (std::find(m->localRcpts.begin(), m->localRcpts.end(), stored) == m->localRcpts.end())
      m->localRcpts.push_back(stored);
  } else {
    if (!ValidExternalAddress(name)) return VIMSTS_UNKNOWN_RECIPIENT;
    if (std::find(m->externalRcpts.begin(), m->externalRcpts.end(), name) == m->externalRcpts.end())
      m->externalRcpts.push_back(name);
  }
  return VIMSTS_SUCCESS;
}

VIMSTATUS VIMSendMessage(VIMMESSAGE message, uint32_t reserved, uint32_t flags) {
  if (reserved || flags) return VIMSTS_BAD_PARAM;
  std::lock_guard<std::mutex> lock(g_mutex);
  auto m = g_messages.Get(message);
  if (!m || !m->outgoing) return VIMSTS_BAD_HANDLE;
  // On failure the message keeps its handle and contents; only a successful send removes it, after
  // which the caller's handle is invalid.
  if (VIMSTATUS st = SendLocked(*m)) return st;
  g_messages.Remove(message);
  return VIMSTS_SUCCESS;
}
