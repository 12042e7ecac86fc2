// The connections file's text and its save. The layout is fixed byte for byte, so the text is
// built here rather than by a JSON library's printer.
#include <system_error>

#include "korv/json/string.hpp"
#include "korv/write_file.hpp"
#include "store/connections_file.hpp"

namespace mqtt::ui {
namespace {

// Appends one object or array at a nesting level, each member on its own line.
class PrettyWriter {
 public:
  explicit PrettyWriter(std::string& out) : out_(out) {}

  void open(char bracket) {
    out_ += bracket;
    ++depth_;
    first_ = true;
  }
  void close(char bracket) {
    --depth_;
    if (first_) {
      // Only empty arrays are written: "[]" on the line of their key.
      out_ += bracket;
    } else {
      newline();
      out_ += bracket;
    }
    first_ = false;
  }
  // Starts a member line: the separator, the line break and the indentation, then the key.
  void key(std::string_view name) {
    element();
    korv::append_json_string(out_, name);
    out_ += ": ";
  }
  void element() {
    if (!first_) out_ += ',';
    newline();
    first_ = false;
  }
  void string(std::string_view text) { korv::append_json_string(out_, text); }
  void boolean(bool value) { out_ += value ? "true" : "false"; }
  void number(std::uint64_t value) { out_ += std::to_string(value); }
  template <class T>
  void optional_number(const std::optional<T>& value) {
    if (value) number(*value);
    else null();
  }
  void null() { out_ += "null"; }

 private:
  void newline() {
    out_ += '\n';
    out_.append(2 * depth_, ' ');
  }

  std::string& out_;
  std::size_t depth_ = 0;
  bool first_ = true;
};

void write_identity(PrettyWriter& w, const Identity& identity) {
  w.open('{');
  w.key("kind");
  w.string(identity_kind_text(identity));
  if (const auto* user = std::get_if<Username>(&identity)) {
    w.key("user");
    w.string(user->user);
  } else if (const auto* cert = std::get_if<Certificate>(&identity)) {
    w.key("cert");
    w.string(cert->cert);
    w.key("key");
    w.string(cert->key);
  }
  w.close('}');
}

void write_tls(PrettyWriter& w, const Tls& tls) {
  w.open('{');
  w.key("verify");
  w.boolean(tls.verify);
  w.key("ca");
  w.string(tls.ca);
  w.key("sni");
  w.string(tls.sni);
  w.key("min");
  w.string(tls.min);
  w.close('}');
}

void write_will(PrettyWriter& w, const Will& will) {
  w.open('{');
  w.key("topic");
  w.string(will.topic);
  w.key("payload");
  w.string(will.payload);
  w.key("qos");
  w.number(will.qos);
  w.key("retain");
  w.boolean(will.retain);
  w.key("delay_s");
  w.optional_number(will.delay_s);
  w.key("expiry_s");
  w.optional_number(will.expiry_s);
  w.close('}');
}

void write_sub(PrettyWriter& w, const Sub& sub) {
  w.open('{');
  w.key("id");
  w.number(sub.id);
  w.key("filter");
  w.string(sub.filter);
  w.key("qos");
  w.number(sub.qos);
  w.key("nl");
  w.boolean(sub.nl);
  w.key("rap");
  w.boolean(sub.rap);
  w.key("rh");
  w.number(sub.rh);
  w.key("note");
  w.string(sub.note);
  w.close('}');
}

void write_profile(PrettyWriter& w, const MqttProfile& p) {
  w.open('{');
  w.key("id");
  w.string(p.id);
  w.key("name");
  w.string(p.name);
  w.key("initials");
  w.string(p.initials);
  w.key("color");
  w.string(p.color);
  w.key("site");
  w.string(p.site);
  w.key("safety");
  w.string(safety_text(p.safety));
  w.key("url");
  w.string(p.url);
  w.key("version");
  w.number(p.version);
  w.key("client_id");
  w.string(p.client_id);
  w.key("clean");
  w.boolean(p.clean);
  w.key("session_expiry_s");
  w.optional_number(p.session_expiry_s);
  w.key("keep_alive_s");
  w.number(p.keep_alive_s);
  w.key("receive_maximum");
  w.optional_number(p.receive_maximum);
  w.key("maximum_packet_size");
  w.optional_number(p.maximum_packet_size);
  w.key("topic_alias_maximum");
  w.optional_number(p.topic_alias_maximum);
  w.key("request_problem_info");
  w.boolean(p.request_problem_info);
  w.key("send_topic_aliases");
  w.boolean(p.send_topic_aliases);
  w.key("identity");
  write_identity(w, p.identity);
  w.key("tls");
  if (p.tls) write_tls(w, *p.tls);
  else w.null();
  w.key("will");
  if (p.will) write_will(w, *p.will);
  else w.null();
  w.key("sparkplug");
  w.open('{');
  w.key("on");
  w.boolean(p.sparkplug.on);
  w.key("primary_host");
  if (p.sparkplug.primary_host) w.string(*p.sparkplug.primary_host);
  else w.null();
  w.close('}');
  w.key("subs");
  w.open('[');
  for (const Sub& sub : p.subs) {
    w.element();
    write_sub(w, sub);
  }
  w.close(']');
  w.key("sim");
  w.boolean(p.sim);
  w.close('}');
}

std::string failure(const std::filesystem::path& path, const std::error_code& ec) {
  return path.string() + ": " + ec.message();
}

}  // namespace

std::optional<std::filesystem::path> connections_path(const std::optional<korv::ConfigDir>& dir) {
  if (!dir) return std::nullopt;
  return dir->config / "mqtt" / "connections.json";
}

std::string connections_json_text(const std::vector<MqttProfile>& profiles) {
  std::string out;
  PrettyWriter w(out);
  w.open('{');
  w.key("version");
  w.number(1);
  w.key("connections");
  w.open('[');
  for (const MqttProfile& profile : profiles) {
    w.element();
    write_profile(w, profile);
  }
  w.close(']');
  w.close('}');
  return out;
}

std::expected<void, std::string> connections_json(const std::vector<MqttProfile>& profiles,
                                                  const std::optional<std::filesystem::path>& path) {
  if (!path) return {};
  const std::string text = connections_json_text(profiles);
  const std::filesystem::path folder = path->parent_path();
  if (!folder.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return std::unexpected(failure(folder, ec));
  }
  korv::WriteStep step = korv::WriteStep::temporary;
  korv::WriteOptions options;
  options.create_parents = false;
  options.failed_step = &step;
  auto written = korv::write_text_file(*path, text, options);
  if (written) return {};
  switch (step) {
    case korv::WriteStep::folder: return std::unexpected(failure(folder, written.error()));
    case korv::WriteStep::temporary: return std::unexpected(failure(korv::temporary_path_for(*path), written.error()));
    case korv::WriteStep::rename: break;
  }
  return std::unexpected(failure(*path, written.error()));
}

}  // namespace mqtt::ui
