#include "module/engine_start.hpp"

#include <cstdlib>
#include <system_error>

#include <unistd.h>

#include <fmt/format.h>

#include "korv/log.hpp"
#include "opc/engine/engine_tasks.hpp"
#include "opc/engine/shared.hpp"
#include "opc/pki/own_certificate.hpp"
#include "opc/pki/pki_store.hpp"
#include "live/bench/run_bench.hpp"

namespace opc::ui {
namespace {

constexpr std::string_view engine_target = "opc_engine::engine";
constexpr std::string_view engine_prefix = "The engine did not start: ";

std::filesystem::path temporary_folder() {
  const char* dir = std::getenv("TMPDIR");
  return dir != nullptr && *dir != '\0' ? std::filesystem::path(dir) : std::filesystem::path("/tmp");
}

// A new folder "opc-vantry-pki-XXXXXX" in the temporary folder, for a run without a
// configuration folder; an empty path when none could be made.
std::filesystem::path make_temporary_pki() {
  std::string pattern = (temporary_folder() / "opc-vantry-pki-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return temporary_folder() / "opc-vantry-pki";
  return pattern;
}

struct OwnOutcome {
  std::optional<OwnCertificate> own;
  std::string error;
};

// Keeps a usable certificate, else archives what is there (with the warning) and makes a pair.
OwnOutcome prepare_own_certificate(const std::filesystem::path& root, const std::string& uri,
                                   const std::string& host) {
  if (auto dirs = pki_store_dirs(root); !dirs) {
    return {std::nullopt, fmt::format("cannot create the PKI folders under {}: {}", root.string(),
                                      dirs.error().message())};
  }
  if (auto own = load_own_certificate(root)) return {std::move(own), {}};
  std::error_code ec;
  const bool cert_there = std::filesystem::symlink_status(own_certificate_path(root), ec).type() !=
                          std::filesystem::file_type::not_found;
  const bool key_there =
      std::filesystem::symlink_status(own_key_path(root), ec).type() != std::filesystem::file_type::not_found;
  if (cert_there || key_there) {
    pki_warning();
    archive_own_certificate(root);
  }
  auto made = create_own_certificate(root, uri, host);
  if (!made) return {std::nullopt, std::move(made.error())};
  return {std::move(*made), {}};
}

}  // namespace

std::string built_application_uri(const std::optional<std::string>& host_name) {
  return fmt::format("urn:{}:korvel", host_name && !host_name->empty() ? *host_name : std::string("localhost"));
}

std::optional<std::string> system_host_name() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return std::nullopt;
  return std::string(name);
}

std::string engine_start_error_text(const std::string& error) { return "engine could not start: " + error; }

LiveLink start_engine_and_bench(EngineStartInputs in) {
  LiveLink link;
  link.store = std::move(in.store);
  link.repaint = in.repaint;
  link.bench_security = in.bench_security;
  link.connect_bench_when_up = in.connect_bench_when_up;
  link.bench_mode = BenchMode::None;

  const std::string built_uri = built_application_uri(in.host_name);
  const std::filesystem::path root = in.pki_folder ? *in.pki_folder : make_temporary_pki();
  const std::string cert_host = in.host_name.value_or(std::string());

  auto pki = make_pki_store(root, cert_host);
  pki->application_uri = built_uri;
  pki->certificate_uri = built_uri;
  auto shared = std::make_shared<EngineShared>(EngineLimits{1000, 200, 2000});

  OwnOutcome own = prepare_own_certificate(root, built_uri, cert_host);
  if (own.own) {
    pki->application_uri = own.own->application_uri;
    pki->certificate_uri = own.own->application_uri;
    if (auto inspected = inspect_certificate(own.own->der)) {
      shared->write([&](EngineModel& m, std::uint64_t) { m.own_certificate = inspected->summary(); });
    }
  } else {
    korv::log_error(engine_target, "no own certificate: connections with a security policy will fail",
                    {{"error", own.error}});
    shared->write([&](EngineModel& m, std::uint64_t) {
      m.events.push_back({EngineError{"the own certificate is not available: " + own.error, std::nullopt},
                          std::nullopt, stamp_now(), 0});
    });
  }

  // A temporary PKI folder is the engine's to remove once it has stopped.
  auto started = OpcEngineHandle::start(
      {shared, pki, in.repaint, std::make_shared<const EngineTasks>(stack_engine_tasks())}, !in.pki_folder);
  if (!started) {
    std::string reason = started.error();
    if (reason.starts_with(engine_prefix)) reason.erase(0, engine_prefix.size());
    link.bench_error = std::string(engine_prefix) + engine_start_error_text(reason);
    return link;
  }
  link.engine = OpcEngineLink(OpcLinkHandle(std::move(*started)), std::move(shared));
  link.pki = std::move(pki);

  // The bench, beside a running engine; a failure leaves the engine running without one.
  if (in.start_bench) {
    BenchLaunch bench = launch_bench(in.bench_port, std::move(in.operator_password), in.repaint);
    if (bench.thread) {
      link.bench_mode = BenchMode::Running;
      link.bench_thread = std::move(bench.thread);
      link.bench_results = std::move(bench.results);
    } else {
      link.bench_error = std::move(bench.error);
    }
  }
  return link;
}

}  // namespace opc::ui
