// The TLS client configuration on OpenSSL 3: suites and groups, trust, client identity, ALPN.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <arpa/inet.h>
#include <fmt/format.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "session/clock.hpp"
#include "transport/stream.hpp"
#include "transport/tls_names.hpp"

namespace mqtt::engine {
namespace {

// Builds the OpenSSL client context for a connection attempt, and supplies the PEM reading and
// name checks around it. build_tls_client_config sets versions and algorithms, then trust, then
// the client identity, then ALPN, and returns the first failure. Certificates pass from
// read_pem_source through pem_sections and certificates_of to parse_der. OpenSSL reports failures
// through a queue kept per thread, so it is cleared at several points to keep an old error from
// being taken for a new one.
constexpr const char* tls13_suites = "TLS_AES_256_GCM_SHA384:TLS_AES_128_GCM_SHA256:TLS_CHACHA20_POLY1305_SHA256";
// TLS 1.2 suites are set by a separate call from the 1.3 ones. All of these use ECDHE with an AEAD
// cipher, so a broker limited to RSA key exchange or CBC suites fails the handshake.
constexpr const char* tls12_suites =
    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-ECDSA-CHACHA20-POLY1305:"
    "ECDHE-RSA-AES256-GCM-SHA384:ECDHE-RSA-AES128-GCM-SHA256:ECDHE-RSA-CHACHA20-POLY1305";
constexpr const char* tls_groups = "X25519:P-256:P-384";

// Takes the oldest queued error and discards the rest, so it works once per failure and must run
// before anything else clears the queue.
std::string openssl_error_text() {
  const unsigned long e = ERR_get_error();
  ERR_clear_error();
  if (e == 0) return "unknown error";
  char buf[256];
  ERR_error_string_n(e, buf, sizeof buf);
  const char* reason = ERR_reason_error_string(e);
  return reason ? std::string(reason) : std::string(buf);
}

SessionError local(std::string text, bool no_retry = true) {
  return new_session_error(SessionErrorKind::Local, std::move(text), no_retry);
}

// One decoded block: the label from its BEGIN line, the header lines that legacy encrypted keys
// carry (usually empty), and the bytes after base64 decoding.
struct PemSection {
  std::string name;
  std::string header;
  Bytes data;
};

// Every PEM section in order; the error text of the reader for a malformed one.
std::expected<std::vector<PemSection>, std::string> pem_sections(const Bytes& pem) {
  std::vector<PemSection> out;
  if (pem.empty()) return out;
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (!bio) return std::unexpected(std::string("out of memory"));
  ERR_clear_error();
  for (;;) {
    char* name = nullptr;
    char* header = nullptr;
    unsigned char* data = nullptr;
    long len = 0;
    if (PEM_read_bio(bio, &name, &header, &data, &len) != 1) {
      const unsigned long e = ERR_peek_last_error();
      ERR_clear_error();
      // Input without any PEM block also ends here and gives an empty list, not an error; callers
      // check for that themselves.
      if (ERR_GET_REASON(e) == PEM_R_NO_START_LINE) break;  // the end of the data
      BIO_free(bio);
      char buf[256];
      const char* reason = ERR_reason_error_string(e);
      ERR_error_string_n(e, buf, sizeof buf);
      return std::unexpected(reason ? std::string(reason) : std::string(buf));
    }
    out.push_back(PemSection{name, header ? header : "", Bytes(data, data + len)});
    OPENSSL_free(name);
    OPENSSL_free(header);
    OPENSSL_free(data);
  }
  BIO_free(bio);
  return out;
}

std::vector<Bytes> certificates_of(const std::vector<PemSection>& sections) {
  std::vector<Bytes> out;
  for (const auto& s : sections)
    if (s.name == "CERTIFICATE") out.push_back(s.data);
  return out;
}

// The caller owns the result and must free it. On null, OpenSSL's error is still queued for
// openssl_error_text.
X509* parse_der(const Bytes& der) {
  const unsigned char* p = der.data();
  return d2i_X509(nullptr, &p, static_cast<long>(der.size()));
}

std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

// SSL_CERT_FILE and SSL_CERT_DIR replace the default roots when set; what cannot be read is
// skipped.
void load_system_roots(SSL_CTX* ctx) {
  const auto file = env("SSL_CERT_FILE");
  std::vector<std::filesystem::path> dirs;
  if (const auto d = env("SSL_CERT_DIR")) {
    std::stringstream ss(*d);
    std::string item;
    while (std::getline(ss, item, ':'))
      if (!item.empty()) dirs.emplace_back(item);
  }
  if (!file && dirs.empty()) {
    SSL_CTX_set_default_verify_paths(ctx);
    ERR_clear_error();
    return;
  }
  std::vector<std::filesystem::path> files;
  if (file) files.emplace_back(*file);
  for (const auto& d : dirs) {
    std::error_code ec;
    // Subdirectories are not entered. A listing error ends this directory but keeps the files
    // already found.
    for (std::filesystem::directory_iterator it(d, ec), end; !ec && it != end; it.increment(ec))
      if (it->is_regular_file(ec)) files.push_back(it->path());
  }
  // Certificate directories often hold hash-named links to the same files, so repeats are dropped
  // by comparing the DER bytes.
  std::set<Bytes> seen;
  X509_STORE* store = SSL_CTX_get_cert_store(ctx);
  for (const auto& f : files) {
    auto bytes = read_pem_source(PemFile{f});
    if (!bytes) continue;
    auto sections = pem_sections(*bytes);
    if (!sections) continue;
    for (auto& der : certificates_of(*sections)) {
      if (!seen.insert(der).second) continue;
      if (X509* x = parse_der(der)) {
        X509_STORE_add_cert(store, x);
        // The store holds its own reference, so this releases only ours.
        X509_free(x);
      }
    }
  }
  ERR_clear_error();
}

// Both optionals are dereferenced unchecked; build_tls_client_config calls this only when
// certificate and key are both set.
std::expected<void, SessionError> use_client_identity(SSL_CTX* ctx, const TlsOptions& o) {
  auto chain = read_pem_certificates(*o.client_cert, "client certificate");
  if (!chain) return std::unexpected(chain.error());
  auto key_bytes = read_pem_source(*o.client_key);
  if (!key_bytes) return std::unexpected(key_bytes.error());
  auto sections = pem_sections(*key_bytes);
  if (!sections) return std::unexpected(local(fmt::format("client key: not a PEM private key ({})", sections.error())));
  // The first unencrypted private key; an encrypted one (PKCS #8 or a legacy section with an
  // ENCRYPTED header) is passed over like any other kind, since nothing supplies its phrase.
  const PemSection* key = nullptr;
  for (const auto& s : *sections) {
    if (s.header.find("ENCRYPTED") != std::string::npos) continue;
    if (s.name == "PRIVATE KEY" || s.name == "RSA PRIVATE KEY" || s.name == "EC PRIVATE KEY") {
      key = &s;
      break;
    }
  }
  if (!key) return std::unexpected(local("client key: not a PEM private key (no items found)"));
  const unsigned char* p = key->data.data();
  // Works out the key type from the DER itself, so PKCS #8 and the older RSA and EC forms all go
  // through this one call.
  EVP_PKEY* pkey = d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(key->data.size()));
  if (!pkey) return std::unexpected(local(fmt::format("client certificate and key: {}", openssl_error_text())));
  bool ok = true;
  for (std::size_t i = 0; i < chain->size() && ok; ++i) {
    X509* x = parse_der((*chain)[i]);
    if (!x) {
      ok = false;
      break;
    }
    // Order in the PEM matters: the first certificate is the client's own, the others are sent as
    // its chain. Both calls take their own reference, so x is freed either way.
    ok = (i == 0 ? SSL_CTX_use_certificate(ctx, x) : SSL_CTX_add1_chain_cert(ctx, x)) == 1;
    X509_free(x);
  }
  // The key is set after the certificate and then checked against it, so a mismatched pair fails
  // here and not during a handshake.
  if (ok) ok = SSL_CTX_use_PrivateKey(ctx, pkey) == 1 && SSL_CTX_check_private_key(ctx) == 1;
  EVP_PKEY_free(pkey);
  if (!ok) return std::unexpected(local(fmt::format("client certificate and key: {}", openssl_error_text())));
  return {};
}

}  // namespace

// inet_pton needs a terminated string, hence the copy; 16 bytes hold an IPv6 address, the larger
// of the two. Brackets, as in "[::1]", are not accepted.
bool is_ip_literal(std::string_view name) {
  const std::string s(name);
  unsigned char buf[16];
  return inet_pton(AF_INET, s.c_str(), buf) == 1 || inet_pton(AF_INET6, s.c_str(), buf) == 1;
}

bool is_dns_name(std::string_view name) {
  // One trailing dot marks a fully qualified name and is dropped before the length check.
  if (!name.empty() && name.back() == '.') name.remove_suffix(1);
  if (name.empty() || name.size() > 253) return false;
  std::size_t start = 0;
  // The bound includes name.size() so that an empty last label is seen: "a.." is cut to "a.", the
  // second round starts at 2, equal to the size, and the empty label fails. For "ab.c" start goes
  // 0, 3, 5 and the loop ends.
  while (start <= name.size()) {
    const std::size_t end = std::min(name.find('.', start), name.size());
    const std::string_view label = name.substr(start, end - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (char c : label)
      if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')) return false;
    start = end + 1;
  }
  return true;
}

std::expected<Bytes, SessionError> read_pem_source(const PemSource& source) {
  if (const auto* inline_pem = std::get_if<PemInline>(&source)) return inline_pem->pem;
  const auto& path = std::get<PemFile>(source).path;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(local(fmt::format("cannot read {}: {}", path.string(), std::strerror(errno))));
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return std::unexpected(local(fmt::format("cannot read {}: {}", path.string(), std::strerror(errno))));
  const std::string s = ss.str();
  return Bytes(s.begin(), s.end());
}

// The label only opens the error texts, as in "CA: no certificate in the PEM". A successful result
// holds at least one certificate, though its DER has not been parsed yet.
std::expected<std::vector<Bytes>, SessionError> read_pem_certificates(const PemSource& source, std::string_view label) {
  auto bytes = read_pem_source(source);
  if (!bytes) return std::unexpected(bytes.error());
  auto sections = pem_sections(*bytes);
  if (!sections) return std::unexpected(local(fmt::format("{}: not a PEM certificate ({})", label, sections.error())));
  auto certs = certificates_of(*sections);
  if (certs.empty()) return std::unexpected(local(fmt::format("{}: no certificate in the PEM", label)));
  return certs;
}

std::expected<std::shared_ptr<asio::ssl::context>, SessionError> build_tls_client_config(const TlsOptions& o) {
  ERR_clear_error();
  std::shared_ptr<asio::ssl::context> ctx;
  try {
    ctx = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_client);
  } catch (const std::system_error& e) {
    // Failures to set up the context leave retrying allowed, unlike the errors in configured files
    // below.
    return std::unexpected(local(fmt::format("TLS: {}", e.what()), false));
  }
  SSL_CTX* c = ctx->native_handle();
  // Only the exact text "1.3" raises the minimum; an absent or different value means TLS 1.2.
  const int min_version = o.min_version == std::optional<std::string>("1.3") ? TLS1_3_VERSION : TLS1_2_VERSION;
  if (SSL_CTX_set_min_proto_version(c, min_version) != 1 || SSL_CTX_set_max_proto_version(c, TLS1_3_VERSION) != 1 ||
      SSL_CTX_set_ciphersuites(c, tls13_suites) != 1 || SSL_CTX_set_cipher_list(c, tls12_suites) != 1 ||
      SSL_CTX_set1_groups_list(c, tls_groups) != 1)
    return std::unexpected(local(fmt::format("TLS: {}", openssl_error_text()), false));
  // A TCP close without close_notify (a broker that crashed) is an end of stream, not an
  // alert, so the session reconnects.
  SSL_CTX_set_options(c, SSL_OP_IGNORE_UNEXPECTED_EOF);
  if (!o.verify) {
    // The handshake then goes on whatever the chain looks like, and neither the configured CA nor
    // the system roots are read.
    SSL_CTX_set_verify(c, SSL_VERIFY_NONE, nullptr);
  } else {
    SSL_CTX_set_verify(c, SSL_VERIFY_PEER, nullptr);
    // A configured CA replaces the system roots and does not add to them. One certificate that
    // fails to load ends the attempt, while load_system_roots skips such entries.
    if (o.ca) {
      auto certs = read_pem_certificates(*o.ca, "CA");
      if (!certs) return std::unexpected(certs.error());
      X509_STORE* store = SSL_CTX_get_cert_store(c);
      for (const auto& der : *certs) {
        X509* x = parse_der(der);
        const bool added = x && X509_STORE_add_cert(store, x) == 1;
        if (x) X509_free(x);
        if (!added) return std::unexpected(local(fmt::format("CA certificate: {}", openssl_error_text())));
      }
    } else {
      load_system_roots(c);
    }
  }
  // True when exactly one of the two is set.
  if (o.client_cert.has_value() != o.client_key.has_value())
    return std::unexpected(local("mutual TLS needs both a client certificate and its key"));
  if (o.client_cert)
    if (auto r = use_client_identity(c, o); !r) return std::unexpected(r.error());
  if (!o.alpn.empty()) {
    Bytes wire;
    for (const auto& p : o.alpn) {
      // ALPN puts a one-byte length before each name, so "mqtt" becomes 04 6D 71 74 74. Empty
      // names and those over 255 bytes cannot be written this way and are left out.
      if (p.empty() || p.size() > 255) continue;
      wire.push_back(static_cast<std::uint8_t>(p.size()));
      wire.insert(wire.end(), p.begin(), p.end());
    }
    SSL_CTX_set_alpn_protos(c, wire.data(), static_cast<unsigned int>(wire.size()));
  }
  ERR_clear_error();
  return ctx;
}

}  // namespace mqtt::engine
