// What a peer's bytes reach in the security layer: certificate chains and PEM texts as the
// readers take them, and OPN, MSG and CLO chunks as the secured policies unprotect them in the
// server role. The first byte picks the reader, the policy and the mode; nothing may crash and
// a chunk that passes must leave its body inside the chunk.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "channel/policy_table.hpp"
#include "channel/security_policy.hpp"
#include "transport/chunks.hpp"
#include "ua/pki/maker.hpp"

namespace {

// One small pair plays both ends: each run of the replaying main makes it afresh, and a larger
// key takes longer to make than the fuzzer allows a run.
const ua::CertificateAndKey& pair() {
  static const ua::CertificateAndKey p = [] {
    ua::CertificateRequest r;
    r.key_bits = 1024;
    r.common_name = "fuzz";
    r.application_uri = "urn:fuzz";
    auto made = ua::make_self_signed_certificate(r);
    if (!made) std::abort();
    return std::move(*made);
  }();
  return p;
}

void unprotect(std::span<const std::uint8_t> input, std::uint8_t selector) {
  const auto rows = ua::secured_policy_rows();
  const auto& row = rows[(selector >> 2) % rows.size()];
  const auto mode = (selector & 0x40) ? ua::MessageSecurityMode::Sign : ua::MessageSecurityMode::SignAndEncrypt;
  auto policy = ua::make_security_policy(row.uri, mode, {pair().certificate, pair().key, std::nullopt},
                                         ua::PolicyRole::Server);
  if (!policy) std::abort();
  (*policy)->set_peer_certificate(pair().certificate);
  const ua::ByteString nonce(std::vector<std::uint8_t>(row.nonce_length, 0x5A));
  if (!(*policy)->add_token(1, nonce, nonce)) std::abort();
  std::vector<std::uint8_t> chunk(input.begin(), input.end());
  auto parsed = ua::parse_secure_chunk(chunk);
  if (!parsed || parsed->security_header_end > chunk.size()) return;
  auto end = (*policy)->unprotect(chunk, parsed->security_header_end, parsed->type == ua::MessageType::Open);
  if (end && (*end > chunk.size() || *end < parsed->security_header_end + 8)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t selector = data[0];
  const std::span<const std::uint8_t> input(data + 1, size - 1);
  const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
  switch (selector & 3) {
    case 0: {
      auto chain = ua::split_chain(input);
      if (chain) (void)chain->leaf.common_name();
      break;
    }
    case 1: {
      auto c = ua::Certificate::from_pem(text);
      if (c) (void)c->thumbprint_hex();
      auto k = ua::PrivateKey::from_pem(text);
      if (k && c) (void)k->belongs_to(*c);
      break;
    }
    default: unprotect(input, selector); break;
  }
  return 0;
}
