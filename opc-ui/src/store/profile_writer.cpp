// The pretty text of the profile records: two spaces per level, every key in table order,
// null for an absent optional text.
#include <optional>

#include "korv/json/string.hpp"
#include "store/profile_json.hpp"

namespace opc::ui {
namespace {

// The level must not be negative, because the cast would turn it into a huge count. Level 2 gives
// four spaces.
void indent(std::string& out, int level) { out.append(static_cast<std::size_t>(level) * 2, ' '); }

// Opens a member: the line break after the previous one, the indentation, the key.
class ObjectWriter {
 public:
  // The brace is written at once, so a nested writer has to be created right after the key it
  // belongs to. Nothing closes the object automatically: each writer needs its close() before the
  // enclosing object goes on.
  ObjectWriter(std::string& out, int level) : out_(out), level_(level) { out_ += '{'; }
  // Returns the output so that the caller can append the value, and exactly one value must follow.
  // The comma goes before every member but the first, so none trails: at level 0 the first key
  // "id" gives a line break, two spaces and `"id": `.
  std::string& key(std::string_view name) {
    out_ += first_ ? "\n" : ",\n";
    first_ = false;
    indent(out_, level_ + 1);
    korv::append_json_string(out_, name);
    out_ += ": ";
    return out_;
  }
  void string(std::string_view name, std::string_view value) { korv::append_json_string(key(name), value); }
  // Absent and empty stay distinct: no value gives null, an empty text gives "".
  void optional(std::string_view name, const std::optional<std::string>& value) {
    if (value) string(name, *value);
    else key(name) += "null";
  }
  void boolean(std::string_view name, bool value) { key(name) += value ? "true" : "false"; }
  void number(std::string_view name, std::uint64_t value) { key(name) += std::to_string(value); }
  // The level for a nested value. Its closing bracket is indented by this level and so lines up
  // with the key it belongs to.
  int inner() const { return level_ + 1; }
  // An object without members stays on one line as {}, since no line was begun for it.
  void close() {
    if (first_) {
      out_ += '}';
      return;
    }
    out_ += '\n';
    indent(out_, level_);
    out_ += '}';
  }

 private:
  std::string& out_;
  int level_;
  bool first_ = true;
};

// An array with one element a line, "[]" when empty.
template <class T, class WriteOne>
void write_array(std::string& out, std::span<const T> items, int level, WriteOne write_one) {
  if (items.empty()) {
    out += "[]";
    return;
  }
  out += '[';
  // For "a" and "b" at level 1 the elements stand on their own lines after four spaces and the
  // closing bracket after two. Each element gets `level + 1`, so an object inside closes under its
  // own opening brace.
  for (std::size_t i = 0; i < items.size(); ++i) {
    out += i == 0 ? "\n" : ",\n";
    indent(out, level + 1);
    write_one(out, items[i], level + 1);
  }
  out += '\n';
  indent(out, level);
  out += ']';
}

const char* mode_name(SecurityMode mode) {
  switch (mode) {
    case SecurityMode::None: return "None";
    case SecurityMode::Sign: return "Sign";
    case SecurityMode::SignAndEncrypt: return "SignAndEncrypt";
  }
  // Reached only by a value outside the enumerators; the text then still holds a name the reader
  // knows.
  return "None";
}

// Writes the kind first and then only the fields of the variant held, so an anonymous login is an
// object with "kind" alone.
void write_login(std::string& out, const Login& login, int level) {
  ObjectWriter o(out, level);
  if (const auto* user = std::get_if<UserNameLogin>(&login)) {
    o.string("kind", "UserName");
    o.string("user", user->user);
  } else if (const auto* cert = std::get_if<CertificateLogin>(&login)) {
    o.string("kind", "Certificate");
    o.string("cert_path", cert->cert_path);
    o.string("key_path", cert->key_path);
  } else {
    o.string("kind", "Anonymous");
  }
  o.close();
}

// The keys are spelled here and again in the reader's tables. A new field needs both, because the
// reader skips a key it does not know and the value would be lost on the next load.
void write_profile(std::string& out, const Profile& p, int level) {
  ObjectWriter o(out, level);
  o.string("id", p.id);
  o.string("name", p.name);
  o.string("site", p.site);
  o.string("color", p.color);
  o.string("url", p.url);
  o.boolean("keep_typed_host", p.keep_typed_host);
  o.optional("advertised_endpoint_url", p.advertised_endpoint_url);
  o.string("policy", p.policy);
  o.string("mode", mode_name(p.mode));
  // The arguments are evaluated before the call, so the key is already in the text when
  // write_login adds its opening brace.
  write_login(o.key("login"), p.login, o.inner());
  {
    // `s` and `o` append to the same string, so `s` must be closed before `o` writes its next key.
    ObjectWriter s(o.key("safety"), o.inner());
    s.boolean("live_plant", p.safety.live_plant);
    s.boolean("read_only", p.safety.read_only);
    s.boolean("confirm_writes", p.safety.confirm_writes);
    s.boolean("read_back", p.safety.read_back);
    s.close();
  }
  {
    const Advanced& a = p.advanced;
    ObjectWriter s(o.key("advanced"), o.inner());
    s.number("session_timeout_ms", a.session_timeout_ms);
    s.number("request_timeout_ms", a.request_timeout_ms);
    s.number("publishing_ms", a.publishing_ms);
    s.number("keep_alive_count", a.keep_alive_count);
    s.number("lifetime_count", a.lifetime_count);
    s.number("max_message_mb", a.max_message_mb);
    s.number("channel_lifetime_ms", a.channel_lifetime_ms);
    s.number("reconnect_initial_ms", a.reconnect_initial_ms);
    s.number("reconnect_max_ms", a.reconnect_max_ms);
    s.close();
  }
  write_string_array(o.key("locale_ids"), p.locale_ids, o.inner());
  o.boolean("password_missing", p.password_missing);
  o.optional("last_trusted_thumbprint", p.last_trusted_thumbprint);
  o.optional("last_trusted_on", p.last_trusted_on);
  o.close();
}

void write_profile_array(std::string& out, std::span<const Profile> profiles, int level) {
  write_array(out, profiles, level, write_profile);
}

}  // namespace

void write_string_array(std::string& out, std::span<const std::string> items, int level) {
  // The level is unused because a string takes a single line.
  write_array(out, items, level, [](std::string& o, const std::string& text, int) { korv::append_json_string(o, text); });
}

// The indentation is written here but no comma, so the callers end the member before it with a
// comma and a line break.
void serialize_profiles(std::string& out, std::span<const Profile> profiles, int level) {
  indent(out, level);
  korv::append_json_string(out, "profiles");
  out += ": ";
  write_profile_array(out, profiles, level);
}

// With no sites and no profiles the text has five lines: the two braces and, between them,
// "version" with 1 and "sites" and "profiles" with [] each.
std::string workspace_json_text(std::span<const std::string> sites, std::span<const Profile> profiles) {
  std::string out = "{\n  \"version\": 1,\n  \"sites\": ";
  write_string_array(out, sites, 1);
  out += ",\n";
  serialize_profiles(out, profiles, 1);
  out += "\n}";
  return out;
}

std::string export_json_text(std::span<const std::string> sites, std::span<const Profile> profiles) {
  // The flag is cleared on copies, so the caller's profiles keep theirs.
  std::vector<Profile> copies(profiles.begin(), profiles.end());
  for (Profile& p : copies) p.password_missing = false;
  std::string out = "{\n  \"format\": \"opc-ui-connections\",\n  \"version\": 1,\n  \"sites\": ";
  write_string_array(out, sites, 1);
  out += ",\n";
  serialize_profiles(out, copies, 1);
  out += "\n}";
  return out;
}

}  // namespace opc::ui
