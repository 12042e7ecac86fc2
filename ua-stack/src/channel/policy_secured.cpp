// The five secured policies, one implementation driven by the policy table: asymmetric
// protection of OPN chunks with the RSA pairs, symmetric protection of MSG and CLO chunks with
// keys derived per token from both nonces.
#include <openssl/crypto.h>

#include <cstring>
#include <map>

#include "channel/policy_table.hpp"
#include "channel/security_policy.hpp"

namespace ua {

namespace {

// Does no bounds check: four bytes must exist from `at` on. The memcpy avoids an unaligned read.
std::uint32_t read_u32(const std::vector<std::uint8_t>& b, std::size_t at) {
  std::uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
// Stores the vector's current length in bytes 4 to 7 of the header, so the chunk must already have
// its final size when this is called.
void write_size(std::vector<std::uint8_t>& b) {
  const auto n = static_cast<std::uint32_t>(b.size());
  std::memcpy(b.data() + 4, &n, 4);
}

// The keys one side signs and encrypts with under one token, with the HMAC and AES contexts
// made from them once for every chunk they protect.
struct SideKeys {
  SecretBytes signing, encrypting, iv;
  HmacKey mac;
  AesCbcKey cipher;
};
// Both directions under one token. Each party protects with its own side's keys and unprotects
// with the peer's; keys_of makes that choice.
struct TokenKeys {
  SideKeys client, server;
};

// Cuts one P_hash output into signing key, encrypting key and IV, in that order; both peers must
// cut it alike. With key lengths of 32 and 32 the total is 80 bytes: 0 to 31 sign, 32 to 63
// encrypt, 64 to 79 are the IV.
SideKeys derive(const PolicyRow& row, Bytes secret, Bytes seed) {
  const std::size_t total = row.signing_key_length + row.encrypting_key_length + 16;
  auto material = p_hash(row.symmetric_digest, secret, seed, total);
  SideKeys k;
  k.signing = SecretBytes(material.sub(0, row.signing_key_length));
  k.encrypting = SecretBytes(material.sub(row.signing_key_length, row.encrypting_key_length));
  k.iv = SecretBytes(material.sub(row.signing_key_length + row.encrypting_key_length, 16));
  k.mac = HmacKey(row.symmetric_digest, k.signing.view());
  k.cipher = AesCbcKey(k.encrypting.view());
  return k;
}

// Appends PaddingSize, the padding and, for keys over 2,048 bits, ExtraPaddingSize, so that
// `covered` plus the padding plus `tail` fills whole blocks.
void add_padding(std::vector<std::uint8_t>& chunk, std::size_t covered, std::size_t tail, std::size_t block,
                 bool extra) {
  const std::size_t fixed = covered + 1 + (extra ? 1 : 0) + tail;
  // The outer modulo turns a full block of padding into none. With covered 20, tail 32, block 16
  // and no extra byte, fixed is 53, 53 % 16 is 5 and count is 11, which makes 64 bytes in all.
  const std::size_t count = (block - fixed % block) % block;
  const auto low = static_cast<std::uint8_t>(count & 0xFF);
  chunk.push_back(low);
  chunk.insert(chunk.end(), count, low);
  // A count above 255 needs the second byte: 300 is written as low byte 44 and high byte 1.
  if (extra) chunk.push_back(static_cast<std::uint8_t>(count >> 8));
}

// Where the body ends before the padding that ends at `end`, or nothing when the padding is
// not consistent.
std::optional<std::size_t> strip_padding(const std::vector<std::uint8_t>& chunk, std::size_t start, std::size_t end,
                                         bool extra) {
  const std::size_t size_bytes = extra ? 2 : 1;
  // Leaves room for the size bytes before they are read, so the indexes below cannot fall before
  // `start`.
  if (end < start + size_bytes) return std::nullopt;
  // The size is read from the back. Every padding byte repeats PaddingSize, so the last one, or
  // PaddingSize itself when the count is 0, gives the low byte; with `extra` it sits just before
  // ExtraPaddingSize.
  const std::uint8_t low = chunk[end - size_bytes];
  const std::size_t count = low | (extra ? std::size_t{chunk[end - 1]} << 8 : 0);
  // PaddingSize, the padding bytes, all equal to PaddingSize, and ExtraPaddingSize.
  if (end < start + size_bytes + count) return std::nullopt;
  // With end 100, no extra byte and a low byte of 11, from is 88, and bytes 88 to 99 must all be
  // 11.
  const std::size_t from = end - size_bytes - count;
  for (std::size_t i = from; i < end - (extra ? 1 : 0); ++i)
    if (chunk[i] != low) return std::nullopt;
  return from;
}

class PolicySecured final : public SecurityPolicy {
 public:
  // Dereferences the own certificate and key without a test, so both must be set;
  // make_security_policy checks that first. The peer's certificate may come later through
  // set_peer_certificate.
  PolicySecured(const PolicyRow& row, MessageSecurityMode mode, PolicyCredentials credentials, PolicyRole role)
      : row_(row),
        mode_(mode),
        role_(role),
        own_certificate_(std::move(*credentials.own_certificate)),
        own_key_(std::move(*credentials.own_key)),
        peer_(std::move(credentials.peer_certificate)) {}

  std::string_view uri() const override { return row_.uri; }
  MessageSecurityMode mode() const override { return mode_; }
  void set_mode(MessageSecurityMode mode) override { mode_ = mode; }
  ByteString sender_certificate() const override { return ByteString(own_certificate_.der()); }
  ByteString receiver_thumbprint() const override {
    if (!peer_) return ByteString();
    const auto t = peer_->thumbprint();
    return ByteString(std::vector<std::uint8_t>(t.begin(), t.end()));
  }
  void set_peer_certificate(Certificate c) override { peer_ = std::move(c); }
  const Certificate* peer_certificate() const override { return peer_ ? &*peer_ : nullptr; }
  std::size_t nonce_length() const override { return row_.nonce_length; }
  // A failed random source gives a null ByteString, whose size of 0 add_token then refuses.
  ByteString make_nonce() override {
    auto bytes = random_bytes(row_.nonce_length);
    return bytes ? ByteString(std::move(*bytes)) : ByteString();
  }

  // The largest body that protect can still fit into chunk_size. It has to mirror the block,
  // padding and signature arithmetic of protect_asymmetric and protect_symmetric, so a change
  // there needs one here.
  std::size_t max_body_size(std::size_t chunk_size, std::size_t header_size, bool asymmetric) const override {
    const std::size_t security_end = header_size - 8;  // before the sequence header
    if (chunk_size <= header_size) return 0;
    std::size_t plain = 0, tail = 0;
    if (asymmetric) {
      if (!peer_) return 0;
      const std::size_t cipher_block = rsa_block_size(peer_->public_key());
      const std::size_t plain_block = cipher_block - rsa_padding_overhead(row_.asymmetric_encryption);
      // Only whole cipher blocks count, and each carries fewer plain bytes than it occupies
      // because of the RSA padding.
      plain = (chunk_size - security_end) / cipher_block * plain_block;
      // The peer's key sets the block size and whether ExtraPaddingSize is present, while the
      // signature is as long as the own key.
      tail = 1 + (cipher_block > 256 ? 1 : 0) + rsa_block_size(own_key_.key());
    } else if (mode_ == MessageSecurityMode::SignAndEncrypt) {
      // With chunk_size 8192, header_size 24 and a 32-byte signature, plain is 8176 and tail 33,
      // leaving 8176 - 33 - 8 = 8135 bytes of body. add_padding then needs no padding bytes.
      plain = (chunk_size - security_end) / 16 * 16;
      tail = 1 + row_.signature_size();
    } else {
      plain = chunk_size - security_end;
      tail = row_.signature_size();
    }
    // The 8 bytes are the sequence header, which is encrypted along with the body but is not part
    // of it.
    return plain > tail + 8 ? plain - tail - 8 : 0;
  }

  std::expected<void, Error> protect(std::vector<std::uint8_t>& chunk, std::size_t security_end,
                                     bool asymmetric) override {
    return asymmetric ? protect_asymmetric(chunk, security_end) : protect_symmetric(chunk, security_end);
  }

  std::expected<std::size_t, Error> unprotect(std::vector<std::uint8_t>& chunk, std::size_t security_end,
                                              bool asymmetric) override {
    // On success the value is the offset where the body ends. All failures collapse into one
    // error, so the caller cannot tell a bad signature from bad padding.
    auto r = asymmetric ? unprotect_asymmetric(chunk, security_end) : unprotect_symmetric(chunk, security_end);
    if (!r) return std::unexpected(chunk_security_error());
    return *r;
  }

  std::expected<void, Error> add_token(std::uint32_t token_id, const ByteString& client_nonce,
                                       const ByteString& server_nonce) override {
    // Both nonces must have exactly the policy's length, as each serves as secret for one side and
    // seed for the other.
    if (client_nonce.size() != row_.nonce_length || server_nonce.size() != row_.nonce_length)
      return std::unexpected(Error{status::BadNonceInvalid, "the nonce has " +
                                                                std::to_string(role_ == PolicyRole::Client
                                                                                   ? server_nonce.size()
                                                                                   : client_nonce.size()) +
                                                                " bytes, not the " + std::to_string(row_.nonce_length) +
                                                                " that " + std::string(row_.name) + " needs"});
    TokenKeys keys;
    // The client's keys take the server's nonce as secret and the client's as seed; the server's
    // keys swap them. Both peers therefore reach the same two sets whatever their role.
    keys.client = derive(row_, server_nonce.bytes(), client_nonce.bytes());
    keys.server = derive(row_, client_nonce.bytes(), server_nonce.bytes());
    // Adding an id again replaces its keys. Older tokens stay, so chunks still under way with them
    // can be read until unprotect_symmetric drops them.
    tokens_[token_id] = std::move(keys);
    return {};
  }

 private:
  SideKeys* keys_of(std::uint32_t token_id, bool sending) {
    auto it = tokens_.find(token_id);
    if (it == tokens_.end()) return nullptr;
    // True for a client that sends and for a server that receives: in both cases the client
    // produced the chunk.
    const bool client_side = (role_ == PolicyRole::Client) == sending;
    return client_side ? &it->second.client : &it->second.server;
  }

  // Pads, signs, then encrypts everything after security_end with the peer's public key. The
  // signature lies inside the encrypted part, so the padding has to allow for it.
  std::expected<void, Error> protect_asymmetric(std::vector<std::uint8_t>& chunk, std::size_t security_end) {
    if (!peer_) return std::unexpected(Error{status::BadCertificateInvalid, "the peer's certificate is not known"});
    EVP_PKEY* receiver = peer_->public_key();
    const std::size_t cipher_block = rsa_block_size(receiver);
    const std::size_t plain_block = cipher_block - rsa_padding_overhead(row_.asymmetric_encryption);
    const std::size_t signature = rsa_block_size(own_key_.key());
    add_padding(chunk, chunk.size() - security_end, signature, plain_block, cipher_block > 256);
    const std::size_t plain = chunk.size() - security_end + signature;
    // Encryption lengthens the chunk, yet the signature covers the header's size field, so the
    // encrypted size must be written before signing. With blocks of 214 plain and 256 cipher
    // bytes, 428 plain bytes count as 512.
    chunk.resize(security_end + plain / plain_block * cipher_block);  // the final size, for the signature
    write_size(chunk);
    // Cuts back to header, sequence header, body and padding, the exact bytes to be signed.
    chunk.resize(security_end + plain - signature);
    auto sig = rsa_sign(own_key_.key(), row_.asymmetric_signature, chunk);
    if (!sig) return std::unexpected(sig.error());
    chunk.insert(chunk.end(), sig->begin(), sig->end());
    auto cipher = rsa_encrypt(receiver, row_.asymmetric_encryption, Bytes(chunk).subspan(security_end));
    // Clears the plain text before the result is tested, so a failed encryption does not leave it
    // in the chunk either.
    wipe_bytes(chunk.data() + security_end, chunk.size() - security_end);
    if (!cipher) return std::unexpected(cipher.error());
    chunk.resize(security_end);
    chunk.insert(chunk.end(), cipher->begin(), cipher->end());
    return {};
  }

  // Finds the keys by the token id at offset 12 of the chunk, signs, then encrypts in place when
  // the mode asks for it.
  std::expected<void, Error> protect_symmetric(std::vector<std::uint8_t>& chunk, std::size_t security_end) {
    SideKeys* keys = keys_of(read_u32(chunk, 12), true);
    if (!keys) return std::unexpected(Error{status::BadSecureChannelClosed, "no keys for the channel's token"});
    const std::size_t signature = row_.signature_size();
    const bool encrypt = mode_ == MessageSecurityMode::SignAndEncrypt;
    // Padding comes before signing because the signature covers it. Counting the signature as tail
    // makes the encrypted range a multiple of 16.
    if (encrypt) add_padding(chunk, chunk.size() - security_end, signature, 16, false);
    const std::size_t signed_end = chunk.size();
    chunk.resize(signed_end + signature);
    // The chunk already has room for the signature and AES-CBC keeps the length, so this size is
    // final and can be signed.
    write_size(chunk);
    const Bytes parts[] = {Bytes(chunk).first(signed_end)};
    keys->mac.sign(parts, chunk.data() + signed_end);
    if (encrypt && !keys->cipher.apply(true, keys->iv.view(), std::span<std::uint8_t>(chunk).subspan(security_end)))
      return std::unexpected(Error{status::BadSecurityChecksFailed, "the chunk cannot be encrypted"});
    return {};
  }

  std::optional<std::size_t> unprotect_asymmetric(std::vector<std::uint8_t>& chunk, std::size_t security_end) {
    if (!peer_ || chunk.size() <= security_end) return std::nullopt;
    auto plain = rsa_decrypt(own_key_.key(), row_.asymmetric_encryption, Bytes(chunk).subspan(security_end));
    if (!plain) return std::nullopt;
    // Puts the plain text in place of the cipher text. The header's size field keeps the received
    // value, which is the one the sender signed.
    chunk.resize(security_end);
    chunk.insert(chunk.end(), plain->data(), plain->data() + plain->size());
    const std::size_t signature = rsa_block_size(peer_->public_key());
    // There must be at least a sequence header and a signature; otherwise signed_end below could
    // fall inside the header.
    if (chunk.size() < security_end + 8 + signature) return std::nullopt;
    const std::size_t signed_end = chunk.size() - signature;
    if (!rsa_verify(peer_->public_key(), row_.asymmetric_signature, Bytes(chunk).first(signed_end),
                    Bytes(chunk).subspan(signed_end)))
      return std::nullopt;
    // Padding is examined only once the signature holds. The own key decides about the extra byte,
    // since the sender encrypted for it, and starting 8 bytes on keeps the padding out of the
    // sequence header.
    auto body_end = strip_padding(chunk, security_end + 8, signed_end, rsa_block_size(own_key_.key()) > 256);
    return body_end;
  }

  // Decrypts in place, checks the HMAC, then strips the padding. Tokens with smaller ids are
  // erased only after all of that succeeds: with 3, 4 and 5 held, a valid chunk under 4 drops 3
  // and keeps 4 and 5.
  std::optional<std::size_t> unprotect_symmetric(std::vector<std::uint8_t>& chunk, std::size_t security_end) {
    if (chunk.size() < 16) return std::nullopt;
    const std::uint32_t token = read_u32(chunk, 12);
    SideKeys* keys = keys_of(token, false);
    if (!keys) return std::nullopt;
    const std::size_t signature = row_.signature_size();
    const bool encrypted = mode_ == MessageSecurityMode::SignAndEncrypt;
    // The extra 1 is the PaddingSize byte, present only when encrypted.
    if (chunk.size() < security_end + 8 + signature + (encrypted ? 1 : 0)) return std::nullopt;
    if (encrypted && ((chunk.size() - security_end) % 16 != 0 ||
                      !keys->cipher.apply(false, keys->iv.view(), std::span<std::uint8_t>(chunk).subspan(security_end))))
      return std::nullopt;
    const std::size_t signed_end = chunk.size() - signature;
    // Room for the longest digest in the policy table, SHA-256 with 32 bytes; SHA-1 fills 20.
    std::uint8_t mac[32];
    const Bytes parts[] = {Bytes(chunk).first(signed_end)};
    keys->mac.sign(parts, mac);
    // Compares in constant time, so the duration does not show how many bytes matched.
    if (CRYPTO_memcmp(mac, chunk.data() + signed_end, signature) != 0) return std::nullopt;
    std::optional<std::size_t> body_end = signed_end;
    if (encrypted) body_end = strip_padding(chunk, security_end + 8, signed_end, false);
    // The peer uses this token now: the older ones are done with.
    if (body_end) std::erase_if(tokens_, [&](const auto& t) { return t.first < token; });
    return body_end;
  }

  // Refers to a row of the static policy table, which outlives every policy object.
  const PolicyRow& row_;
  MessageSecurityMode mode_;
  PolicyRole role_;
  Certificate own_certificate_;
  PrivateKey own_key_;
  std::optional<Certificate> peer_;
  std::map<std::uint32_t, TokenKeys> tokens_;
};

}  // namespace

std::expected<std::unique_ptr<SecurityPolicy>, Error> make_security_policy(std::string_view uri,
                                                                           MessageSecurityMode mode,
                                                                           PolicyCredentials credentials,
                                                                           PolicyRole role) {
  // None is answered before the mode and credentials are looked at, so neither matters for it.
  if (uri == security_policy_none_uri) return make_policy_none();
  const PolicyRow* row = find_policy_row(uri);
  if (!row)
    return std::unexpected(
        Error{status::BadSecurityPolicyRejected, "the stack does not speak SecurityPolicy " + std::string(uri)});
  if (mode != MessageSecurityMode::Sign && mode != MessageSecurityMode::SignAndEncrypt)
    return std::unexpected(Error{status::BadSecurityPolicyRejected,
                                 "SecurityPolicy " + std::string(row->name) + " needs MessageSecurityMode Sign or SignAndEncrypt"});
  if (!credentials.own_certificate || !credentials.own_key)
    return std::unexpected(
        Error{status::BadConfigurationError, "a secured endpoint needs the own certificate and private key"});
  return std::make_unique<PolicySecured>(*row, mode, std::move(credentials), role);
}

}  // namespace ua
