// The program's front ends come from the build's generated list: a listed front end serves its
// protocol in the registry and the explorer, the demos serve the others, and a factory that
// fails leaves its protocol to the demo with the library's name in the log.
#include <cstdlib>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "explorer_fakes.hpp"
#include "front_end_list.hpp"
#include "demo/demo_front_end.hpp"
#include "korv/log.hpp"
#include "korv_test/temp_dir.hpp"
#ifdef KORVEL_STUB_UI_HEADER
#include "stub-ui/front_end.hpp"
#endif

namespace {

// The same test runs in builds with and without the stub library, and KORVEL_STUB_UI, used as a
// number, flips what is expected of the OPC UA connections. One test starts the application with
// the program's own environment and looks at the registry and the drawn explorer. The others call
// the factory and environment functions directly, with failing factories or made-up folders. The
// id and name are repeated here because the stub's header is not included in each build.
constexpr std::string_view stub_id = "stub-ua";
constexpr std::string_view stub_name = "Stub UA server";

bool listed(const korvel::Registry& registry, std::string_view id) { return registry.entry(id) != nullptr; }

// Builds a demo front end just for its list; the returned vector is filled before that temporary
// object is destroyed at the end of the statement.
std::vector<korv::ConnectionEntry> demo_connections(korv::ProtocolKind kind) {
  return korvel::demo_front_end(kind, 0)->connections();
}

TEST(RegistryStubUi, TheListedFrontEndServesItsProtocolAndTheDemosTheOthers) {
#if KORVEL_STUB_UI
  // Ties the two constants above to the stub's own, so a difference stops the build.
  static_assert(stub::ui::connection_id == stub_id && stub::ui::connection_name == stub_name);
  ASSERT_EQ(korvel::built_front_ends().size(), 1u);
  EXPECT_EQ(korvel::built_front_ends()[0].library, "stub-ui");
#else
  ASSERT_TRUE(korvel::built_front_ends().empty());
#endif
  // The program's own environment, in a folder of the test's.
  korv_test::TempDir dir("korvel-stub-ui");
  // Has to be set before program_env() is called, which takes the configuration folder from it.
  ASSERT_EQ(setenv("KORVEL_CONFIG_DIR", dir.path().c_str(), 1), 0);
  korvel::AppEnv env = korvel::program_env();
  ASSERT_TRUE(env.config_folder.has_value());
  ASSERT_TRUE(env.front_ends.has_value());

  shell_test::Harness h;
  // The written return type matters: without it the lambda would return a copy instead of the
  // harness's own backend.
  env.secrets = [&h]() -> korv::SecretBackend& { return h.secrets; };
  env.repaint = [] {};
  env.install_fonts = false;
  env.ready_path.reset();
  // The environment is moved into the application, so every replacement has to be made before this
  // call.
  h.create({}, std::move(env));
  const korvel::Registry& registry = h.app->registry;

  // The count is three in both builds, since the stub takes the place of the OPC UA demo and is
  // not added beside it.
  ASSERT_EQ(registry.front_ends.size(), 3u);
  for (korv::ProtocolKind kind : {korv::kind_modbus, korv::kind_mqtt})
    for (const auto& e : demo_connections(kind)) EXPECT_TRUE(listed(registry, e.id)) << e.id;
  const auto ua_demo = demo_connections(korv::kind_opcua);
  ASSERT_FALSE(ua_demo.empty());
  // With the stub built in, none of the demo's OPC UA connections may remain; without it, all of
  // them must be there.
  for (const auto& e : ua_demo) EXPECT_EQ(listed(registry, e.id), !KORVEL_STUB_UI) << e.id;
  EXPECT_EQ(listed(registry, stub_id), bool(KORVEL_STUB_UI));

  // The explorer, every site open, shows the stub's connection beside the demos' rows.
  for (const auto& e : registry.entries) h.app->expanded.insert("s:" + e.site);
  h.frame();
  h.frame(true);
  EXPECT_EQ(explorer_test::find_text(stub_name) != nullptr, bool(KORVEL_STUB_UI));
  EXPECT_EQ(explorer_test::find_text(ua_demo[0].name) != nullptr, !KORVEL_STUB_UI) << ua_demo[0].name;
  const auto mb_demo = demo_connections(korv::kind_modbus);
  ASSERT_FALSE(mb_demo.empty());
  EXPECT_NE(explorer_test::find_text(mb_demo[0].name), nullptr) << mb_demo[0].name;
}

std::unique_ptr<korv::FrontEnd> throws(const korv::FrontEndEnv&) { throw std::runtime_error("no engine thread"); }
std::unique_ptr<korv::FrontEnd> gives_nothing(const korv::FrontEndEnv&) { return nullptr; }

TEST(RegistryStubUi, AFactoryThatFailsLeavesItsProtocolToTheDemo) {
  korv_test::TempDir dir("korvel-stub-ui-log");
  ASSERT_TRUE(korv::install_logger(*korv::LogFilter::parse("info"), dir / "korvel.log"));
  // Three ways to fail, one per protocol: a factory that throws, one that returns null, and no
  // factory at all. The logger is installed first so that these failures reach the file read
  // below.
  const korvel::FrontEndFactory factories[] = {{"broken-ua", korv::kind_opcua, &throws},
                                               {"empty-mqtt", korv::kind_mqtt, &gives_nothing},
                                               {"unset-mb", korv::kind_modbus, nullptr}};
  korvel::AppEnv env;
  env.wall_ms = [] { return std::int64_t{1'700'000'000'000}; };
  auto candidates = korvel::make_front_ends(factories, env);
  ASSERT_EQ(candidates.size(), 3u);
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    // A failed factory still yields a usable candidate, and it is marked as a demo.
    ASSERT_TRUE(candidates[i].front_end);
    EXPECT_TRUE(candidates[i].demo);
  }
  auto registry = korvel::build_registry(std::move(candidates));
  for (const auto& e : demo_connections(korv::kind_opcua)) EXPECT_TRUE(listed(registry, e.id)) << e.id;

  const std::string log = korv_test::read_file(dir / "korvel.log");
  for (const char* library : {"broken-ua", "empty-mqtt", "unset-mb"}) EXPECT_NE(log.find(library), std::string::npos) << log;
  EXPECT_NE(log.find("no engine thread"), std::string::npos) << log;
  EXPECT_NE(log.find("ERROR"), std::string::npos) << log;
}

TEST(RegistryStubUi, EachFactoryIsGivenItsProtocolFolder) {
  korvel::AppEnv env;
  env.config_folder = "/cfg";
  env.data_folder = "/data";
  int repaints = 0;
  env.repaint = [&] { ++repaints; };
  const auto ua = korvel::front_end_env(env, korv::kind_opcua);
  EXPECT_EQ(ua.config_folder, std::filesystem::path("/cfg/opcua"));
  EXPECT_EQ(korvel::front_end_env(env, korv::kind_modbus).config_folder, std::filesystem::path("/cfg/modbus"));
  EXPECT_EQ(korvel::front_end_env(env, korv::kind_mqtt).config_folder, std::filesystem::path("/cfg/mqtt"));
  // The data folder is handed on as it is, without a subfolder per protocol.
  EXPECT_EQ(ua.data_folder, std::filesystem::path("/data"));
  ua.repaint();
  EXPECT_EQ(repaints, 1);
  // With no configuration folder the result is none as well, not a relative path such as "opcua".
  EXPECT_FALSE(korvel::front_end_env(korvel::AppEnv{}, korv::kind_opcua).config_folder);
}

}  // namespace
