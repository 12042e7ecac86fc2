#pragma once
// The client's certificate store: its folder layout, the identity the client presents, the trust
// kept in memory for this run, and the limits the engine's records take their sizes from.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <system_error>

#include "opc/pki/inspect.hpp"

namespace opc {

struct PkiLimits {
  std::size_t trace_entries = 5000;
  std::uint64_t trace_bytes = 67108864;
  std::size_t timing_entries = 10000;
  std::size_t item_samples = 600;
};

struct PkiStore {
  std::string application_name;
  std::string application_uri;
  std::string certificate_uri;
  std::string host_name;
  std::filesystem::path root;
  std::chrono::seconds statistics_window{60};
  PkiLimits limits;

  // SHA-256 thumbprint texts trusted for this run only.
  std::mutex session_trusted_mutex;
  std::set<std::string> session_trusted;
  // Certificates trusted during a connection test, by SHA-1 thumbprint (40 hex digits).
  std::mutex test_trusts_mutex;
  std::map<std::string, InspectedCertificate> test_trusts;
};

// "Korvel 0.2.0", "urn:<host>:korvel" ("localhost" for an empty host) and the store the front end
// starts the engine with; `host_name` is kept as given, empty or not.
std::string korvel_application_name();
std::shared_ptr<PkiStore> make_pki_store(std::filesystem::path root, std::string host_name);

std::filesystem::path own_certificate_path(const std::filesystem::path& root);
std::filesystem::path own_key_path(const std::filesystem::path& root);
std::filesystem::path trusted_certs_dir(const std::filesystem::path& root);
std::filesystem::path rejected_certs_dir(const std::filesystem::path& root);
std::filesystem::path issuers_certs_dir(const std::filesystem::path& root);

// own/private (0700), trusted/certs, trusted/crl, rejected/certs, issuers/certs, issuers/crl.
std::expected<void, std::error_code> pki_store_dirs(const std::filesystem::path& root);

// "cannot write {}: {}".
std::string write_error_text(const std::filesystem::path& path, const std::error_code& error);
// Through the tree's atomic write (".tmp" beside it, flushed, renamed).
std::expected<void, std::error_code> write_file_atomically(const std::filesystem::path& path,
                                                           std::span<const std::uint8_t> bytes);

// Thumbprint text as the user may type it, normalised: ':' removed, a-z upper-cased.
std::string normalise_thumbprint(std::string_view text);

}  // namespace opc
