// The simulated mail network: post offices with their neighbours, gateways hanging off
// some of them, mobile users dialling in, and the router call schedules. Built once from
// the seed; the generator then walks it through time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "random.h"

namespace statgen {

// One call-schedule entry as the router reports it (the texts of a type 53 record).
struct CallSchedule {
  std::string time, date, days, hours, weeks, size, pri, exch, con;
  int min = 0, lst = 0;
};

struct Gateway {
  std::string name;  // holds the marker of its kind: X400, SMTP, UUCP or ~DYRNAGT
  int host = 0;      // index of the post office that routes to it
  int protocol = 1;  // router protocol reported on its connections
};

struct PostOffice {
  std::string name;                      // OEM bytes; unique without regard to case
  std::string adminName;                 // administrator reported in post-office records
  int adminPO = 0;                       // index of the administrator's post office
  int routerList = 1, routerSubList = 0; // router id "a.b"
  std::vector<int> neighbours;           // indices of post offices it calls directly
  std::vector<int> gateways;             // indices into Network::gateways
  std::vector<std::string> mobiles;      // names of its mobile users
  std::vector<CallSchedule> schedules;   // one per neighbour and gateway
};

struct NetworkShape {
  int offices = 20;
  int neighbours = 3;    // wanted links per post office (the ring gives two)
  bool oemNames = false; // some names carry letters of the OEM code page above 127
};

struct Network {
  std::vector<PostOffice> offices;
  std::vector<Gateway> gateways;
};

// Builds the network for a shape from the random source. REQUIRES: shape.offices >= 1.
Network BuildNetwork(const NetworkShape& shape, Random& rng);

// The text with its ASCII letters in capitals (names compare this way in the monitor).
std::string UpperAscii(std::string s);

// A name's OEM (code page 850) bytes as UTF-8, for summaries read by other tools.
std::string OemToUtf8(const std::string& oem);

}  // namespace statgen
