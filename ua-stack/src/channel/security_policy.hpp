#pragma once
// The plug-in interface by which a secure channel protects its chunks, in either role, and the
// factory that makes the policy of a URI and mode.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "ua/pki/certificate.hpp"
#include "ua/pki/private_key.hpp"
#include "ua/types/error.hpp"
#include "ua/types/generated.hpp"
#include "ua/types/strings.hpp"

namespace ua {

inline constexpr std::string_view security_policy_none_uri = "http://opcfoundation.org/UA/SecurityPolicy#None";

enum class PolicyRole : std::uint8_t { Client, Server };

// What a secured policy works with: the own pair, and the peer's certificate when it is known
// before the first chunk (the client knows the server's from the endpoint).
struct PolicyCredentials {
  std::optional<Certificate> own_certificate;
  std::optional<PrivateKey> own_key;
  std::optional<Certificate> peer_certificate;
};

// How a secure channel protects its chunks. A chunk arrives here complete with its headers and
// sequence header, its MessageSize the plaintext's; `protect` appends padding and signature,
// encrypts and writes the final MessageSize; `unprotect` decrypts and verifies in place and
// returns where the plaintext body ends. OPN chunks use the asymmetric algorithms, MSG and CLO
// the keys of the token their header names.
class SecurityPolicy {
 public:
  virtual ~SecurityPolicy() = default;
  virtual std::string_view uri() const = 0;
  virtual MessageSecurityMode mode() const { return MessageSecurityMode::None; }
  // A server learns the mode from the OPN request, after its policy was chosen.
  virtual void set_mode(MessageSecurityMode) {}
  // The certificate sent in the asymmetric header, and the thumbprint of the peer's.
  virtual ByteString sender_certificate() const = 0;
  virtual ByteString receiver_thumbprint() const = 0;
  // Room the protection adds to a chunk of at most `chunk_size` bytes whose headers take
  // `header_size` bytes: the largest body that fits.
  virtual std::size_t max_body_size(std::size_t chunk_size, std::size_t header_size, bool asymmetric) const = 0;
  virtual std::expected<void, Error> protect(std::vector<std::uint8_t>& chunk, std::size_t security_header_end,
                                             bool asymmetric) = 0;
  virtual std::expected<std::size_t, Error> unprotect(std::vector<std::uint8_t>& chunk,
                                                      std::size_t security_header_end, bool asymmetric) = 0;
  // Nonce for OpenSecureChannel; empty under None.
  virtual ByteString make_nonce() = 0;
  virtual std::size_t nonce_length() const { return 0; }

  // The peer's certificate: the server's from the endpoint, then the OPN response's sender (a
  // client), or the OPN request's sender (a server).
  virtual void set_peer_certificate(Certificate) {}
  virtual const Certificate* peer_certificate() const { return nullptr; }
  // Derives the signing and encrypting keys of a token from both nonces. Chunks of an older
  // token are still read until one of this token arrives.
  virtual std::expected<void, Error> add_token(std::uint32_t /*token_id*/, const ByteString& /*client_nonce*/,
                                               const ByteString& /*server_nonce*/) {
    return {};
  }
};

std::unique_ptr<SecurityPolicy> make_policy_none();
// The policy for a URI and mode, or Bad_SecurityPolicyRejected when the stack does not speak
// it. A secured one needs the own certificate and key.
std::expected<std::unique_ptr<SecurityPolicy>, Error> make_security_policy(
    std::string_view uri, MessageSecurityMode mode = MessageSecurityMode::None, PolicyCredentials credentials = {},
    PolicyRole role = PolicyRole::Client);

// The text of every refused chunk.
Error chunk_security_error();

}  // namespace ua
