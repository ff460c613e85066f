#pragma once
// What one connection to the service may take: time for the handshake and for each request,
// the size of a request's head, and how many connections there may be, in all and from one
// peer address. Connections past a count are closed at once, without a word.

#include <chrono>
#include <cstddef>

namespace service {

struct ConnectionLimits {
  std::chrono::milliseconds handshake{5'000};
  std::chrono::milliseconds request{10'000};  // from a request's first byte to its last
  std::chrono::milliseconds write{5'000};     // per write of the answer
  std::size_t maxHeadBytes = 16 * 1024;       // request line and headers
  std::size_t maxHeadLines = 100;
  std::size_t maxConnections = 1024;
  // A worker idle this long leaves (a few always stay), so an attack's threads do not stay.
  std::chrono::milliseconds idleWorker{30'000};
  std::size_t maxConnectionsPerPeer = 64;
};

}  // namespace service
