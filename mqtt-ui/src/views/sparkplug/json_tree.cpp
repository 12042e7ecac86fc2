/*
 * Reads JSON text into a tree of JsonNode and flattens such a tree into rows for display. The
 * library's event reader calls TreeBuilder for each value, key and bracket, and the builder hangs
 * every value under the innermost open container. A callback that returns false stops the read,
 * and parse_json_node then gives none. json_tree_entries walks a finished tree depth first, taking
 * each row's text from json_value_cell.
 */
#include "views/sparkplug/json_tree.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>


namespace mqtt::ui {
namespace {

// Builds the tree while the reader walks the text; refuses what nests too deep.
class TreeBuilder : public nlohmann::json_sax<nlohmann::json> {
 public:
  explicit TreeBuilder(std::uint32_t limit) : limit_(limit) {}
  std::optional<JsonNode> root;

  bool null() override { return put(JsonNode{}); }
  bool boolean(bool v) override {
    JsonNode n;
    n.kind = JsonNode::Kind::boolean;
    n.flag = v;
    return put(std::move(n));
  }
  bool number_integer(number_integer_t v) override { return number(fmt::format("{}", v)); }
  bool number_unsigned(number_unsigned_t v) override { return number(fmt::format("{}", v)); }
  // Keeps the source text and drops the parsed number, so "1.50" does not become 1.5. Integers too
  // large for 64 bits also arrive here from the reader and keep their digits.
  bool number_float(number_float_t, const string_t& text) override { return number(text); }
  bool string(string_t& v) override {
    JsonNode n;
    n.kind = JsonNode::Kind::string;
    n.text = std::move(v);
    return put(std::move(n));
  }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return open(JsonNode::Kind::object); }
  bool key(string_t& k) override {
    key_ = std::move(k);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(JsonNode::Kind::array); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  // The containers still open, outermost first, as pointers into the tree. New children go to the
  // innermost one alone, so a children vector can reallocate only while none of its own elements
  // is open, and the pointers stay valid.
  std::vector<JsonNode*> open_;
  std::string key_;
  std::uint32_t limit_;

  bool number(std::string text) {
    JsonNode n;
    n.kind = JsonNode::Kind::number;
    n.text = std::move(text);
    return put(std::move(n));
  }
  // Places a value under the open container, or as the root; gives where it now lives.
  JsonNode* place(JsonNode node) {
    if (open_.empty()) {
      root = std::move(node);
      return &*root;
    }
    JsonNode& parent = *open_.back();
    JsonMember member;
    // The key is taken when the value is placed, which for a container is at its opening, before
    // the keys inside it overwrite key_.
    if (parent.kind == JsonNode::Kind::object) member.key = std::move(key_);
    key_.clear();
    member.value = std::move(node);
    parent.children.push_back(std::move(member));
    return &parent.children.back().value;
  }
  bool put(JsonNode node) {
    place(std::move(node));
    return true;
  }
  bool open(JsonNode::Kind kind) {
    // Checked before the new level is added: with a limit of 1, [1] is read and [[1]] is refused.
    if (open_.size() >= limit_) return false;
    JsonNode n;
    n.kind = kind;
    open_.push_back(place(std::move(n)));
    return true;
  }
  bool close() {
    if (open_.empty()) return false;
    open_.pop_back();
    return true;
  }
};

// Goes down into each container right after its own row. For {"a":[1,2]} at depth 0 the rows are a
// "[2]" at 0, then 0 "1" and 1 "2" at 1. Nested scalars are written by their parent, so "$"
// appears for a scalar passed in at the top.
void entries_of(const JsonNode& value, std::uint32_t depth, std::vector<JsonTreeRow>& out) {
  const auto row = [&](std::string key, const JsonNode& v) {
    out.push_back({depth, std::move(key), json_value_cell(v, false), v.container()});
    if (v.container()) entries_of(v, depth + 1, out);
  };
  if (!value.container()) {
    row("$", value);
    return;
  }
  for (std::size_t i = 0; i < value.children.size(); ++i) {
    const JsonMember& m = value.children[i];
    row(value.kind == JsonNode::Kind::array ? fmt::format("{}", i) : m.key, m.value);
  }
}

}  // namespace

std::optional<JsonNode> parse_json_node(std::string_view text, std::uint32_t limit) {
  TreeBuilder builder(limit);
  const bool ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json, true);
  // A failed read can leave part of a tree in root, so the result of the parse is tested as well.
  if (!ok || !builder.root) return std::nullopt;
  return std::move(builder.root);
}

ValueCell json_value_cell(const JsonNode& value, bool raw_strings) {
  switch (value.kind) {
    case JsonNode::Kind::null: return {"null", ValueCellKind::null};
    case JsonNode::Kind::boolean: return {value.flag ? "true" : "false", ValueCellKind::boolean};
    case JsonNode::Kind::number: return {value.text, ValueCellKind::number};
    case JsonNode::Kind::string:
      // The quotes are put round the unescaped characters without escaping them again; this is
      // text for display, not JSON to be parsed.
      return {raw_strings ? value.text : fmt::format("\"{}\"", value.text), ValueCellKind::string};
    case JsonNode::Kind::array: return {fmt::format("[{}]", value.children.size()), ValueCellKind::other};
    case JsonNode::Kind::object: break;
  }
  return {"{\u2026}", ValueCellKind::other};
}

std::vector<JsonTreeRow> json_tree_entries(const JsonNode& value, std::uint32_t depth) {
  std::vector<JsonTreeRow> out;
  entries_of(value, depth, out);
  return out;
}

}  // namespace mqtt::ui
