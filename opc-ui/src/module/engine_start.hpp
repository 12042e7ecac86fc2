#pragma once
// Starting the OPC UA side: the client's identity, its PKI folder and own certificate (kept,
// or archived and made anew on a worker), the engine on its "opc-engine" thread, and the bench.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "actions/ui_action.hpp"
#include "model/certificate_job.hpp"
#include "model/live_link.hpp"
#include "store/connection_store.hpp"
#include "store/settings_file.hpp"

namespace opc::ui {

struct EngineStartInputs {
  ConnectionStore store;
  std::optional<std::filesystem::path> pki_folder;  // none: a fresh temporary folder
  std::function<void()> repaint;
  std::uint16_t bench_port = 4841;
  // With the flag set (and the engine running) the bench simulator starts on its "opc-sim"
  // thread; cleared, no bench is started and no text is made.
  bool start_bench = false;
  bool connect_bench_when_up = false;
  bool bench_security = false;
  // The bench's operator password (the "operator_password" setting); never logged.
  std::string operator_password = std::string(default_operator_password);
  // The computer's name; none when the system cannot report it.
  std::optional<std::string> host_name;
  // Makes the own certificate when none is usable, on its worker; empty: the stack's maker.
  OwnCertificateMaker make_certificate;
};

// "urn:<host>:korvel", "localhost" standing for a missing or empty name.
std::string built_application_uri(const std::optional<std::string>& host_name);
// The computer's name as the system reports it.
std::optional<std::string> system_host_name();
// "engine could not start: <error>".
std::string engine_start_error_text(const std::string& error);
// Why a run without a configuration folder has no engine: no private folder for its
// certificates, with the system's reason.
std::string no_pki_folder_text(const std::string& reason);

// Never fails: every problem is a state and a text of the link. A usable own certificate is
// kept; else the engine starts at once while a worker makes one, its sessions and endpoint
// discoveries waiting for it, and the bench's start is held until it is there.
LiveLink start_engine_and_bench(EngineStartInputs inputs);

// Once the worker has answered (the certificate, or the failure, already in the engine's
// state): the held bench started, then a Connect action queued in `next` for each connect asked
// meanwhile, the bench's own once the bench is up (or failed). True when no certificate is
// being made any more.
bool settle_own_certificate(LiveLink& link, std::vector<OpcUiAction>& next);

// The front end's exit: the worker waited for (within the exit limit), what was held dropped.
void end_certificate_job(LiveLink& link);

}  // namespace opc::ui
