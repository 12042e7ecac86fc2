/*
 * Runs the making of the own certificate on a worker thread and returns the job that holds the
 * thread, the gate and the receiving end of its answer. The gate is only stored here, not opened.
 */
#include "model/certificate_job.hpp"

#include <algorithm>

namespace opc::ui {

OwnCertificateMaker stack_certificate_maker() {
  return [](const std::filesystem::path& root, const std::string& uri, const std::string& host) {
    return create_own_certificate(root, uri, host);
  };
}

std::expected<CertificateJob, std::string> start_certificate_job(std::function<CertificateAnswer()> make,
                                                                 std::shared_ptr<CertificateGate> gate,
                                                                 std::function<void()> repaint) {
  CertificateJob job;
  job.gate = std::move(gate);
  auto channel = make_channel<CertificateAnswer>();
  job.answer.emplace(std::move(channel.second));
  auto worker = korv::ExitThread::spawn(
      "opc-own-cert", [make = std::move(make), sender = std::move(channel.first), repaint = std::move(repaint)]() mutable {
        // The answer is sent and the sender released before the repaint, so a frame drawn because
        // of it can already take the answer.
        sender.send(make());
        sender.reset();
        if (repaint) repaint();
      });
  if (!worker) return std::unexpected("the certificate's worker did not start: " + worker.error().message());
  job.worker = std::move(*worker);
  return job;
}

void hold_connect(CertificateJob& job, const std::string& id) {
  // The search keeps the order of first asking when a connection is asked for again.
  if (std::find(job.connects.begin(), job.connects.end(), id) == job.connects.end()) job.connects.push_back(id);
}

}  // namespace opc::ui
