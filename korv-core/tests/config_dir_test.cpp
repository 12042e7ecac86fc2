/*
 * Checks how the configuration and data folders are derived from environment variables. A table of
 * made-up environments is fed to compute_config_dir through a lookup function, so those cases
 * never touch the real environment. The last test covers the process-wide value, which is computed
 * from the real one.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "korv/config_dir.hpp"

namespace {

using korv::ConfigDir;

// An `expected` of nullopt means that no folders can be determined.
struct DirCase {
  const char* name;
  std::map<std::string, std::string> env;
  std::optional<ConfigDir> expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in place of the raw
// bytes of the struct.
void PrintTo(const DirCase& c, std::ostream* os) { *os << c.name; }

class ConfigDirTable : public ::testing::TestWithParam<DirCase> {};

TEST_P(ConfigDirTable, Computes) {
  const DirCase& c = GetParam();
  // Keeps an unset variable (nullopt) apart from one set to an empty string, a difference the
  // override cases depend on.
  const auto lookup = [&c](const char* name) -> std::optional<std::string> {
    auto it = c.env.find(name);
    if (it == c.env.end()) return std::nullopt;
    return it->second;
  };
  EXPECT_EQ(korv::compute_config_dir(lookup), c.expected);
}

// The override puts configuration and data in the same folder.
ConfigDir both(const char* p) { return {p, p}; }

// The override is taken as it stands, even relative or empty, and needs no HOME. Without it HOME
// must be an absolute path, even if both XDG variables are absolute. A relative or empty XDG
// variable falls back to its default under HOME on its own, as "xdg_mixed" shows. Case names
// become test names, so they must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigDirTable,
    ::testing::Values(
        DirCase{"defaults", {{"HOME", "/home/eng"}},
                ConfigDir{"/home/eng/.config/korvel", "/home/eng/.local/share/korvel"}},
        DirCase{"override_one_folder", {{"HOME", "/home/eng"}, {"KORVEL_CONFIG_DIR", "/srv/korvel"}},
                both("/srv/korvel")},
        DirCase{"override_wins_over_xdg",
                {{"HOME", "/home/eng"}, {"XDG_CONFIG_HOME", "/x/c"}, {"KORVEL_CONFIG_DIR", "rel/dir"}},
                both("rel/dir")},
        DirCase{"override_empty_is_working_folder", {{"KORVEL_CONFIG_DIR", ""}}, both("")},
        DirCase{"override_without_home", {{"KORVEL_CONFIG_DIR", "/srv/k"}}, both("/srv/k")},
        DirCase{"home_unset", {}, std::nullopt},
        DirCase{"home_unset_xdg_absolute", {{"XDG_CONFIG_HOME", "/x/c"}, {"XDG_DATA_HOME", "/x/d"}}, std::nullopt},
        DirCase{"home_empty", {{"HOME", ""}}, std::nullopt},
        DirCase{"home_relative", {{"HOME", "home/eng"}}, std::nullopt},
        DirCase{"xdg_absolute",
                {{"HOME", "/home/eng"}, {"XDG_CONFIG_HOME", "/x/conf"}, {"XDG_DATA_HOME", "/x/data"}},
                ConfigDir{"/x/conf/korvel", "/x/data/korvel"}},
        DirCase{"xdg_relative_ignored",
                {{"HOME", "/home/eng"}, {"XDG_CONFIG_HOME", "conf"}, {"XDG_DATA_HOME", "./data"}},
                ConfigDir{"/home/eng/.config/korvel", "/home/eng/.local/share/korvel"}},
        DirCase{"xdg_empty_ignored",
                {{"HOME", "/home/eng"}, {"XDG_CONFIG_HOME", ""}, {"XDG_DATA_HOME", ""}},
                ConfigDir{"/home/eng/.config/korvel", "/home/eng/.local/share/korvel"}},
        DirCase{"xdg_mixed",
                {{"HOME", "/home/eng"}, {"XDG_CONFIG_HOME", "rel"}, {"XDG_DATA_HOME", "/x/data"}},
                ConfigDir{"/home/eng/.config/korvel", "/x/data/korvel"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConfigDir, FoldersAreDistinctWithoutOverride) {
  const auto dir = korv::compute_config_dir([](const char* name) -> std::optional<std::string> {
    if (std::string(name) == "HOME") return "/home/eng";
    return std::nullopt;
  });
  ASSERT_TRUE(dir.has_value());
  EXPECT_NE(dir->config, dir->data);
}

// Concurrent first callers all see the one value, computed once.
TEST(ConfigDir, ProcessValueIsComputedOnce) {
  // Sized before the threads start: each writes only its own slot, so no lock is needed, and the
  // slots are read after the joins.
  std::vector<const std::optional<ConfigDir>*> seen(8);
  std::vector<std::thread> pool;
  for (std::size_t i = 0; i < seen.size(); ++i) pool.emplace_back([&seen, i] { seen[i] = &korv::config_dir(); });
  for (auto& t : pool) t.join();
  // Compares addresses, so equal but separate copies would fail.
  for (auto* p : seen) EXPECT_EQ(p, seen[0]);
  // Holds only while nothing in the process changes the variables between the two computations.
  EXPECT_EQ(*seen[0], korv::compute_config_dir(korv::getenv_string));
}

}  // namespace
