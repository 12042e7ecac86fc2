// Times the project file reader on a generated project of 20,000 tags (about 2 MB) against
// libyaml's yaml_parser_load on the same text, in the same run. Prints both times and their
// ratio; it judges no time.
//
//   project_reader [--smoke] [--tags N] [--rounds R]
// --smoke: 2,000 tags and one round, so the tree's bench test stays quick.
#include <yaml.h>

#include <chrono>
#include <cstdio>
#include <string>

#include <fmt/format.h>

#include "project/reader.hpp"
#include "project/writer.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Tag `i` takes its protocol from `i % 3`, so Modbus, OPC UA and MQTT addresses each make up about
// a third of the text. Tag 4 gives 4 % 3 = 1, an OPC UA node at Line4.Pump4.
korvel::Project generated(std::size_t tags) {
  korvel::Project p;
  p.name = "Generated plant";
  for (int s = 0; s < 20; ++s) p.sites.push_back({fmt::format("site-{}", s), fmt::format("Hall {}, line {}", s / 4, s)});
  for (std::size_t i = 0; i < tags; ++i) {
    korv::Tag t;
    t.id = fmt::format("tag.{:05}", i);
    t.label = fmt::format("Inlet {}: zone {}", i, i % 97);
    // The literal is split because a hex escape takes every hex digit after it, and the C would
    // otherwise join \xB0.
    t.eu = i % 3 == 0 ? "\xC2\xB0""C" : "bar";
    switch (i % 3) {
      case 0:
        t.connection = "linea";
        // The unit stays in 1 to 200. The register wraps past 65,535, so tag 65,538 gets register
        // 2.
        t.address.value = korv::ModbusAddress{static_cast<std::uint8_t>(1 + i % 200), static_cast<std::uint16_t>(i)};
        break;
      case 1:
        t.connection = "wtp";
        t.address.value = korv::OpcUaAddress{fmt::format("nsu=urn:plant:wtp;s=Line{}.Pump{}.Flow", i % 40, i)};
        break;
      default:
        t.connection = "broker";
        t.address.value = korv::MqttAddress::json_path(fmt::format("plant/line-{}/sensor/{}", i % 40, i), "$.value");
        break;
    }
    p.tags.edit().push_back(std::move(t));
  }
  // One pair per hundred tags, joining two neighbours: 20,000 tags give 200 pairs. The `i + 1`
  // bound keeps `p.tags[i + 1]` in range and makes no pair for zero or one tag.
  for (std::size_t i = 0; i + 1 < tags; i += 100)
    p.pairs.push_back({fmt::format("pair.{}", i), fmt::format("Gateway {}", i), p.tags[i].id, p.tags[i + 1].id,
                       "gw-1", 0.5});
  return p;
}

// Builds libyaml's whole node tree and frees it again, so a time taken around this call covers
// both.
bool libyaml_load(const std::string& text) {
  yaml_parser_t parser;
  yaml_document_t doc;
  if (!yaml_parser_initialize(&parser)) return false;
  yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  const bool ok = yaml_parser_load(&parser, &doc) != 0;
  // A failed load leaves no document to delete, but the parser is deleted either way.
  if (ok) yaml_document_delete(&doc);
  yaml_parser_delete(&parser);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t tags = 20'000;
  int rounds = 5;
  // Options apply in order: `--smoke --tags 500` runs 500 tags, while `--tags 500 --smoke` runs
  // 2,000.
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--smoke") {
      tags = 2'000;
      rounds = 1;
    } else if (a == "--tags" && i + 1 < argc) {
      tags = std::stoul(argv[++i]);
    } else if (a == "--rounds" && i + 1 < argc) {
      // At least one round, since the averages divide by this count.
      rounds = std::max(1, std::stoi(argv[++i]));
    }
  }
  const std::string text = korvel::write_project_text(generated(tags));

  double ours = 0, theirs = 0;
  for (int r = 0; r < rounds; ++r) {
    const auto t0 = Clock::now();
    auto project = korvel::parse_project_text(text);
    // The clock stops before the tag count is checked and before `project` is destroyed, so
    // neither is in the sum.
    ours += std::chrono::duration<double>(Clock::now() - t0).count();
    if (!project || project->tags.size() != tags) {
      std::fprintf(stderr, "project_reader: the generated text does not read back\n");
      return 1;
    }
    const auto t1 = Clock::now();
    const bool loaded = libyaml_load(text);
    theirs += std::chrono::duration<double>(Clock::now() - t1).count();
    if (!loaded) {
      std::fprintf(stderr, "project_reader: libyaml refused the generated text\n");
      return 1;
    }
  }
  std::printf("project_reader: %zu tags, %zu bytes, %d rounds\n", tags, text.size(), rounds);
  std::printf("  korvel parse_project_text: %.4f s a round\n", ours / rounds);
  std::printf("  libyaml yaml_parser_load:  %.4f s a round\n", theirs / rounds);
  // Below 1 means korvel's reader was faster: 0.02 s against 0.04 s prints 0.50.
  std::printf("  ratio korvel/libyaml time: %.2f\n", ours / theirs);
  return 0;
}
