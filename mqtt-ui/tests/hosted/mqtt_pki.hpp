#pragma once
// A test CA made with openssl in a folder, a server certificate for localhost and 127.0.0.1
// valid for 10 days and a client certificate valid for 5 days, signed by it; and a second,
// unrelated CA a connection can wrongly trust.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"

namespace mqtt_pki_test {

inline void openssl(std::vector<std::string> args, const std::filesystem::path& cwd) {
  args.insert(args.begin(), "openssl");
  korv_test::SpawnOptions o;
  o.cwd = cwd;
  const auto r = korv_test::run_capture(args, o, std::chrono::seconds(60));
  ASSERT_EQ(r.status.code, 0) << r.err;
}

// ca.crt, server.crt/.key (CN=localhost, 10 days), client.crt/.key (CN=korvel-plc-7, 5 days)
// and other-ca.crt (CN=korvel-other-ca), in `dir`.
inline void make_pki(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  for (const std::string ca : {"ca", "other-ca"}) {
    openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout", ca + ".key",
             "-out", ca + ".crt", "-days", "30", "-subj", ca == "ca" ? "/CN=korvel-test-ca" : "/CN=korvel-other-ca"},
            dir);
  }
  korv_test::write_file(dir / "server.ext", "subjectAltName=DNS:localhost,IP:127.0.0.1\n");
  for (const std::string who : {"server", "client"}) {
    openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout", who + ".key", "-out",
             who + ".csr", "-subj", who == "server" ? "/CN=localhost" : "/CN=korvel-plc-7"},
            dir);
    std::vector<std::string> sign = {"x509", "-req", "-in", who + ".csr", "-CA", "ca.crt", "-CAkey", "ca.key",
                                     "-CAcreateserial", "-out", who + ".crt", "-days", who == "server" ? "10" : "5"};
    if (who == "server") sign.insert(sign.end(), {"-extfile", "server.ext"});
    openssl(sign, dir);
  }
}

}  // namespace mqtt_pki_test
