// PuTTY key files: format 2 (SHA-1 key derivation, HMAC-SHA-1) and format 3 (Argon2 key
// derivation, HMAC-SHA-256), AES-256-CBC for encrypted ones. The MAC is checked before any
// key byte is used; the key is then rewritten as an unencrypted OpenSSH private key.
#include "ssh/ppk.hpp"

#include <argon2.h>
#include <cstdint>
#include <fmt/format.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>
#include <vector>

#include "korv/base64.hpp"
#include "korv/hex.hpp"
#include "korv/secrets.hpp"

namespace mb::engine {

namespace {

// Bounds beyond anything PuTTY writes, so a hostile file cannot ask for gigabytes or hours.
constexpr std::uint32_t max_argon2_memory_kib = 1u << 20;
constexpr std::uint32_t max_argon2_passes = 1000;
constexpr std::uint32_t max_argon2_lanes = 64;
constexpr std::uint64_t max_argon2_work_kib = 1ull << 22;  // memory × passes
constexpr std::size_t max_lines = 4096;

struct Secret {
  std::string bytes;
  Secret() = default;
  explicit Secret(std::string b) : bytes(std::move(b)) {}
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;
  ~Secret() { korv::wipe_secret(bytes); }
};

struct Fields {
  int version = 0;
  std::string algorithm;
  std::string encryption;
  std::string comment;
  std::string public_b64;
  std::string private_b64;
  std::string mac_hex;
  std::string kdf;
  std::uint32_t memory = 0, passes = 0, lanes = 0;
  std::string salt_hex;
};

std::string_view next_line(std::string_view& rest) {
  auto nl = rest.find('\n');
  std::string_view line = rest.substr(0, nl);
  rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// "Name: value" with the expected name.
std::expected<std::string, std::string> header(std::string_view& rest, std::string_view name) {
  if (rest.empty()) return std::unexpected(fmt::format("the key file ends before its \"{}\" line", name));
  auto line = next_line(rest);
  if (line.size() < name.size() + 2 || line.substr(0, name.size()) != name || line.substr(name.size(), 2) != ": ")
    return std::unexpected(fmt::format("the key file has no \"{}\" line where one belongs", name));
  return std::string(line.substr(name.size() + 2));
}

std::expected<std::uint32_t, std::string> number(const std::string& text, std::string_view name) {
  if (text.empty() || text.size() > 9) return std::unexpected(fmt::format("the \"{}\" value is not a number", name));
  std::uint32_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::unexpected(fmt::format("the \"{}\" value is not a number", name));
    v = v * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return v;
}

std::expected<std::string, std::string> lines_block(std::string_view& rest, std::string_view name) {
  auto count_text = header(rest, name);
  if (!count_text) return std::unexpected(count_text.error());
  auto count = number(*count_text, name);
  if (!count) return std::unexpected(count.error());
  if (*count > max_lines) return std::unexpected(fmt::format("the \"{}\" value is too large", name));
  std::string out;
  for (std::uint32_t i = 0; i < *count; ++i) {
    if (rest.empty()) return std::unexpected(fmt::format("the key file ends inside its \"{}\" block", name));
    out += next_line(rest);
  }
  return out;
}

std::expected<Fields, std::string> parse_fields(std::string_view text) {
  Fields f;
  std::string_view rest = text;
  auto first = next_line(rest);
  constexpr std::string_view v2 = "PuTTY-User-Key-File-2: ", v3 = "PuTTY-User-Key-File-3: ";
  if (first.substr(0, v2.size()) == v2)
    f.version = 2;
  else if (first.substr(0, v3.size()) == v3)
    f.version = 3;
  else
    return std::unexpected(std::string("only PuTTY key formats 2 and 3 are read"));
  f.algorithm = std::string(first.substr(v2.size()));
  auto enc = header(rest, "Encryption");
  if (!enc) return std::unexpected(enc.error());
  f.encryption = *enc;
  if (f.encryption != "none" && f.encryption != "aes256-cbc")
    return std::unexpected(fmt::format("the cipher \"{}\" of the key file is not known", f.encryption));
  auto comment = header(rest, "Comment");
  if (!comment) return std::unexpected(comment.error());
  f.comment = *comment;
  auto pub = lines_block(rest, "Public-Lines");
  if (!pub) return std::unexpected(pub.error());
  f.public_b64 = std::move(*pub);
  if (f.version == 3 && f.encryption != "none") {
    auto kdf = header(rest, "Key-Derivation");
    if (!kdf) return std::unexpected(kdf.error());
    f.kdf = *kdf;
    if (f.kdf != "Argon2id" && f.kdf != "Argon2i" && f.kdf != "Argon2d")
      return std::unexpected(fmt::format("the key derivation \"{}\" is not known", f.kdf));
    for (auto [name, field] : {std::pair<std::string_view, std::uint32_t*>{"Argon2-Memory", &f.memory},
                               {"Argon2-Passes", &f.passes},
                               {"Argon2-Parallelism", &f.lanes}}) {
      auto v = header(rest, name);
      if (!v) return std::unexpected(v.error());
      auto n = number(*v, name);
      if (!n) return std::unexpected(n.error());
      *field = *n;
    }
    if (f.memory > max_argon2_memory_kib || f.passes > max_argon2_passes || f.lanes > max_argon2_lanes ||
        static_cast<std::uint64_t>(f.memory) * f.passes > max_argon2_work_kib)
      return std::unexpected(std::string("the key derivation asks for more memory or time than any key file needs"));
    auto salt = header(rest, "Argon2-Salt");
    if (!salt) return std::unexpected(salt.error());
    f.salt_hex = *salt;
  }
  auto priv = lines_block(rest, "Private-Lines");
  if (!priv) return std::unexpected(priv.error());
  f.private_b64 = std::move(*priv);
  auto mac = header(rest, "Private-MAC");
  if (!mac) return std::unexpected(mac.error());
  f.mac_hex = *mac;
  return f;
}

std::optional<std::string> from_hex(std::string_view hex) {
  if (hex.size() % 2) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    int hi = korv::hex_digit_value(hex[i]), lo = korv::hex_digit_value(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
  }
  return out;
}

void put_u32(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v >> 24);
  out += static_cast<char>(v >> 16);
  out += static_cast<char>(v >> 8);
  out += static_cast<char>(v);
}
void put_string(std::string& out, std::string_view s) {
  put_u32(out, static_cast<std::uint32_t>(s.size()));
  out.append(s);
}

// Reads SSH strings (and mpints, which share the form) from a blob.
struct Reader {
  std::string_view data;
  bool ok = true;
  std::string_view string() {
    if (data.size() < 4) {
      ok = false;
      return {};
    }
    std::uint32_t len = (static_cast<std::uint8_t>(data[0]) << 24) | (static_cast<std::uint8_t>(data[1]) << 16) |
                        (static_cast<std::uint8_t>(data[2]) << 8) | static_cast<std::uint8_t>(data[3]);
    data.remove_prefix(4);
    if (len > data.size()) {
      ok = false;
      data = {};
      return {};
    }
    auto s = data.substr(0, len);
    data.remove_prefix(len);
    return s;
  }
};

std::string sha1(std::string_view a, std::string_view b) {
  unsigned char md[SHA_DIGEST_LENGTH];
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(ctx, EVP_sha1(), nullptr);
  EVP_DigestUpdate(ctx, a.data(), a.size());
  EVP_DigestUpdate(ctx, b.data(), b.size());
  EVP_DigestFinal_ex(ctx, md, nullptr);
  EVP_MD_CTX_free(ctx);
  std::string out(reinterpret_cast<char*>(md), sizeof md);
  OPENSSL_cleanse(md, sizeof md);
  return out;
}

bool aes256_cbc_decrypt(const std::string& key, const std::string& iv, std::string& data) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  if (!ctx) return false;
  std::string out(data.size() + 16, '\0');
  int n1 = 0, n2 = 0;
  bool ok = EVP_DecryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                               reinterpret_cast<const unsigned char*>(iv.data())) == 1 &&
            EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
            EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n1,
                              reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size())) == 1 &&
            EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n1, &n2) == 1;
  EVP_CIPHER_CTX_free(ctx);
  if (ok) {
    out.resize(static_cast<std::size_t>(n1 + n2));
    korv::wipe_secret(data);
    data = std::move(out);
  } else {
    korv::wipe_secret(out);
  }
  return ok;
}

// The OpenSSH key fields of the private section, from PuTTY's public and private blobs.
std::expected<void, std::string> openssh_fields(const std::string& algorithm, std::string_view pub, std::string_view priv,
                                                std::string& out) {
  Reader p{pub}, s{priv};
  auto name = p.string();
  if (!p.ok || name != algorithm) return std::unexpected(std::string("the public key does not match the key type"));
  if (algorithm == "ssh-ed25519") {
    auto pk = p.string();
    auto sk = s.string();
    if (!p.ok || !s.ok || pk.size() != 32 || sk.size() != 32)
      return std::unexpected(std::string("the Ed25519 key has the wrong length"));
    put_string(out, algorithm);
    put_string(out, pk);
    Secret both(std::string(sk) + std::string(pk));
    put_string(out, both.bytes);
    return {};
  }
  if (algorithm == "ssh-rsa") {
    auto e = p.string();
    auto n = p.string();
    auto d = s.string();
    auto prime_p = s.string();
    auto prime_q = s.string();
    auto iqmp = s.string();
    if (!p.ok || !s.ok) return std::unexpected(std::string("the RSA key is cut short"));
    put_string(out, algorithm);
    for (auto part : {n, e, d, iqmp, prime_p, prime_q}) put_string(out, part);
    return {};
  }
  if (algorithm.starts_with("ecdsa-sha2-")) {
    auto curve = p.string();
    auto q = p.string();
    auto d = s.string();
    if (!p.ok || !s.ok) return std::unexpected(std::string("the ECDSA key is cut short"));
    put_string(out, algorithm);
    put_string(out, curve);
    put_string(out, q);
    put_string(out, d);
    return {};
  }
  return std::unexpected(fmt::format("the key type \"{}\" is not read", algorithm));
}

std::string wrapped_base64(const std::string& bytes) {
  Secret b64(korv::base64_encode(bytes));
  std::string out = "-----BEGIN OPENSSH PRIVATE KEY-----\n";
  for (std::size_t i = 0; i < b64.bytes.size(); i += 70) {
    out.append(b64.bytes, i, 70);
    out += '\n';
  }
  out += "-----END OPENSSH PRIVATE KEY-----\n";
  return out;
}

}  // namespace

bool is_ppk(std::string_view text) { return text.starts_with("PuTTY-User-Key-File-"); }

bool ppk_is_encrypted(std::string_view text) {
  auto f = parse_fields(text);
  return f && f->encryption != "none";
}

std::expected<std::string, std::string> ppk_to_openssh(std::string_view text, const std::optional<std::string>& passphrase) {
  auto parsed = parse_fields(text);
  if (!parsed) return std::unexpected(parsed.error());
  Fields& f = *parsed;
  const bool encrypted = f.encryption != "none";
  if (encrypted && !passphrase) return std::unexpected(std::string("the key is encrypted and no passphrase was given"));
  auto pub = korv::base64_decode(f.public_b64);
  if (!pub) return std::unexpected(std::string("the public lines are not Base64"));
  auto priv_raw = korv::base64_decode(f.private_b64);
  if (!priv_raw) return std::unexpected(std::string("the private lines are not Base64"));
  Secret priv(std::move(*priv_raw));
  korv::wipe_secret(f.private_b64);
  auto mac_wanted = from_hex(f.mac_hex);
  if (!mac_wanted) return std::unexpected(std::string("the private MAC is not hexadecimal"));

  Secret cipher_key, iv, mac_key;
  const std::string pass = encrypted ? *passphrase : std::string();
  Secret pass_copy(pass);
  if (f.version == 2) {
    if (encrypted) {
      std::string k0 = sha1(std::string("\0\0\0\0", 4), pass_copy.bytes);
      std::string k1 = sha1(std::string("\0\0\0\1", 4), pass_copy.bytes);
      cipher_key.bytes = k0 + k1.substr(0, 12);
      korv::wipe_secret(k0);
      korv::wipe_secret(k1);
      iv.bytes.assign(16, '\0');
    }
    mac_key.bytes = sha1("putty-private-key-file-mac-key", pass_copy.bytes);
  } else if (encrypted) {
    auto salt = from_hex(f.salt_hex);
    if (!salt) return std::unexpected(std::string("the Argon2 salt is not hexadecimal"));
    argon2_type type = f.kdf == "Argon2id" ? Argon2_id : f.kdf == "Argon2i" ? Argon2_i : Argon2_d;
    Secret derived(std::string(80, '\0'));
    int rc = argon2_hash(f.passes, f.memory, f.lanes, pass_copy.bytes.data(), pass_copy.bytes.size(), salt->data(),
                         salt->size(), derived.bytes.data(), derived.bytes.size(), nullptr, 0, type,
                         ARGON2_VERSION_13);
    if (rc != ARGON2_OK) return std::unexpected(fmt::format("the key derivation failed: {}", argon2_error_message(rc)));
    cipher_key.bytes = derived.bytes.substr(0, 32);
    iv.bytes = derived.bytes.substr(32, 16);
    mac_key.bytes = derived.bytes.substr(48, 32);
  }
  if (encrypted) {
    if (priv.bytes.empty() || priv.bytes.size() % 16 != 0)
      return std::unexpected(std::string("the private lines are not whole cipher blocks"));
    if (!aes256_cbc_decrypt(cipher_key.bytes, iv.bytes, priv.bytes))
      return std::unexpected(std::string("the private lines could not be deciphered"));
  }
  Secret mac_data;
  mac_data.bytes.reserve(text.size() + 64);
  put_string(mac_data.bytes, f.algorithm);
  put_string(mac_data.bytes, f.encryption);
  put_string(mac_data.bytes, f.comment);
  put_string(mac_data.bytes, *pub);
  put_string(mac_data.bytes, priv.bytes);
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int mac_len = 0;
  const EVP_MD* md = f.version == 2 ? EVP_sha1() : EVP_sha256();
  static const unsigned char no_key = 0;
  const unsigned char* key_ptr =
      mac_key.bytes.empty() ? &no_key : reinterpret_cast<const unsigned char*>(mac_key.bytes.data());
  if (!HMAC(md, key_ptr, static_cast<int>(mac_key.bytes.size()),
            reinterpret_cast<const unsigned char*>(mac_data.bytes.data()), mac_data.bytes.size(), mac, &mac_len))
    return std::unexpected(std::string("the MAC could not be computed"));
  bool same = mac_len == mac_wanted->size() && CRYPTO_memcmp(mac, mac_wanted->data(), mac_len) == 0;
  OPENSSL_cleanse(mac, sizeof mac);
  if (!same) {
    if (encrypted) return std::unexpected(std::string("could not decrypt the key: the passphrase is wrong or the file is damaged"));
    return std::unexpected(std::string("the key file's MAC does not match: the file is damaged"));
  }

  // The OpenSSH container, unencrypted: header, one public key, then the private section
  // with its check words, the key, the comment and the padding.
  Secret section;
  section.bytes.reserve(text.size() + 64);
  put_u32(section.bytes, 0x4b6f7276);
  put_u32(section.bytes, 0x4b6f7276);
  if (auto fields = openssh_fields(f.algorithm, *pub, priv.bytes, section.bytes); !fields)
    return std::unexpected(fields.error());
  put_string(section.bytes, f.comment);
  for (char pad = 1; section.bytes.size() % 8 != 0; ++pad) section.bytes += pad;
  Secret blob;
  blob.bytes.reserve(text.size() * 2 + 128);
  blob.bytes.assign("openssh-key-v1\0", 15);
  put_string(blob.bytes, "none");
  put_string(blob.bytes, "none");
  put_string(blob.bytes, "");
  put_u32(blob.bytes, 1);
  put_string(blob.bytes, *pub);
  put_string(blob.bytes, section.bytes);
  return wrapped_base64(blob.bytes);
}

}  // namespace mb::engine
