// MIME messages read and written with GMime: the parts with a file name are the files of
// a message, the first text part without one is its text.
#include <fcntl.h>
#include <gmime/gmime.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>

#include "quickmime.h"
#include "store.h"
#include "win/clock.h"

namespace vimstore {

namespace {

void EnsureGMime() {
  static std::once_flag once;
  std::call_once(once, [] { g_mime_init(); });
}

std::string DecodedContent(GMimePart* part) {
  std::string out;
  GMimeDataWrapper* wrapper = g_mime_part_get_content(part);
  if (!wrapper) return out;
  GMimeStream* mem = g_mime_stream_mem_new();
  g_mime_data_wrapper_write_to_stream(wrapper, mem);
  GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(mem));
  out.assign(reinterpret_cast<const char*>(bytes->data), bytes->len);
  g_object_unref(mem);
  return out;
}

struct Collect {
  PostOfficeMessageInfo* info;
  bool haveText;
};

void CollectPart(GMimeObject*, GMimeObject* object, gpointer data) {
  Collect* c = static_cast<Collect*>(data);
  if (!GMIME_IS_PART(object)) return;
  GMimePart* part = GMIME_PART(object);
  const char* name = g_mime_part_get_filename(part);
  if (name && *name) {
    c->info->files.push_back({name, DecodedContent(part)});
  } else if (!c->haveText && GMIME_IS_TEXT_PART(object)) {
    char* text = g_mime_text_part_get_text(GMIME_TEXT_PART(object));
    if (text) {
      c->info->text = text;
      g_free(text);
    }
    c->haveText = true;
  }
}

std::string AddressText(InternetAddressList* list) {
  if (!list) return "";
  char* s = internet_address_list_to_string(list, nullptr, FALSE);
  std::string out = s ? s : "";
  g_free(s);
  return out;
}

GMimePart* NewPart(const char* type, const char* subtype, const std::string& content) {
  GMimePart* part = g_mime_part_new_with_type(type, subtype);
  GMimeStream* stream =
      g_mime_stream_mem_new_with_buffer(reinterpret_cast<const char*>(content.data()), content.size());
  GMimeDataWrapper* wrapper = g_mime_data_wrapper_new_with_stream(stream, GMIME_CONTENT_ENCODING_DEFAULT);
  g_mime_part_set_content(part, wrapper);
  g_object_unref(wrapper);
  g_object_unref(stream);
  return part;
}

// The whole message file in one buffer: one read of the size fstat gives (plus one byte,
// so a file that grew is noticed and read on), so the parser never goes back to the file.
// A byte array holds less than 4 GiB: a larger file gives EFBIG.
// 0, or the error number; on success *bytes is the caller's.
int ReadMessageBytes(const std::string& path, GByteArray** bytes) {
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno;
  const size_t limit = G_MAXUINT;
  struct stat st;
  int err = fstat(fd, &st) != 0 ? errno : uint64_t(st.st_size) >= limit ? EFBIG : 0;
  size_t expected = err ? 0 : size_t(st.st_size);
  size_t capacity = expected > 0 ? expected + 1 : 4096;
  GByteArray* array = g_byte_array_sized_new(guint(capacity));
  g_byte_array_set_size(array, guint(capacity));
  size_t length = 0;
  while (err == 0) {
    ssize_t n = read(fd, array->data + length, capacity - length);
    if (n < 0) {
      if (errno != EINTR) err = errno;
      continue;
    }
    length += size_t(n);
    // A short read that has reached the size fstat gave is the end of the file.
    if (n == 0 || (length < capacity && length >= expected)) break;
    if (length < capacity) continue;
    if (capacity == limit) {
      err = EFBIG;
    } else {
      capacity = std::min(capacity * 2, limit);
      g_byte_array_set_size(array, guint(capacity));
    }
  }
  close(fd);
  if (err != 0) {
    g_byte_array_unref(array);
    return err;
  }
  g_byte_array_set_size(array, guint(length));
  *bytes = array;
  return 0;
}

}  // namespace

VIMSTATUS ParseMessageFile(const std::string& path, PostOfficeMessageInfo* info, MessageParts parts) {
  EnsureGMime();
  *info = PostOfficeMessageInfo();
  GByteArray* bytes = nullptr;
  int err = ReadMessageBytes(path, &bytes);
  if (err != 0) return Fail(err == ENOENT ? VIMSTS_NO_SUCH_MESSAGE : VIMSTS_FAILURE, err);
  // The files of the usual statistics message come from the quick reader, which gives
  // exactly what the library would; anything it does not read goes to the library.
  if (parts == MessageParts::FilesOnly &&
      QuickMessageFiles(reinterpret_cast<const char*>(bytes->data), bytes->len, &info->files)) {
    g_byte_array_unref(bytes);
    return VIMSTS_SUCCESS;
  }
  info->files.clear();
  GMimeStream* stream = g_mime_stream_mem_new_with_byte_array(bytes);  // owns bytes
  GMimeParser* parser = g_mime_parser_new_with_stream(stream);
  GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
  g_object_unref(parser);
  if (!message) {
    g_object_unref(stream);
    return VIMSTS_BAD_MESSAGE;
  }
  bool all = parts == MessageParts::All;
  if (all) {
    if (const char* s = g_mime_message_get_subject(message)) info->subject = s;
    info->from = AddressText(g_mime_message_get_from(message));
    info->to = AddressText(g_mime_message_get_to(message));
    if (const char* d = g_mime_object_get_header(GMIME_OBJECT(message), "Date")) info->date = d;
  }
  // Without the text wanted it counts as taken, so no text part is converted.
  Collect c{info, !all};
  GMimeObject* body = g_mime_message_get_mime_part(message);
  if (body) {
    CollectPart(nullptr, body, &c);
    if (GMIME_IS_MULTIPART(body)) g_mime_multipart_foreach(GMIME_MULTIPART(body), CollectPart, &c);
  }
  // The parts' content points into the stream's bytes: the stream goes after the message.
  g_object_unref(message);
  g_object_unref(stream);
  return VIMSTS_SUCCESS;
}

std::string ComposeMessage(const std::string& from, const std::vector<std::string>& to,
                           const std::string& subject, const std::string& text,
                           const std::vector<PostOfficeFile>& files) {
  EnsureGMime();
  static std::atomic<unsigned> counter{0};
  GMimeMessage* message = g_mime_message_new(TRUE);
  GMimeObject* object = GMIME_OBJECT(message);
  // A sender that is not an address list ("Router statistics of X") becomes a display
  // name with an empty address: set as a raw header, such text would be dropped and the
  // header line left unterminated, swallowing the next header.
  InternetAddressList* senders = internet_address_list_parse(nullptr, from.c_str());
  if (senders != nullptr && internet_address_list_length(senders) > 0) {
    internet_address_list_append(g_mime_message_get_from(message), senders);
  } else {
    InternetAddress* named = internet_address_mailbox_new(from.c_str(), "");
    internet_address_list_add(g_mime_message_get_from(message), named);
    g_object_unref(named);
  }
  if (senders != nullptr) g_object_unref(senders);
  std::string toText;
  for (const std::string& r : to) toText += (toText.empty() ? "" : ", ") + r;
  if (!toText.empty()) g_mime_object_set_header(object, "To", toText.c_str(), "utf-8");
  g_mime_message_set_subject(message, subject.c_str(), "utf-8");
  GDateTime* date = g_date_time_new_from_unix_local(WinTime(nullptr));
  g_mime_message_set_date(message, date);
  g_date_time_unref(date);
  char id[128];
  snprintf(id, sizeof id, "%lld.%d.%u@brisle", (long long)WinClockNowMs(), int(getpid()), ++counter);
  g_mime_message_set_message_id(message, id);

  GMimePart* textPart = NewPart("text", "plain", text);
  g_mime_object_set_content_type_parameter(GMIME_OBJECT(textPart), "charset", "utf-8");
  g_mime_part_set_content_encoding(textPart,
                                   g_mime_part_get_best_content_encoding(textPart, GMIME_ENCODING_CONSTRAINT_7BIT));
  if (files.empty()) {
    g_mime_message_set_mime_part(message, GMIME_OBJECT(textPart));
  } else {
    GMimeMultipart* mixed = g_mime_multipart_new_with_subtype("mixed");
    g_mime_multipart_add(mixed, GMIME_OBJECT(textPart));
    for (const PostOfficeFile& f : files) {
      GMimePart* part = NewPart("application", "octet-stream", f.data);
      g_mime_part_set_filename(part, f.name.c_str());
      g_mime_part_set_content_encoding(part, GMIME_CONTENT_ENCODING_BASE64);
      g_mime_multipart_add(mixed, GMIME_OBJECT(part));
      g_object_unref(part);
    }
    g_mime_message_set_mime_part(message, GMIME_OBJECT(mixed));
    g_object_unref(mixed);
  }
  g_object_unref(textPart);

  GMimeStream* out = g_mime_stream_mem_new();
  g_mime_object_write_to_stream(object, nullptr, out);
  GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out));
  std::string result(reinterpret_cast<const char*>(bytes->data), bytes->len);
  g_object_unref(out);
  g_object_unref(message);
  return result;
}

}  // namespace vimstore
