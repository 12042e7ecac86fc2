// The exported exchange file as jq reads it: the envelope's fields, and a layout identical to
// jq's own sorted two-space form; korv-fmt reads the same file back.
#include <gtest/gtest.h>

#include "exchange_fixture.hpp"
#include "frame/transfer/exchange.hpp"
#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"

namespace {

bool ok(const korv_test::RunResult& r) { return r.status.exited && r.status.code == 0; }

TEST(ExchangeJq, EnvelopeAndLayout) {
  korvel::Registry registry = exchange_test::bench_registry();
  auto built = korvel::build_connections_export(registry, exchange_test::bench_sites());
  ASSERT_TRUE(built);
  korv_test::TempDir dir("korvel-exchange");
  const auto file = dir / "connections.korv.json";
  korv_test::write_file(file, built->text);

  auto check = korv_test::run_capture(
      {"jq", "-e",
       R"(.type=="Korvel Connections" and .version==1 and (.sites|length)==1 and (.connections|length)==3)",
       file.string()});
  EXPECT_TRUE(ok(check)) << check.out << check.err;

  // jq's sorted, two-space layout ends with a line end, ours without one.
  auto pretty = korv_test::run_capture({"jq", "-S", "--indent", "2", ".", file.string()});
  ASSERT_TRUE(ok(pretty)) << pretty.err;
  EXPECT_EQ(pretty.out, built->text + "\n");

  auto read = korv_test::run_capture({KORV_FMT, "connections", file.string()});
  ASSERT_TRUE(ok(read)) << read.out;
  EXPECT_EQ(read.out,
            "site\tbench\tTest bench\n"
            "entry\tmodbus\t{\"host\":\"10.0.0.7\",\"id\":\"mb1\",\"name\":\"Line A\",\"port\":502,\"site\":\"bench\"}\n"
            "entry\tmodbus\t{\"id\":\"mb2\",\"name\":\"Line B\",\"port\":1502,\"site\":\"bench\",\"unit\":[1,2]}\n"
            "entry\tmqtt\t{\"id\":\"broker\",\"name\":\"Broker\",\"url\":\"mqtts://b.example:8883\"}\n");

  korv_test::write_file(dir / "newer.json", R"({"type":"Korvel Connections","version":3})");
  auto newer = korv_test::run_capture({KORV_FMT, "connections", (dir / "newer.json").string()});
  EXPECT_TRUE(newer.status.exited && newer.status.code == 1);
  EXPECT_EQ(newer.out, "This file is version 3, from a newer Korvel: update to import it\n");
}

}  // namespace
