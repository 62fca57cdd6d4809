/*
 * Builds the simulated network in passes over one list of offices: names first, then links,
 * administrators and mobile users, gateways, and last the call schedules. Offices refer to each
 * other and to gateways by index, so the full list exists before the first link is made.
 * Randomness comes only from the source passed in, so adding, dropping or reordering a draw
 * changes the network that a seed gives. Names stay in OEM bytes throughout, and a helper turns
 * them into UTF-8 for output.
 */
#include "network.h"

#include <algorithm>
#include <set>

namespace statgen {
namespace {

const std::vector<std::string> kStems = {
    "Arnholt", "Brisford", "Calder",  "Dunmere", "Elsworth", "Farrow",   "Glenby",  "Harwick",
    "Ilsted",  "Jarrow",   "Kestell", "Lorne",   "Marden",   "Norcott",  "Oakham",  "Penrith",
    "Quarley", "Redmire",  "Selby",   "Thorne",  "Ulverby",  "Vance",    "Wrexley", "Yarrow"};

// OEM (code page 850) spellings; the bytes above 127 are listed in OemToUtf8.
const std::vector<std::string> kOemStems = {"Z\x81rich", "K\x94ln", "\x8E" "lvdal",
                                            "Sm\x86land", "Nim\x82"};

const std::vector<std::string> kAdmins = {"Admin", "Postmaster", "J. Calder", "M. Selby",
                                          "Network Admin", "R. Thorne"};

const std::vector<std::string> kMobileFirst = {"Anna", "Boris", "Carla", "Dev", "Elin",
                                               "Felix", "Greta", "Hugo"};

const std::vector<std::string> kGatewayKinds = {"X400", "SMTP", "UUCP", "~DYRNAGT"};

const std::vector<CallSchedule>& ScheduleTemplates() {
  static const std::vector<CallSchedule> kTemplates = {
      {"auto/90", "any", "any", "8-18", "any", "any", "normal", "both", "direct", 0, 0},
      {"AUTOINT/30", "any", "_MTWTF_", "0-0", "any", "2048", "urgent", "send", "modem", 5, 1},
      {"730", "any", "_MTWTF_", "8-18", "any", "any", "normal", "both", "direct", 0, 0},
      {"600", "15", "any", "0-0", "any", "any", "low", "receive", "x25", 10, 2},
      {"auto/60", "last", "SMTWTFS", "22-6", "last", "512", "normal", "both", "direct", 0, 0},
      {"1320", "any", "any", "8-24", "13", "any", "normal", "both", "modem", 0, 0},
      {"auto/240", "any", "_MTWTF_", "6-20", "any", "any", "urgent", "send", "direct", 30, 0},
  };
  return kTemplates;
}

// Records the link at both ends. Because neighbours are added in pairs, a search of one list is
// enough to find a duplicate. Self-links and repeats are ignored, so the caller may pass random
// pairs.
void Link(Network& net, int a, int b) {
  auto& na = net.offices[a].neighbours;
  if (a == b || std::find(na.begin(), na.end(), b) != na.end()) return;
  na.push_back(b);
  net.offices[b].neighbours.push_back(a);
}

}  // namespace

Network BuildNetwork(const NetworkShape& shape, Random& rng) {
  Network net;
  const int n = shape.offices;
  std::set<std::string> taken;
  for (int i = 0; i < n; ++i) {
    PostOffice po;
    const bool oem = shape.oemNames && i % 4 == 1;
    const auto& stems = oem ? kOemStems : kStems;
    // With OEM names, offices 1, 5, 9 and so on walk the OEM stems: office 5 gets 5 / 4 = 1, the
    // second stem, and office 21 gets 5 % 5 = 0, the first again.
    const std::string& stem = stems[(i / (oem ? 4 : 1)) % stems.size()];
    po.name = stem;
    // A stem already used takes the first free number from 2: with plain names, office 24 wraps
    // round to Arnholt-2 and office 48 to Arnholt-3.
    for (int round = 2; taken.count(UpperAscii(po.name)); ++round)
      po.name = stem + "-" + std::to_string(round);
    taken.insert(UpperAscii(po.name));
    po.adminName = rng.Pick(kAdmins);
    po.routerList = static_cast<int>(rng.Between(1, 9));
    po.routerSubList = static_cast<int>(rng.Between(0, 9));
    net.offices.push_back(po);
  }
  // A ring keeps the network connected; random chords bring each office up to the
  // wanted number of neighbours where the network is large enough.
  if (n == 2) Link(net, 0, 1);
  if (n > 2)
    for (int i = 0; i < n; ++i) Link(net, i, (i + 1) % n);
  // The limit on tries ends the loop when the target is out of reach: 3 offices have at most 2
  // neighbours each, so a wish for 3 stops after 12 draws. A chord counts at both ends, so an
  // office can finish above the target.
  for (int i = 0; i < n; ++i)
    for (int tries = 0; static_cast<int>(net.offices[i].neighbours.size()) < shape.neighbours &&
                        tries < 4 * n;
         ++tries)
      Link(net, i, static_cast<int>(rng.Below(static_cast<uint32_t>(n))));
  for (int i = 0; i < n; ++i) {
    PostOffice& po = net.offices[i];
    po.adminPO = rng.Chance(0.7) ? i : static_cast<int>(rng.Below(static_cast<uint32_t>(n)));
    std::sort(po.neighbours.begin(), po.neighbours.end());
    const int mobiles = static_cast<int>(rng.Below(3));
    for (int m = 0; m < mobiles; ++m)
      po.mobiles.push_back(rng.Pick(kMobileFirst) + " " + UpperAscii(po.name.substr(0, 3)) +
                           std::to_string(m + 1) + " (mobile)");
  }
  // One gateway for every five post offices, at least one; the kinds take turns.
  const int gateways = std::max(1, n / 5);
  for (int g = 0; g < gateways; ++g) {
    Gateway gw;
    // For 20 offices the hosts are 2, 7, 12 and 17, so none gets two gateways. The modulo matters
    // only for 1 or 2 offices, where index 2 would be out of range.
    gw.host = (g * 5 + 2) % n;
    const std::string& kind = kGatewayKinds[g % kGatewayKinds.size()];
    gw.name = kind == "~DYRNAGT" ? net.offices[gw.host].name + "~DYRNAGT"
                                 : kind + "-GW-" + std::to_string(g + 1);
    gw.protocol = 1;
    net.offices[gw.host].gateways.push_back(g);
    net.gateways.push_back(gw);
  }
  // Runs last because the number of schedules depends on the finished neighbour and gateway lists.
  for (PostOffice& po : net.offices) {
    const size_t links = po.neighbours.size() + po.gateways.size();
    for (size_t k = 0; k < links; ++k) po.schedules.push_back(rng.Pick(ScheduleTemplates()));
  }
  return net;
}

std::string UpperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::string OemToUtf8(const std::string& oem) {
  std::string out;
  // Read as unsigned so that bytes above 127 match the case labels even where char is signed. A
  // new stem with another OEM letter needs its own case here.
  for (unsigned char c : oem) {
    const char* u = nullptr;
    switch (c) {
      case 0x81: u = "\xC3\xBC"; break;  // u with diaeresis
      case 0x82: u = "\xC3\xA9"; break;  // e with acute
      case 0x84: u = "\xC3\xA4"; break;  // a with diaeresis
      case 0x86: u = "\xC3\xA5"; break;  // a with ring
      case 0x8E: u = "\xC3\x84"; break;  // A with diaeresis
      case 0x94: u = "\xC3\xB6"; break;  // o with diaeresis
      case 0x99: u = "\xC3\x96"; break;  // O with diaeresis
      case 0x9A: u = "\xC3\x9C"; break;  // U with diaeresis
      default: break;
    }
    if (u)
      out += u;
    else if (c < 0x80)
      out += static_cast<char>(c);
    else
      out += "\xEF\xBF\xBD";  // a byte the network never writes
  }
  return out;
}

}  // namespace statgen
