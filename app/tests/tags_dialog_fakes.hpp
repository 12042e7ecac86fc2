/*
 * Sets up an App on one fake Modbus front end and lets a test draw the tag, pair and delete
 * dialogs over it. TagsApp holds the harness, fills the fake's choices, creates the App and
 * empties its project; every frame or click then runs the same three dialogs. A test reaches the
 * fake through mb to change its answers or read its counters. Positions are looked up among the
 * recorded texts, so a frame must be drawn before a text can be found and clicked.
 */
#pragma once
// A headless App for the tag and pair dialogs: a Modbus fake that offers address choices,
// reads typed addresses and labels them, and helpers to draw the dialogs and click a text.
#include <string>
#include <vector>

#include <fmt/format.h>

#include "dialogs/tag_dialogs.hpp"
#include "shell_harness.hpp"
#include "vantry/record.hpp"

namespace tags_dialog_test {

inline korv::TagAddress reg(std::uint8_t unit, std::uint16_t r) { return korv::TagAddress{korv::ModbusAddress{unit, r}}; }

// The overridden methods are const, so the counters and the list of asked connections are mutable.
class ChoosingFrontEnd : public shell_test::FakeFrontEnd {
 public:
  using FakeFrontEnd::FakeFrontEnd;
  std::vector<korv::TagDraft> address_choices(std::string_view connection) const override {
    ++choice_asks;
    asked.push_back(std::string(connection));
    // A connection without choices gives an empty list and still counts as asked. find is used
    // because operator[] would insert and cannot be called in a const method.
    auto it = choices.find(std::string(connection));
    return it == choices.end() ? std::vector<korv::TagDraft>{} : it->second;
  }
  std::expected<korv::TagAddress, std::string> parse_address(std::string_view, std::string_view text) const override {
    ++parses;
    // "u1:7" gives unit 1, register 7. Other units are refused, so a label such as "u2:100" from
    // address_label does not parse back.
    if (text.starts_with("u1:")) return reg(1, static_cast<std::uint16_t>(std::stoi(std::string(text.substr(3)))));
    return std::unexpected(std::string("not a register: ") + std::string(text));
  }
  std::string address_label(const korv::Tag& tag) const override {
    if (const auto* m = std::get_if<korv::ModbusAddress>(&tag.address.value)) return fmt::format("u{}:{}", m->unit, m->reg);
    return "?";
  }
  std::map<std::string, std::vector<korv::TagDraft>> choices;
  mutable int choice_asks = 0;
  mutable int parses = 0;
  mutable std::vector<std::string> asked;
};

// The label follows from the id, "label t1" for t1, so a test can find the drawn text. The id is
// copied, not moved, because the label still needs it.
inline korv::Tag tag(std::string id, std::string connection, korv::TagAddress address = reg(1, 1)) {
  korv::Tag t;
  t.id = id;
  t.label = "label " + id;
  t.connection = std::move(connection);
  t.address = std::move(address);
  return t;
}

inline korvel::Pair pair(std::string id, std::string source, std::string published) {
  korvel::Pair p;
  p.id = id;
  p.label = "Pair " + id;
  p.source = std::move(source);
  p.published = std::move(published);
  return p;
}

struct TagsApp {
  shell_test::Harness h;
  ChoosingFrontEnd* mb = nullptr;

  explicit TagsApp(bool with_connections = true) {
    std::vector<korvel::Candidate> cs;
    mb = h.add<ChoosingFrontEnd>(cs, korv::kind_modbus, "mb");
    // Without connections the choices below are still filled in, but the front end lists nothing
    // they could belong to.
    if (with_connections) mb->entries = {shell_test::entry("linea", korv::kind_modbus), shell_test::entry("lineb", korv::kind_modbus)};
    mb->choices["linea"] = {
        {"linea", reg(2, 100), "cold_room_2.energy_total", "kWh", "unit 2 \xC2\xB7 holding 100"},
        {"linea", reg(1, 7), "Pump 2", "", "unit 1 \xC2\xB7 coil 7"},
        {"linea", reg(1, 8), "Fan", "%", "pump house fan"},
    };
    mb->choices["lineb"] = {{"lineb", reg(3, 1), "Valve", "", "unit 3"}};
    h.create_with(std::move(cs));
    // An empty project, not the built-in one.
    app().project.project.tags.edit().clear();
    app().project.project.pairs.clear();
    app().frame_begin();
  }
  korvel::App& app() { return *h.app; }
  // The dialogs are all called on each pass, so a test opens one through the App's state and need
  // not say which to draw.
  void pass() {
    korvel::tag_dialog(app());
    korvel::pair_dialog(app());
    korvel::delete_confirmation_dialog(app());
  }
  void frame() { h.ui.raw_frame([&] { pass(); }, true); }
  void click(ImVec2 at) { h.ui.click(at, [&] { pass(); }); }
  std::optional<ImVec2> where(std::string_view text) {
    const vantry::DrawRecord* r = vantry::kit_find_text(text);
    if (r == nullptr) return std::nullopt;
    return shell_test::centre(*r);
  }
  // The last recorded text equal to `text` (the footer's button after a title of the same words).
  std::optional<ImVec2> where_last(std::string_view text) {
    // There is no early return: each later match replaces the one before, so with a title and a
    // button of the same text the button's centre is left.
    std::optional<ImVec2> at;
    for (const auto& r : vantry::kit_recorded())
      if (r.kind == vantry::DrawKind::text && r.text == text) at = shell_test::centre(r);
    return at;
  }
};

}  // namespace tags_dialog_test
