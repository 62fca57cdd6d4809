// The files of a post office: the user list with its hashes, the Maildir mailboxes with
// their delivery order and delivery lock, and the administration calls of vim/postoffice.h.
#include "store.h"

#include <crypt.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

#include "win/clock.h"
#include "win/paths.h"

namespace vimstore {

namespace {

// The status and OS error of the latest Fail call, kept per thread so that a failure in one thread
// can't replace the error another is about to ask for.
thread_local VIMSTATUS g_lastStatus = 0;
thread_local int g_lastErr = 0;

const char kUsersFile[] = "users";
const char kUsersLock[] = "users.lock";

// Folds only ASCII a to z, so the result doesn't depend on the locale. User lookup, the duplicate
// check and deletion all use it, so "Bob" and "bob" are one user.
bool EqualNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = char(x - 32);
    if (y >= 'a' && y <= 'z') y = char(y - 32);
    if (x != y) return false;
  }
  return true;
}

// Sets *err only on failure, and *out may then hold the part read so far. O_NOFOLLOW makes a
// symbolic link at the last path component fail to open.
bool ReadWholeFile(const std::string& path, std::string* out, int* err) {
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    *err = errno;
    return false;
  }
  out->clear();
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      *err = errno;
      close(fd);
      return false;
    }
    if (n == 0) break;
    out->append(buf, size_t(n));
  }
  close(fd);
  return true;
}

// write may take fewer bytes than asked, so the loop moves on by the count it returns. On FALSE
// errno is that of the failed write, and callers must save it before their next system call.
bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= size_t(n);
  }
  return true;
}

struct UserLine {
  std::string name;
  std::string hash;
};

// The user list as lines; comments are dropped on rewrite.
VIMSTATUS ReadUsers(const std::string& poDir, std::vector<UserLine>* users) {
  std::string text;
  int err = 0;
  if (!ReadWholeFile(poDir + "/" + kUsersFile, &text, &err))
    return Fail(err == ENOENT ? VIMSTS_NO_SUCH_POST_OFFICE : VIMSTS_FAILURE, err);
  users->clear();
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (line.empty() || line[0] == '#') continue;
    // The first colon splits the line, so a hash may contain colons but a name can't. A line
    // without a colon is skipped and is therefore lost at the next rewrite.
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    users->push_back({line.substr(0, colon), line.substr(colon + 1)});
  }
  return VIMSTS_SUCCESS;
}

// Replaces the user list: a new file of mode 0600 beside it, fsync, rename.
VIMSTATUS WriteUsers(const std::string& poDir, const std::vector<UserLine>& users) {
  // Callers hold the lock from LockUsers, since the temporary name is fixed and two writers would
  // share it. Readers such as FindUser need no lock: rename swaps the file in one step, so they
  // see either the old list or the new one, whole.
  std::string text = "# name:crypt(3) hash\n";
  for (const UserLine& u : users) text += u.name + ":" + u.hash + "\n";
  std::string tmp = poDir + "/" + kUsersFile + ".new";
  // A file left by an interrupted rewrite would make the O_EXCL open below fail.
  unlink(tmp.c_str());
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return Fail(VIMSTS_FAILURE, errno);
  bool ok = WriteAll(fd, text.data(), text.size()) && fsync(fd) == 0;
  // Saved before close can change errno. It has meaning only when ok is false; a failed rename
  // takes its own errno below.
  int err = errno;
  close(fd);
  if (!ok || rename(tmp.c_str(), (poDir + "/" + kUsersFile).c_str()) != 0) {
    if (ok) err = errno;
    unlink(tmp.c_str());
    return Fail(VIMSTS_FAILURE, err);
  }
  return VIMSTS_SUCCESS;
}

// The exclusive lock of the user list for a read-modify-write; -1 on failure.
int LockUsers(const std::string& poDir) {
  // The lock is on a file of its own because WriteUsers replaces the list by rename: a lock on the
  // list itself would stay with the old inode while a second writer locked the new one. O_CREAT
  // makes the lock file if needed, so ENOENT here means the directory is absent, which callers
  // report as no such post office. Closing the descriptor releases the lock.
  int fd = open((poDir + "/" + kUsersLock).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  if (flock(fd, LOCK_EX) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool MakeDir(const std::string& path, mode_t mode) {
  // EEXIST counts as success, so creating a post office or a mailbox can be repeated after a run
  // that stopped halfway.
  return mkdir(path.c_str(), mode) == 0 || errno == EEXIST;
}

bool MakeMaildir(const std::string& mailboxDir) {
  return MakeDir(mailboxDir, 0700) && MakeDir(mailboxDir + "/tmp", 0700) &&
         MakeDir(mailboxDir + "/new", 0700) && MakeDir(mailboxDir + "/cur", 0700);
}

// Removes the files of one Maildir folder, then the folder. Links are removed, never followed.
void RemoveFolder(const std::string& path) {
  if (DIR* d = opendir(path.c_str())) {
    while (dirent* e = readdir(d)) {
      if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
      // unlink doesn't remove directories: if the folder holds one, it stays, and the rmdir below
      // fails without a report.
      unlink((path + "/" + e->d_name).c_str());
    }
    closedir(d);
  }
  rmdir(path.c_str());
}

// Reads digits from *at and leaves *at behind the last one taken; if it hasn't moved there was no
// number. At most 18 digits are taken, as 18 nines still fit in int64_t.
int64_t LeadingNumber(const std::string& s, size_t* at) {
  int64_t v = 0;
  size_t i = *at;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - *at < 18) v = v * 10 + (s[i++] - '0');
  *at = i;
  return v;
}

}  // namespace

// Records the pair for LastOsError and hands the status back, so that a caller can write "return
// Fail(...)". Statuses returned without Fail, such as VIMSTS_BAD_NAME from FindUser, leave the
// recorded pair as it was.
VIMSTATUS Fail(VIMSTATUS status, int err) {
  g_lastStatus = status;
  g_lastErr = err;
  return status;
}

// Gives 0 when the status isn't the one last recorded in this thread, so an older errno isn't
// attached to an unrelated failure.
int LastOsError(VIMSTATUS status) { return status == g_lastStatus ? g_lastErr : 0; }

std::string HostDir(const std::string& path) {
  // Trailing slashes go, so that "/po/" and "/po" build the same paths; a lone "/" is kept.
  std::string host = WinHostPath(path.c_str());
  while (host.size() > 1 && host.back() == '/') host.pop_back();
  return host;
}

std::string MailboxDir(const std::string& poDir, const std::string& storedName) {
  return poDir + "/mail/" + storedName;
}

// The match ignores case, but the mailbox directory bears the name as it was added, so callers
// build paths from *storedName and not from the name they were given. Either output may be null.
VIMSTATUS FindUser(const std::string& poDir, const std::string& name, std::string* storedName,
                   std::string* hash) {
  std::vector<UserLine> users;
  if (VIMSTATUS st = ReadUsers(poDir, &users)) return st;
  for (const UserLine& u : users) {
    if (EqualNoCase(u.name, name)) {
      if (storedName) *storedName = u.name;
      if (hash) *hash = u.hash;
      return VIMSTS_SUCCESS;
    }
  }
  return VIMSTS_BAD_NAME;
}

bool CheckPassword(const std::string& password, const std::string& hash) {
  // Accepts only hashes in the "$id$" form; an empty or other entry matches no password.
  if (hash.empty() || hash[0] != '$') return false;
  // crypt_data is tens of kilobytes, so it goes on the heap, and it must be zeroed before its
  // first use.
  auto data = std::make_unique<crypt_data>();
  memset(data.get(), 0, sizeof(crypt_data));
  const char* out = crypt_rn(password.c_str(), hash.c_str(), data.get(), sizeof(crypt_data));
  bool same = false;
  if (out && strlen(out) == hash.size()) {
    unsigned char diff = 0;
    // Differences are gathered over the whole length with no early exit, so the time taken doesn't
    // tell how many leading characters agree.
    for (size_t i = 0; i < hash.size(); ++i) diff |= (unsigned char)(out[i] ^ hash[i]);
    same = diff == 0;
  }
  // The work area may still hold material derived from the password.
  explicit_bzero(data.get(), sizeof(crypt_data));
  return same;
}

// Delivery order: the time in the name first, then the file's modification time, then the path, so
// that two different files don't compare equal and the sort gives the same order each time.
bool MaildirKey::operator<(const MaildirKey& o) const {
  if (seconds != o.seconds) return seconds < o.seconds;
  if (micros != o.micros) return micros < o.micros;
  if (mtimeNs != o.mtimeNs) return mtimeNs < o.mtimeNs;
  return rel < o.rel;
}

// FALSE for a file that has gone since it was listed and for anything but a regular file; lstat
// makes a symbolic link count as the latter.
bool MaildirKeyOf(const std::string& mailboxDir, const std::string& rel, MaildirKey* key) {
  struct stat st;
  if (lstat((mailboxDir + "/" + rel).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  key->rel = rel;
  key->mtimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  // Drops "new/" or "cur/", both four characters long; rel must begin with one of them, as the
  // paths from ListMaildir do.
  std::string name = rel.substr(4);
  size_t at = 0;
  int64_t seconds = LeadingNumber(name, &at);
  // A name without a leading "seconds." is ordered by its modification time. A run of more than 18
  // digits ends here too, as the character after the eighteenth isn't a dot.
  if (at == 0 || at >= name.size() || name[at] != '.') {
    key->seconds = st.st_mtim.tv_sec;
    key->micros = st.st_mtim.tv_nsec / 1000;
    return true;
  }
  key->seconds = seconds;
  key->micros = 0;
  ++at;
  // "12.M000034P5Q1.host" gives 12 seconds and 34 microseconds; without the M the microseconds
  // stay 0.
  if (at < name.size() && name[at] == 'M') {
    ++at;
    key->micros = LeadingNumber(name, &at);
  }
  return true;
}

VIMSTATUS ListMaildir(const std::string& mailboxDir, std::vector<std::string>* rels) {
  rels->clear();
  for (const char* sub : {"new", "cur"}) {
    DIR* d = opendir((mailboxDir + "/" + sub).c_str());
    if (!d) return Fail(VIMSTS_FAILURE, errno);
    while (dirent* e = readdir(d)) {
      // Skips ".", ".." and hidden files. Names come in directory order, which means nothing;
      // PostOfficeList sorts them by MaildirKey.
      if (e->d_name[0] == '.') continue;
      rels->push_back(std::string(sub) + "/" + e->d_name);
    }
    closedir(d);
  }
  return VIMSTS_SUCCESS;
}

// A Maildir name for a new message: the time, made strictly increasing within the process
// so that messages written in one tick keep their order; the pid and a counter make it
// unique between processes.
std::string NewMaildirName(const char* host) {
  static std::mutex mutex;
  static int64_t lastMicros = 0;
  static unsigned counter = 0;
  std::lock_guard<std::mutex> lock(mutex);
  int64_t micros = WinClockNowMs() * 1000;
  // Two calls in the millisecond 5000 give 5000000 and 5000001, so the names begin "5.M000000" and
  // "5.M000001". A clock set back has the same effect: counting goes on from the last value. The
  // six-digit padding keeps the names in order as text too.
  if (micros <= lastMicros) micros = lastMicros + 1;
  lastMicros = micros;
  char name[400];
  snprintf(name, sizeof name, "%lld.M%06lldP%dQ%u.%s", (long long)(micros / 1000000),
           (long long)(micros % 1000000), int(getpid()), ++counter, host);
  return name;
}

// Takes the mailbox's delivery lock for the whole batch, so a holder of PostOfficeDeliveryLock
// sees none of it arrive. An empty batch succeeds and writes nothing.
VIMSTATUS WriteToMailbox(const std::string& mailboxDir, const std::vector<const std::string*>& messages) {
  int lock = OpenLockFile(mailboxDir);
  if (lock < 0) return Fail(VIMSTS_FAILURE, errno);
  if (flock(lock, LOCK_EX) != 0) {
    int err = errno;
    close(lock);
    return Fail(VIMSTS_FAILURE, err);
  }
  char host[256] = "localhost";
  // One byte less than the buffer, whose tail is zero from the initializer, so the name is
  // terminated even if cut short.
  gethostname(host, sizeof host - 1);
  // A slash would split the path, a colon begins the flags of a Maildir name, and a dot separates
  // its fields.
  for (char* p = host; *p; ++p)
    if (*p == '/' || *p == ':' || *p == '.') *p = '_';

  // Every message is written completely into tmp/ and on disk before any becomes visible
  // in new/: one fsync for a single message, one syncfs for a batch.
  std::vector<std::string> names;
  int err = 0;
  bool ok = true;
  for (const std::string* bytes : messages) {
    std::string name;
    int fd = -1;
    // O_EXCL refuses a name already in tmp/; each further attempt draws a new one. Errors other
    // than EEXIST wouldn't go away with another name, so they end the loop.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
      name = NewMaildirName(host);
      fd = open((mailboxDir + "/tmp/" + name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
      err = errno;
      ok = false;
      break;
    }
    // Listed before the write, so that a file written only in part is also removed from tmp/
    // below.
    names.push_back(name);
    ok = WriteAll(fd, bytes->data(), bytes->size()) && (messages.size() > 1 || fsync(fd) == 0);
    if (!ok) err = errno;
    close(fd);
    if (!ok) break;
  }
  if (ok && messages.size() > 1) {
    int dir = open((mailboxDir + "/tmp").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // syncfs flushes the whole file system that holds tmp/, in place of an fsync for each message.
    ok = dir >= 0 && syncfs(dir) == 0;
    if (!ok) err = errno;
    if (dir >= 0) close(dir);
  }
  for (const std::string& name : names) {
    std::string tmp = mailboxDir + "/tmp/" + name;
    // link, unlike rename, fails if the name exists in new/, so no message is overwritten. After
    // the first failure the rest are only removed from tmp/, while messages already linked stay
    // delivered.
    if (ok && link(tmp.c_str(), (mailboxDir + "/new/" + name).c_str()) != 0) {
      err = errno;
      ok = false;
    }
    unlink(tmp.c_str());
  }
  close(lock);
  return ok ? VIMSTS_SUCCESS : Fail(VIMSTS_FAILURE, err);
}

VIMSTATUS WriteToMailbox(const std::string& mailboxDir, const std::string& bytes) {
  return WriteToMailbox(mailboxDir, std::vector<const std::string*>{&bytes});
}

// Used for header values, where a line break could begin another header. Each CR and each LF
// becomes a blank, so CRLF gives two.
std::string StripLineBreaks(std::string text) {
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  return text;
}

bool ValidExternalAddress(const std::string& a) {
  size_t at = a.find('@');
  // Needs exactly one "@" with text on both sides.
  if (at == 0 || at == std::string::npos || at + 1 >= a.size() || a.find('@', at + 1) != std::string::npos)
    return false;
  if (a[0] == '-' || a.size() > 320) return false;
  // Unsigned, so bytes from 0x80 up are refused by the upper limit. The lower limit also stops a
  // zero byte before strchr, which would find it as the end of its set.
  for (unsigned char c : a)
    if (c <= ' ' || c >= 0x7F || strchr("\"'<>()[],;:\\", c)) return false;
  return true;
}

int OpenLockFile(const std::string& mailboxDir) {
  // flock works on a read-only descriptor. The mailbox directory must exist; the caller closes the
  // descriptor, which also drops the lock.
  return open((mailboxDir + "/.lock").c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
}

}  // namespace vimstore

using namespace vimstore;

bool PostOfficeValidUserName(const std::string& name) {
  // The name becomes a directory and a field of the user list: without slashes and a leading dot
  // it stays inside mail/, and without colons and line breaks it stays one field.
  if (name.empty() || name.size() > 64 || name[0] == '.' || name[0] == '-') return false;
  for (char c : name)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
          c == '_' || c == '-'))
      return false;
  return true;
}

VIMSTATUS PostOfficeCreate(const std::string& dir) {
  std::string po = HostDir(dir);
  if (!MakeDir(po, 0700) || !MakeDir(po + "/mail", 0700)) return Fail(VIMSTS_FAILURE, errno);
  // O_EXCL keeps an existing user list: creating a post office again succeeds and changes no
  // users.
  int fd = open((po + "/" + kUsersFile).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno == EEXIST ? VIMSTS_SUCCESS : Fail(VIMSTS_FAILURE, errno);
  static const char header[] = "# name:crypt(3) hash\n";
  bool ok = WriteAll(fd, header, sizeof header - 1);
  int err = errno;
  close(fd);
  return ok ? VIMSTS_SUCCESS : Fail(VIMSTS_FAILURE, err);
}

VIMSTATUS PostOfficeAddUser(const std::string& dir, const std::string& name, const std::string& password) {
  if (!PostOfficeValidUserName(name)) return VIMSTS_BAD_NAME;
  std::string po = HostDir(dir);
  char salt[CRYPT_GENSALT_OUTPUT_SIZE];
  // "$y$" selects yescrypt; the cost 0 means its default, and the null pointer lets the library
  // fetch the random bytes.
  if (!crypt_gensalt_rn("$y$", 0, nullptr, 0, salt, sizeof salt)) return Fail(VIMSTS_FAILURE, errno);
  auto data = std::make_unique<crypt_data>();
  memset(data.get(), 0, sizeof(crypt_data));
  const char* out = crypt_rn(password.c_str(), salt, data.get(), sizeof(crypt_data));
  if (!out || out[0] != '$') return Fail(VIMSTS_FAILURE, errno);
  std::string hash = out;
  explicit_bzero(data.get(), sizeof(crypt_data));

  // Taken after the hashing, which is slow by design, so other changes to the list don't wait for
  // it.
  int lock = LockUsers(po);
  if (lock < 0) return Fail(errno == ENOENT ? VIMSTS_NO_SUCH_POST_OFFICE : VIMSTS_FAILURE, errno);
  std::vector<UserLine> users;
  VIMSTATUS st = ReadUsers(po, &users);
  if (st == VIMSTS_SUCCESS) {
    for (const UserLine& u : users)
      if (EqualNoCase(u.name, name)) st = VIMSTS_USER_EXISTS;
  }
  // The mailbox comes before the list entry, so a listed user has a place for messages. If
  // WriteUsers then fails, the empty directories stay and a later attempt reuses them.
  if (st == VIMSTS_SUCCESS && !MakeMaildir(MailboxDir(po, name))) st = Fail(VIMSTS_FAILURE, errno);
  if (st == VIMSTS_SUCCESS) {
    users.push_back({name, hash});
    st = WriteUsers(po, users);
  }
  close(lock);
  return st;
}

VIMSTATUS PostOfficeDeleteUser(const std::string& dir, const std::string& name) {
  std::string po = HostDir(dir);
  int lock = LockUsers(po);
  if (lock < 0) return Fail(errno == ENOENT ? VIMSTS_NO_SUCH_POST_OFFICE : VIMSTS_FAILURE, errno);
  std::vector<UserLine> users;
  VIMSTATUS st = ReadUsers(po, &users);
  std::string stored;
  if (st == VIMSTS_SUCCESS) {
    auto it = std::find_if(users.begin(), users.end(), [&](const UserLine& u) { return EqualNoCase(u.name, name); });
    if (it == users.end()) {
      st = VIMSTS_BAD_NAME;
    } else {
      stored = it->name;
      users.erase(it);
      // The entry goes before the mailbox: if the removal stops halfway, files are left over, but
      // no listed user lacks a mailbox.
      st = WriteUsers(po, users);
    }
  }
  close(lock);
  // The stored name passed the name rules when it was added, so the mailbox is inside DIR/mail.
  if (st == VIMSTS_SUCCESS && PostOfficeValidUserName(stored)) {
    std::string box = MailboxDir(po, stored);
    for (const char* sub : {"tmp", "new", "cur"}) RemoveFolder(box + "/" + sub);
    unlink((box + "/.lock").c_str());
    rmdir(box.c_str());
  }
  return st;
}

VIMSTATUS PostOfficeDeliver(const std::string& dir, const std::string& user, const std::string& from,
                            const std::string& subject, const std::string& text,
                            const std::vector<PostOfficeFile>& files) {
  return PostOfficeDeliverAll(dir, user, {{from, subject, text, files}});
}

VIMSTATUS PostOfficeDeliverAll(const std::string& dir, const std::string& user,
                               const std::vector<PostOfficeDraft>& messages) {
  std::string po = HostDir(dir);
  std::string stored;
  if (VIMSTATUS st = FindUser(po, user, &stored, nullptr)) return st;
  // The list is a text file that could be edited by hand; a stored name such as "../x" would lead
  // outside mail/.
  if (!PostOfficeValidUserName(stored)) return VIMSTS_BAD_NAME;
  std::vector<std::string> texts;
  texts.reserve(messages.size());
  for (const PostOfficeDraft& m : messages)
    texts.push_back(ComposeMessage(StripLineBreaks(m.from), {stored}, StripLineBreaks(m.subject), m.text, m.files));
  std::vector<const std::string*> all;
  // The pointers are taken once texts is complete, as growth of the vector would move the strings.
  for (const std::string& t : texts) all.push_back(&t);
  return WriteToMailbox(MailboxDir(po, stored), all);
}

VIMSTATUS PostOfficeList(const std::string& dir, const std::string& user,
                         std::vector<PostOfficeMessageInfo>* messages) {
  std::string po = HostDir(dir);
  std::string stored;
  if (VIMSTATUS st = FindUser(po, user, &stored, nullptr)) return st;
  if (!PostOfficeValidUserName(stored)) return VIMSTS_BAD_NAME;
  std::string box = MailboxDir(po, stored);
  std::vector<std::string> rels;
  if (VIMSTATUS st = ListMaildir(box, &rels)) return st;
  std::vector<MaildirKey> keys;
  for (const std::string& rel : rels) {
    MaildirKey key;
    // Files that vanished since the listing, or aren't regular, are left out without an error.
    if (MaildirKeyOf(box, rel, &key)) keys.push_back(std::move(key));
  }
  std::sort(keys.begin(), keys.end());
  messages->clear();
  for (const MaildirKey& key : keys) {
    PostOfficeMessageInfo info;
    // One message that can't be read or parsed ends the listing with its status; *messages then
    // holds those before it.
    if (VIMSTATUS st = ParseMessageFile(box + "/" + key.rel, &info)) return st;
    info.fileName = key.rel.substr(4);
    messages->push_back(std::move(info));
  }
  return VIMSTS_SUCCESS;
}

// Holds the lock that WriteToMailbox takes. flock conflicts between separate opens even within one
// process, so a thread that delivers to this user while it holds the object waits for itself. For
// an unknown user or a failed lock m_fd stays -1 and nothing is held.
PostOfficeDeliveryLock::PostOfficeDeliveryLock(const std::string& dir, const std::string& user) : m_fd(-1) {
  std::string po = HostDir(dir);
  std::string stored;
  if (FindUser(po, user, &stored, nullptr) != VIMSTS_SUCCESS || !PostOfficeValidUserName(stored)) return;
  int fd = OpenLockFile(MailboxDir(po, stored));
  if (fd < 0) return;
  if (flock(fd, LOCK_EX) != 0) {
    close(fd);
    return;
  }
  m_fd = fd;
}

PostOfficeDeliveryLock::~PostOfficeDeliveryLock() {
  if (m_fd >= 0) close(m_fd);
}
