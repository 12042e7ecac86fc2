#pragma once
// The own application certificate while a worker makes it: the gate the engine's session and
// endpoint tasks wait behind, the worker's one answer, and what was asked of the front end
// meanwhile (the bench's start, the connects), carried out once the certificate is there.
#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korv/exit_wait.hpp"
#include "opc/pki/own_certificate.hpp"
#include "module/channel.hpp"

namespace opc::ui {

// Makes the own certificate and its key under the PKI folder `root` for the application URI and
// the host name; the long part is the key's generation.
using OwnCertificateMaker = std::function<std::expected<opc::OwnCertificate, std::string>(
    const std::filesystem::path& root, const std::string& application_uri, const std::string& host_name)>;

// The maker the program uses: a new RSA pair written as own/cert.der and own/private/key.pem.
OwnCertificateMaker stack_certificate_maker();

// Closed while the certificate is being made; opened once by the worker, after the new
// certificate (or the failure) is in the engine's state. Any thread may ask.
class CertificateGate {
 public:
  bool is_open() const { return open_.load(std::memory_order_acquire); }
  void open() { open_.store(true, std::memory_order_release); }

 private:
  std::atomic<bool> open_{false};
};

// The bench's start, held back until the certificate is there.
struct HeldBenchStart {
  std::uint16_t port = 0;
  std::string operator_password;  // never logged
};

// The worker's one answer: nothing, or the reason no certificate was made.
using CertificateAnswer = std::expected<void, std::string>;

struct CertificateJob {
  std::shared_ptr<CertificateGate> gate;
  std::optional<Receiver<CertificateAnswer>> answer;
  // The "opc-own-cert" worker, joined once it has answered or at the front end's exit.
  korv::ExitThread worker;
  std::optional<HeldBenchStart> bench;
  // The connections whose Connect was asked meanwhile, in the order asked.
  std::vector<std::string> connects;
};

// "Making the application certificate…": the certificates panel's row while the worker runs.
inline constexpr std::string_view certificate_making_text = "Making the application certificate\u2026";

// Runs `make` on the "opc-own-cert" worker: its answer is sent, then `repaint` is called. The
// reason when the worker cannot start (then `make` never runs).
std::expected<CertificateJob, std::string> start_certificate_job(std::function<CertificateAnswer()> make,
                                                                 std::shared_ptr<CertificateGate> gate,
                                                                 std::function<void()> repaint);

// Adds a connect asked while the certificate is made; one entry per connection.
void hold_connect(CertificateJob& job, const std::string& id);

}  // namespace opc::ui
