#pragma once
// The plant-sized watch lists and register maps the benchmarks generate, in the forms the
// program's writers give, and a register map in the shortest form a register may take.
#include <cstddef>
#include <iterator>
#include <string>

#include <fmt/format.h>

namespace bench {

// `items` items "plant:s=Line1.Tag<i>", each with a label, in the form the list writer gives:
// about 56 bytes an item.
inline std::string watch_list_text(std::size_t items) {
  std::string out =
      "version: 1\nserver:\n  applicationUri: urn:korvel:bench:plant\nnamespaces:\n  plant: urn:korvel:bench:plant\n"
      "subscription:\n  name: Plant\n  publishingInterval: 1s\nitems:\n";
  out.reserve(out.size() + items * 57);
  for (std::size_t i = 0; i < items; ++i)
    fmt::format_to(std::back_inserter(out), "  - node: plant:s=Line1.Tag{:06}\n    label: Tag {}\n", i, i);
  return out;
}

// `registers` registers, each with a label, a scale and a unit, their addresses repeating every
// 65,536 and holding and input registers taking turns: about 150 bytes a register.
inline std::string register_map_text(std::size_t registers) {
  std::string out = "{\n  \"schema\": 1,\n  \"title\": \"Plant map\",\n  \"address_base\": 0,\n  \"registers\": [\n";
  out.reserve(out.size() + registers * 152);
  for (std::size_t i = 0; i < registers; ++i)
    fmt::format_to(std::back_inserter(out),
                   R"(    {{ "address": {}, "name": "reg_{}", "label": "Register {}", "kind": "{}", "type": "uint16", )"
                   R"("scale": {{ "mul": 0.1 }}, "unit": "V" }}{})",
                   i % 65536, i, i, (i / 65536) % 2 == 0 ? "holding" : "input", i + 1 < registers ? ",\n" : "\n");
  out += "  ]\n}\n";
  return out;
}

// The same addresses and tables with each register in its array form, its values by position
// and the defaults after the kind left out (`[address, "name", "label", "kind"]`), one a line
// without indent, as a device's export or a hand-made map holds them: about 31 bytes a
// register, so 2,000,000 of them stay under the 64 MiB read limit.
inline std::string compact_register_map_text(std::size_t registers) {
  std::string out = "{\"schema\":1,\"title\":\"Plant map\",\"address_base\":0,\"registers\":[\n";
  out.reserve(out.size() + registers * 32);
  for (std::size_t i = 0; i < registers; ++i)
    fmt::format_to(std::back_inserter(out), R"([{},"r{}","","{}"]{})", i % 65536, i,
                   (i / 65536) % 2 == 0 ? "holding" : "input", i + 1 < registers ? ",\n" : "\n");
  out += "]}\n";
  return out;
}

}  // namespace bench
