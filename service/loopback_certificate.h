#pragma once
// A certificate authority of its own and a server certificate for the loopback names
// (localhost, 127.0.0.1, ::1) signed by it, for a service that has no certificate given.
// Clients trust the CA file and nothing else; the CA's key is never written, so nobody can
// issue further certificates under it.

#include <filesystem>
#include <optional>
#include <string>

namespace service {

struct CertificateFiles {
  std::string caFile;    // PEM, the CA certificate clients trust
  std::string certFile;  // PEM, the server certificate
  std::string keyFile;   // PEM, the server's private key, owner-only (0600)
};

// Makes new P-256 keys and certificates valid from an hour ago for `validDays`, and writes
// "ca.pem", "server.pem" and "server-key.pem" into `folder` (created owner-only if missing;
// files there of those names are replaced). nullopt, with one error in the log, when a file
// cannot be written or OpenSSL fails.
std::optional<CertificateFiles> makeLoopbackCertificate(const std::filesystem::path& folder,
                                                        int validDays = 30);

}  // namespace service
