// The program's secret file and exchange file, answered by the shell's own code.
#include "korv_test/program.hpp"

#include <nlohmann/json.hpp>

#include "app/secrets.hpp"
#include "app/secrets_file.hpp"
#include "frame/transfer/connections_file.hpp"

namespace korv_test {

std::expected<std::unique_ptr<korv::SecretBackend>, std::string> open_secret_file(const std::filesystem::path& folder) {
  return korvel::open_file_backend(folder);
}

std::expected<std::optional<std::string>, std::string> read_saved_secret(const std::filesystem::path& config_dir,
                                                                         std::string_view key) {
  // The key has to be read first, since the encrypted file is opened with it. A failure here is
  // returned to the caller with its own error.
  auto secret_key = korvel::read_key_file(config_dir / korvel::secret_key_file_name);
  if (!secret_key) return std::unexpected(secret_key.error());
  return korvel::EncryptedFile::open(config_dir, *secret_key)->read(key);
}

// Hands out a reference only; the caller does not own the backend.
korv::SecretBackend& program_secrets() { return *korvel::process_secret_store().get(); }

std::string exchange_file_text(const std::vector<ExchangeEntry>& entries, const std::vector<korv::Site>& sites) {
  std::vector<korvel::ExportEntry> out;
  out.reserve(entries.size());
  // Entries keep their order. The text must be valid JSON: nlohmann's parse throws on malformed
  // input, and that exception leaves this function.
  for (const auto& e : entries) out.push_back({e.kind, nlohmann::json::parse(e.connection_json)});
  return korvel::write_connections_text(out, sites);
}

}  // namespace korv_test
