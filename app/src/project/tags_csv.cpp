/*
 * Builds the CSV export of the project's tags and the file name offered for it. For each tag the
 * registry supplies the owning front end and connection entry, and one live value read from them
 * feeds the value, quality and time columns, so these three agree within a row. Each field then
 * passes through the quoting step before it is joined.
 */
#include "project/tags_csv.hpp"

#include "korv/protocol_name.hpp"
#include "korv/text/csv.hpp"
#include "korv/text/shortest_decimal.hpp"
#include "app.hpp"
#include "fmt/value_text.hpp"
#include "frame/queries.hpp"
#include "project/tag_value.hpp"

namespace korvel {

std::string csv_field(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  return korv::text::csv_quoted(text);
}

// Numbers are written bare for other programs to parse: 1234567 stays 1234567, without the digit
// grouping of tag_value_text, which handles only text and bytes here. Offline and no-value states
// give an empty field.
std::string csv_value_text(const korv::TagLiveValue& live) {
  const auto* v = std::get_if<korv::TagValue>(&live.state);
  if (v == nullptr) return {};
  if (const bool* b = std::get_if<bool>(&v->value)) return *b ? "1" : "0";
  if (const std::int64_t* i = std::get_if<std::int64_t>(&v->value)) return std::to_string(*i);
  if (const double* d = std::get_if<double>(&v->value)) return korv::text::shortest_decimal(*d);
  return tag_value_text(live);
}

// Staleness is tested before the status, so a good value that has gone stale reads "stale". An
// empty result means there is no value yet.
std::string csv_quality_text(const korv::TagLiveValue& live) {
  if (std::holds_alternative<korv::TagLiveValue::NotConnected>(live.state)) return "offline";
  const auto* v = std::get_if<korv::TagValue>(&live.state);
  if (v == nullptr) return {};
  if (v->stale) return "stale";
  switch (v->status) {
    case korv::ValueStatus::good: return "good";
    case korv::ValueStatus::uncertain: return "uncertain";
    case korv::ValueStatus::bad: return "bad";
    case korv::ValueStatus::no_value: return "idle";
  }
  return {};
}

std::string tags_csv_text(App& app) {
  std::string out(tags_csv_header);
  out += "\r\n";
  korv::ShellCtx ctx = app.shell_ctx();
  for (const auto& tag : app.project.project.tags) {
    korv::FrontEnd* fe = app.registry.owner(tag.connection);
    const korv::ConnectionEntry* entry = app.registry.entry(tag.connection);
    // A tag whose connection the registry does not list gets no row, so the file can have fewer
    // rows than the project has tags.
    if (fe == nullptr || entry == nullptr) continue;
    const korv::TagLiveValue live = registry_tag_value(app.registry, tag, ctx);
    const auto* v = std::get_if<korv::TagValue>(&live.state);
    const std::string fields[] = {tag.label,
                                  entry->name,
                                  std::string(korv::protocol_name(fe->kind())),
                                  fe->address_label(tag),
                                  csv_value_text(live),
                                  tag.eu,
                                  csv_quality_text(live),
                                  v ? utc_datetime_text(v->time_ms) : std::string()};
    for (std::size_t i = 0; i < std::size(fields); ++i) {
      if (i > 0) out += ',';
      out += csv_field(fields[i]);
    }
    out += "\r\n";
  }
  return out;
}

// Every ".korv.yaml" in the name is replaced, not just a final one: "a.korv.yaml.bak" gives
// "a.tags.csv.bak". Otherwise "plant.yaml" gives "plant.tags.csv", and "plant" gives the same.
std::string tags_csv_default_name(std::string_view name) {
  auto ends_with = [&](std::string_view tail) { return name.size() >= tail.size() && name.ends_with(tail); };
  std::string out;
  if (name.find(".korv.yaml") != std::string_view::npos) {
    std::string_view rest = name;
    while (!rest.empty()) {
      auto at = rest.find(".korv.yaml");
      if (at == std::string_view::npos) {
        out += rest;
        break;
      }
      out += rest.substr(0, at);
      out += ".tags.csv";
      // Ten is the length of ".korv.yaml"; the two must change together.
      rest.remove_prefix(at + 10);
    }
    return out;
  }
  if (ends_with(".yaml")) name.remove_suffix(5);
  else if (ends_with(".yml")) name.remove_suffix(4);
  return std::string(name) + ".tags.csv";
}

}  // namespace korvel
