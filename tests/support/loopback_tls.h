#pragma once
// A throw-away certificate authority and a server certificate for the loopback addresses
// (127.0.0.1, ::1, localhost), written as PEM files into a fresh private folder under the
// system's temp folder. For HTTPS servers in tests and for the reference service, whose clients
// trust caFile() and nothing else. The folder is removed when the object goes.

#include <filesystem>
#include <optional>
#include <string>

namespace test_support {

class LoopbackTls {
 public:
  // Makes new keys and certificates (valid from an hour ago for 7 days). nullopt, with an error
  // in the engine log, when a folder or a file cannot be written or OpenSSL fails.
  static std::optional<LoopbackTls> create();

  ~LoopbackTls();
  LoopbackTls(LoopbackTls&& other) noexcept;
  LoopbackTls& operator=(LoopbackTls&& other) noexcept;
  LoopbackTls(const LoopbackTls&) = delete;
  LoopbackTls& operator=(const LoopbackTls&) = delete;

  const std::filesystem::path& folder() const { return folder_; }
  std::string caFile() const { return (folder_ / "ca.pem").string(); }
  // The server's certificate alone, issued by the CA (no chain to send along).
  std::string serverCertFile() const { return (folder_ / "server.pem").string(); }
  std::string serverKeyFile() const { return (folder_ / "server-key.pem").string(); }

 private:
  explicit LoopbackTls(std::filesystem::path folder) : folder_(std::move(folder)) {}
  std::filesystem::path folder_;
};

}  // namespace test_support
