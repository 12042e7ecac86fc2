/*
 * Builds real X.509 certificates for tests by running openssl in three steps: a private key, a
 * signing request, then the signed certificate in DER. A spec describes one certificate, and the
 * maker turns it into files named after the spec in one shared folder. That folder is the only
 * link between certificates, so an issuer must be made there before whatever it signs.
 */
#pragma once
// Test certificates made with the openssl CLI (and faketime for dates in the past or future),
// run from argument vectors in a temporary folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "opc/pki/inspect.hpp"

namespace opc_test {

struct CertSpec {
  std::string name;
  std::string key;     // "rsa:N" or "ec"
  std::string digest;  // "sha256", "sha1", ...
  std::string subject;
  // Extension lines for an extfile; empty: no extensions at all.
  std::vector<std::string> extensions;
  int days;
  std::string faketime;  // a faketime time spec for the moment of signing, empty for now
  std::string issuer;    // name of an earlier certificate that signs this one; empty: self-signed
  std::vector<std::string> sigopts;

  // Only the name is required: CertSpec("server") gives a self-signed RSA 2048 certificate with
  // SHA-256, valid for 365 days.
  CertSpec(std::string name_, std::string key_ = "rsa:2048", std::string digest_ = "sha256",
           std::string subject_ = "/CN=Server/O=Test", std::vector<std::string> extensions_ = {}, int days_ = 365,
           std::string faketime_ = "", std::string issuer_ = "", std::vector<std::string> sigopts_ = {})
      : name(std::move(name_)), key(std::move(key_)), digest(std::move(digest_)), subject(std::move(subject_)),
        extensions(std::move(extensions_)), days(days_), faketime(std::move(faketime_)), issuer(std::move(issuer_)),
        sigopts(std::move(sigopts_)) {}
};

class CertMaker {
 public:
  explicit CertMaker(const std::filesystem::path& dir) : dir_(dir) {}

  // Makes NAME.key and NAME.der; returns the DER.
  opc::Bytes make(const CertSpec& s) {
    const auto key = dir_ / (s.name + ".key");
    const auto csr = dir_ / (s.name + ".csr");
    const auto der = dir_ / (s.name + ".der");
    // Any key text other than "ec" is taken as RSA, and substr(4) drops the "rsa:" prefix, so
    // "rsa:2048" asks for 2048 bits.
    if (s.key == "ec")
      run({"openssl", "genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", key.string()});
    else
      run({"openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:" + s.key.substr(4), "-out",
           key.string()});
    run({"openssl", "req", "-new", "-key", key.string(), "-subj", s.subject, "-out", csr.string()});
    std::vector<std::string> argv;
    // faketime wraps the command after it, so it must come first in argv. Only the signing step
    // runs under it, since that step sets the validity dates.
    if (!s.faketime.empty()) argv = {"faketime", "-f", s.faketime};
    for (std::string a : {"openssl", "x509", "-req", "-in"}) argv.push_back(a);
    argv.push_back(csr.string());
    argv.push_back("-days");
    argv.push_back(std::to_string(s.days));
    argv.push_back("-" + s.digest);
    // Each entry is one name:value pair for openssl, such as rsa_padding_mode:pss.
    for (const auto& o : s.sigopts) {
      argv.push_back("-sigopt");
      argv.push_back(o);
    }
    if (s.issuer.empty()) {
      argv.push_back("-signkey");
      argv.push_back(key.string());
    } else {
      // The issuer's files are the ones an earlier make left here, hence DER for its certificate.
      argv.push_back("-CA");
      argv.push_back((dir_ / (s.issuer + ".der")).string());
      argv.push_back("-CAform");
      argv.push_back("DER");
      argv.push_back("-CAkey");
      argv.push_back((dir_ / (s.issuer + ".key")).string());
      argv.push_back("-set_serial");
      // Incremented before use, so the first issued certificate gets serial 101 and later ones
      // from this maker differ.
      argv.push_back(std::to_string(++serial_));
    }
    // Extensions are given at signing, not in the request; the section name must match the
    // -extensions argument below.
    if (!s.extensions.empty()) {
      std::string text = "[ext]\n";
      for (const auto& e : s.extensions) text += e + "\n";
      const auto ext = dir_ / (s.name + ".ext");
      korv_test::write_file(ext, text);
      argv.push_back("-extfile");
      argv.push_back(ext.string());
      argv.push_back("-extensions");
      argv.push_back("ext");
    }
    for (std::string a : {"-outform", "DER", "-out"}) argv.push_back(a);
    argv.push_back(der.string());
    run(argv);
    const std::string bytes = korv_test::read_file(der);
    return opc::Bytes(bytes.begin(), bytes.end());
  }

  // Only composes the path; the file exists once make has run for that name.
  std::filesystem::path path(const std::string& name) const { return dir_ / (name + ".der"); }

 private:
  // Success means a normal exit with code 0; otherwise the test fails with openssl's error output.
  void run(const std::vector<std::string>& argv) {
    auto r = korv_test::run_capture(argv);
    ASSERT_TRUE(r.status.exited && r.status.code == 0) << argv[0] << " " << (argv.size() > 1 ? argv[1] : "") << ": "
                                                       << r.err;
  }
  std::filesystem::path dir_;
  int serial_ = 100;
};

// Ready to pass as a spec's extensions, one extfile line per entry.
inline const std::vector<std::string> application_usage = {
    "keyUsage=critical,digitalSignature,nonRepudiation,keyEncipherment,dataEncipherment",
    "extendedKeyUsage=serverAuth,clientAuth"};

}  // namespace opc_test
