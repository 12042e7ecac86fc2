#pragma once
// What the tests of a front end use of the program itself without seeing its sources: its
// secret store's encrypted file, opened or read as the program does, the process's store, and
// the shell's connections exchange file.
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korv/records.hpp"
#include "korv/secrets.hpp"

namespace korv_test {

// The encrypted-file store in `folder` as the program opens it there: the folder and its key
// file are made on first use.
std::expected<std::unique_ptr<korv::SecretBackend>, std::string> open_secret_file(const std::filesystem::path& folder);

// The secret `key` the program saved in the encrypted file of its configuration folder; an
// error when the folder holds no key file or the file cannot be read.
std::expected<std::optional<std::string>, std::string> read_saved_secret(const std::filesystem::path& config_dir,
                                                                         std::string_view key);

// The program's store for this process, as the shell hands it to the front ends: the
// desktop's keychain, else the encrypted file of the configuration folder, opened on first use.
korv::SecretBackend& program_secrets();

// One exported connection: its protocol and its connection object as JSON text.
struct ExchangeEntry {
  korv::ProtocolKind kind = korv::no_kind;
  std::string connection_json;
};

// The text of the shell's connections exchange file holding these entries and sites.
std::string exchange_file_text(const std::vector<ExchangeEntry>& entries, const std::vector<korv::Site>& sites);

}  // namespace korv_test
