/*
 * Turns a generated message into MIME text and places it in a Maildir as a file of its own. Open
 * must succeed before the first Deliver, since Deliver creates no folders. Deliver takes the next
 * sequence number, has MimeMessage build the whole text in memory, writes that to tmp/ and links
 * the finished file into new/. Seed and sequence number go into the Message-ID, the boundary and
 * the file name alike.
 */
#include "maildrop.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace statgen {
namespace {

std::string Base64Lines(const std::string& data) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Four characters per three bytes, one line break per 57 input bytes, and 8 spare for padding
  // and the last break.
  out.reserve(data.size() * 4 / 3 + data.size() / 57 + 8);
  size_t column = 0;
  for (size_t i = 0; i < data.size(); i += 3) {
    const size_t n = std::min<size_t>(3, data.size() - i);
    // The cast keeps bytes above 127 from being sign-extended over the other bits. A lone 'A'
    // (0x41) gives v = 0x410000, whose top two six-bit groups are both 16, so the output is
    // "QQ==".
    uint32_t v = static_cast<unsigned char>(data[i]) << 16;
    if (n > 1) v |= static_cast<unsigned char>(data[i + 1]) << 8;
    if (n > 2) v |= static_cast<unsigned char>(data[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += n > 1 ? kAlphabet[(v >> 6) & 63] : '=';
    out += n > 2 ? kAlphabet[v & 63] : '=';
    if ((column += 4) == 76) {
      out += '\n';
      column = 0;
    }
  }
  // Ends an unfinished last line only; a full one already has its break, and empty data yields no
  // line at all.
  if (column) out += '\n';
  return out;
}

// The name's ASCII letters and digits, for header fields that must stay plain ASCII.
std::string AsciiWord(const std::string& name) {
  std::string out;
  for (unsigned char c : name)
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) out += c;
  return out.empty() ? "office" : out;
}

std::string MailDate(int64_t minute) {
  // Indexed directly by WeekdayOf, so its result must run from 0 for Sunday to 6; months count
  // from 1.
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const CivilTime t = CivilFromMinutes(minute);
  char text[64];
  // The network reports wall-clock times without a zone; -0000 says so.
  std::snprintf(text, sizeof text, "%s, %d %s %04d %02d:%02d:00 -0000", kDays[WeekdayOf(minute)],
                t.day, kMonths[t.month - 1], t.year, t.hour, t.minute);
  return text;
}

// Makes one level only, so the parent must exist. A path that already exists counts as success,
// which lets a later run reuse the Maildir.
bool MakeDir(const std::string& path, std::string* error) {
  if (mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) return true;
  *error = path + ": " + std::strerror(errno);
  return false;
}

}  // namespace

std::string MimeMessage(const StatMessage& m, const std::string& mailbox, uint64_t seed,
                        uint64_t seq) {
  const std::string word = AsciiWord(m.office);
  // The base64 alphabet has neither '-' nor '_', so no attachment line can be mistaken for this
  // boundary.
  const std::string boundary = "=_statgen_" + std::to_string(seed) + "_" + std::to_string(seq);
  std::string out;
  out.reserve(m.attachment.size() * 4 / 3 + 1024);
  out += "From: Router statistics " + word + " <stats@" + word + ".brisle>\n";
  out += "To: " + mailbox + "\n";
  out += "Subject: Statistics " + word + "\n";
  out += "Date: " + MailDate(m.minute) + "\n";
  out += "Message-ID: <" + std::to_string(seq) + "." + std::to_string(seed) + "@statgen>\n";
  out += "MIME-Version: 1.0\n";
  out += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\n\n";
  out += "--" + boundary + "\n";
  out += "Content-Type: text/plain; charset=us-ascii\n\n";
  out += "Router statistics of " + word + ".\n";
  out += "--" + boundary + "\n";
  out += "Content-Type: application/octet-stream; name=\"QZMSTAT\"\n";
  out += "Content-Disposition: attachment; filename=\"QZMSTAT\"\n";
  out += "Content-Transfer-Encoding: base64\n\n";
  out += Base64Lines(m.attachment);
  out += "--" + boundary + "--\n";
  return out;
}

bool IsSafeMailboxName(const std::string& name) {
  // Refusing a leading '.' also rules out "." and "..".
  if (name.empty() || name.size() > 64 || name[0] == '.') return false;
  for (unsigned char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
          c == '.' || c == '-' || c == '_'))
      return false;
  return true;
}

// The parameter mailbox is moved from first, so the path is built from m_mailbox; this relies on
// m_mailbox being declared before m_maildir.
MaildirDrop::MaildirDrop(std::string postoffice, std::string mailbox, uint64_t seed)
    : m_mailbox(std::move(mailbox)),
      m_maildir(std::move(postoffice) + "/mail/" + m_mailbox),
      m_seed(seed) {}

bool MaildirDrop::Open(std::string* error) {
  // Cuts "/" and the mailbox name off the end: "po/mail/ann" becomes "po/mail". The post office
  // directory itself is not created.
  const std::string mail = m_maildir.substr(0, m_maildir.size() - m_mailbox.size() - 1);
  return MakeDir(mail, error) && MakeDir(m_maildir, error) && MakeDir(m_maildir + "/tmp", error) &&
         MakeDir(m_maildir + "/new", error) && MakeDir(m_maildir + "/cur", error);
}

bool MaildirDrop::Deliver(const StatMessage& message, std::string* error) {
  // Taken before anything can fail, so a failed delivery leaves a gap and its number is not used
  // again.
  const uint64_t seq = ++m_seq;
  const std::string text = MimeMessage(message, m_mailbox, m_seed, seq);
  // Simulated seconds first, then the sequence: names sort in delivery order.
  char name[96];
  // Zero padding makes text order match numeric order; without it 10 would sort before 9.
  std::snprintf(name, sizeof name, "%010lld.M%08llu.statgen%llu",
                static_cast<long long>(message.minute * 60), static_cast<unsigned long long>(seq),
                static_cast<unsigned long long>(m_seed));
  const std::string tmp = m_maildir + "/tmp/" + name;
  const std::string dst = m_maildir + "/new/" + name;
  const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    *error = tmp + ": " + std::strerror(errno);
    return false;
  }
  size_t done = 0;
  // write may accept only part of the text, so the loop continues from what is done.
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *error = tmp + ": " + std::strerror(errno);
      close(fd);
      unlink(tmp.c_str());
      return false;
    }
    done += static_cast<size_t>(n);
  }
  // close can still report a write error, so it is checked before the file becomes visible in
  // new/. link fails if the name exists, where rename would replace the file.
  if (close(fd) != 0 || link(tmp.c_str(), dst.c_str()) != 0) {
    *error = dst + ": " + std::strerror(errno);
    unlink(tmp.c_str());
    return false;
  }
  // Removes only the tmp/ name; the message stays under new/, so the result does not matter.
  unlink(tmp.c_str());
  return true;
}

}  // namespace statgen
