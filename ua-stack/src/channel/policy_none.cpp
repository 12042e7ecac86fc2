/*
 * Implements the policy that neither signs nor encrypts: chunks pass through unchanged, and the
 * certificate, thumbprint and nonce are null.
 */
#include "channel/security_policy.hpp"

namespace ua {

namespace {
class PolicyNone final : public SecurityPolicy {
 public:
  std::string_view uri() const override { return security_policy_none_uri; }
  ByteString sender_certificate() const override { return ByteString(); }
  ByteString receiver_thumbprint() const override { return ByteString(); }
  std::size_t max_body_size(std::size_t chunk_size, std::size_t header_size, bool) const override {
    // Without the comparison, a header longer than the chunk would wrap the unsigned difference.
    return chunk_size > header_size ? chunk_size - header_size : 0;
  }
  std::expected<void, Error> protect(std::vector<std::uint8_t>&, std::size_t, bool) override { return {}; }
  std::expected<std::size_t, Error> unprotect(std::vector<std::uint8_t>& chunk, std::size_t, bool) override {
    // Nothing was appended, so the body runs to the chunk's end.
    return chunk.size();
  }
  ByteString make_nonce() override { return ByteString(); }
};
}  // namespace

std::unique_ptr<SecurityPolicy> make_policy_none() { return std::make_unique<PolicyNone>(); }

// PolicySecured::unprotect also returns this, for every failed check.
Error chunk_security_error() { return Error{status::BadSecurityChecksFailed, "a chunk failed its security check"}; }

}  // namespace ua
