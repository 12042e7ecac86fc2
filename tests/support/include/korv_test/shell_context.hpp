#pragma once
// A ShellCtx for front-end tests, with the lists and slots it refers to: no sites, connections,
// tags, tab, selection, recording or project, memory secrets, and a fixed clock. A test sets
// any slot before the call that reads it (each is its own field); requests the front end
// queues land in `requests`.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "korv/records.hpp"
#include "korv/secrets.hpp"

namespace korv_test {

struct ShellContext {
  explicit ShellContext(std::int64_t now_ms = 0)
      : ctx{sites,   ids,          tags,    requests,  tab,           now_ms,
            selection, secrets,   project_path, false, recording, project_folder} {}
  ShellContext(const ShellContext&) = delete;
  ShellContext& operator=(const ShellContext&) = delete;

  std::vector<korv::Site> sites;
  std::vector<std::string> ids;  // the registry's connection ids
  std::vector<korv::Tag> tags;
  std::vector<korv::WorkbenchRequest> requests;
  std::optional<korv::TabRef> tab;                       // the active tab
  std::optional<std::string> selection;                  // the selected connection
  std::optional<std::string> recording;                  // the connection being recorded
  std::optional<std::filesystem::path> project_path;     // the project file
  std::optional<std::filesystem::path> project_folder;   // its folder
  korv::MemorySecrets secrets;
  korv::ShellCtx ctx;  // `ctx.now` and `ctx.compact` may be set directly
};

}  // namespace korv_test
