// statgen: seeded statistics mail for a network of post offices over a span of time,
// delivered into a mailbox, with a JSON summary of what the monitor should store.
//
//   statgen --postoffice DIR --mailbox USER [--offices N] [--neighbours M]
//           [--start YYYY-MM-DDTHH:MM] [--hours H] [--interval MIN] [--po-every MIN]
//           [--seed S] [--crlf] [--indent] [--upper-names] [--oem-names]
//           [--faults RATE] [--summary FILE]
//
// The post office and its user must exist (tools/postoffice creates them). The same
// options and seed give the same messages and summary. The summary goes to FILE,
// or to standard output. Exit status 0 on success, 1 on a delivery failure, 2 on bad usage.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "generator.h"
#include "delivery.h"
#include "vim/postoffice.h"

namespace {

int Usage(const std::string& why) {
  std::fprintf(stderr,
               "statgen: %s\n"
               "usage: statgen --postoffice DIR --mailbox USER [--offices N] [--neighbours M]\n"
               "               [--start YYYY-MM-DDTHH:MM] [--hours H] [--interval MIN]\n"
               "               [--po-every MIN] [--seed S] [--crlf] [--indent] [--upper-names]\n"
               "               [--oem-names] [--faults RATE] [--summary FILE]\n",
               why.c_str());
  return 2;
}

bool ReadInt(const char* text, long lo, long hi, long* out) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (errno || end == text || *end || v < lo || v > hi) return false;
  *out = v;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  statgen::Options options;
  std::string postoffice, mailbox, summaryPath;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    long n = 0;
    if (arg == "--crlf") {
      options.crlf = true;
    } else if (arg == "--indent") {
      options.indent = true;
    } else if (arg == "--upper-names") {
      options.upperNames = true;
    } else if (arg == "--oem-names") {
      options.oemNames = true;
    } else if (arg == "--postoffice" || arg == "--mailbox" || arg == "--summary" ||
               arg == "--start" || arg == "--faults" || arg == "--seed" || arg == "--offices" ||
               arg == "--neighbours" || arg == "--hours" || arg == "--interval" ||
               arg == "--po-every") {
      const char* v = value();
      if (!v) return Usage(arg + " needs a value");
      if (arg == "--postoffice") {
        postoffice = v;
      } else if (arg == "--mailbox") {
        mailbox = v;
      } else if (arg == "--summary") {
        summaryPath = v;
      } else if (arg == "--start") {
        if (!statgen::ParseCivilTime(v, &options.start) || options.start.year < 1971 ||
            options.start.year > 2037)
          return Usage("--start wants YYYY-MM-DDTHH:MM between 1971 and 2037");
      } else if (arg == "--faults") {
        char* end = nullptr;
        options.faultRate = std::strtod(v, &end);
        if (end == v || *end || !(options.faultRate >= 0 && options.faultRate <= 1))
          return Usage("--faults wants a rate from 0 to 1");
      } else if (arg == "--seed") {
        char* end = nullptr;
        options.seed = std::strtoull(v, &end, 10);
        if (end == v || *end) return Usage("--seed wants a number");
      } else if (arg == "--offices") {
        if (!ReadInt(v, 1, 5000, &n)) return Usage("--offices wants 1 to 5000");
        options.offices = static_cast<int>(n);
      } else if (arg == "--neighbours") {
        if (!ReadInt(v, 0, 50, &n)) return Usage("--neighbours wants 0 to 50");
        options.neighbours = static_cast<int>(n);
      } else if (arg == "--hours") {
        if (!ReadInt(v, 1, 24 * 366, &n)) return Usage("--hours wants 1 to 8784");
        options.hours = static_cast<int>(n);
      } else if (arg == "--interval") {
        if (!ReadInt(v, 1, 1440, &n)) return Usage("--interval wants 1 to 1440 minutes");
        options.intervalMinutes = static_cast<int>(n);
      } else {
        if (!ReadInt(v, 1, 1440, &n)) return Usage("--po-every wants 1 to 1440 minutes");
        options.poEveryMinutes = static_cast<int>(n);
      }
    } else {
      return Usage("unknown argument " + arg);
    }
  }
  // Two-digit years reach 2038 and no further.
  if (statgen::MinutesFromCivil(options.start) + int64_t{options.hours} * 60 >
      statgen::MinutesFromCivil({2038, 12, 31, 23, 59}))
    return Usage("the span must end before 2039");
  if (postoffice.empty() || mailbox.empty()) return Usage("--postoffice and --mailbox are needed");
  if (!PostOfficeValidUserName(mailbox)) return Usage("not a mailbox name: " + mailbox);

  const statgen::MailboxDelivery delivery(postoffice, mailbox);
  statgen::Generator generator(options);
  // Delivered in batches: one flush to disk per batch instead of one per message.
  constexpr size_t kBatch = 500;
  std::vector<statgen::StatMessage> batch;
  statgen::StatMessage message;
  for (bool more = true; more;) {
    more = generator.Next(&message);
    if (more) batch.push_back(message);
    if (batch.empty() || (more && batch.size() < kBatch)) continue;
    if (const VIMSTATUS status = delivery.DeliverAll(batch)) {
      char text[256] = "", extended[256] = "";
      VIMStatusText(0, status, sizeof text, text, sizeof extended, extended);
      std::fprintf(stderr, "statgen: delivery into %s of %s failed: %s %s (status %08X)\n",
                   mailbox.c_str(), postoffice.c_str(), text, extended, status);
      return 1;
    }
    batch.clear();
  }

  const std::string json = statgen::SummaryJson(generator.summary(), options);
  if (summaryPath.empty()) {
    std::fwrite(json.data(), 1, json.size(), stdout);
    return 0;
  }
  FILE* f = std::fopen(summaryPath.c_str(), "wb");
  if (!f || std::fwrite(json.data(), 1, json.size(), f) != json.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "statgen: cannot write %s\n", summaryPath.c_str());
    return 1;
  }
  return 0;
}
