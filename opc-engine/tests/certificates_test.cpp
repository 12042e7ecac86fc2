// Certificate inspection, file names, the six review lines and the trust check's outcomes, over
// certificates the openssl CLI made (faketime for the dated ones).
#include <gtest/gtest.h>

#include "openssl_certs.hpp"
#include "opc/engine/shared.hpp"
#include "opc/pki/certificate_files.hpp"
#include "opc/pki/inspect.hpp"
#include "opc/pki/own_certificate.hpp"
#include "opc/pki/pki_store.hpp"
#include "opc/pki/stored_certificates.hpp"
#include "opc/pki/trust_check.hpp"
#include "ua/pki/certificate.hpp"
#include "ua/pki/private_key.hpp"

using namespace opc;
using opc_test::CertSpec;

namespace {

// Runs the certificate code over one set of generated certificates, which the fixture makes once
// and the tests look up by name. The inspection tests compare parsed fields with what was
// requested from openssl, and the review tests feed the inspected result to review_certificate and
// compare texts and verdicts. The trust test drives check_server_certificate through a shared
// model and a store on disk, where each step builds on the state the earlier ones left. The folder
// and OwnCertificate tests work in temporary directories of their own, so the tests do not depend
// on the order they run in.
std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The map is shared by the tests of this fixture, so they treat it as read-only: a test that needs
// a chain or a damaged certificate copies the bytes first and changes the copy.
class Certificates : public ::testing::Test {
 protected:
  // The directory must exist before the maker that works in it, and "ca" must be made before
  // "leaf", which names it as its issuer.
  static void SetUpTestSuite() {
    dir_ = new korv_test::TempDir("opc-engine-certs");
    opc_test::CertMaker make(dir_->path());
    auto& c = *certs_;
    // The backslash keeps the slash inside the common name; a bare "/" would start the next
    // subject field. The slash and the colon in this name also give the FileNames test something
    // to remove.
    c["app"] = make.make({"app", "rsa:2048", "sha256", "/CN=Line 3\\/Server: A/O=Test",
                          with({"subjectAltName=URI:urn:srv,DNS:*.site.lan,IP:0:0:0:0:0:0:0:1,IP:192.168.0.10"},
                               opc_test::application_usage)});
    // Both the key length and the digest are out of date here, so the review case with this
    // certificate also shows which of the two is reported.
    c["c1024"] = make.make({"c1024", "rsa:1024", "sha1", "/CN=Old", {"subjectAltName=IP:::1,URI:urn:srv"}});
    c["sha1"] = make.make({"sha1", "rsa:2048", "sha1", "/CN=Sha1", {"subjectAltName=URI:urn:srv"}});
    // Two URIs, so that the tests can tell the full list from the single one taken as the
    // ApplicationUri.
    c["sha384"] = make.make({"sha384", "rsa:2048", "sha384", "/CN=Sha384", {"subjectAltName=URI:urn:a,URI:urn:b"}});
    c["pss"] = make.make({"pss", "rsa:2048", "sha256", "/CN=Pss", {}, 365, "", "", {"rsa_padding_mode:pss"}});
    c["ec"] = make.make({"ec", "ec", "sha256", "/CN=Ec", {"subjectAltName=DNS:hmi.site.lan"}});
    c["bare"] = make.make({"bare", "rsa:2048", "sha256", "/O=NoName", {}});
    c["sign_only"] = make.make({"sign_only", "rsa:2048", "sha256", "/CN=SignOnly", {"keyUsage=digitalSignature"}});
    c["no_server_auth"] = make.make(
        {"no_server_auth", "rsa:2048", "sha256", "/CN=Client",
         {"keyUsage=digitalSignature,nonRepudiation,keyEncipherment,dataEncipherment", "extendedKeyUsage=clientAuth"}});
    // Valid for 30 days from 400 days ago, so it ended about 370 days ago, far beyond the
    // tolerated clock difference.
    c["expired"] = make.make({"expired", "rsa:2048", "sha256", "/CN=Expired", {}, 30, "-400d"});
    c["future"] = make.make({"future", "rsa:2048", "sha256", "/CN=Future", {}, 30, "+400d"});
    // Signed 23 h 50 min ago for one day: 10 minutes left.
    c["ending"] = make.make({"ending", "rsa:2048", "sha256", "/CN=Ending", {}, 1, "-85800"});
    c["ca"] = make.make({"ca", "rsa:2048", "sha256", "/CN=Test CA", {"basicConstraints=critical,CA:TRUE", "keyUsage=keyCertSign"}});
    c["leaf"] = make.make({"leaf", "rsa:2048", "sha256", "/CN=Leaf", with({"subjectAltName=URI:urn:leaf"}, opc_test::application_usage), 365, "", "ca"});
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  // Uses EXPECT because a fatal ASSERT cannot be used in a function that returns a value. After a
  // failure the caller gets an empty certificate, so the test goes on to report its other
  // mismatches rather than reading a result that is not there.
  static InspectedCertificate inspect(const std::string& name) {
    auto c = inspect_certificate(certs_->at(name));
    EXPECT_TRUE(c.has_value()) << name << ": " << (c ? "" : c.error());
    return c ? *c : InspectedCertificate{};
  }

  static inline korv_test::TempDir* dir_ = nullptr;
  // Created during static initialisation, so the map is there when SetUpTestSuite fills it.
  // Lookups use at(), which throws on a misspelt name instead of adding an empty entry.
  static inline std::map<std::string, Bytes>* certs_ = new std::map<std::string, Bytes>();
};

}  // namespace

TEST_F(Certificates, InspectionReadsTheFieldsOpensslWrote) {
  auto app = inspect("app");
  EXPECT_EQ(app.common_name, "Line 3/Server: A");
  // The fields come in the reverse of the order given to openssl, which was CN first and then O.
  EXPECT_EQ(app.subject, "O=Test,CN=Line 3/Server: A");
  EXPECT_EQ(app.dns_names, (std::vector<std::string>{"*.site.lan"}));
  // The addresses keep the order of the extension, and the long form 0:0:0:0:0:0:0:1 comes back
  // shortened.
  EXPECT_EQ(app.ip_addresses, (std::vector<std::string>{"::1", "192.168.0.10"}));
  EXPECT_EQ(app.application_uri, "urn:srv");
  EXPECT_EQ(app.rsa_key_bits, 2048u);
  EXPECT_EQ(app.signature_algorithm, "sha256WithRSAEncryption");
  EXPECT_EQ(app.signature_scheme, SignatureScheme::RsaSha256);
  EXPECT_TRUE(app.self_signed);
  EXPECT_TRUE(app.has_key_usage);
  // 1 + 2 + 4 + 8: the first four KeyUsage bits of X.509, which are digitalSignature,
  // nonRepudiation, keyEncipherment and dataEncipherment.
  EXPECT_EQ(app.key_usage, 0x0F);
  // These are the registered identifiers of serverAuth and clientAuth, in that order.
  EXPECT_EQ(app.extended_key_usage, (std::vector<std::string>{"1.3.6.1.5.5.7.3.1", "1.3.6.1.5.5.7.3.2"}));
  // Two digits a byte with a separator between bytes: SHA-1 has 20 bytes, 40 + 19 = 59, and
  // SHA-256 has 32 bytes, 64 + 31 = 95.
  EXPECT_EQ(app.sha1_thumbprint.size(), 59u);
  EXPECT_EQ(app.sha256_thumbprint.size(), 95u);
  EXPECT_EQ(app.sha1_thumbprint.find_first_of("abcdef"), std::string::npos);
  EXPECT_EQ(app.der, certs_->at("app"));

  auto bare = inspect("bare");
  EXPECT_TRUE(bare.dns_names.empty() && bare.ip_addresses.empty() && bare.uris.empty());
  EXPECT_FALSE(bare.application_uri);
  EXPECT_FALSE(bare.extended_key_usage);
  // The flag tells a missing KeyUsage from one that is there; the value 0 on the next line could
  // not do so alone.
  EXPECT_FALSE(bare.has_key_usage);
  EXPECT_EQ(bare.key_usage, 0);
  EXPECT_FALSE(bare.common_name);

  // An elliptic curve key is no error for the inspection; it just has no RSA length, and 0 says
  // so.
  EXPECT_EQ(inspect("ec").rsa_key_bits, 0u);
  EXPECT_EQ(inspect("c1024").rsa_key_bits, 1024u);
  auto two = inspect("sha384");
  EXPECT_EQ(two.uris, (std::vector<std::string>{"urn:a", "urn:b"}));
  EXPECT_EQ(two.application_uri, "urn:a");
  // self_signed means that the signature was verified, not merely that issuer and subject agree.
  // This certificate and "pss" are signed with their own keys and still give false.
  EXPECT_FALSE(two.self_signed) << "sha384 cannot be verified here";
  EXPECT_FALSE(inspect("pss").self_signed);
  EXPECT_EQ(inspect("pss").signature_algorithm, "RSASSA-PSS");
  EXPECT_FALSE(inspect("leaf").self_signed) << "issued by the CA";
}

// A chain is the DER of several certificates laid end to end, leaf first. The inspected der must
// hold the leaf alone, since thumbprints, file names and comparisons with stored files would
// otherwise change with whatever the server sends along.
TEST_F(Certificates, ChainBlobInspectsItsLeaf) {
  Bytes chain = certs_->at("leaf");
  chain.insert(chain.end(), certs_->at("ca").begin(), certs_->at("ca").end());
  auto c = inspect_certificate(chain);
  ASSERT_TRUE(c) << c.error();
  EXPECT_EQ(c->der, certs_->at("leaf"));
  EXPECT_EQ(c->common_name, "Leaf");
  ASSERT_EQ(c->chain_issuers.size(), 1u);
  EXPECT_EQ(c->chain_issuers[0], certs_->at("ca"));
  // With that CA among the store's issuers, the chain line verifies the leaf against it.
  auto review = review_certificate(*c, "h", "", SecurityPolicy::Basic256Sha256, wall_clock_ticks(), c->chain_issuers);
  EXPECT_EQ(review.chain.verdict, Verdict::Pass) << review.chain.text;
}

TEST_F(Certificates, NotACertificate) {
  const std::string pem = ua::pem_text("CERTIFICATE", certs_->at("app"));
  // Three kinds of bad input: PEM text of a good certificate, since inspection takes DER only,
  // then bytes that are no certificate, and nothing at all.
  for (const Bytes& bad : {Bytes(pem.begin(), pem.end()), Bytes{0x01, 0x02, 0x03, 0xFF}, Bytes{}}) {
    auto c = inspect_certificate(bad);
    ASSERT_FALSE(c);
    EXPECT_TRUE(c.error().starts_with("not a valid X.509 certificate: ")) << c.error();
    // The message must be longer than its prefix, so a reason has to follow it.
    EXPECT_GT(c.error().size(), std::string("not a valid X.509 certificate: ").size());
  }
}

TEST_F(Certificates, FileNames) {
  auto app = inspect("app");
  EXPECT_EQ(certificate_file_name(app), "Line 3Server A [" + sha1_hex(app.der) + "].der");
  // 20 bytes as plain digits, without the separators that make the thumbprint 59 long.
  EXPECT_EQ(sha1_hex(app.der).size(), 40u);
  auto bare = inspect("bare");
  // Without a common name the hash alone is the name, with no brackets.
  EXPECT_EQ(certificate_file_name(bare), sha1_hex(bare.der) + ".der");
}

TEST_F(Certificates, ReviewLinesAVerdictEach) {
  // One row checks one line of the review. The pointer to member selects that line, so a row says
  // nothing about the other five, and a certificate can appear in as many rows as it has lines
  // worth testing.
  struct Case {
    const char* cert;
    std::string host, uri;
    SecurityPolicy policy;
    ReviewLine CertificateReview::*line;
    std::string text;
    Verdict verdict;
  };
  const auto R = &CertificateReview::key;
  (void)R;
  const auto P = SecurityPolicy::Basic256Sha256;
  // Some rows depend on finer rules. The brackets of "[::1]" are taken off before comparing.
  // "*.site.lan" covers HMI.Site.LAN, as case is ignored, but not a.b.site.lan, as the star stands
  // for one label, nor the bare site.lan. For "c1024" the key length is reported although its
  // SHA-1 signature is out of place too. "sha1" fails under Basic256Sha256 and passes under
  // Basic256, so the verdict belongs to the pair of certificate and policy. Under None even the EC
  // key passes.
  const Case cases[] = {
      {"app", "h", "", P, &CertificateReview::validity,
       "Valid now (within the validity period, 5 minutes of clock difference tolerated).", Verdict::Pass},
      {"future", "h", "", P, &CertificateReview::validity,
       "Not valid yet: its validity period starts in the future (check both clocks).", Verdict::Warn},
      {"expired", "h", "", P, &CertificateReview::validity,
       "Expired: its validity period has ended (or this machine's clock is wrong).", Verdict::Warn},
      {"ending", "h", "", P, &CertificateReview::validity, "Valid now, but expires in 0 days.", Verdict::Warn},
      {"app", "[::1]", "", P, &CertificateReview::host, "The address ::1 is listed in the certificate.", Verdict::Pass},
      {"app", "127.0.0.1", "", P, &CertificateReview::host,
       "The address 127.0.0.1 is not listed in the certificate (it names *.site.lan, ::1, 192.168.0.10).", Verdict::Warn},
      {"app", "HMI.Site.LAN", "", P, &CertificateReview::host, "The host name HMI.Site.LAN is listed in the certificate.",
       Verdict::Pass},
      {"app", "a.b.site.lan", "", P, &CertificateReview::host,
       "The host name a.b.site.lan is not listed in the certificate (it names *.site.lan, ::1, 192.168.0.10).",
       Verdict::Warn},
      {"bare", "site.lan", "", P, &CertificateReview::host,
       "The host name site.lan is not listed in the certificate (it names no host).", Verdict::Warn},
      {"app", "h", "urn:srv", P, &CertificateReview::application_uri,
       "The certificate's ApplicationUri is the server's (urn:srv).", Verdict::Pass},
      {"bare", "h", "urn:srv", P, &CertificateReview::application_uri, "The certificate carries no ApplicationUri.",
       Verdict::Warn},
      {"app", "h", "", P, &CertificateReview::application_uri,
       "The server did not state its ApplicationUri, so there is nothing to compare.", Verdict::Warn},
      {"sha384", "h", "urn:SRV", P, &CertificateReview::application_uri,
       "The certificate names urn:a, urn:b but the server says it is urn:SRV.", Verdict::Warn},
      {"ec", "h", "", SecurityPolicy::None, &CertificateReview::key,
       "SecurityPolicy None: the certificate secures nothing on the channel.", Verdict::Pass},
      {"ec", "h", "", P, &CertificateReview::key, "The public key is not an RSA key the policy can use.", Verdict::Fail},
      {"c1024", "h", "", SecurityPolicy::Aes256Sha256RsaPss, &CertificateReview::key,
       "The 1024-bit key is outside 2048-4096 bits, which Aes256_Sha256_RsaPss allows.", Verdict::Fail},
      {"sha1", "h", "", P, &CertificateReview::key, "Signed with sha1WithRSAEncryption: Basic256Sha256 requires SHA-256.",
       Verdict::Fail},
      {"sha1", "h", "", SecurityPolicy::Basic256, &CertificateReview::key,
       "2048-bit key, sha1WithRSAEncryption: allowed by Basic256.", Verdict::Pass},
      {"pss", "h", "", P, &CertificateReview::key, "The signature algorithm RSASSA-PSS is not one this tool knows.",
       Verdict::Warn},
      {"sha384", "h", "", P, &CertificateReview::key, "2048-bit key, sha384WithRSAEncryption: allowed by Basic256Sha256.",
       Verdict::Pass},
      {"app", "h", "", P, &CertificateReview::chain,
       "Self-signed, and the signature verifies with its own key. Trust applies to this certificate only.", Verdict::Pass},
      {"pss", "h", "", P, &CertificateReview::chain,
       "Claims to be self-signed, but its signature algorithm (RSASSA-PSS) cannot be verified here.", Verdict::Warn},
      {"leaf", "h", "", P, &CertificateReview::chain,
       "\nIssued by CN=Test CA, which is not in the issuers folder. Trust applies to this certificate only.",
       Verdict::Warn},
      {"app", "h", "", P, &CertificateReview::usage,
       "KeyUsage and ExtendedKeyUsage (serverAuth) are those of an application certificate.", Verdict::Pass},
      {"sign_only", "h", "", P, &CertificateReview::usage,
       "KeyUsage lacks nonRepudiation, keyEncipherment, dataEncipherment; no ExtendedKeyUsage.", Verdict::Warn},
      {"bare", "h", "", P, &CertificateReview::usage, "no KeyUsage; no ExtendedKeyUsage.", Verdict::Warn},
      {"no_server_auth", "h", "", P, &CertificateReview::usage, "ExtendedKeyUsage lacks serverAuth.", Verdict::Warn},
  };
  for (const auto& c : cases) {
    // The texts are long and alike, so the trace names the certificate and the expected line when
    // a row fails.
    SCOPED_TRACE(std::string(c.cert) + " / " + c.text);
    // The empty last argument means no known issuers, which is why the "leaf" row expects a
    // warning here and the same certificate passes below.
    auto review = review_certificate(inspect(c.cert), c.host, c.uri, c.policy, wall_clock_ticks(), {});
    EXPECT_EQ((review.*c.line).text, c.text);
    EXPECT_EQ((review.*c.line).verdict, c.verdict);
  }
  // The CA in the issuers folder, and a self-signed certificate whose signature is broken.
  auto leaf = review_certificate(inspect("leaf"), "h", "", P, wall_clock_ticks(), {certs_->at("app"), certs_->at("ca")});
  EXPECT_EQ(leaf.chain.text, "\nIssued by CN=Test CA, a CA in the certificate store's issuers folder; the signature verifies.");
  EXPECT_EQ(leaf.chain.verdict, Verdict::Pass);
  Bytes broken = certs_->at("app");
  // XOR with a value other than zero is certain to change the byte. The change leaves the lengths
  // of the DER structure intact, so the certificate still parses and just its signature is wrong.
  broken[broken.size() - 5] ^= 0x5A;  // inside the signature value
  auto tampered = inspect_certificate(broken);
  ASSERT_TRUE(tampered);
  EXPECT_FALSE(tampered->self_signed);
  auto review = review_certificate(*tampered, "h", "", P, wall_clock_ticks(), {});
  EXPECT_EQ(review.chain.text, "Claims to be self-signed, but the signature does not verify with its own key.");
  // A signature that was checked and found wrong is a Fail, whereas one that cannot be checked, as
  // with "pss" above, is a Warn.
  EXPECT_EQ(review.chain.verdict, Verdict::Fail);
  // Ten minutes before the end and two minutes after it.
  auto app = inspect("app");
  // Ticks are 100 ns, 10,000,000 to the second, so this is 120 seconds past the end. That lies
  // within the 5 minutes of tolerated clock difference, and the line still passes.
  auto end_review = review_certificate(app, "h", "", P, app.not_after + 120 * 10000000LL, {});
  EXPECT_EQ(end_review.validity.verdict, Verdict::Pass);
}

// The steps share one store, one model and one counter, so their order matters: the session trust
// and the trusted file stay in place when the rejection is added, and the rejected file has to go
// again before the later steps.
TEST_F(Certificates, TrustCheckOutcomes) {
  korv_test::TempDir dir("opc-engine-trust");
  auto pki = make_pki_store(dir / "pki", "host");
  ASSERT_TRUE(pki_store_dirs(pki->root));
  EngineShared shared;
  const ConnId conn{7};
  // Replaces the whole list with one fresh record, so that the state, review or failure seen after
  // a check cannot be left over from an earlier step.
  auto add_record = [&] {
    shared.write([&](EngineModel& m, std::uint64_t) {
      m.connections.clear();
      ConnectionRecord r;
      r.conn = conn;
      m.connections.push_back(r);
    });
  };
  // Hands out a copy, so each call shows the record as it is at that moment. It dereferences the
  // result of find, so add_record must have run before.
  auto record = [&] { return shared.read([&](const EngineModel& m) { return *m.find(conn); }); };
  // The host and the URI are those the "app" certificate names, so its host and URI lines pass.
  // The decision callback adds to the caller's counter, which must outlive the offer.
  auto offer = [&](const std::string& name, int* decided) {
    CertificateOffer o;
    o.certificate = certs_->at(name);
    o.endpoint_host = "[::1]";
    o.server_application_uri = "urn:srv";
    o.policy = SecurityPolicy::Basic256Sha256;
    o.decision = [decided] { ++*decided; };
    return o;
  };

  int decided = 0;
  add_record();
  auto outcome = check_server_certificate(shared, *pki, conn, offer("app", &decided));
  ASSERT_TRUE(std::holds_alternative<TrustNeedsDecision>(outcome));
  // While the user has yet to decide, the callback must stay silent; the connection waits and the
  // review is put in its record.
  EXPECT_EQ(decided, 0);
  EXPECT_EQ(record().state, state_waiting_for_trust);
  ASSERT_TRUE(record().trust_review);
  EXPECT_EQ(record().trust_review->host.text, "The address ::1 is listed in the certificate.");
  EXPECT_EQ(std::get<TrustNeedsDecision>(outcome).review.lines.size(), 6u);

  {  // trusted for this run
    // The inner block ends the lock before the next check runs on the same store. Trust for this
    // run is keyed by the SHA-256 thumbprint and leaves no file.
    std::lock_guard lock(pki->session_trusted_mutex);
    pki->session_trusted.insert(inspect("app").sha256_thumbprint);
  }
  outcome = check_server_certificate(shared, *pki, conn, offer("app", &decided));
  EXPECT_TRUE(std::holds_alternative<TrustTrusted>(outcome));
  // Trust already given is reported at once through the callback, and the review left by the first
  // step is gone from the record.
  EXPECT_EQ(decided, 1);
  EXPECT_TRUE(record().server_certificate);
  EXPECT_FALSE(record().trust_review);

  // trusted for good, then rejected as well: the rejection wins
  const auto app = inspect("app");
  ASSERT_TRUE(write_file_atomically(trusted_certs_dir(pki->root) / certificate_file_name(app), app.der));
  outcome = check_server_certificate(shared, *pki, conn, offer("app", &decided));
  EXPECT_TRUE(std::holds_alternative<TrustTrusted>(outcome));
  // The name tells nothing about the certificate, so the rejection has to be recognised by the
  // file's bytes.
  ASSERT_TRUE(write_file_atomically(rejected_certs_dir(pki->root) / "any-name.der", app.der));
  add_record();
  outcome = check_server_certificate(shared, *pki, conn, offer("app", &decided));
  EXPECT_TRUE(std::holds_alternative<TrustRefused>(outcome));
  // Once for the session trust and once for the trusted file makes 2; the refusal does not call
  // the callback.
  EXPECT_EQ(decided, 2);
  EXPECT_EQ(record().state, state_failed);
  EXPECT_EQ(record().state_status, 0x801A0000u);
  ASSERT_TRUE(record().failure);
  EXPECT_EQ(record().failure->kind, FailureKindCode::RejectedEarlier);
  EXPECT_TRUE(record().server_certificate);
  // Removes the rejection by content as well, so the file goes although its name is not one
  // certificate_file_name would give.
  forget_rejected_certificate(pki->root, app.der);
  EXPECT_TRUE(matching_certificate_files(rejected_certs_dir(pki->root), app.der).empty());

  // unreadable
  add_record();
  CertificateOffer junk = offer("app", &decided);
  // Three bytes that do not parse are refused outright and no decision is asked for. The failure
  // kind is Status here, which sets it apart from the earlier rejection, and the record's last
  // error carries the same code.
  junk.certificate = {1, 2, 3};
  EXPECT_TRUE(std::holds_alternative<TrustRefused>(check_server_certificate(shared, *pki, conn, std::move(junk))));
  EXPECT_EQ(record().state, state_failed);
  EXPECT_EQ(record().failure->kind, FailureKindCode::Status);
  EXPECT_EQ(record().failure->status, 0x80120000u);
  EXPECT_EQ(record().last_error->status, 0x80120000u);

  // A CA the server sends along with its certificate vouches for nothing: only the store's
  // issuers folder can make the chain line pass.
  const std::string unknown_ca = "\nIssued by " + inspect("leaf").issuer +
                                 ", which is not in the issuers folder. Trust applies to this certificate only.";
  const std::string known_ca =
      "\nIssued by " + inspect("leaf").issuer + ", a CA in the certificate store's issuers folder; the signature verifies.";
  // false has to come first: the CA file written in the second pass stays in the store, and with
  // it the first pass would find the issuer.
  for (const bool in_store : {false, true}) {
    SCOPED_TRACE(in_store ? "CA in the issuers folder" : "CA only in the chain");
    if (in_store) {
      ASSERT_TRUE(write_file_atomically(issuers_certs_dir(pki->root) / "ca.der", certs_->at("ca")));
    }
    add_record();
    CertificateOffer chained = offer("leaf", &decided);
    chained.certificate.insert(chained.certificate.end(), certs_->at("ca").begin(), certs_->at("ca").end());
    outcome = check_server_certificate(shared, *pki, conn, std::move(chained));
    // A verified issuer improves the chain line but does not grant trust: the leaf itself is in no
    // trusted list, so both passes ask for a decision.
    ASSERT_TRUE(std::holds_alternative<TrustNeedsDecision>(outcome));
    ASSERT_TRUE(record().trust_review);
    EXPECT_EQ(record().trust_review->chain.text, in_store ? known_ca : unknown_ca);
    EXPECT_EQ(record().trust_review->chain.verdict, in_store ? Verdict::Pass : Verdict::Warn);
    // The chain line is the fifth of the six. The review handed to the caller and the one in the
    // record must say the same.
    EXPECT_EQ(std::get<TrustNeedsDecision>(outcome).review.lines[4], record().trust_review->chain);
  }
}

// Six entries go in and two come out. The extension counts whatever its case, so CERT.PEM is
// taken. Left out are the .txt file, the file named just ".der", the PEM whose base64 does not
// decode, and x.cer, which is a directory.
TEST_F(Certificates, FolderListing) {
  korv_test::TempDir dir("opc-engine-list");
  const std::string pem = ua::pem_text("CERTIFICATE", certs_->at("app"));
  korv_test::write_file(dir / "CERT.PEM", pem);
  korv_test::write_file(dir / "a.der", std::string(certs_->at("bare").begin(), certs_->at("bare").end()));
  korv_test::write_file(dir / "b.txt", "x");
  korv_test::write_file(dir / ".der", "x");
  korv_test::write_file(dir / "bad.pem", "-----BEGIN CERTIFICATE-----\nnot base64\n-----END CERTIFICATE-----\n");
  std::filesystem::create_directory(dir / "x.cer");
  auto files = certificate_files(dir.path());
  ASSERT_EQ(files.size(), 2u);
  std::map<std::string, Bytes> by_name;
  // Looked up by name, so the test does not depend on the order in which the folder is read.
  for (auto& f : files) by_name[f.path.filename().string()] = f.der;
  // The file holds PEM, yet the listing gives the DER, equal byte for byte to the certificate it
  // was made from.
  EXPECT_EQ(by_name["CERT.PEM"], certs_->at("app"));
  EXPECT_EQ(by_name["a.der"], certs_->at("bare"));
  EXPECT_TRUE(certificate_files(dir / "missing").empty());
}

// The store's three folders listed in the panel's order, each by file name; a file that is
// no certificate and the own folder are left out, a missing folder lists nothing.
TEST_F(Certificates, StoredCertificatesByFolder) {
  korv_test::TempDir dir("opc-engine-stored");
  const auto pki = make_pki_store(dir.path(), "pc-17");
  ASSERT_TRUE(pki_store_dirs(pki->root));
  auto der = [](const Bytes& b) { return std::string(b.begin(), b.end()); };
  // b.der is written before a.pem, so finding a.pem first in the list shows sorting by name and
  // not by time of writing.
  korv_test::write_file(trusted_certs_dir(pki->root) / "b.der", der(certs_->at("bare")));
  korv_test::write_file(trusted_certs_dir(pki->root) / "a.pem", ua::pem_text("CERTIFICATE", certs_->at("app")));
  korv_test::write_file(trusted_certs_dir(pki->root) / "junk.der", "not a certificate");
  korv_test::write_file(rejected_certs_dir(pki->root) / "r.der", der(certs_->at("sha1")));
  korv_test::write_file(issuers_certs_dir(pki->root) / "ca.der", der(certs_->at("ca")));
  korv_test::write_file(own_certificate_path(pki->root), der(certs_->at("leaf")));
  const auto list = stored_certificates(pki->root);
  // Six files are written; junk.der and the own certificate drop out, which leaves one rejected,
  // two trusted and one issuer.
  ASSERT_EQ(list.size(), 4u);
  const std::pair<CertificateStore, std::string> expected[] = {{CertificateStore::Rejected, "CN=Sha1"},
                                                               {CertificateStore::Trusted, "O=Test,CN=Line 3/Server: A"},
                                                               {CertificateStore::Trusted, "O=NoName"},
                                                               {CertificateStore::Issuers, "CN=Test CA"}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(list[i].store, expected[i].first) << i;
    EXPECT_EQ(list[i].summary.subject, expected[i].second) << i;
  }
  EXPECT_EQ(list[1].file.filename(), "a.pem");
  // For a PEM file too, the summary carries the DER, so entries can be compared whatever format
  // they were stored in.
  EXPECT_EQ(list[1].summary.der, certs_->at("app"));
  EXPECT_TRUE(stored_certificates(dir / "missing").empty());
}

// The host name goes into the own certificate alike at the first start and at a renewal: as
// found, and none when none was found (the ApplicationUri still names "localhost" then).
TEST(OwnCertificate, TheFirstAndTheRenewedCertificateNameTheSameHost) {
  const struct {
    std::string host, uri;
    std::vector<std::string> dns_names;
  } cases[] = {{"", "urn:localhost:korvel", {}}, {"pc-17", "urn:pc-17:korvel", {"pc-17"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE("host \"" + c.host + "\"");
    korv_test::TempDir dir("opc-engine-own-host");
    auto store = make_pki_store(dir / "pki", c.host);
    EXPECT_EQ(store->application_uri, c.uri);
    // The store keeps an empty host name empty and does not put "localhost" in its place; that
    // word appears in the URI alone.
    EXPECT_EQ(store->host_name, c.host);
    auto first = load_or_create_own_certificate(*store);
    ASSERT_TRUE(first) << first.error();
    auto renewed = replace_own_certificate(*store);
    ASSERT_TRUE(renewed) << renewed.error();
    // The renewal must really have made a new certificate, or the comparison below would look at
    // the same one twice.
    EXPECT_NE(first->der, renewed->der);
    for (const auto* made : {&*first, &*renewed}) {
      auto inspected = inspect_certificate(made->der);
      ASSERT_TRUE(inspected);
      EXPECT_EQ(inspected->dns_names, c.dns_names);
      EXPECT_TRUE(inspected->ip_addresses.empty());
      EXPECT_EQ(made->application_uri, c.uri);
    }
  }
}

// Follows one own certificate through its life: none at first, then created, loaded, hidden by a
// missing key and finally archived. Each part needs the files the one before it left.
TEST(OwnCertificate, LoadArchiveAndCreate) {
  korv_test::TempDir dir("opc-engine-own");
  const auto root = dir / "pki";
  ASSERT_TRUE(pki_store_dirs(root));
  EXPECT_FALSE(load_own_certificate(root)) << "an empty store has none";

  auto made = create_own_certificate(root, "urn:pc-17:korvel", "192.168.0.5");
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(made->application_uri, "urn:pc-17:korvel");
  auto inspected = inspect_certificate(made->der);
  ASSERT_TRUE(inspected);
  // A host given as an address goes into the certificate as an IP entry and not as a DNS name,
  // where it would not be matched as an address.
  EXPECT_EQ(inspected->ip_addresses, (std::vector<std::string>{"192.168.0.5"}));
  EXPECT_TRUE(inspected->dns_names.empty());
  EXPECT_EQ(inspected->common_name, "Korvel");
  EXPECT_EQ(inspected->rsa_key_bits, 2048u);
  // The difference is in ticks, and a day has 86400 * 10,000,000 of them. Whole-number division
  // drops any remainder, and 730 days are two years of 365.
  const auto days = (inspected->not_after - inspected->not_before) / (86400 * 10000000LL);
  EXPECT_EQ(days, 730);
  auto loaded = load_own_certificate(root);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->der, made->der);

  // Without its key the certificate counts as missing.
  std::filesystem::rename(own_key_path(root), dir / "key.aside");
  EXPECT_FALSE(load_own_certificate(root));
  // The key has to be back in its place before the archive step, which is expected to move it
  // along with the certificate.
  std::filesystem::rename(dir / "key.aside", own_key_path(root));

  // An archive of the same second is there already (for this second and the next): the new one
  // takes "-2" and replaces nothing.
  auto stamp = [](std::chrono::system_clock::time_point t) {
    const std::time_t tt = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    gmtime_r(&tt, &tm);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y%m%dT%H%M%SZ", &tm);
    return std::string(buffer);
  };
  const auto now = std::chrono::system_clock::now();
  // The clock may pass to the next second between reading now and archiving. With both names
  // taken, the archive meets an existing file in either case.
  for (const auto& s : {stamp(now), stamp(now + std::chrono::seconds(1))})
    korv_test::write_file(root / "own" / ("cert.der." + s), "older archive");
  archive_own_certificate(root);
  int second_of_a_second = 0;
  for (const auto& e : std::filesystem::directory_iterator(root / "own")) {
    const std::string name = e.path().filename().string();
    // Just one file may end in "-2", and it must hold the certificate made above; the two older
    // archives must still have their old content.
    if (name.ends_with("Z-2")) {
      ++second_of_a_second;
      EXPECT_EQ(korv_test::read_file(e.path()), std::string(made->der.begin(), made->der.end()));
    } else if (name.starts_with("cert.der.")) {
      EXPECT_EQ(korv_test::read_file(e.path()), "older archive") << name;
    }
  }
  EXPECT_EQ(second_of_a_second, 1);
  bool key_archived = false;
  // The key is archived in its own folder. A single matching name is enough, as |= keeps the flag
  // once it is set.
  for (const auto& e : std::filesystem::directory_iterator(root / "own" / "private"))
    key_archived |= e.path().filename().string().starts_with("key.pem.");
  EXPECT_TRUE(key_archived);
  // Archiving moves the certificate away and does not copy it, so the store counts as empty again.
  EXPECT_FALSE(std::filesystem::exists(own_certificate_path(root)));
  EXPECT_FALSE(load_own_certificate(root));
}

TEST_F(Certificates, AnOwnCertificateWithoutApplicationUriCountsAsMissing) {
  korv_test::TempDir dir("opc-engine-own-uri");
  const auto root = dir / "pki";
  ASSERT_TRUE(pki_store_dirs(root));
  ASSERT_TRUE(write_file_atomically(own_certificate_path(root), certs_->at("bare")));
  // Any content will do: the load further down succeeds with it, so the certificate alone makes
  // the difference between the two halves of this test.
  korv_test::write_file(own_key_path(root), "key");
  EXPECT_FALSE(load_own_certificate(root));
  // Writes over the certificate in place. The key file is untouched, and the same store now loads
  // because "app" names a URI.
  ASSERT_TRUE(write_file_atomically(own_certificate_path(root), certs_->at("app")));
  ASSERT_TRUE(load_own_certificate(root));
  EXPECT_EQ(load_own_certificate(root)->application_uri, "urn:srv");
}
