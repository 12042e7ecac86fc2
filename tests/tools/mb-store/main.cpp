// mb-store: the Modbus store's file code from the command line, for tests that look at the
// files from outside.
//   mb-store firstrun DIR   loads a store with KORVEL_CONFIG_DIR=DIR; prints its problems
//   mb-store read FILE      prints the profiles of a connections.json, or the reader's message
//   mb-store write FILE     reads FILE and writes it back in the store's layout
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "korv/read_file.hpp"
#include "store/folders.hpp"
#include "store/profile_json.hpp"
#include "store/store.hpp"

namespace {

int usage() {
  std::cerr << "usage: mb-store firstrun DIR | read FILE | write FILE\n";
  return 2;
}

int first_run(const char* dir) {
  ::setenv("KORVEL_CONFIG_DIR", dir, 1);
  const auto store = mb::ui::ModbusStore::load(mb::ui::choose_folders(korv::getenv_string));
  if (store.load_problem) std::cout << *store.load_problem << "\n";
  if (store.settings_problem) std::cout << *store.settings_problem << "\n";
  for (const auto& p : store.problems) std::cout << p.title << ": " << p.detail << "\n";
  return 0;
}

int read_or_write(const char* file, bool write) {
  auto text = korv::read_whole_file(file);
  if (!text) {
    std::cerr << text.error() << "\n";
    return 1;
  }
  auto profiles = mb::ui::read_connections_json(*text);
  if (!profiles) {
    std::cout << profiles.error() << "\n";
    return 1;
  }
  if (!write) {
    std::cout << mb::ui::connections_json_text(*profiles) << "\n";
    return 0;
  }
  if (auto written = mb::ui::write_connections_json(file, *profiles); !written) {
    std::cerr << file << ": " << written.error().message() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return usage();
  if (std::strcmp(argv[1], "firstrun") == 0) return first_run(argv[2]);
  if (std::strcmp(argv[1], "read") == 0) return read_or_write(argv[2], false);
  if (std::strcmp(argv[1], "write") == 0) return read_or_write(argv[2], true);
  return usage();
}
