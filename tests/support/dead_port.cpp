/*
 * Reserves a loopback port by binding a socket and holding it open until destruction, so the port
 * stays taken throughout.
 */
#include "tests/support/dead_port.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace test_support {

DeadPort::DeadPort(bool listening) {
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // Port 0 lets the kernel choose; getsockname then overwrites the address with the chosen port,
  // in network byte order.
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      (listening && ::listen(fd_, 8) != 0) ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ADD_FAILURE() << "cannot set up a loopback socket";
    return;
  }
  port_ = ntohs(address.sin_port);
}

DeadPort::~DeadPort() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace test_support
