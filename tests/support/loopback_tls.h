#pragma once
// A throw-away certificate authority and a server certificate for the loopback addresses
// (127.0.0.1, ::1, localhost), written as PEM files into a fresh private folder under the
// system's temp folder. For HTTPS servers in tests and for the reference service, whose clients
// trust caFile() and nothing else. The folder is removed when the object goes.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "tests/support/temp_folder.h"

namespace test_support {

class LoopbackTls {
 public:
  // Makes new keys and certificates (valid from an hour ago for 7 days). nullopt, with an error
  // in the engine log, when a folder or a file cannot be written or OpenSSL fails.
  static std::optional<LoopbackTls> create();

  const std::filesystem::path& folder() const { return folder_.path(); }
  std::string caFile() const { return (folder() / "ca.pem").string(); }
  // The server's certificate alone, issued by the CA (no chain to send along).
  std::string serverCertFile() const { return (folder() / "server.pem").string(); }
  std::string serverKeyFile() const { return (folder() / "server-key.pem").string(); }

 private:
  explicit LoopbackTls(testing_support::TempFolder folder) : folder_(std::move(folder)) {}
  testing_support::TempFolder folder_;
};

}  // namespace test_support
