// The generator's summary as JSON, for tests and benchmarks to compare with the tables.
#include <cstdio>

#include "generator.h"

namespace statgen {
namespace {

// A JSON string of OEM text: converted to UTF-8, quotes, backslashes and controls escaped.
std::string Quote(const std::string& oem) {
  // The input must still be OEM bytes, since text already in UTF-8 would be converted a second
  // time and garbled. After conversion, bytes above 127 are copied unescaped; the unsigned cast
  // below keeps them from passing as control characters where char is signed.
  std::string out = "\"";
  for (char c : OemToUtf8(oem)) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Both overloads stand ahead of Counts because argument-dependent lookup would not find them in
// this namespace for an int or a std::string.
std::string Key(const std::string& key) { return Quote(key); }
// JSON member names must be strings, so record type 53 becomes "53".
std::string Key(int key) { return "\"" + std::to_string(key) + "\""; }

// Writes the entries in the map's own order, so {53: 2, 54: 1} gives {"53": 2, "54": 1} and an
// empty map gives {}.
template <typename Map>
std::string Counts(const Map& map) {
  std::string out = "{";
  const char* sep = "";
  for (const auto& [key, value] : map) {
    out += sep;
    out += Key(key) + ": " + std::to_string(value);
    sep = ", ";
  }
  return out + "}";
}

}  // namespace

std::string SummaryJson(const Summary& s, const Options& o) {
  char start[32];
  std::snprintf(start, sizeof start, "%04d-%02d-%02dT%02d:%02d", o.start.year, o.start.month,
                o.start.day, o.start.hour, o.start.minute);
  std::string out = "{\n";
  out += "  \"seed\": " + std::to_string(o.seed) + ",\n";
  out += "  \"offices\": " + std::to_string(o.offices) + ",\n";
  out += "  \"start\": \"" + std::string(start) + "\",\n";
  out += "  \"hours\": " + std::to_string(o.hours) + ",\n";
  out += "  \"interval_minutes\": " + std::to_string(o.intervalMinutes) + ",\n";
  out += "  \"po_every_minutes\": " + std::to_string(o.poEveryMinutes) + ",\n";
  out += "  \"messages\": " + std::to_string(s.messages) + ",\n";
  out += "  \"records\": " + Counts(s.recordsByType) + ",\n";
  out += "  \"rows\": " + Counts(s.tableRows) + ",\n";
  out += "  \"conn_records\": " + std::to_string(s.connRecords) + ",\n";
  out += "  \"kyv_unpaired\": " + std::to_string(s.kyvUnpaired) + ",\n";
  out += "  \"conn_totals\": [";
  // The separator goes before each element and gains its comma after the first, so no comma trails
  // the last one and an empty list is still valid JSON. It is reset for each array.
  const char* sep = "\n";
  for (const auto& [pair, t] : s.connTotals) {
    out += sep;
    out += "    {\"local\": " + Quote(pair.first) + ", \"remote\": " + Quote(pair.second) +
           ", \"records\": " + std::to_string(t.records) +
           ", \"sndmsgs\": " + std::to_string(t.sndmsgs) +
           ", \"sndbytes\": " + std::to_string(t.sndbytes) +
           ", \"rcvmsgs\": " + std::to_string(t.rcvmsgs) +
           ", \"rcvbytes\": " + std::to_string(t.rcvbytes) + "}";
    sep = ",\n";
  }
  out += "\n  ],\n  \"objects\": [";
  sep = "\n";
  for (const auto& [name, kind] : s.objects) {
    out += sep;
    out += "    {\"name\": " + Quote(name) + ", \"kind\": " + Quote(kind) + "}";
    sep = ",\n";
  }
  out += "\n  ],\n  \"links\": [";
  sep = "\n";
  for (const auto& [a, b] : s.links) {
    out += sep;
    out += "    [" + Quote(a) + ", " + Quote(b) + "]";
    sep = ",\n";
  }
  out += "\n  ],\n";
  out += "  \"faults\": " + Counts(s.faults) + ",\n";
  // The last member has no comma; one added after it must bring its own separator.
  out += "  \"log_lines\": " + Counts(s.logLines) + "\n";
  out += "}\n";
  return out;
}

}  // namespace statgen
