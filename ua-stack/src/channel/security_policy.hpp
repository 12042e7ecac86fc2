#pragma once
#include <cstdint>
#include <expected>
#include <memory>
#include <string_view>
#include <vector>

#include "ua/types/error.hpp"
#include "ua/types/strings.hpp"

namespace ua {

inline constexpr std::string_view security_policy_none_uri = "http://opcfoundation.org/UA/SecurityPolicy#None";

// How a secure channel protects its chunks. A chunk arrives here complete with its headers and
// sequence header; `protect` appends padding and signature and encrypts in place, `unprotect`
// reverses that and returns where the plaintext ends.
class SecurityPolicy {
 public:
  virtual ~SecurityPolicy() = default;
  virtual std::string_view uri() const = 0;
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
};

std::unique_ptr<SecurityPolicy> make_policy_none();
// The policy for a URI, or Bad_SecurityPolicyRejected when the stack does not speak it.
std::expected<std::unique_ptr<SecurityPolicy>, Error> make_security_policy(std::string_view uri);

}  // namespace ua
