#pragma once
// A ShellCtx for front-end tests, with the lists and slots it refers to: no sites, connections,
// tags or tab, memory secrets, and a fixed clock. Requests the front end queues land in
// `requests`.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "korv/records.hpp"
#include "korv/secrets.hpp"

namespace korv_test {

struct ShellContext {
  explicit ShellContext(std::int64_t now_ms)
      : ctx{sites, ids, tags, requests, tab, now_ms, none, secrets, no_path, false, none, no_path} {}
  ShellContext(const ShellContext&) = delete;
  ShellContext& operator=(const ShellContext&) = delete;

  std::vector<korv::Site> sites;
  std::vector<std::string> ids;
  std::vector<korv::Tag> tags;
  std::vector<korv::WorkbenchRequest> requests;
  std::optional<korv::TabRef> tab;
  std::optional<std::string> none;
  std::optional<std::filesystem::path> no_path;
  korv::MemorySecrets secrets;
  korv::ShellCtx ctx;
};

}  // namespace korv_test
