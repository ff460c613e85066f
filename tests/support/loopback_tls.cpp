/*
 * Builds a two-level certificate chain in memory and then writes it out as PEM. create() takes a
 * fresh folder, makes one key for the CA and one for the server, lets the CA sign itself and then
 * the server certificate, and writes files only once both certificates exist. The helpers signal
 * failure with null or false, which create() turns into a logged nullopt through fail(). OpenSSL
 * objects sit in unique_ptr aliases, so an early return releases them.
 */
#include "tests/support/loopback_tls.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <utility>
#include <vector>

#include "engine/log.h"

namespace test_support {

namespace {

// The free function is a template argument, so the aliases below need no function pointer stored
// beside the object.
template <auto Free>
struct Deleter {
  template <typename T>
  void operator()(T* p) const {
    Free(p);
  }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO_free_all>>;
using ExtPtr = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION_free>>;

// Returning nullopt_t lets a caller write `return fail(...)`. ERR_get_error takes the oldest
// queued error, usually the nearest to the cause; the rest are cleared so they cannot be reported
// against a later OpenSSL call on this thread.
std::nullopt_t fail(const std::string& what) {
  unsigned long code = ERR_get_error();
  char detail[256] = "no detail";
  if (code != 0) ERR_error_string_n(code, detail, sizeof detail);
  ERR_clear_error();
  engine::log::error("loopback tls: " + what + ": " + detail);
  return std::nullopt;
}

// P-256 keys are made in well under a millisecond, where RSA would cost a test tens of them.
KeyPtr makeKey() {
  return KeyPtr(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
}

// The context supplies what values such as "hash" and "keyid:always" are computed from: the
// subject's public key and the issuer's own key identifier. Both must be in place before this is
// called. X509_add_ext stores a copy, so `ext` is still freed here.
bool addExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  ExtPtr ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
  return ext && X509_add_ext(cert, ext.get(), -1) == 1;
}

bool setName(X509_NAME* name, const char* commonName) {
  return X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                                    reinterpret_cast<const unsigned char*>("Zarvex tests"), -1, -1,
                                    0) == 1 &&
         X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                    reinterpret_cast<const unsigned char*>(commonName), -1, -1,
                                    0) == 1;
}

// A certificate for `key` named `commonName`, signed by `issuerKey` under `issuer` (itself when
// issuer is null, making a self-signed CA).
CertPtr makeCert(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey,
                 const std::vector<std::pair<int, const char*>>& extensions) {
  CertPtr cert(X509_new());
  if (!cert) return nullptr;
  unsigned char serial[16];
  if (RAND_bytes(serial, sizeof serial) != 1) return nullptr;
  serial[0] &= 0x7f;  // serial numbers are positive
  BIGNUM* serialNumber = BN_bin2bn(serial, sizeof serial, nullptr);
  // Given a destination, BN_to_ASN1_INTEGER fills the certificate's own serial field, so there is
  // no new object to free.
  bool ok = serialNumber && BN_to_ASN1_INTEGER(serialNumber, X509_get_serialNumber(cert.get()));
  BN_free(serialNumber);
  // Once `ok` is false the later steps are skipped, which keeps the first error the one that is
  // logged. Both times are offsets in seconds from now: -3600 and 604800.
  ok = ok && X509_set_version(cert.get(), X509_VERSION_3) == 1 &&
       X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60L * 60) &&
       X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 60 * 60) &&
       X509_set_pubkey(cert.get(), key) == 1 &&
       setName(X509_get_subject_name(cert.get()), commonName);
  // A self-signed certificate reads its issuer name from itself, so the subject has to be set
  // before this point.
  X509* signer = issuer ? issuer : cert.get();
  ok = ok && X509_set_issuer_name(cert.get(), X509_get_subject_name(signer)) == 1;
  for (const auto& [nid, value] : extensions) {
    ok = ok && addExtension(cert.get(), signer, nid, value);
  }
  // The signature covers all the fields and extensions, so it comes last. X509_sign returns the
  // signature's length, hence the test for > 0.
  ok = ok && X509_sign(cert.get(), issuerKey, EVP_sha256()) > 0;
  return ok ? std::move(cert) : nullptr;
}

bool writeCert(const std::filesystem::path& path, X509* cert) {
  BioPtr bio(BIO_new_file(path.c_str(), "w"));
  return bio && PEM_write_bio_X509(bio.get(), cert) == 1;
}

// With no cipher and no passphrase callback the key is written unencrypted, so a server can load
// it without a prompt.
bool writeKey(const std::filesystem::path& path, EVP_PKEY* key) {
  BioPtr bio(BIO_new_file(path.c_str(), "w"));
  return bio &&
         PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
}

}  // namespace

std::optional<LoopbackTls> LoopbackTls::create() {
  std::string why;
  std::optional<testing_support::TempFolder> folder =
      testing_support::TempFolder::tryMake("zarvex-tls", why);
  if (!folder) {
    engine::log::error("loopback tls: " + why);
    return std::nullopt;
  }
  // From here on the object owns the folder and removes it on every way out.
  LoopbackTls tls{std::move(*folder)};

  KeyPtr caKey = makeKey();
  KeyPtr serverKey = makeKey();
  if (!caKey || !serverKey) return fail("key generation failed");

  CertPtr ca = makeCert(caKey.get(), "Zarvex loopback test CA", nullptr, caKey.get(),
                        {{NID_basic_constraints, "critical,CA:TRUE"},
                         {NID_key_usage, "critical,keyCertSign,cRLSign"},
                         {NID_subject_key_identifier, "hash"}});
  if (!ca) return fail("CA certificate");

  // Clients match the host they dialled against the alternative names, so an address URL needs its
  // IP entry; the common name alone would not do. The authority key identifier is taken from the
  // CA's subject key identifier, so the CA must be complete first.
  CertPtr server = makeCert(serverKey.get(), "localhost", ca.get(), caKey.get(),
                            {{NID_basic_constraints, "critical,CA:FALSE"},
                             {NID_key_usage, "critical,digitalSignature"},
                             {NID_ext_key_usage, "serverAuth"},
                             {NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1,IP:::1"},
                             {NID_subject_key_identifier, "hash"},
                             {NID_authority_key_identifier, "keyid:always"}});
  if (!server) return fail("server certificate");

  if (!writeCert(tls.caFile(), ca.get()) || !writeCert(tls.serverCertFile(), server.get()) ||
      !writeKey(tls.serverKeyFile(), serverKey.get())) {
    return fail("cannot write the PEM files into " + tls.folder().string());
  }
  // The return moves `tls`, which empties the local's folder path, so its destructor leaves the
  // new files alone.
  return tls;
}

}  // namespace test_support
