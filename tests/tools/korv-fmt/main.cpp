// korv-fmt: the program's own project-file and frame-decoder code as a command-line filter, for
// tests that compare its output with outside readers.
//   korv-fmt demo              the built-in project's text
//   korv-fmt read F            the project of F as JSON, or the message (exit 1)
//   korv-fmt write F           the text the writer gives for the project of F (F unchanged)
//   korv-fmt from-json F       the text the writer gives for a project given as JSON
//   korv-fmt decode ID HEX     one "name<TAB>value" line per decoded row
//   korv-fmt connections F     the sites and entries of a connections exchange file, or the
//                              message (exit 1): "site<TAB>id<TAB>name", then per entry
//                              "entry<TAB>protocol<TAB>connection as JSON" or "error<TAB>text"
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "demo/frame_decoder.hpp"
#include "frame/transfer/connections_file.hpp"
#include "fmt/value_text.hpp"
#include "model_json.hpp"
#include "project/demo_project.hpp"
#include "project/reader.hpp"
#include "project/writer.hpp"

namespace {

int usage() {
  std::cerr << "usage: korv-fmt demo | read F | write F | from-json F | decode ID HEX | connections F\n";
  return 2;
}

int fail(const std::string& message) {
  std::cout << message << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string command = argv[1];
  if (command == "demo" && argc == 2) {
    std::cout << korvel::builtin_demo_text();
    return 0;
  }
  if ((command == "read" || command == "write") && argc == 3) {
    auto doc = korvel::read_project_file(argv[2]);
    if (!doc) return fail(doc.error());
    if (command == "read") {
      std::cout << korv_fmt::project_to_json(doc->project).dump(2, ' ', false, nlohmann::json::error_handler_t::replace)
                << "\n";
    } else {
      std::cout << korvel::write_project_text(doc->project);
    }
    return 0;
  }
  if (command == "from-json" && argc == 3) {
    std::ifstream in(argv[2], std::ios::binary);
    if (!in) return fail(std::string(argv[2]) + ": cannot be read");
    std::stringstream text;
    text << in.rdbuf();
    auto json = nlohmann::json::parse(text.str(), nullptr, false);
    if (json.is_discarded()) return fail(std::string(argv[2]) + ": not JSON");
    auto project = korv_fmt::project_from_json(json);
    if (!project) return fail(project.error());
    std::cout << korvel::write_project_text(*project);
    return 0;
  }
  if (command == "decode" && argc == 4) {
    const auto bytes = korvel::parse_hex_bytes(argv[3]);
    for (const auto& row : korvel::decode_pasted_frame(argv[2], bytes)) {
      std::cout << row.name << "\t" << row.value << "\n";
    }
    return 0;
  }
  if (command == "connections" && argc == 3) {
    std::ifstream in(argv[2], std::ios::binary);
    if (!in) return fail(std::string(argv[2]) + ": cannot be read");
    std::stringstream text;
    text << in.rdbuf();
    auto file = korvel::read_connections_file(text.str());
    if (!file) return fail(file.error());
    for (const auto& site : file->sites) std::cout << "site\t" << site.id << "\t" << site.name << "\n";
    for (const auto& entry : file->entries) {
      if (entry) {
        std::cout << "entry\t" << korvel::protocol_key(entry->kind) << "\t"
                  << entry->connection.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
      } else {
        std::cout << "error\t" << entry.error() << "\n";
      }
    }
    return 0;
  }
  return usage();
}
