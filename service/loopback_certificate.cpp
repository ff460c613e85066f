/*
 * Builds a throwaway certificate chain in memory and writes the parts a server and its clients
 * need as PEM files. Two fresh key pairs are made, the CA certificate is completed and signed with
 * its own key, and the server certificate is then signed with that same key. The order matters,
 * because the server certificate copies its issuer name and key identifier from the finished CA.
 * Any step that fails ends the whole run with nullopt.
 */
#include "service/loopback_certificate.h"

#include <fcntl.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <system_error>

#include "engine/log.h"

namespace service {

namespace {

struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct X509Free {
  void operator()(X509* cert) const { X509_free(cert); }
};
using Key = std::unique_ptr<EVP_PKEY, PkeyFree>;
using Cert = std::unique_ptr<X509, X509Free>;

// Reports the earliest queued OpenSSL error, then empties the queue so that a later failure does
// not pick up a stale one. A failure outside OpenSSL, such as a file that cannot be opened, may
// leave the queue empty, and the default text is logged. The return type lets a caller write
// `return failed(...)` for its optional.
std::nullopt_t failed(const std::string& step) {
  char detail[256] = "no OpenSSL detail";
  if (unsigned long code = ERR_get_error(); code != 0) {
    ERR_error_string_n(code, detail, sizeof detail);
  }
  ERR_clear_error();
  engine::log::error("service certificate: " + step + ": " + detail);
  return std::nullopt;
}

bool addName(X509_NAME* name, const char* field, const char* value) {
  return X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8,
                                    reinterpret_cast<const unsigned char*>(value), -1, -1,
                                    0) == 1;
}

// Parses `value` in OpenSSL's configuration syntax, where a leading "critical," sets the critical
// flag. The context supplies what the text only refers to: "hash" is computed from the subject's
// public key, and "keyid" is read from the issuer. X509_add_ext stores a copy, so the extension is
// freed here either way.
bool addExtension(X509* subject, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, subject, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  if (!extension) return false;
  bool added = X509_add_ext(subject, extension, -1) == 1;
  X509_EXTENSION_free(extension);
  return added;
}

bool randomSerial(X509* cert) {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return false;
  // Without this a first byte of 0x80 or more would stay in the number at its full value; clearing
  // the bit leaves 127 random bits, which fit 16 bytes of DER without a padding byte.
  bytes[0] &= 0x7f;  // a serial number is a positive integer
  BIGNUM* number = BN_bin2bn(bytes, sizeof bytes, nullptr);
  // X509_get_serialNumber gives the certificate's own integer, which is filled in place, so only
  // the BIGNUM has to be freed.
  bool set = number && BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert)) != nullptr;
  BN_free(number);
  return set;
}

// The unsigned body of a certificate for `key` named `commonName`, valid from an hour ago.
Cert startCertificate(EVP_PKEY* key, const char* commonName, int validDays) {
  // Leaves the issuer, the extensions and the signature to the caller. The signature has to come
  // last, since it covers everything set before it.
  Cert cert(X509_new());
  if (!cert || X509_set_version(cert.get(), X509_VERSION_3) != 1 || !randomSerial(cert.get()) ||
      !X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600L) ||
      !X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400L * validDays) ||
      X509_set_pubkey(cert.get(), key) != 1 ||
      !addName(X509_get_subject_name(cert.get()), "O", "Zarvex reference service") ||
      !addName(X509_get_subject_name(cert.get()), "CN", commonName)) {
    return nullptr;
  }
  return cert;
}

// Opens `path` for writing with the given mode, replacing what was there, so a private key is
// never readable by others even for a moment.
std::FILE* openForWriting(const std::filesystem::path& path, mode_t mode) {
  ::unlink(path.c_str());
  // The mode counts only when open() creates the file; an existing one would keep its old
  // permissions, hence the unlink before.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return nullptr;
  std::FILE* file = ::fdopen(fd, "w");
  // On success the stream owns the descriptor, so it is closed by hand only when fdopen fails.
  if (!file) ::close(fd);
  return file;
}

// Writes the certificate when `cert` is given and otherwise the key, unencrypted, so exactly one
// of the two should be non-null.
bool writePem(const std::filesystem::path& path, mode_t mode, X509* cert, EVP_PKEY* key) {
  std::FILE* file = openForWriting(path, mode);
  if (!file) return false;
  bool written = cert ? PEM_write_X509(file, cert) == 1
                      : PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  // fclose comes first so that the file is closed even after a failed write. Its result counts
  // too, because buffered data may reach the disk only at this point.
  return std::fclose(file) == 0 && written;
}

}  // namespace

std::optional<CertificateFiles> makeLoopbackCertificate(const std::filesystem::path& folder,
                                                        int validDays) {
  std::error_code error;
  // Only a folder created here is narrowed to its owner; one that already exists keeps its
  // permissions.
  if (!std::filesystem::is_directory(folder, error)) {
    std::filesystem::create_directories(folder, error);
    if (error) {
      engine::log::error("service certificate: cannot create " + folder.string() + ": " +
                         error.message());
      return std::nullopt;
    }
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
  }

  // P-256 keys take well under a millisecond to make; RSA would cost each start far more.
  Key caKey(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  Key serverKey(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  if (!caKey || !serverKey) return failed("key generation");

  // The CA names itself as issuer and signs with its own key. "pathlen:0" lets it sign end
  // certificates but no further CA. Its subject key identifier must be present before the server
  // certificate is built, which refers to it.
  Cert ca = startCertificate(caKey.get(), "Zarvex reference service CA", validDays);
  if (!ca || X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get())) != 1 ||
      !addExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE,pathlen:0") ||
      !addExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign") ||
      !addExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash") ||
      X509_sign(ca.get(), caKey.get(), EVP_sha256()) <= 0) {
    return failed("CA certificate");
  }

  Cert server = startCertificate(serverKey.get(), "localhost", validDays);
  // The issuer name must equal the CA's subject name, or clients cannot build the chain. The
  // alternative names list both IP addresses because clients compare an address with IP entries,
  // not with DNS names.
  if (!server || X509_set_issuer_name(server.get(), X509_get_subject_name(ca.get())) != 1 ||
      !addExtension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE") ||
      !addExtension(server.get(), ca.get(), NID_key_usage, "critical,digitalSignature") ||
      !addExtension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth") ||
      !addExtension(server.get(), ca.get(), NID_subject_alt_name,
                    "DNS:localhost,IP:127.0.0.1,IP:::1") ||
      !addExtension(server.get(), ca.get(), NID_authority_key_identifier, "keyid:always") ||
      X509_sign(server.get(), caKey.get(), EVP_sha256()) <= 0) {
    return failed("server certificate");
  }

  CertificateFiles files{(folder / "ca.pem").string(), (folder / "server.pem").string(),
                         (folder / "server-key.pem").string()};
  // Only the server's key is written; the CA key is freed when this function returns.
  if (!writePem(files.caFile, 0644, ca.get(), nullptr) ||
      !writePem(files.certFile, 0644, server.get(), nullptr) ||
      !writePem(files.keyFile, 0600, nullptr, serverKey.get())) {
    return failed("cannot write the PEM files into " + folder.string());
  }
  return files;
}

}  // namespace service
