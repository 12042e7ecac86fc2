#pragma once
// The records that travel between the shell and the protocol front ends: what the shell hands
// a front end every frame, what a front end answers about its connections, tabs, notes,
// actions, problems and tags, and the project records both sides read. Texts are UTF-8.
#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "korv/severity.hpp"

namespace korv {

class SecretBackend;

// The protocol a connection, tab or request belongs to.
enum class ProtocolKind : std::uint8_t {
  modbus = 0,
  opcua = 1,
  mqtt = 2,
  none = 0xFF,  // a tab or request that names no protocol
};
inline constexpr ProtocolKind kind_modbus = ProtocolKind::modbus;
inline constexpr ProtocolKind kind_opcua = ProtocolKind::opcua;
inline constexpr ProtocolKind kind_mqtt = ProtocolKind::mqtt;
inline constexpr ProtocolKind no_kind = ProtocolKind::none;

// The state of a connection, as its front end sets it from its engine.
enum class ConnStatus : std::uint8_t {
  offline = 0,     // not up, no session
  connecting = 1,  // connecting or reconnecting
  connected = 2,
  simulator = 3,  // connected to a built-in simulator
  untrusted = 4,  // not connected: the server's certificate is not trusted
  failed = 5,     // not connected: the connection failed or was refused
};
// The one status rule the shell applies: only a connected connection counts as connected in
// the status bar and is asked for tag values.
constexpr bool is_connected(ConnStatus status) {
  return status == ConnStatus::connected || status == ConnStatus::simulator;
}

// The colour of a note, a toast or a highlight, by meaning.
enum class Tone : std::uint8_t {
  neutral = 0,  // the faint text colour
  good = 1,
  warning = 2,
  danger = 3,
  good_second = 4,  // good, in the second style
  highlighted = 5,  // #7B61D1
};

// The kind of a toast: a tone, or none, when the glyph decides the accent.
enum class ToastKind : std::uint8_t {
  neutral = static_cast<std::uint8_t>(Tone::neutral),
  good = static_cast<std::uint8_t>(Tone::good),
  warning = static_cast<std::uint8_t>(Tone::warning),
  danger = static_cast<std::uint8_t>(Tone::danger),
  good_second = static_cast<std::uint8_t>(Tone::good_second),
  highlighted = static_cast<std::uint8_t>(Tone::highlighted),
  by_glyph = 255,  // the warning triangle is a warning; any other glyph has no accent
};
// The tone a toast kind names; nullopt for by_glyph.
constexpr std::optional<Tone> toast_tone(ToastKind kind) {
  if (kind == ToastKind::by_glyph) return std::nullopt;
  return static_cast<Tone>(kind);
}

// ---- Project records -------------------------------------------------------------------

struct Site {
  std::string id;
  std::string name;
  friend bool operator==(const Site&, const Site&) = default;
};

// Each address below has its form in a project file's tag beside it: the keys that name it
// (`form_keys`; a tag holds the keys of one address), what a tag with none is told it needs
// (`form_needs`), its reading from a tag's fields (`read_form`) and its writing, in a fixed key
// order (`write_form`). The reader and writer of the project file hand in the form, which
// reads and writes the fields:
//   form.missing(key): an error when the tag has no such key;
//   form.number(key, max), form.required_text(key), form.optional_text(key): the field's value
//     or an error ("must be 0 to <max>", "must not be empty", ...);
//   form.invalid(key, text): an error at the key's value; form.invalid_tag(key, text): at the tag;
//   out.number(key, n), out.text(key, text): one field written.

struct ModbusAddress {
  std::uint8_t unit = 0;
  std::uint16_t reg = 0;
  friend bool operator==(const ModbusAddress&, const ModbusAddress&) = default;

  static constexpr std::array<std::string_view, 2> form_keys{"unit", "reg"};
  static constexpr std::string_view form_needs = "`unit` and `reg`";
  template <class Form>
  static std::expected<ModbusAddress, typename Form::Error> read_form(const Form& form) {
    for (std::string_view key : form_keys)
      if (auto missing = form.missing(key)) return std::unexpected(std::move(*missing));
    auto unit = form.number("unit", 255);
    if (!unit) return std::unexpected(std::move(unit.error()));
    auto reg = form.number("reg", 65535);
    if (!reg) return std::unexpected(std::move(reg.error()));
    return ModbusAddress{static_cast<std::uint8_t>(*unit), static_cast<std::uint16_t>(*reg)};
  }
  template <class Out>
  void write_form(Out& out) const {
    out.number("unit", unit);
    out.number("reg", reg);
  }
};

struct OpcUaAddress {
  std::string node;  // "nsu=<namespace URI>;<identifier>" or "ns=0;<identifier>"
  friend bool operator==(const OpcUaAddress&, const OpcUaAddress&) = default;

  static constexpr std::array<std::string_view, 1> form_keys{"node"};
  static constexpr std::string_view form_needs = "`node`";
  // A namespace index is one server's numbering, which another server may give another
  // namespace: the file names the namespace by its URI (only namespace 0 is the same on all).
  template <class Form>
  static std::expected<OpcUaAddress, typename Form::Error> read_form(const Form& form) {
    auto node = form.required_text("node");
    if (!node) return std::unexpected(std::move(node.error()));
    if (node->starts_with("ns=") && !node->starts_with("ns=0;")) {
      return std::unexpected(
          form.invalid("node", "a namespace index is not portable: write `nsu=<namespace URI>;\xE2\x80\xA6`"));
    }
    return OpcUaAddress{std::move(*node)};
  }
  template <class Out>
  void write_form(Out& out) const {
    out.text("node", node);
  }
};

// A topic, and where the value is in its payload: the payload itself, one Sparkplug B metric,
// or one JSON path. One key holds the metric's name or the path, so an address never names
// both; the key may be empty text and still be named.
class MqttAddress {
 public:
  std::string topic;

  MqttAddress() = default;
  explicit MqttAddress(std::string topic) : topic(std::move(topic)) {}
  static MqttAddress sparkplug_metric(std::string topic, std::string metric) {
    return {std::move(topic), Within::metric, std::move(metric)};
  }
  static MqttAddress json_path(std::string topic, std::string path) {
    return {std::move(topic), Within::path, std::move(path)};
  }

  // The Sparkplug B metric's name, or nullptr when the address names none.
  const std::string* metric() const { return within_ == Within::metric ? &key_ : nullptr; }
  // The JSON path into the payload, or nullptr when the address names none.
  const std::string* path() const { return within_ == Within::path ? &key_ : nullptr; }

  friend bool operator==(const MqttAddress&, const MqttAddress&) = default;

  static constexpr std::array<std::string_view, 3> form_keys{"topic", "metric", "path"};
  static constexpr std::string_view form_needs = "`topic`";
  template <class Form>
  static std::expected<MqttAddress, typename Form::Error> read_form(const Form& form) {
    auto metric = form.optional_text("metric");
    if (!metric) return std::unexpected(std::move(metric.error()));
    auto path = form.optional_text("path");
    if (!path) return std::unexpected(std::move(path.error()));
    if (*metric && *path) {
      return std::unexpected(form.invalid_tag("metric", "a tag has a Sparkplug `metric` or a JSON `path`, not both"));
    }
    auto topic = form.required_text("topic");
    if (!topic) return std::unexpected(std::move(topic.error()));
    if (*metric) return sparkplug_metric(std::move(*topic), std::move(**metric));
    if (*path) return json_path(std::move(*topic), std::move(**path));
    return MqttAddress(std::move(*topic));
  }
  template <class Out>
  void write_form(Out& out) const {
    out.text("topic", topic);
    if (const auto* m = metric()) out.text("metric", *m);
    if (const auto* p = path()) out.text("path", *p);
  }

 private:
  enum class Within : std::uint8_t { payload, metric, path };
  MqttAddress(std::string topic, Within within, std::string key)
      : topic(std::move(topic)), key_(std::move(key)), within_(within) {}

  std::string key_;  // empty for the payload itself
  Within within_ = Within::payload;
};

// One alternative a protocol, in the order of the kinds.
struct TagAddress {
  std::variant<ModbusAddress, OpcUaAddress, MqttAddress> value;

  static bool eq(const TagAddress& a, const TagAddress& b) { return a.value == b.value; }
  friend bool operator==(const TagAddress& a, const TagAddress& b) { return eq(a, b); }
};

struct Tag {
  std::string id;
  std::string label;       // the id when the file gives none
  std::string connection;  // the id of a saved connection of any protocol
  std::string eu;          // engineering unit; empty for none
  TagAddress address;
  friend bool operator==(const Tag&, const Tag&) = default;
};
// A plant's project holds a million tags, all shared by the front ends: the address is at most
// two texts and its kind.
static_assert(sizeof(TagAddress) <= 2 * sizeof(std::string) + 2 * sizeof(void*));

// The first tag whose id equals `id` (byte for byte), or nullptr.
const Tag* find_tag_by_id(const std::vector<Tag>& tags, std::string_view id);

// ---- Tag values --------------------------------------------------------------------------

// Another reading of the same raw data ("ABCD", "CDAB", ... for a two-register value).
struct Decoding {
  std::string name;
  double value = 0;
  friend bool operator==(const Decoding&, const Decoding&) = default;
};

enum class ValueKind : std::uint8_t { Bool = 0, Int = 1, Float = 2, Text = 3, Bytes = 4 };

// The quality of a value as its source reports it.
enum class ValueStatus : std::uint8_t { good = 0, uncertain = 1, bad = 2, no_value = 3 };

struct TagValue {
  std::optional<std::int64_t> source_time_ms;  // when the value's origin was read
  std::vector<Decoding> decodings;
  std::optional<std::string> raw;      // the raw data as text
  std::optional<std::string> message;  // stands in for a bad, idle or missing value
  std::optional<std::string> note;     // a further text
  // The value, by kind: Bool, Int, Float, Text, Bytes (the alternatives' order is ValueKind's).
  std::variant<bool, std::int64_t, double, std::string, std::vector<std::uint8_t>> value = std::string();
  std::int64_t time_ms = 0;  // when the program got the value
  bool stale = false;
  ValueStatus status = ValueStatus::good;

  ValueKind kind() const { return static_cast<ValueKind>(value.index()); }
  // The value as a number: 1 or 0 for a bool, the integer as a double, the double; none for
  // texts and bytes.
  std::optional<double> number() const;
  friend bool operator==(const TagValue&, const TagValue&) = default;
};

// A tag's value as the shell sees it: the front end's value, the connection's "not
// connected" text, or nothing.
struct TagLiveValue {
  struct NotConnected {
    std::string text;  // "{} is not connected"
    friend bool operator==(const NotConnected&, const NotConnected&) = default;
  };
  struct NoValue {
    friend bool operator==(const NoValue&, const NoValue&) = default;
  };
  std::variant<TagValue, NotConnected, NoValue> state = NoValue{};
  friend bool operator==(const TagLiveValue&, const TagLiveValue&) = default;
};

// One recent value of a pair's source tag.
struct TagSample {
  std::vector<Decoding> decodings;
  std::int64_t time_ms = 0;
  double value = 0;
};

// ---- Gateway pair checks -----------------------------------------------------------------

// What a pair check concluded.
enum class PairVerdictKind : std::uint8_t {
  agree = 0,
  disagree = 1,
  nothing_published = 2,
  no_source_value = 3,
  not_numeric = 4,
};

struct PairVerdict {
  PairVerdictKind kind = PairVerdictKind::agree;
  std::optional<std::string> text;
  friend bool operator==(const PairVerdict&, const PairVerdict&) = default;
};

struct PairCheck {
  std::optional<double> difference;  // published minus source, when both are numeric
  std::optional<std::int64_t> lag_ms;
  PairVerdict verdict;
};

// One project pair's check, as the shell hands it to the front ends.
struct PairCheckEntry {
  std::string pair;       // the pair's id
  std::string source;     // source tag id
  std::string published;  // published tag id
  std::string source_connection;
  std::string published_connection;
  PairCheck check;
};

// Judges one pair: the published value against the source value and its recent history.
PairCheck check_pair_values(std::optional<double> tolerance, const std::optional<TagValue>& source,
                            const std::optional<TagValue>& published, const std::vector<TagSample>& history);

// ---- Tabs ----------------------------------------------------------------------------------

struct TabRef {
  std::string view;  // "tags", "decoder", or a front end's own view name
  std::optional<std::string> connection;
  std::optional<std::string> item;
  std::optional<std::string> extra;  // not part of the tab's identity
  ProtocolKind kind = no_kind;

  // A tab of the view with no connection, item or extra, and no protocol kind.
  static TabRef make(std::string view);
  // The same with a connection (present even when the id is empty).
  static TabRef with_connection(std::string view, std::string connection);
  // Whether `a` is present and names the same tab as `b` (extra is not compared).
  static bool same_tab(const std::optional<TabRef>& a, const TabRef& b);

  friend bool operator==(const TabRef&, const TabRef&) = default;
};

struct TabTitle {
  std::string title;
  std::string glyph;
  bool unsaved = false;  // the tab takes Ctrl+S itself
};

// ---- Explorer, top bar, status bar ---------------------------------------------------------

struct ConnectionEntry {
  std::string id;
  std::string name;
  std::string initials;
  std::string color;
  std::string site;
  bool live_plant = false;
  bool read_only = false;
  ProtocolKind kind = kind_modbus;
  ConnStatus status = ConnStatus::offline;
  friend bool operator==(const ConnectionEntry&, const ConnectionEntry&) = default;
};

struct RowNote {
  std::string text;
  std::optional<std::string> badge;         // a chip shown before the text
  std::optional<std::string> action_label;  // the caption of the note's action link
  std::optional<std::string> action;        // the action id handed to the front end's run_action
  std::string icon;                         // a glyph of the icon font
  Tone tone = Tone::neutral;
};

// A neutral note: the glyph, the optional action label, the text and the optional action id.
RowNote row_note(std::string icon, std::optional<std::string> label, std::string text,
                 std::optional<std::string> action);

struct Crumb {
  std::string label;
  std::string glyph;
  bool emphasised = false;
};

// How the status bar shows a cell: a text whose glyph (or text) takes a tone, or an item of the
// connection kind, in one of its two styles.
enum class CellKind : std::uint8_t { plain = 0, good = 1, warning = 2, error = 3, connection = 4, connection_second = 5 };
constexpr bool is_connection_cell(CellKind kind) {
  return kind == CellKind::connection || kind == CellKind::connection_second;
}

struct StatusCell {
  std::string text;
  std::optional<std::string> action;  // present: a clickable item
  std::optional<float> min_width;     // shown only while the content area is this wide
  std::optional<std::string> glyph;
  bool mono = false;
  CellKind kind = CellKind::plain;
};

struct StatusCells {
  std::string connection;
  std::vector<StatusCell> first;
  std::vector<StatusCell> second;
  std::string protocol;
};

struct NotationChoice {
  std::vector<std::pair<std::string, std::string>> options;  // value, label
  std::string current;
  std::string title;
};

// ---- Actions and side panel ------------------------------------------------------------------

// A target the shell carries out itself rather than the front end's run_action.
struct ShellTarget {
  std::string name;
  friend bool operator==(const ShellTarget&, const ShellTarget&) = default;
};

struct Action {
  std::string group;
  std::string title;
  std::string detail;
  std::optional<std::string> connection;
  std::optional<std::string> hint;
  std::variant<std::string, ShellTarget> target;  // an action id for run_action, or the shell's
  std::string glyph;
  bool mono = false;  // the title in the monospace face
};

struct ProblemAction {
  std::string label;
  std::string action;  // for run_action, e.g. "retry:<connection>"
};

struct Problem {
  std::string connection;
  std::string title;
  std::string detail;
  std::vector<std::string> more;
  std::optional<TabRef> tab;
  std::optional<ProblemAction> action;
  Severity severity = Severity::error;
  std::optional<ShellTarget> view;  // a view of the shell's own to open, when neither tab nor action
};

struct PanelButton {
  std::string label;
  std::string action;
  std::string glyph;
  bool on = false;  // a toggle that is on: marked with the accent bar under it
};

struct ProjectItem {
  std::string kind_label;  // "Register map", "Topic map", "Watch list"
  std::string file_name;
  std::string title;
  std::optional<std::string> site;
  // The id of the connection that uses the file; the project view marks the item's count
  // with that connection's colour.
  std::optional<std::string> used_by;
  std::uint64_t count = 0;
  ProtocolKind kind = kind_modbus;
  std::string glyph;
};

struct RecordingEntry {
  std::string id;
  std::string connection;
  std::string name;
  std::string start;
  std::string duration;
  std::string summary;
  std::optional<std::string> extra;
  bool failed = false;  // a write failed and ended it: its files hold what came before
};

// ---- Exchange, decoder, tags -------------------------------------------------------------------

// One connection of a connections exchange file: its protocol, the fields every protocol has,
// and the protocol's own fields as the JSON text of an object.
struct ConnectionRecord {
  ProtocolKind kind = kind_modbus;
  std::string id;
  std::string name;
  std::string site;
  std::string fields_json = "{}";
};

// A record that a front end accepted for import, with what the import list shows of it: a
// one-line summary (its transport, say) and, when the user must act, a note (a password that
// the file does not carry).
struct AcceptedConnection {
  ConnectionRecord record;
  std::string summary{};
  std::optional<std::string> note{};
};

struct DecoderFormat {
  std::string id;
  std::string label;
};

struct DecoderSample {
  std::string name;
  std::string description;
  std::vector<std::uint8_t> bytes;
};

struct FrameDetection {
  std::string format;
  std::string text;
};

struct TagWrite {
  Tag tag;
  std::string value;  // as the user typed it
};

// An address of a connection with its name and unit: one choice of address_choices, and the
// proposal an add-tag request carries.
struct TagDraft {
  std::string connection;  // the connection the address belongs to
  TagAddress address;
  std::string name;        // the main text: listed, matched by the filter, taken as the tag's label
  std::string unit;        // taken when the Unit field is empty
  std::string detail{};    // the secondary text at the row's right, matched by the filter
};

// ---- Front-end requests ------------------------------------------------------------------------

// The views of the side panel, in the activity bar's order.
enum class SideView : std::uint8_t { explorer = 0, browse = 1, project = 2, certificates = 3, recordings = 4, problems = 5 };

namespace request {
struct OpenTab {
  TabRef tab;
};
struct ConnectionRemoved {
  std::string connection;
};
struct Notice {
  std::string title;
  std::string detail;
  std::string glyph;
  ToastKind kind = ToastKind::neutral;
};
struct ShowSideView {
  SideView view = SideView::explorer;
};
struct BrowseConnection {
  std::string connection;
};
struct OpenDecoder {
  std::string format;
  std::vector<std::uint8_t> bytes;
};
struct NewConnectionOf {
  ProtocolKind kind = no_kind;
};
struct ToggleRecording {
  std::optional<std::string> connection;
};
struct RevealConnection {
  std::string connection;
};
struct AddTag {
  std::optional<TagDraft> draft;
};
}  // namespace request

// What a front end asks of the shell; carried out after the frame's drawing.
using WorkbenchRequest =
    std::variant<request::OpenTab, request::ConnectionRemoved, request::Notice, request::ShowSideView,
                 request::BrowseConnection, request::OpenDecoder, request::NewConnectionOf,
                 request::ToggleRecording, request::RevealConnection, request::AddTag>;

// Appends the request to open (or bring forward) the tab.
void push_open_tab(std::vector<WorkbenchRequest>& queue, TabRef tab);

// ---- The shell context ---------------------------------------------------------------------------

// What a front end sees of the shell during one call; it borrows from the application object.
struct ShellCtx {
  const std::vector<Site>& sites;
  const std::vector<std::string>& connection_ids;  // the registry's ids, as of the last merge
  const std::vector<Tag>& tags;
  std::vector<WorkbenchRequest>& requests;
  const std::optional<TabRef>& active_tab;
  std::int64_t now = 0;  // wall-clock milliseconds since 1970
  const std::optional<std::string>& selection;
  SecretBackend& secrets;
  const std::optional<std::filesystem::path>& project_path;
  bool compact = false;
  const std::optional<std::string>& recording;  // the connection being recorded
  const std::optional<std::filesystem::path>& project_folder;
  // Changes whenever `tags` does, so a front end can skip going over an unchanged list; 0 when
  // the caller does not keep one (the list is then read as new).
  std::uint64_t tags_revision = 0;
};

// ---- Badge initials -------------------------------------------------------------------------------

// "?" without words; the first two characters of a single word; else the first characters
// of the first two words; upper-cased with the full case mapping.
std::string name_initials(std::string_view name);
// name_initials, then the first and the second word's leading pairs when they add something.
std::vector<std::string> initials_candidates(std::string_view name);

}  // namespace korv
