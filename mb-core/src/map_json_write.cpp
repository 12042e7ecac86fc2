/*
 * Turns a map into JSON text with one top member to a line and one register to a line. The top
 * members are built as separate strings and joined at the end, so optional ones can be left out
 * without minding commas. `detail::write_register` walks a register and drives a `FileText` sink,
 * which appends to the string that holds the register list. The wording of a map error is made
 * here too.
 */
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>
#include <fmt/format.h>

#include "mb/map_json.hpp"
#include "number_text.hpp"
#include "register_fields.hpp"

namespace mb {
namespace {

// A register's line of the file: `{ "key": value, ... }`, arrays as `[a, b]`.
class FileText final : public detail::JsonSink {
 public:
  // `out` is held by reference and must outlive the sink.
  explicit FileText(std::string& out) : out_(out) {}

  void begin_object() override {
    value_starts();
    out_ += "{ ";
    open_.push_back(Open{false, true});
  }
  void key(std::string_view key) override {
    if (!open_.back().first) out_ += ", ";
    open_.back().first = false;
    out_ += json_string_literal(key);
    out_ += ": ";
  }
  void end_object() override {
    out_ += " }";
    open_.pop_back();
  }
  void begin_array() override {
    value_starts();
    out_ += '[';
    open_.push_back(Open{true, true});
  }
  void end_array() override {
    out_ += ']';
    open_.pop_back();
  }
  void integer(std::int64_t value) override {
    value_starts();
    out_ += std::to_string(value);
  }
  void number(double value) override {
    value_starts();
    // JSON has no way to write NaN or infinity.
    out_ += std::isfinite(value) ? detail::json_float(value) : std::string("null");
  }
  void string(std::string_view value) override {
    value_starts();
    out_ += json_string_literal(value);
  }
  void boolean(bool value) override {
    value_starts();
    out_ += value ? "true" : "false";
  }
  void null() override {
    value_starts();
    out_ += "null";
  }

 private:
  struct Open {
    bool array = false;
    bool first = true;
  };
  std::string& out_;
  std::vector<Open> open_;

  // Before a value: in an array, the comma that parts it from the one before.
  void value_starts() {
    // In an object, `key` has already placed the comma. For [1, 2] the first value clears `first`
    // and the second writes ", ".
    if (open_.empty() || !open_.back().array) return;
    if (!open_.back().first) out_ += ", ";
    open_.back().first = false;
  }
};

}  // namespace

std::string write_device_map_json(const DeviceMap& map) {
  std::vector<std::string> members;
  members.push_back("\"schema\": " + std::to_string(map.schema));
  members.push_back("\"title\": " + json_string_literal(map.title));
  if (!map.category.empty()) members.push_back("\"category\": " + json_string_literal(map.category));
  members.push_back("\"address_base\": " + std::to_string(map.address_base));
  // A limit of 64 goes unwritten, so `DeviceMap` has to default to 64 for a reader to get it back.
  if (map.max_per_read != 64) members.push_back("\"max_per_read\": " + std::to_string(map.max_per_read));
  if (map.note) members.push_back("\"note\": " + json_string_literal(*map.note));
  std::string regs = "\"registers\": [";
  if (map.registers.empty()) {
    regs += "]";
  } else {
    // Between registers nothing is open in the sink, so it adds no comma there; the loop does.
    FileText line(regs);
    for (std::size_t i = 0; i < map.registers.size(); ++i) {
      regs += i ? ",\n    " : "\n    ";
      detail::write_register(map.registers[i], line);
    }
    regs += "\n  ]";
  }
  members.push_back(std::move(regs));
  std::string out = "{\n";
  for (std::size_t i = 0; i < members.size(); ++i) {
    out += "  ";
    out += members[i];
    out += i + 1 < members.size() ? ",\n" : "\n";
  }
  out += "}\n";
  return out;
}

std::string MapError::text() const {
  if (kind == Kind::SchemaTooNew) {
    return fmt::format("map schema {} is newer than this version understands ({})", schema, MAP_SCHEMA);
  }
  // Faults found by the reader already carry their line and column in `message`.
  return "map JSON: " + message;
}

}  // namespace mb
