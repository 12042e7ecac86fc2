#include "module/engine_start.hpp"

#include <asio/experimental/as_tuple.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <chrono>
#include <system_error>
#include <tuple>

#include <unistd.h>

#include <fmt/format.h>

#include "korv/log.hpp"
#include "korv/private_folder.hpp"
#include "opc/engine/engine_tasks.hpp"
#include "opc/engine/shared.hpp"
#include "opc/pki/own_certificate.hpp"
#include "opc/pki/pki_store.hpp"
#include "opc/engine/watch.hpp"
#include "actions/slots.hpp"
#include "model/bench/run_bench.hpp"

namespace opc::ui {
namespace {

constexpr std::string_view engine_target = "opc_engine::engine";
constexpr std::string_view engine_prefix = "The engine did not start: ";

// What the start finds of the own certificate: a usable one, the reason there can be none, or
// the making left to the worker (what was there before archived, with the warning).
struct OwnFound {
  std::optional<opc::OwnCertificate> own;
  std::string error;
  bool make = false;
};

OwnFound find_own_certificate(const std::filesystem::path& root) {
  if (auto dirs = pki_store_dirs(root); !dirs) {
    return {std::nullopt, fmt::format("cannot create the PKI folders under {}: {}", root.string(),
                                      dirs.error().message()), false};
  }
  if (auto own = load_own_certificate(root)) return {std::move(own), {}, false};
  std::error_code ec;
  const bool cert_there = std::filesystem::symlink_status(own_certificate_path(root), ec).type() !=
                          std::filesystem::file_type::not_found;
  const bool key_there =
      std::filesystem::symlink_status(own_key_path(root), ec).type() != std::filesystem::file_type::not_found;
  if (cert_there || key_there) {
    pki_warning();
    archive_own_certificate(root);
  }
  return {std::nullopt, {}, true};
}

void record_own_certificate(EngineShared& shared, const opc::OwnCertificate& own) {
  if (auto inspected = inspect_certificate(own.der)) {
    shared.write([&](EngineModel& m, std::uint64_t) { m.own_certificate = inspected->summary(); });
  }
}

void record_no_own_certificate(EngineShared& shared, const std::string& error) {
  korv::log_error(engine_target, "no own certificate: connections with a security policy will fail",
                  {{"error", error}});
  shared.write([&](EngineModel& m, std::uint64_t) {
    m.events.push_back({EngineError{"the own certificate is not available: " + error, std::nullopt}, std::nullopt,
                        stamp_now(), 0});
  });
}

// Waits on the engine's runtime until the gate opens; false when the wait was cancelled or the
// engine is shutting down.
asio::awaitable<bool> certificate_settled(std::shared_ptr<const CertificateGate> gate,
                                          std::shared_ptr<Watch<bool>> stop) {
  asio::steady_timer poll(co_await asio::this_coro::executor);
  while (!gate->is_open()) {
    if (stop && stop->get()) co_return false;
    poll.expires_after(std::chrono::milliseconds(20));
    const std::tuple<std::error_code> waited =
        co_await poll.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
    if (std::get<0>(waited)) co_return false;
  }
  co_return true;
}

asio::awaitable<void> session_after_certificate(std::function<asio::awaitable<void>(SessionTaskArgs)> session,
                                                std::shared_ptr<const CertificateGate> gate, SessionTaskArgs args) {
  const bool settled = co_await certificate_settled(gate, args.stop);
  if (!settled) co_return;
  co_await session(std::move(args));
}

asio::awaitable<void> endpoints_after_certificate(std::function<asio::awaitable<void>(GetEndpointsArgs)> get_endpoints,
                                                  std::shared_ptr<const CertificateGate> gate, GetEndpointsArgs args) {
  const bool settled = co_await certificate_settled(gate, nullptr);
  if (!settled) co_return;
  // The thumbprint the discovery compares with is the one made meanwhile.
  args.own_thumbprint = args.shared->read(
      [](const EngineModel& m) { return m.own_certificate ? m.own_certificate->sha1_thumbprint : std::string(); });
  co_await get_endpoints(std::move(args));
}

// The engine's tasks with the session and the endpoint discovery held behind the gate, so
// nothing reads the certificate or the key before both are written.
EngineTasks tasks_after_certificate(EngineTasks tasks, std::shared_ptr<const CertificateGate> gate) {
  EngineTasks out;
  out.session = [session = tasks.session, gate](SessionTaskArgs args) {
    return session_after_certificate(session, gate, std::move(args));
  };
  out.get_endpoints = [get_endpoints = tasks.get_endpoints, gate](GetEndpointsArgs args) {
    return endpoints_after_certificate(get_endpoints, gate, std::move(args));
  };
  return out;
}

void start_bench(LiveLink& link, std::uint16_t port, std::string operator_password) {
  BenchLaunch bench = launch_bench(port, std::move(operator_password), link.repaint);
  if (bench.thread) {
    link.bench_mode = BenchMode::Running;
    link.bench_thread = std::move(bench.thread);
    link.bench_results = std::move(bench.results);
  } else {
    link.bench_mode = BenchMode::None;
    link.bench_error = std::move(bench.error);
  }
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

std::string no_pki_folder_text(const std::string& reason) {
  return "no private folder for its certificates could be made in the temporary folder (" + reason + ")";
}

LiveLink start_engine_and_bench(EngineStartInputs in) {
  LiveLink link;
  link.store = std::move(in.store);
  link.repaint = in.repaint;
  link.bench_security = in.bench_security;
  link.connect_bench_when_up = in.connect_bench_when_up;
  link.bench_mode = BenchMode::None;

  const std::string built_uri = built_application_uri(in.host_name);
  // A run without a configuration folder keeps its certificates in a new private folder; with
  // none to be had the engine cannot keep a key or a trust list, so it does not start.
  std::filesystem::path root;
  if (in.pki_folder) {
    root = *in.pki_folder;
  } else if (auto made = korv::make_private_folder("opc-vantry-pki-")) {
    root = std::move(*made);
  } else {
    korv::log_error(engine_target, "no private folder for the certificates: the engine does not start",
                    {{"error", made.error()}});
    link.bench_error = std::string(engine_prefix) + no_pki_folder_text(made.error());
    return link;
  }
  const std::string cert_host = in.host_name.value_or(std::string());

  auto pki = make_pki_store(root, cert_host);
  pki->application_uri = built_uri;
  pki->certificate_uri = built_uri;
  auto shared = std::make_shared<EngineShared>(EngineLimits{1000, 200, 2000});

  OwnFound own = find_own_certificate(root);
  EngineTasks tasks = stack_engine_tasks();
  if (own.make) {
    // The worker makes the pair, puts its summary (or the failure) into the engine's state, then
    // opens the gate the engine's sessions and discoveries wait behind.
    auto gate = std::make_shared<CertificateGate>();
    const OwnCertificateMaker maker = in.make_certificate ? in.make_certificate : stack_certificate_maker();
    auto make = [maker, root, built_uri, cert_host, shared, gate]() -> CertificateAnswer {
      auto made = maker(root, built_uri, cert_host);
      if (made) record_own_certificate(*shared, *made);
      else record_no_own_certificate(*shared, made.error());
      gate->open();
      if (!made) return std::unexpected(std::move(made.error()));
      return {};
    };
    auto job = start_certificate_job(std::move(make), gate, in.repaint);
    if (job) {
      link.certificate_job = std::move(*job);
      tasks = tasks_after_certificate(std::move(tasks), std::move(gate));
    } else {
      record_no_own_certificate(*shared, job.error());
    }
  } else if (own.own) {
    pki->application_uri = own.own->application_uri;
    pki->certificate_uri = own.own->application_uri;
    record_own_certificate(*shared, *own.own);
  } else {
    record_no_own_certificate(*shared, own.error);
  }

  // A temporary PKI folder is the engine's to remove once it has stopped.
  auto started = OpcEngineHandle::start(
      {shared, pki, in.repaint, std::make_shared<const EngineTasks>(std::move(tasks))}, !in.pki_folder);
  if (!started) {
    std::string reason = started.error();
    if (reason.starts_with(engine_prefix)) reason.erase(0, engine_prefix.size());
    link.bench_error = std::string(engine_prefix) + engine_start_error_text(reason);
    return link;
  }
  link.engine = OpcEngineLink(OpcLinkHandle(std::move(*started)), std::move(shared));
  link.pki = std::move(pki);

  // The bench, beside a running engine, once the certificate is there; a failure leaves the
  // engine running without one.
  if (in.start_bench) {
    if (link.certificate_job) {
      // Listed as starting meanwhile, as a bench whose address is not known yet.
      link.bench_mode = BenchMode::Running;
      link.certificate_job->bench = HeldBenchStart{in.bench_port, std::move(in.operator_password)};
    } else {
      start_bench(link, in.bench_port, std::move(in.operator_password));
    }
  }
  return link;
}

bool settle_own_certificate(LiveLink& link, std::vector<OpcUiAction>& next) {
  if (!link.certificate_job) return true;
  CertificateJob& job = *link.certificate_job;
  if (job.answer) {
    if (!job.answer->try_pop() && !job.answer->ended()) return false;
    job.answer.reset();
    if (job.worker.holds()) (void)job.worker.join();
    if (job.bench) start_bench(link, job.bench->port, std::move(job.bench->operator_password));
    job.bench.reset();
    ++link.change_counter;
  }
  // A connect of the bench waits on while the bench starts; the others go at once.
  const bool bench_starting = link.bench_mode == BenchMode::Running && !link.bench_endpoint && !link.bench_error;
  std::erase_if(job.connects, [&](std::string& id) {
    if (bench_starting && id == bench_connection) return false;
    next.push_back(action::Connect{std::move(id)});
    return true;
  });
  if (job.connects.empty()) link.certificate_job.reset();
  return true;
}

void end_certificate_job(LiveLink& link) {
  if (!link.certificate_job) return;
  if (link.certificate_job->worker.holds()) (void)link.certificate_job->worker.join();
  link.certificate_job.reset();
}

}  // namespace opc::ui
