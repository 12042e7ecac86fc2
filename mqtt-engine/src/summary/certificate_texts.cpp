// PEM certificate lists and the wire texts of Sparkplug metric values.
#include "mqtt/engine/certificate_texts.hpp"

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/pem.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>

#include "korv/hex.hpp"
#include "mqtt/engine/summary.hpp"

namespace mqtt::engine {

std::vector<CertificateInfo> describe_pem_certificates(ByteView pem) {
  std::vector<CertificateInfo> out;
  if (pem.empty() || pem.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return out;
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (!bio) return out;
  for (;;) {
    char* name = nullptr;
    char* header = nullptr;
    unsigned char* data = nullptr;
    long length = 0;
    const auto left = BIO_pending(bio);
    if (PEM_read_bio(bio, &name, &header, &data, &length) != 1) {
      // No further block ends the list; a block that does not read (bad base64, a broken end
      // line) is passed over, and the reading goes on after it.
      const bool no_block = ERR_GET_REASON(ERR_peek_last_error()) == PEM_R_NO_START_LINE;
      ERR_clear_error();
      if (no_block || BIO_pending(bio) <= 0 || BIO_pending(bio) >= left) break;
      continue;
    }
    const bool certificate = std::strcmp(name, "CERTIFICATE") == 0 || std::strcmp(name, "X509 CERTIFICATE") == 0 ||
                             std::strcmp(name, "TRUSTED CERTIFICATE") == 0;
    if (certificate && length > 0)
      out.push_back(certificate_fingerprint_text(ByteView(data, static_cast<std::size_t>(length))));
    OPENSSL_free(name);
    OPENSSL_free(header);
    OPENSSL_free(data);
  }
  // The end of the data leaves a "no start line" error on the thread's queue.
  ERR_clear_error();
  BIO_free(bio);
  return out;
}

namespace {
template <class T>
std::string little_endian_hex(T value) {
  std::array<std::uint8_t, sizeof(T)> bytes{};
  std::memcpy(bytes.data(), &value, sizeof(T));
  if constexpr (std::endian::native == std::endian::big) std::reverse(bytes.begin(), bytes.end());
  return korv::hex_pairs_text(bytes);
}
}  // namespace

std::string metric_wire_value_text(const sparkplug::MetricValue& value) {
  using Kind = sparkplug::MetricValue::Kind;
  switch (value.kind) {
    case Kind::Int: return fmt::format("int_value {}", static_cast<std::uint32_t>(value.integer));
    case Kind::Long: return fmt::format("long_value {}", value.integer);
    case Kind::Float: return fmt::format("float_value {}", little_endian_hex(value.f));
    case Kind::Double: return fmt::format("double_value {}", little_endian_hex(value.d));
    case Kind::Boolean: return fmt::format("boolean_value {}", value.integer != 0);
    case Kind::String: return fmt::format("string_value \"{}\"", value.text);
    case Kind::Bytes:
    case Kind::DataSet:
    case Kind::Template:
    case Kind::Extension: return fmt::format("{} bytes", value.bytes.size());
  }
  return {};
}

}  // namespace mqtt::engine
