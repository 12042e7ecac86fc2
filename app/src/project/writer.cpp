/*
 * Writes a project as YAML text by appending to one string from top to bottom: the header, then
 * sites, tags and pairs. A section with no items is left out along with its key, and optional
 * fields are left out when they carry nothing. Tags and pairs use block lines, while each site
 * takes a single line in braces.
 */
#include "project/writer.hpp"

#include <cstdint>
#include <iterator>
#include <variant>

#include <fmt/format.h>

#include "korv/yaml/number.hpp"

namespace korvel {

// The first field carries the dash that opens a new list item; passing first for a later field
// would split the item in two.
void write_yaml_field(std::string& out, std::string_view key, std::string_view value, bool first) {
  out.append(first ? "  - " : "    ");
  out.append(key);
  out.append(": ");
  write_yaml_scalar(out, value);
  out.push_back('\n');
}

namespace {

// A tag's address fields, as the addresses' forms write them (korv/records.hpp).
struct TagFieldsOut {
  // Refers to the caller's string, so address fields land between the lines written before and
  // after them. The string must outlive this object.
  std::string& out;
  void number(std::string_view key, std::uint64_t n) {
    fmt::format_to(std::back_inserter(out), "    {}: {}\n", key, n);
  }
  void text(std::string_view key, std::string_view value) { write_yaml_field(out, key, value, false); }
};

}  // namespace

std::string write_project_text(const Project& project) {
  std::string out;
  TagFieldsOut form{out};
  // Only a size estimate to save reallocations; longer content still grows the string.
  out.reserve(256 + project.tags.size() * 128 + project.pairs.size() * 160 + project.sites.size() * 48);
  out.append("# Korvel project\nversion: 1\nname: ");
  write_yaml_scalar(out, project.name);
  out.push_back('\n');

  if (!project.sites.empty()) {
    out.append("sites:\n");
    for (const auto& s : project.sites) {
      out.append("  - { id: ");
      // Inside braces a plain comma or closing brace would end the value early, so these two calls
      // pass the extra flag that the block fields do not.
      write_yaml_scalar(out, s.id, true);
      out.append(", name: ");
      write_yaml_scalar(out, s.name, true);
      out.append(" }\n");
    }
  }

  if (!project.tags.empty()) {
    out.append("tags:\n");
    for (const auto& t : project.tags) {
      write_yaml_field(out, "id", t.id, true);
      // A label equal to the id is implied, so only a differing one is written.
      if (t.label != t.id) write_yaml_field(out, "label", t.label, false);
      write_yaml_field(out, "connection", t.connection, false);
      // The address alternative held by the tag writes its own keys through the form, so a new
      // address type needs a write_form that works with these number and text calls.
      std::visit([&](const auto& address) { address.write_form(form); }, t.address.value);
      if (!t.eu.empty()) write_yaml_field(out, "eu", t.eu, false);
    }
  }

  if (!project.pairs.empty()) {
    out.append("pairs:\n");
    for (const auto& p : project.pairs) {
      write_yaml_field(out, "id", p.id, true);
      if (p.label != p.id) write_yaml_field(out, "label", p.label, false);
      write_yaml_field(out, "source", p.source, false);
      write_yaml_field(out, "published", p.published, false);
      if (!p.via.empty()) write_yaml_field(out, "via", p.via, false);
      // Tests presence, not the number, so a tolerance of 0 is still written.
      if (p.tolerance) out.append(fmt::format("    tolerance: {}\n", korv::yaml::float_text(*p.tolerance)));
    }
  }
  return out;
}

}  // namespace korvel
