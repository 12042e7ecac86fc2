#pragma once
// The simulator's expired application instance certificate (valid 2020-01-01 to 2020-01-02),
// made once per process with its key and handed out as PEM texts.
#include <expected>
#include <string>

namespace opc::sim {

struct ExpiredCertificate {
  std::string certificate_pem;
  std::string key_pem;  // PKCS#8 "PRIVATE KEY"; kept away from logs
};

// Makes a new one (tests); `expired_certificate` is what the server build uses.
std::expected<ExpiredCertificate, std::string> make_expired_certificate();
// The process's one result, success or error, made at the first call.
const std::expected<ExpiredCertificate, std::string>& expired_certificate();

}  // namespace opc::sim
