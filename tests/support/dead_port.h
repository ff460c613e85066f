#pragma once
// A loopback TCP socket on a port the OS picked, for a peer that never answers. Not listening, a
// connection to it is refused; listening, the kernel accepts connections into the backlog and
// nobody ever reads them.

#include <string>

namespace test_support {

class DeadPort {
 public:
  explicit DeadPort(bool listening);
  ~DeadPort();
  DeadPort(const DeadPort&) = delete;
  DeadPort& operator=(const DeadPort&) = delete;
  std::string baseUrl() const { return "https://127.0.0.1:" + std::to_string(port_); }
  std::string url() const { return baseUrl() + "/"; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace test_support
