// STATE messages of Sparkplug B primary hosts: a JSON object with "online" and "timestamp".
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "sparkplug/host_state.hpp"

namespace mqtt::engine {
namespace {

// Keeps the top-level members "online" and "timestamp" of a JSON text while it is read.
struct StateReader : nlohmann::json_sax<nlohmann::json> {
  // Number of open objects and arrays; the value of a top-level member arrives while this is 1.
  int depth = 0;
  // Tells {…} from […], since the contents of both are at depth 1.
  bool top_is_object = false;
  std::string last_key;  // the last top-level key
  std::optional<bool> online;
  std::optional<std::uint64_t> timestamp;
  std::string error;

  bool member() const { return depth == 1 && top_is_object; }
  // Every value passes through here before it is stored, so the last duplicate of a key decides:
  // {"online":true,"online":1} ends with no online.
  bool scalar() {
    if (member()) {
      if (last_key == "online") online.reset();
      if (last_key == "timestamp") timestamp.reset();
    }
    return true;
  }
  bool null() override { return scalar(); }
  bool boolean(bool v) override {
    scalar();
    if (member() && last_key == "online") online = v;
    return true;
  }
  // The parser calls this for negative integers only, so a negative timestamp clears the member.
  bool number_integer(number_integer_t) override { return scalar(); }
  bool number_unsigned(number_unsigned_t v) override {
    scalar();
    if (member() && last_key == "timestamp") timestamp = v;
    return true;
  }
  bool number_float(number_float_t, const string_t&) override { return scalar(); }
  bool string(string_t&) override { return scalar(); }
  bool binary(binary_t&) override { return scalar(); }
  bool start_object(std::size_t) override {
    if (depth == 0) top_is_object = true;
    // Must run before the depth grows, so that an object given as the value of "online" still
    // counts as that member's value and clears it.
    scalar();
    ++depth;
    return true;
  }
  bool key(string_t& k) override {
    // Nested keys are ignored: {"x":{"online":true}} has no online.
    if (depth == 1) last_key = k;
    return true;
  }
  bool end_object() override {
    --depth;
    return true;
  }
  bool start_array(std::size_t) override {
    scalar();
    ++depth;
    return true;
  }
  bool end_array() override {
    --depth;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    error = e.what();
    // Returning false stops the parser and makes sax_parse return false.
    return false;
  }
};

}  // namespace

std::expected<PrimaryHostState, std::string> read_state_payload(ByteView payload) {
  StateReader r;
  // The final true is strict mode, which rejects text after the JSON value.
  const bool ok = nlohmann::json::sax_parse(payload.begin(), payload.end(), &r, nlohmann::json::input_format_t::json, true);
  if (!ok) return std::unexpected("not JSON: " + r.error);
  if (!r.top_is_object || !r.online) return std::unexpected(std::string("no boolean \"online\""));
  if (!r.timestamp) return std::unexpected(std::string("no number \"timestamp\""));
  // The receive time is unknown here; apply_state_message sets it before storing the state.
  return PrimaryHostState{*r.online, *r.timestamp, 0};
}

SparkplugMessageInfo apply_state_message(SparkplugHostView& view, const std::string& host, ByteView payload, std::uint64_t now_ms) {
  SparkplugMessageInfo info;
  // An empty payload forgets the host; erasing an unknown one is harmless.
  if (payload.empty()) {
    view.hosts.erase(host);
    info.summary = fmt::format("STATE {} · cleared", host);
    return info;
  }
  auto state = read_state_payload(payload);
  // A malformed payload raises an alert but leaves the host's stored state as it was.
  if (!state) {
    info.summary = fmt::format("STATE {} · {}", host, state.error());
    info.alert = true;
    return info;
  }
  state->received_ms = now_ms;
  info.summary = fmt::format("STATE {} · {}", host, state->online ? "online" : "offline");
  // A valid message alerts too when it says the host is offline.
  info.alert = !state->online;
  view.hosts[host] = *state;
  return info;
}

}  // namespace mqtt::engine
