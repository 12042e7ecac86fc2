// A secured session against the stack's own server role: the channel works both ways, and the
// client refuses a server whose certificate, signature, nonce or chunks are not right.
#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <fstream>

#include "channel/policy_table.hpp"
#include "crypto/crypto.hpp"
#include "korv_test/temp_dir.hpp"
#include "korv_test/ua_run.hpp"
#include "korv_test/ua_script_server.hpp"
#include "ua/pki/maker.hpp"
#include "ua/session.hpp"

namespace ua {
namespace {

using ua_test::run;
using ua_test::ScriptServer;

CertificateAndKey pair_of(int bits, const std::string& uri) {
  CertificateRequest r;
  r.key_bits = bits;
  r.common_name = uri;
  r.application_uri = uri;
  auto made = make_self_signed_certificate(r);
  if (!made) std::abort();
  return std::move(*made);
}

struct Pairs {
  CertificateAndKey client = pair_of(2048, ClientConfig().application_uri);
  CertificateAndKey server = pair_of(2048, "urn:korvel:test:script");
  CertificateAndKey small_server = pair_of(1024, "urn:korvel:test:script");
  static const Pairs& get() {
    static const Pairs p;
    return p;
  }
};

// Forwards to a real policy, with faults a test turns on.
class FaultyPolicy final : public SecurityPolicy {
 public:
  explicit FaultyPolicy(std::unique_ptr<SecurityPolicy> inner) : inner_(std::move(inner)) {}
  bool no_sender_certificate = false;
  bool flip_messages = false;
  std::string_view uri() const override { return inner_->uri(); }
  MessageSecurityMode mode() const override { return inner_->mode(); }
  ByteString sender_certificate() const override {
    return no_sender_certificate ? ByteString() : inner_->sender_certificate();
  }
  ByteString receiver_thumbprint() const override { return inner_->receiver_thumbprint(); }
  std::size_t max_body_size(std::size_t c, std::size_t h, bool a) const override { return inner_->max_body_size(c, h, a); }
  std::expected<void, Error> protect(std::vector<std::uint8_t>& chunk, std::size_t end, bool asymmetric) override {
    auto r = inner_->protect(chunk, end, asymmetric);
    if (flip_messages && !asymmetric) chunk[chunk.size() / 2] ^= 0x20;
    return r;
  }
  std::expected<std::size_t, Error> unprotect(std::vector<std::uint8_t>& chunk, std::size_t end, bool a) override {
    return inner_->unprotect(chunk, end, a);
  }
  ByteString make_nonce() override { return inner_->make_nonce(); }
  std::size_t nonce_length() const override { return inner_->nonce_length(); }
  void set_peer_certificate(Certificate c) override { inner_->set_peer_certificate(std::move(c)); }
  const Certificate* peer_certificate() const override { return inner_->peer_certificate(); }
  std::expected<void, Error> add_token(std::uint32_t id, const ByteString& c, const ByteString& s) override {
    return inner_->add_token(id, c, s);
  }

 private:
  std::unique_ptr<SecurityPolicy> inner_;
};

struct Fault {
  bool no_sender_certificate = false;
  bool flip_messages = false;
  bool bad_signature = false;
  std::size_t nonce_length = 32;
  bool small_key = false;
  bool untrusted = false;
};

// Runs a session against a secured script server; the first error of its event stream, or
// nothing when it connected and read.
struct SecuredRun {
  korv_test::TempDir pki{"ua-secured-client"};
  korv_test::TempDir files{"ua-secured-files"};
  std::optional<Error> error;
  ByteString chain;  // what the session kept of the server's certificate

  SecuredRun(const std::string& policy, MessageSecurityMode mode, Fault fault) {
    const auto& p = Pairs::get();
    const auto& server_pair = fault.small_key ? p.small_server : p.server;
    const auto uri = std::string("http://opcfoundation.org/UA/SecurityPolicy#") + policy;
    const PolicyRow* row = find_policy_row(uri);
    asio::io_context io;
    ScriptServer server(io);
    server.set_policy_factory([&]() -> std::unique_ptr<SecurityPolicy> {
      auto inner = make_security_policy(uri, mode, {server_pair.certificate, server_pair.key, std::nullopt},
                                        PolicyRole::Server);
      auto faulty = std::make_unique<FaultyPolicy>(std::move(*inner));
      faulty->no_sender_certificate = fault.no_sender_certificate;
      faulty->flip_messages = fault.flip_messages;
      return faulty;
    });
    server.set_script([&](SecureChannel& channel, std::uint32_t id, const SecureChannel::Message& m) {
      const auto tid = read_message_type(m.body);
      if (tid.id != CreateSessionRequest::binary_encoding_id) return false;
      auto req = decode_message_body<CreateSessionRequest>(m.body, tid.body_start);
      CreateSessionResponse r;
      r.response_header.request_handle = req->request_header.request_handle;
      r.session_id = NodeId(1, std::uint32_t{77});
      r.authentication_token = NodeId(1, ByteString::from_text("token"));
      r.server_nonce = ByteString(std::vector<std::uint8_t>(fault.nonce_length, 9));
      r.server_certificate = ByteString(server_pair.certificate.der());
      auto data = req->client_certificate.bytes();
      data.insert(data.end(), req->client_nonce.bytes().begin(), req->client_nonce.bytes().end());
      if (fault.bad_signature) data.push_back(0);
      r.server_signature.algorithm = String(rsa_signature_uri(row->asymmetric_signature));
      r.server_signature.signature = ByteString(*rsa_sign(server_pair.key.key(), row->asymmetric_signature, data));
      ua_test::respond(channel, id, r);
      return true;
    });
    auto endpoint = server.endpoint();
    endpoint.security_policy_uri = String(uri);
    endpoint.security_mode = mode;
    endpoint.server_certificate = ByteString(server_pair.certificate.der());
    std::filesystem::create_directories(pki.path() / "trusted");
    if (!fault.untrusted) {
      const auto& der = server_pair.certificate.der();
      std::ofstream(trusted_certificate_path(pki.path(), der), std::ios::binary)
          .write(reinterpret_cast<const char*>(der.data()), static_cast<std::streamsize>(der.size()));
    }
    std::ofstream(files / "own.der", std::ios::binary)
        .write(reinterpret_cast<const char*>(p.client.certificate.der().data()),
               static_cast<std::streamsize>(p.client.certificate.der().size()));
    std::ofstream(files / "own.key") << p.client.key.pem();
    ClientConfig config;
    config.certificate_path = files / "own.der";
    config.private_key_path = files / "own.key";
    config.pki_folder = pki.path();
    run(io, [&]() -> asio::awaitable<void> {
      auto session = Session::create(io, config, endpoint);
      if (!session) {
        error = session.error();
        co_return;
      }
      (void)co_await session->next_event();
      auto connected = co_await session->next_event();
      if (!connected || connected->kind != SessionEvent::Kind::Connected) {
        error = connected ? connected->error : Error{status::BadUnexpectedError, "no event"};
        co_return;
      }
      chain = session->server_certificate_chain();
      ReadRequest read;
      read.nodes_to_read.push_back(ReadValueId{});
      auto r = co_await session->read(read);
      if (!r) error = r.error();
      co_await session->disconnect();
    });
  }
};

TEST(SecuredChannel, TheStacksOwnServerRoleAnswersEveryPolicyAndMode) {
  for (const auto& row : secured_policy_rows())
    for (auto mode : {MessageSecurityMode::Sign, MessageSecurityMode::SignAndEncrypt}) {
      SecuredRun r(std::string(row.name), mode, {});
      EXPECT_FALSE(r.error) << row.name << " " << static_cast<int>(mode) << ": " << r.error->message();
      EXPECT_EQ(r.chain.bytes(), Pairs::get().server.certificate.der());
    }
}

TEST(SecuredChannel, WhatTheClientRefusesOfAServer) {
  struct Case {
    const char* what;
    Fault fault;
    std::string message;
  };
  const Case cases[] = {
      {"a tampered response", {.flip_messages = true}, "Bad_SecurityChecksFailed: a chunk failed its security check"},
      {"no sender certificate", {.no_sender_certificate = true},
       "Bad_CertificateInvalid: the OpenSecureChannel response carries no sender certificate"},
      {"a wrong ServerSignature", {.bad_signature = true},
       "Bad_ApplicationSignatureInvalid: the CreateSession response's ServerSignature does not verify"},
      {"a short server nonce", {.nonce_length = 16}, "Bad_NonceInvalid: the server nonce has 16 bytes, fewer than 32"},
      {"a small server key", {.small_key = true},
       "Bad_CertificateInvalid: the server's key of 1024 bits is outside 2048 to 4096 bits, which Basic256Sha256 allows"},
      {"an untrusted server", {.untrusted = true},
       "Bad_CertificateUntrusted: the server's certificate is not one the client trusts"},
  };
  for (const auto& c : cases) {
    SecuredRun r("Basic256Sha256", MessageSecurityMode::SignAndEncrypt, c.fault);
    ASSERT_TRUE(r.error) << c.what;
    EXPECT_EQ(r.error->message(), c.message) << c.what;
    EXPECT_EQ(r.error->side, ErrorSide::Here) << c.what << ": the client's own check";
    const auto rejected = r.pki.path() / "rejected";
    const bool filed = std::filesystem::exists(rejected) && !std::filesystem::is_empty(rejected);
    EXPECT_EQ(filed, c.fault.untrusted) << c.what;
    if (filed) {
      const auto path = rejected_certificate_path(r.pki.path(), Pairs::get().server.certificate.der());
      ASSERT_TRUE(std::filesystem::exists(path));
      EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
                std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
  }
}

}  // namespace
}  // namespace ua
