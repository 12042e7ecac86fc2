// PKCS#8 "ENCRYPTED PRIVATE KEY" blocks: PBES2 with PBKDF2 (HMAC-SHA1 to HMAC-SHA512) or scrypt
// and AES-CBC. PBES1 and other schemes are refused, and so is a file asking more key-derivation
// work than the limits allow.
#include <openssl/evp.h>
#include <openssl/kdf.h>

#include <array>

#include "opc/userkey/user_key.hpp"
#include "userkey/aes_cbc.hpp"
#include "userkey/der_reader.hpp"

namespace opc {

namespace {

using userkey::DerElement;
using userkey::DerReader;

// Turns an encrypted key block into plain PEM in three stages. decrypt_pbes2 walks the outer
// structure to find the key-derivation function, the cipher and the ciphertext; derive_key makes
// the AES key from the passphrase; and the decrypted bytes are parsed again to tell a right
// passphrase from a wrong one. Readers are passed by reference and move forward, so calls must
// follow the order of the fields in the file. Faults found before decryption are reported as
// damaged or unsupported, and those in the decrypted structure as a wrong passphrase.
constexpr std::string_view oid_pbes2 = "1.2.840.113549.1.5.13";
constexpr std::string_view oid_pbkdf2 = "1.2.840.113549.1.5.12";
constexpr std::string_view oid_scrypt = "1.3.6.1.4.1.11591.4.11";
constexpr std::string_view oid_rsa = "1.2.840.113549.1.1.1";
// Listed only so that these schemes get their own refusal text instead of the general one.
constexpr std::array<std::string_view, 6> pbes1_oids = {"1.2.840.113549.1.5.1", "1.2.840.113549.1.5.3",
                                                        "1.2.840.113549.1.5.4", "1.2.840.113549.1.5.6",
                                                        "1.2.840.113549.1.5.10", "1.2.840.113549.1.5.11"};

UserKeyError damaged(std::string text) { return {UserKeyErrorKind::Damaged, std::move(text)}; }
UserKeyError unsupported(std::string text) { return {UserKeyErrorKind::Unsupported, std::move(text)}; }
UserKeyError algorithm_unsupported(std::string_view oid) {
  return unsupported("PKCS#5 algorithm " + std::string(oid) + " is unsupported");
}
UserKeyError parameters_invalid(std::string_view kdf) {
  return unsupported("PKCS#5 parameters for algorithm " + std::string(kdf) + " are invalid");
}

// An AlgorithmIdentifier: its OID and, when present, its parameters element.
struct Algorithm {
  std::string oid;
  // Points into the decoded file bytes, so it is valid only while that buffer lives.
  std::optional<DerElement> parameters;
};

// Moves `reader` past the whole SEQUENCE, while a second reader takes the fields inside it. The
// parameters are kept unparsed, as their form depends on the OID.
std::expected<Algorithm, UserKeyError> read_algorithm(DerReader& reader) {
  auto sequence = reader.next(userkey::der_sequence);
  if (!sequence) return std::unexpected(damaged(sequence.error()));
  DerReader inner = DerReader::inside(*sequence);
  auto oid = inner.next(userkey::der_oid);
  if (!oid) return std::unexpected(damaged(oid.error()));
  auto text = userkey::oid_text(*oid);
  if (!text) return std::unexpected(damaged(text.error()));
  Algorithm algorithm{*text, std::nullopt};
  if (!inner.at_end()) {
    auto parameters = inner.next_any();
    if (!parameters) return std::unexpected(damaged(parameters.error()));
    algorithm.parameters = *parameters;
  }
  if (!inner.at_end()) return std::unexpected(damaged("trailing data at DER byte " + std::to_string(inner.offset())));
  return algorithm;
}

std::expected<std::uint64_t, UserKeyError> read_integer(DerReader& reader) {
  auto element = reader.next(userkey::der_integer);
  if (!element) return std::unexpected(damaged(element.error()));
  auto value = userkey::small_integer(*element);
  if (!value) return std::unexpected(damaged(value.error()));
  return *value;
}

// Gives a new reader at the first parameter, so reading from it leaves the Algorithm unchanged.
std::expected<DerReader, UserKeyError> parameters_sequence(const Algorithm& algorithm) {
  if (!algorithm.parameters || algorithm.parameters->tag != userkey::der_sequence)
    return std::unexpected(damaged("missing parameters of " + algorithm.oid));
  return DerReader::inside(*algorithm.parameters);
}

const EVP_MD* prf_digest(std::string_view oid) {
  if (oid == "1.2.840.113549.2.7") return EVP_sha1();
  if (oid == "1.2.840.113549.2.8") return EVP_sha224();
  if (oid == "1.2.840.113549.2.9") return EVP_sha256();
  if (oid == "1.2.840.113549.2.10") return EVP_sha384();
  if (oid == "1.2.840.113549.2.11") return EVP_sha512();
  return nullptr;
}

// Zero means an unknown cipher. Any other result sizes the derived key, and that size later
// selects the AES variant in aes_cbc_decrypt.
std::size_t aes_key_length(std::string_view oid) {
  if (oid == "2.16.840.1.101.3.4.1.2") return 16;
  if (oid == "2.16.840.1.101.3.4.1.22") return 24;
  if (oid == "2.16.840.1.101.3.4.1.42") return 32;
  return 0;
}

// The key from the passphrase as the key-derivation function says.
std::expected<SecretBytes, UserKeyError> derive_key(const Algorithm& kdf, std::string_view passphrase,
                                                    std::size_t key_length, const UserKeyLimits& limits) {
  auto params = parameters_sequence(kdf);
  if (!params) return std::unexpected(params.error());
  // Both supported functions put the salt first, so it is read before the branch.
  auto salt = params->next(userkey::der_octet_string);
  if (!salt) return std::unexpected(damaged(salt.error()));
  // A default-made view has a null pointer; an empty passphrase is still passed on as a valid
  // pointer with length zero.
  const auto* pass = passphrase.data() != nullptr ? passphrase.data() : "";
  SecretBytes key(key_length);
  if (kdf.oid == oid_pbkdf2) {
    auto iterations = read_integer(*params);
    if (!iterations) return std::unexpected(iterations.error());
    std::optional<std::uint64_t> stated_length;
    // The key length and the PRF are both optional, so the tag tells which comes next. At the end
    // peek_tag gives 0, which matches neither.
    if (params->peek_tag() == userkey::der_integer) {
      auto length = read_integer(*params);
      if (!length) return std::unexpected(length.error());
      stated_length = *length;
    }
    // The standard's default when the file names no PRF.
    const EVP_MD* digest = EVP_sha1();
    if (!params->at_end()) {
      auto prf = read_algorithm(*params);
      if (!prf) return std::unexpected(prf.error());
      digest = prf_digest(prf->oid);
      if (digest == nullptr) return std::unexpected(algorithm_unsupported(prf->oid));
    }
    if (!params->at_end()) return std::unexpected(damaged("trailing data at DER byte " + std::to_string(params->offset())));
    // Checked before any derivation, so an excessive count costs no work. A stated length must
    // agree with the cipher: 16 is refused with AES-256, which needs 32.
    if (*iterations == 0 || *iterations > limits.max_pbkdf2_iterations ||
        (stated_length && *stated_length != key_length))
      return std::unexpected(parameters_invalid(oid_pbkdf2));
    if (PKCS5_PBKDF2_HMAC(pass, static_cast<int>(passphrase.size()), salt->content, static_cast<int>(salt->length),
                          static_cast<int>(*iterations), digest, static_cast<int>(key_length), key.data()) != 1)
      return std::unexpected(UserKeyError{UserKeyErrorKind::WrongPassphrase, {}});
    return key;
  }
  if (kdf.oid == oid_scrypt) {
    // Filled in file order: N, r, p.
    std::array<std::uint64_t, 3> cost{};
    for (auto& value : cost) {
      auto read = read_integer(*params);
      if (!read) return std::unexpected(read.error());
      value = *read;
    }
    std::optional<std::uint64_t> stated_length;
    if (!params->at_end()) {
      auto length = read_integer(*params);
      if (!length) return std::unexpected(length.error());
      stated_length = *length;
    }
    if (!params->at_end()) return std::unexpected(damaged("trailing data at DER byte " + std::to_string(params->offset())));
    const auto [n, r, p] = cost;
    // A power of two shares no bits with the number below it: 16384 & 16383 is 0. The lower bound
    // is needed because 0 and 1 would pass the bit test too.
    const bool power_of_two = n >= 2 && (n & (n - 1)) == 0;
    const bool n_in_range = r >= 8 || n < (std::uint64_t{1} << (16 * r));
    // r and p are bounded one by one first, so their product stays below 2^60 and cannot wrap.
    const bool rp_in_range = r != 0 && p != 0 && r < (1u << 30) && p < (1u << 30) && r * p < (1u << 30);
    if (!power_of_two || !rp_in_range || !n_in_range || (stated_length && *stated_length != key_length))
      return std::unexpected(parameters_invalid(oid_scrypt));
    // Memory: 128·r·N for V plus 128·r·p for B.
    const long double bytes = 128.0L * r * (static_cast<long double>(n) + p);
    // N = 16384, r = 8, p = 1 needs 1024 * 16385 = 16778240 bytes. Floating point keeps a huge N
    // from wrapping round to a small figure that would pass the limit.
    if (bytes > static_cast<long double>(limits.max_scrypt_bytes)) return std::unexpected(parameters_invalid(oid_scrypt));
    // OpenSSL applies a memory cap of its own, so it is given the computed need plus 1 MiB of
    // headroom.
    if (EVP_PBE_scrypt(pass, passphrase.size(), salt->content, salt->length, n, r, p,
                       static_cast<std::uint64_t>(bytes) + (1u << 20), key.data(), key_length) != 1)
      return std::unexpected(parameters_invalid(oid_scrypt));
    return key;
  }
  // Reached only when the parameters are a SEQUENCE starting with a salt; an unknown function with
  // other parameters is reported as damaged.
  return std::unexpected(algorithm_unsupported(kdf.oid));
}

}  // namespace

std::expected<std::string, UserKeyError> decrypt_pbes2(const PemBlock& block, std::optional<std::string_view> passphrase,
                                                       const UserKeyLimits& limits) {
  // Only an absent passphrase asks for one; an empty passphrase is tried like any other.
  if (!passphrase) return std::unexpected(UserKeyError{UserKeyErrorKind::NeedsPassphrase, {}});
  auto der = decode_pem_body(block.body);
  if (!der) return std::unexpected(der.error());

  // All elements read below point into `der`, which therefore has to stay alive until decryption
  // is done.
  DerReader document(der->data(), der->size());
  auto info = document.next(userkey::der_sequence);
  if (!info) return std::unexpected(damaged(info.error()));
  if (!document.at_end()) return std::unexpected(damaged("trailing data at DER byte " + std::to_string(document.offset())));
  DerReader fields = DerReader::inside(*info);
  auto scheme = read_algorithm(fields);
  if (!scheme) return std::unexpected(scheme.error());
  auto encrypted = fields.next(userkey::der_octet_string);
  if (!encrypted) return std::unexpected(damaged(encrypted.error()));
  if (!fields.at_end()) return std::unexpected(damaged("trailing data at DER byte " + std::to_string(fields.offset())));

  // Must come before the general check below, which would otherwise refuse these schemes first
  // with its own text.
  for (const auto oid : pbes1_oids)
    if (scheme->oid == oid) return std::unexpected(unsupported("PKCS#5 encryption/decryption unsupported for PBES1 (won't fix)"));
  if (scheme->oid != oid_pbes2) return std::unexpected(algorithm_unsupported(scheme->oid));
  auto params = parameters_sequence(*scheme);
  if (!params) return std::unexpected(params.error());
  // The key-derivation function comes before the cipher, and both reads advance the same reader.
  auto kdf = read_algorithm(*params);
  if (!kdf) return std::unexpected(kdf.error());
  auto cipher = read_algorithm(*params);
  if (!cipher) return std::unexpected(cipher.error());
  if (!params->at_end()) return std::unexpected(damaged("trailing data at DER byte " + std::to_string(params->offset())));
  const std::size_t key_length = aes_key_length(cipher->oid);
  if (key_length == 0) return std::unexpected(algorithm_unsupported(cipher->oid));
  // The cipher's parameters are the initialisation vector itself. aes_cbc_decrypt gets it as a
  // bare pointer, so its length has to be checked here.
  if (!cipher->parameters || cipher->parameters->tag != userkey::der_octet_string || cipher->parameters->length != 16)
    return std::unexpected(damaged("the initialisation vector of " + cipher->oid));

  auto key = derive_key(*kdf, *passphrase, key_length, limits);
  if (!key) return std::unexpected(key.error());
  auto plain = userkey::aes_cbc_decrypt(*key, cipher->parameters->content, encrypted->content, encrypted->length);
  const UserKeyError wrong{UserKeyErrorKind::WrongPassphrase, {}};
  // Bad padding is the usual sign of a wrong key, though a damaged ciphertext looks the same.
  if (!plain) return std::unexpected(wrong);

  // PrivateKeyInfo: version, the key's algorithm, the key.
  DerReader key_document(plain->data(), plain->size());
  // A wrong key can produce valid padding by chance, so the plaintext must also parse as one whole
  // SEQUENCE. Parse errors from here on are reported as a wrong passphrase, and their DER texts
  // are dropped.
  auto key_info = key_document.next(userkey::der_sequence);
  if (!key_info || !key_document.at_end()) return std::unexpected(wrong);
  DerReader key_fields = DerReader::inside(*key_info);
  // The version has to be a readable integer, but its value is not compared.
  if (!read_integer(key_fields)) return std::unexpected(wrong);
  auto key_algorithm = read_algorithm(key_fields);
  if (!key_algorithm) return std::unexpected(wrong);
  // Nothing is required to end here, as PKCS#8 allows optional attributes after the key.
  if (!key_fields.next(userkey::der_octet_string)) return std::unexpected(wrong);
  // Tested last, once the structure has parsed: by then the passphrase has evidently worked, and
  // the key type is the real obstacle.
  if (key_algorithm->oid != oid_rsa) return std::unexpected(unsupported("the key is not an RSA key"));
  // The decrypted bytes are already a complete PKCS#8 document, so they only need PEM armour.
  return pem_encode("PRIVATE KEY", *plain);
}

}  // namespace opc
