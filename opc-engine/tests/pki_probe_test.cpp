// The certificate store through the engine probe: the folder layout, the own certificate read
// back with the openssl CLI, its renewal, and a review of a weak server certificate.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <algorithm>

#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "openssl_certs.hpp"

using nlohmann::json;

namespace {

// Runs the built opc_probe on the given folder. Each step is one argument of its own, so brackets,
// commas and equals signs in it need no quoting. Runs that share a folder share the store on disk
// but not the model, which starts anew with each process.
korv_test::RunResult probe(const std::filesystem::path& dir, std::vector<std::string> steps) {
  std::vector<std::string> argv = {(korv_test::bin_dir() / "opc_probe").string(), "--dir", dir.string()};
  argv.insert(argv.end(), steps.begin(), steps.end());
  return korv_test::run_capture(argv);
}

// The buffer is zeroed and one byte is held back, so the text is terminated even if the name was
// cut. An empty name becomes localhost.
std::string host_name() {
  char buffer[256] = {};
  gethostname(buffer, sizeof buffer - 1);
  return buffer[0] ? buffer : "localhost";
}

// directory_iterator gives no fixed order; sorting lets the tests address the names by index.
std::vector<std::string> names_in(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// Runs the probe several times on one folder: the first run creates the store, the second must
// find it unchanged, the third renews the certificate, and the last reviews a weak server
// certificate.
TEST(PkiProbe, LayoutOwnCertificateRenewalAndReview) {
  korv_test::TempDir d("opc-probe-pki");
  // No steps are needed: the probe creates the store and the certificate before it runs any.
  auto first = probe(d.path(), {});
  ASSERT_TRUE(first.status.exited && first.status.code == 0) << first.err;
  const json state = json::parse(first.out);
  for (const char* sub : {"own/private", "trusted/certs", "trusted/crl", "rejected/certs", "issuers/certs", "issuers/crl"})
    EXPECT_TRUE(std::filesystem::is_directory(d / "pki" / sub)) << sub;

  const auto cert = d / "pki/own/cert.der";
  // Reads the file with a separate tool, so the check does not depend on the engine's own
  // certificate parser.
  auto x509 = korv_test::run_capture(
      {"openssl", "x509", "-inform", "der", "-in", cert.string(), "-noout", "-subject", "-dates", "-ext",
       "subjectAltName,keyUsage,extendedKeyUsage"});
  ASSERT_EQ(x509.status.code, 0) << x509.err;
  EXPECT_NE(x509.out.find("CN = Korvel"), std::string::npos) << x509.out;
  EXPECT_NE(x509.out.find("O = Korvel"), std::string::npos) << x509.out;
  const std::string uri = "urn:" + host_name() + ":korvel";
  EXPECT_NE(x509.out.find("URI:" + uri), std::string::npos) << x509.out;
  EXPECT_NE(x509.out.find("DNS:" + host_name()), std::string::npos) << x509.out;
  auto key = korv_test::run_capture({"openssl", "pkey", "-in", (d / "pki/own/private/key.pem").string(), "-noout", "-text"});
  ASSERT_EQ(key.status.code, 0) << key.err;
  EXPECT_NE(key.out.find("2048 bit"), std::string::npos) << key.out.substr(0, 200);
  auto modes = korv_test::run_capture(
      {"stat", "-c", "%a", (d / "pki/own/private").string(), (d / "pki/own/private/key.pem").string()});
  // stat prints one line for each path: the folder is open to its owner alone, and so is the key
  // file.
  EXPECT_EQ(modes.out, "700\n600\n");
  ASSERT_TRUE(state["own_certificate"].is_object());
  EXPECT_EQ(state["own_certificate"]["application_uri"], uri);
  const std::string old_thumbprint = state["own_certificate"]["sha1_thumbprint"];

  // A second start keeps the certificate.
  auto again = probe(d.path(), {});
  ASSERT_EQ(again.status.code, 0) << again.err;
  EXPECT_EQ(json::parse(again.out)["own_certificate"]["sha1_thumbprint"], old_thumbprint);

  auto renewed = probe(d.path(), {"renew-cert"});
  ASSERT_EQ(renewed.status.code, 0) << renewed.err;
  const json after = json::parse(renewed.out);
  // The renewal has to change the thumbprint, but the application URI stays, as it names the
  // application and not the certificate.
  EXPECT_NE(after["own_certificate"]["sha1_thumbprint"], old_thumbprint);
  EXPECT_EQ(after["own_certificate"]["application_uri"], uri);
  EXPECT_TRUE(after["events"].empty()) << after["events"].dump();
  const auto own = names_in(d / "pki/own");
  // cert.der, its archived predecessor and the private folder. The sorted order puts them at 0, 1
  // and 2.
  ASSERT_EQ(own.size(), 3u);
  EXPECT_EQ(own[0], "cert.der");
  EXPECT_TRUE(own[1].starts_with("cert.der.") && own[1].ends_with("Z")) << own[1];
  const auto keys = names_in(d / "pki/own/private");
  ASSERT_EQ(keys.size(), 2u);
  // "cert.der." has 9 characters, so substr(9) is the stamp alone.
  EXPECT_EQ(keys[1], "key.pem." + own[1].substr(9)) << "both archived under one stamp";
  auto archived_mode = korv_test::run_capture({"stat", "-c", "%a", (d / "pki/own/private" / keys[1]).string()});
  // The archived key must keep the narrow mode of the one in use.
  EXPECT_EQ(archived_mode.out, "600\n");

  // A 1024-bit sha1 certificate listing ::1, reviewed for Aes256_Sha256_RsaPss.
  opc_test::CertMaker make(d.path());
  make.make({"c1024", "rsa:1024", "sha1", "/CN=Old", {"subjectAltName=IP:::1,URI:urn:srv"}});
  // The IPv6 address has brackets here, as in a URL, and the certificate lists it without them;
  // the host line below must match the two.
  auto review = probe(d.path(), {"review=" + make.path("c1024").string() + ",host=[::1],uri=urn:srv,policy=Aes256_Sha256_RsaPss"});
  ASSERT_EQ(review.status.code, 0) << review.err;
  const json reviewed = json::parse(review.out);
  ASSERT_EQ(reviewed["connections"].size(), 1u);
  const json& record = reviewed["connections"][0];
  // The Fail verdict on the key does not end the connection record: the review stays in it with
  // its lines judged one by one.
  EXPECT_EQ(record["state"], 1);
  const json& lines = record["trust_review"];
  for (const char* line : {"validity", "host", "application_uri", "key", "chain", "usage"})
    EXPECT_TRUE(lines[line]["text"].is_string()) << line;
  EXPECT_EQ(lines["key"]["text"], "The 1024-bit key is outside 2048-4096 bits, which Aes256_Sha256_RsaPss allows.");
  EXPECT_EQ(lines["key"]["verdict"], "Fail");
  EXPECT_EQ(lines["host"]["text"], "The address ::1 is listed in the certificate.");
  EXPECT_EQ(lines["host"]["verdict"], "Pass");
  EXPECT_EQ(lines["application_uri"]["verdict"], "Pass");
}

// Exit code 1 with a step number stands for a step that could not be read, and exit code 2 for a
// wait that ran out.
TEST(PkiProbe, StepsThatCannotBeReadAndWaitsThatTimeOut) {
  korv_test::TempDir d("opc-probe-steps");
  // The first step is valid, so the error has to name step 2.
  auto bad = probe(d.path(), {"sleep=1", "sim-fault=frozen-timestamps:maybe"});
  EXPECT_EQ(bad.status.code, 1);
  EXPECT_TRUE(bad.err.starts_with("step 2: ")) << bad.err;
  auto missing = probe(d.path(), {"review=/nonexistent.der,host=h,uri=u,policy=None"});
  EXPECT_EQ(missing.status.code, 1);
  EXPECT_TRUE(missing.err.starts_with("step 1: ")) << missing.err;
  // The first two steps post their commands without waiting. The wait for two events keeps the
  // state from being printed before the engine has handled both.
  auto events = probe(d.path(), {"sim-fault=frozen-timestamps:on", "forget-rejected=ab:cd:01", "wait=events>=2"});
  ASSERT_EQ(events.status.code, 0) << events.err;
  const json state = json::parse(events.out);
  ASSERT_EQ(state["events"].size(), 2u);
  EXPECT_EQ(state["events"][0]["message"], "no simulator is attached, so frozen-timestamps was not changed");
  // The step gave ab:cd:01; the event has it in capitals without colons.
  EXPECT_EQ(state["events"][1]["message"], "no rejected certificate with thumbprint ABCD01");
  // Five events never come in a fresh run without other steps, so the wait ends after 300 ms.
  auto timeout = probe(d.path(), {"wait=events>=5,timeout=300ms"});
  EXPECT_EQ(timeout.status.code, 2);
  EXPECT_TRUE(json::parse(timeout.out).contains("change_counter")) << "the state is printed";
}
