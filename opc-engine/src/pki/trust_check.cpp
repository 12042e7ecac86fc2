// The server certificate trust check and its review lines.
#include "opc/pki/trust_check.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "korv/log.hpp"
#include "opc/engine/shared.hpp"
#include "opc/pki/certificate_files.hpp"
#include "ua/pki/certificate.hpp"

namespace opc {

namespace {

// Decides whether a server's certificate may be used for a connection. check_server_certificate
// parses the offer, refuses what lies in the rejected folder, then looks for trust in the trusted
// folder, the session's set and, for a test, the test trusts. When it finds none, it builds a
// review of six lines, stores it in the shared model and returns it with the pending decision. The
// review informs that decision: a Fail line does not refuse the certificate here. The model is
// changed through shared.write, and each in-memory trust set is read under its own mutex.
constexpr std::int64_t ticks_per_second = 10000000;
// 30 days x 86,400 seconds x 10,000,000 ticks.
constexpr std::int64_t thirty_days_ticks = 25920000000000;

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? std::string(separator) : "") + parts[i];
  return out;
}

bool iequals(std::string_view a, std::string_view b) {
  // The sizes are compared first because this form of std::equal reads as many characters from b
  // as a has. The casts are needed since tolower is undefined for negative char values.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// An IPv4 address fills the first 4 bytes and leaves the rest zero, so comparing all 16 works for
// both families.
struct Address {
  int family = 0;
  unsigned char bytes[16] = {};
  bool operator==(const Address& o) const { return family == o.family && std::memcmp(bytes, o.bytes, 16) == 0; }
};
// Comparing parsed addresses makes different spellings equal, such as "::1" and "0:0:0:0:0:0:0:1".
// Text that is no address gives nullopt, which host_line takes as a host name.
std::optional<Address> parse_address(const std::string& text) {
  Address a;
  if (inet_pton(AF_INET, text.c_str(), a.bytes) == 1) {
    a.family = AF_INET;
    return a;
  }
  if (inet_pton(AF_INET6, text.c_str(), a.bytes) == 1) {
    a.family = AF_INET6;
    return a;
  }
  return std::nullopt;
}
std::string address_text(const Address& a) {
  char buffer[INET6_ADDRSTRLEN] = {};
  inet_ntop(a.family, a.bytes, buffer, sizeof buffer);
  return buffer;
}

ReviewLine validity_line(const InspectedCertificate& c, std::int64_t now_ticks) {
  // Ticks since 1601 become Unix seconds here, so the 300 below is the 5 minutes of tolerated
  // clock difference. A start 300 seconds ahead still passes; 301 seconds gives the warning.
  const std::int64_t now = (now_ticks - ticks_1601_to_1970) / ticks_per_second;
  const std::int64_t before = (c.not_before - ticks_1601_to_1970) / ticks_per_second;
  const std::int64_t after = (c.not_after - ticks_1601_to_1970) / ticks_per_second;
  if (now + 300 < before)
    return {"Not valid yet: its validity period starts in the future (check both clocks).", Verdict::Warn};
  if (after < now - 300)
    return {"Expired: its validity period has ended (or this machine's clock is wrong).", Verdict::Warn};
  // The first test catches a certificate that ended within the last 5 minutes. Without it the
  // negative remainder would count as less than 30 days and be reported as an expiry still to
  // come.
  if (now_ticks > c.not_after || c.not_after - now_ticks >= thirty_days_ticks)
    return {"Valid now (within the validity period, 5 minutes of clock difference tolerated).", Verdict::Pass};
  // Whole days, rounded down: 36 hours left reads as 1 day, and less than 24 hours as 0.
  const std::int64_t days = (c.not_after - now_ticks) / (86400 * ticks_per_second);
  return {fmt::format("Valid now, but expires in {} days.", days), Verdict::Warn};
}

bool dns_matches(std::string_view name, std::string_view host) {
  if (iequals(name, host)) return true;
  // A wildcard stands for exactly one leading label: "*.example.org" matches "a.example.org", but
  // neither "example.org" nor "a.b.example.org". A host with no dot, or with nothing before its
  // first dot, cannot match.
  if (name.size() >= 2 && name.starts_with("*.")) {
    const auto dot = host.find('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    return iequals(host.substr(dot + 1), name.substr(2));
  }
  return false;
}

// An endpoint host may be an IPv6 address in brackets, which inet_pton does not accept, so they
// are stripped first. A host that parses as an address is compared with the certificate's IP
// entries alone; DNS names are tried only for other hosts.
ReviewLine host_line(const InspectedCertificate& c, const std::string& endpoint_host) {
  std::string host = endpoint_host;
  while (!host.empty() && host.front() == '[') host.erase(0, 1);
  while (!host.empty() && host.back() == ']') host.pop_back();
  if (auto address = parse_address(host)) {
    for (const auto& entry : c.ip_addresses)
      if (auto listed = parse_address(entry); listed && *listed == *address)
        return {fmt::format("The address {} is listed in the certificate.", address_text(*address)), Verdict::Pass};
    return {fmt::format("The address {} is not listed in the certificate (it names {}).", address_text(*address),
                        certificate_names_text(c)),
            Verdict::Warn};
  }
  for (const auto& name : c.dns_names)
    if (dns_matches(name, host))
      return {fmt::format("The host name {} is listed in the certificate.", host), Verdict::Pass};
  return {fmt::format("The host name {} is not listed in the certificate (it names {}).", host,
                      certificate_names_text(c)),
          Verdict::Warn};
}

ReviewLine uri_line(const InspectedCertificate& c, const std::string& server_uri) {
  if (c.uris.empty()) return {"The certificate carries no ApplicationUri.", Verdict::Warn};
  if (server_uri.empty())
    return {"The server did not state its ApplicationUri, so there is nothing to compare.", Verdict::Warn};
  // The comparison is exact, including case, and one match among several URIs is enough.
  if (std::find(c.uris.begin(), c.uris.end(), server_uri) != c.uris.end())
    return {fmt::format("The certificate's ApplicationUri is the server's ({}).", server_uri), Verdict::Pass};
  return {fmt::format("The certificate names {} but the server says it is {}.", join(c.uris, ", "), server_uri),
          Verdict::Warn};
}

// Checks run from the key to the signature, and the first problem found is the one reported.
// Policies with numbers outside 1-5 are answered at once, so the ranges below apply to 1-5 only.
ReviewLine key_line(const InspectedCertificate& c, SecurityPolicy policy) {
  const auto p = static_cast<unsigned>(policy);
  if (p < 1 || p > 5) return {"SecurityPolicy None: the certificate secures nothing on the channel.", Verdict::Pass};
  const bool sha256_policy = policy == SecurityPolicy::Basic256Sha256 || policy == SecurityPolicy::Aes128Sha256RsaOaep ||
                             policy == SecurityPolicy::Aes256Sha256RsaPss;
  // A 3072-bit key therefore passes under Basic256Sha256 but fails under a policy of the older
  // group, whose upper limit is 2048.
  const std::uint32_t low = sha256_policy ? 2048 : 1024, high = sha256_policy ? 4096 : 2048;
  const char* name = security_policy_name(policy);
  // Zero marks a key that is not usable RSA. It is tested before the range, which would otherwise
  // report a "0-bit key".
  if (c.rsa_key_bits == 0) return {"The public key is not an RSA key the policy can use.", Verdict::Fail};
  if (c.rsa_key_bits < low || c.rsa_key_bits > high)
    return {fmt::format("The {}-bit key is outside {}-{} bits, which {} allows.", c.rsa_key_bits, low, high, name),
            Verdict::Fail};
  if ((c.signature_algorithm == "md5WithRSAEncryption" || c.signature_algorithm == "sha1WithRSAEncryption") &&
      sha256_policy)
    return {fmt::format("Signed with {}: {} requires SHA-256.", c.signature_algorithm, name), Verdict::Fail};
  // SHA-384 and SHA-512 signatures are exempt: they are recognised by name even when there is no
  // scheme to verify them with.
  if (c.signature_scheme == SignatureScheme::None && !c.signature_algorithm.starts_with("sha384") &&
      !c.signature_algorithm.starts_with("sha512"))
    return {fmt::format("The signature algorithm {} is not one this tool knows.", c.signature_algorithm),
            Verdict::Warn};
  return {fmt::format("{}-bit key, {}: allowed by {}.", c.rsa_key_bits, c.signature_algorithm, name), Verdict::Pass};
}

// Equal issuer and subject names are only a claim of being self-signed; the verified signature
// decides between Pass and Fail. With SignatureScheme::None nothing can be verified, so the result
// is Warn, not Fail.
ReviewLine chain_line(const InspectedCertificate& c, const std::vector<Bytes>& issuers) {
  const bool verifiable = c.signature_scheme != SignatureScheme::None;
  if (c.issuer_der && c.subject_der && *c.issuer_der == *c.subject_der) {
    if (c.self_signed)
      return {"Self-signed, and the signature verifies with its own key. Trust applies to this certificate only.",
              Verdict::Pass};
    if (verifiable) return {"Claims to be self-signed, but the signature does not verify with its own key.", Verdict::Fail};
    return {fmt::format("Claims to be self-signed, but its signature algorithm ({}) cannot be verified here.",
                        c.signature_algorithm),
            Verdict::Warn};
  }
  if (verifiable) {
    for (const auto& der : issuers) {
      auto issuer = inspect_certificate(der);
      // Names are compared as encoded bytes, and an issuer file that cannot be parsed is skipped.
      // A matching name is not enough: the signature must verify too, and the loop goes on because
      // several CA certificates can share one name.
      if (!issuer || !issuer->subject_der || !c.issuer_der || *issuer->subject_der != *c.issuer_der) continue;
      auto key = ua::Certificate::from_der(issuer->der);
      if (key && key->verify(c.tbs, c.signature, c.signature_scheme == SignatureScheme::RsaSha256))
        return {fmt::format("\nIssued by {}, a CA in the certificate store's issuers folder; the signature verifies.",
                            c.issuer),
                Verdict::Pass};
    }
  }
  return {fmt::format("\nIssued by {}, which is not in the issuers folder. Trust applies to this certificate only.",
                      c.issuer),
          Verdict::Warn};
}

// Gathers the problems into one line instead of stopping at the first, for example "no KeyUsage;
// ExtendedKeyUsage lacks serverAuth."
ReviewLine usage_line(const InspectedCertificate& c) {
  std::vector<std::string> problems;
  if (!c.has_key_usage) {
    problems.push_back("no KeyUsage");
  } else {
    static constexpr const char* names[] = {"digitalSignature", "nonRepudiation", "keyEncipherment", "dataEncipherment"};
    std::vector<std::string> missing;
    // Bit n of key_usage belongs to names[n]. A value of 5 has bits 0 and 2 set, so nonRepudiation
    // and dataEncipherment are reported as missing.
    for (unsigned bit = 0; bit < 4; ++bit)
      if (!(c.key_usage & (1u << bit))) missing.push_back(names[bit]);
    if (!missing.empty()) problems.push_back("KeyUsage lacks " + join(missing, ", "));
  }
  if (!c.extended_key_usage) {
    problems.push_back("no ExtendedKeyUsage");
  } else if (std::find(c.extended_key_usage->begin(), c.extended_key_usage->end(), "1.3.6.1.5.5.7.3.1") ==
             c.extended_key_usage->end()) {
    problems.push_back("ExtendedKeyUsage lacks serverAuth");
  }
  if (!problems.empty()) return {join(problems, "; ") + ".", Verdict::Warn};
  return {"KeyUsage and ExtendedKeyUsage (serverAuth) are those of an application certificate.", Verdict::Pass};
}

void accept_server_certificate(EngineShared& shared, ConnId conn, const InspectedCertificate& certificate) {
  shared.write([&](EngineModel& m, std::uint64_t stamp) {
    ConnectionRecord* r = m.find(conn);
    // The connection may no longer be in the model; then there is nothing to update.
    if (!r) return;
    r->server_certificate = certificate.summary();
    // Drops a review left from an earlier check, so a trusted connection does not go on showing
    // one.
    r->trust_review.reset();
    r->change_stamp = stamp;
  });
}

}  // namespace

const char* verdict_name(Verdict verdict) {
  switch (verdict) {
    case Verdict::Pass: return "Pass";
    case Verdict::Warn: return "Warn";
    case Verdict::Fail: return "Fail";
  }
  // Reached only by a value outside the enumerators.
  return "Pass";
}

std::int64_t wall_clock_ticks() { return stamp_now().time; }

std::string certificate_names_text(const InspectedCertificate& c) {
  std::vector<std::string> names = c.dns_names;
  names.insert(names.end(), c.ip_addresses.begin(), c.ip_addresses.end());
  return names.empty() ? "no host" : join(names, ", ");
}

// The time and the issuers are passed in, so the result depends on the arguments alone and no file
// is read here.
CertificateReview review_certificate(const InspectedCertificate& c, const std::string& endpoint_host,
                                     const std::string& server_application_uri, SecurityPolicy policy,
                                     std::int64_t now_ticks, const std::vector<Bytes>& issuers) {
  CertificateReview review;
  review.certificate = c.summary();
  review.validity = validity_line(c, now_ticks);
  review.host = host_line(c, endpoint_host);
  review.application_uri = uri_line(c, server_application_uri);
  review.key = key_line(c, policy);
  review.chain = chain_line(c, issuers);
  review.usage = usage_line(c);
  return review;
}

// Builds "<common name> [<thumbprint>].der". The thumbprint keeps certificates with the same
// common name apart and serves alone when no usable name is left.
std::string certificate_file_name(const InspectedCertificate& c) {
  const std::string thumbprint = sha1_hex(c.der);
  std::string name;
  if (c.common_name) {
    // Code points, not bytes: the C1 controls are two bytes in UTF-8.
    std::size_t kept = 0;
    const std::string& cn = *c.common_name;
    // At most 64 code points are kept, and dropped ones do not count towards the limit.
    for (std::size_t i = 0; i < cn.size() && kept < 64;) {
      const unsigned char lead = static_cast<unsigned char>(cn[i]);
      // The lead byte gives the length of the UTF-8 sequence; a byte that cannot start one is
      // taken singly. The next line cuts a sequence that the end of the text breaks off, so
      // nothing is read past it.
      std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 1;
      length = std::min(length, cn.size() - i);
      std::uint32_t cp = lead;
      // Only two-byte sequences need decoding, as they can hold C1 controls: C2 85 gives (2 << 6)
      // | 5 = 0x85, which is excluded. Longer ones keep their lead byte as cp, at least 0xE0 and
      // so outside both excluded ranges.
      if (length == 2) cp = ((lead & 0x1Fu) << 6) | (static_cast<unsigned char>(cn[i + 1]) & 0x3Fu);
      const bool excluded = (length == 1 && (std::strchr("\"*/:<>?\\|", static_cast<char>(lead)) != nullptr && lead != 0)) ||
                            cp <= 0x1F || (cp >= 0x7F && cp <= 0x9F);
      if (!excluded) {
        name.append(cn, i, length);
        ++kept;
      }
      i += length;
    }
    // Trimming comes after the filter, because removing characters can expose spaces at either
    // end.
    const auto first = name.find_first_not_of(" \t\r\n\v\f");
    const auto last = name.find_last_not_of(" \t\r\n\v\f");
    name = first == std::string::npos ? std::string() : name.substr(first, last - first + 1);
  }
  if (name.empty()) return thumbprint + ".der";
  return fmt::format("{} [{}].der", name, thumbprint);
}

std::vector<std::filesystem::path> matching_certificate_files(const std::filesystem::path& folder,
                                                              std::span<const std::uint8_t> certificate) {
  std::vector<std::filesystem::path> out;
  for (auto& file : certificate_files(folder))
    if (std::equal(file.der.begin(), file.der.end(), certificate.begin(), certificate.end()))
      out.push_back(std::move(file.path));
  return out;
}

// Removes every copy, whatever its file name, because a single one left in the folder makes
// check_server_certificate refuse the certificate again. A failed removal is passed over and the
// other copies are still tried.
void forget_rejected_certificate(const std::filesystem::path& pki_root, std::span<const std::uint8_t> certificate) {
  for (const auto& path : matching_certificate_files(rejected_certs_dir(pki_root), certificate)) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }
}

TrustOutcome check_server_certificate(EngineShared& shared, PkiStore& pki, ConnId conn, CertificateOffer offer) {
  auto inspected = inspect_certificate(offer.certificate);
  if (!inspected) {
    korv::log_warn("opc_engine::engine", "the server's certificate cannot be read", {{"reason", inspected.error()}});
    record_failure_with_advice(shared, conn, 0x80120000, {FailureKindCode::Status, 0x80120000, {}}, std::nullopt);
    return TrustRefused{};
  }
  // Comes before the trust lookups, so a rejection wins over a copy in the trusted folder or a
  // trust given for the session.
  if (!matching_certificate_files(rejected_certs_dir(pki.root), inspected->der).empty()) {
    record_failure_with_advice(shared, conn, 0x801A0000, {FailureKindCode::RejectedEarlier, 0, {}},
                               inspected->summary());
    return TrustRefused{};
  }
  bool trusted = !matching_certificate_files(trusted_certs_dir(pki.root), inspected->der).empty();
  if (!trusted) {
    // Held for this lookup alone; it is released before test_trusts_mutex is taken, so the two are
    // not nested here.
    std::lock_guard lock(pki.session_trusted_mutex);
    trusted = pki.session_trusted.contains(inspected->sha256_thumbprint);
  }
  if (!trusted && offer.test) {
    std::lock_guard lock(pki.test_trusts_mutex);
    const auto it = pki.test_trusts.find(normalise_thumbprint(inspected->sha1_thumbprint));
    // The SHA-1 thumbprint only finds the entry; the whole DER must match before it counts as
    // trusted.
    trusted = it != pki.test_trusts.end() && it->second.der == inspected->der;
  }
  // Copies the offered bytes now, as both results below carry them.
  ExpectedCertificate expected{offer.certificate, offer.check_channel_certificate};
  if (trusted) {
    // The model is updated before the callback runs, so the callback finds the certificate
    // recorded and the old review gone.
    accept_server_certificate(shared, conn, *inspected);
    if (offer.decision) offer.decision();
    return TrustTrusted{std::move(expected)};
  }
  std::vector<Bytes> issuers;
  for (auto& file : certificate_files(issuers_certs_dir(pki.root))) issuers.push_back(std::move(file.der));
  CertificateReview review = review_certificate(*inspected, offer.endpoint_host, offer.server_application_uri,
                                                offer.policy, wall_clock_ticks(), issuers);
  shared.write([&](EngineModel& m, std::uint64_t stamp) {
    ConnectionRecord* r = m.find(conn);
    if (!r) return;
    // A connection that already waits for trust keeps its state and only gets the newer review.
    if (r->state != state_waiting_for_trust) r->set_state(state_waiting_for_trust);
    r->trust_review = review;
    r->change_stamp = stamp;
  });
  // The inspected certificate and the callback are moved out last, after the review has been made
  // from them. The decision is not called here; it travels with the result for whoever settles the
  // question.
  TrustNeedsDecision needs{std::move(expected),
                           TrustReview{std::move(*inspected),
                                       {review.validity, review.host, review.application_uri, review.key, review.chain,
                                        review.usage},
                                       std::move(offer.decision)}};
  return needs;
}

}  // namespace opc
