/*
 * Turns JSON text into flat tree rows in a single pass, without building a document. The SAX
 * reader calls RowBuilder for each value, key and bracket, and a stack of open containers gives
 * each new row its depth and its key or index. A container's row is added when it opens and gets
 * its text when it closes, once its children are counted. A handler that returns false stops the
 * reader, and the rows built so far are dropped.
 */
#include "views/topics/json_rows.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

namespace mqtt::ui {
namespace {

// Builds the rows while the reader walks the text; refuses what nests too deep.
class RowBuilder : public nlohmann::json_sax<nlohmann::json> {
 public:
  explicit RowBuilder(std::uint32_t limit) : limit_(limit) {}
  std::vector<JsonRow> rows;

  bool null() override { return value("null", ValueCellKind::null); }
  bool boolean(bool v) override { return value(v ? "true" : "false", ValueCellKind::boolean); }
  bool number_integer(number_integer_t v) override { return value(fmt::format("{}", v), ValueCellKind::number); }
  bool number_unsigned(number_unsigned_t v) override { return value(fmt::format("{}", v), ValueCellKind::number); }
  // Uses the source text, not the parsed double, so 1.50 stays 1.50.
  bool number_float(number_float_t, const string_t& text) override { return value(text, ValueCellKind::number); }
  bool string(string_t& v) override { return value(fmt::format("\"{}\"", v), ValueCellKind::string); }
  bool binary(binary_t&) override { return value("binary", ValueCellKind::other); }
  bool start_object(std::size_t) override { return open(false); }
  bool key(string_t& k) override {
    // Held until the next push, which is the value this key belongs to.
    key_ = k;
    has_key_ = true;
    return true;
  }
  // The doubled braces are fmt escapes: three children give {3}.
  bool end_object() override { return close("{{{}}}"); }
  bool start_array(std::size_t) override { return open(true); }
  bool end_array() override { return close("[{}]"); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  struct Open {
    // An index, not a pointer, since `rows` may reallocate as children are added.
    std::size_t row = 0;
    std::size_t children = 0;
    bool array = false;
  };
  std::vector<Open> open_;
  std::string key_;
  bool has_key_ = false;
  std::uint32_t limit_;

  JsonRow& push(std::string text, ValueCellKind kind) {
    JsonRow row;
    row.depth = static_cast<std::uint32_t>(open_.size());
    row.value = std::move(text);
    row.kind = kind;
    if (!open_.empty()) {
      Open& parent = open_.back();
      if (parent.array) {
        // The count is read before it is raised, so the first element is [0].
        row.key = fmt::format("[{}]", parent.children);
      } else if (has_key_) {
        row.key = std::move(key_);
        row.member = true;
      }
      ++parent.children;
    }
    has_key_ = false;
    key_.clear();
    rows.push_back(std::move(row));
    return rows.back();
  }
  bool value(std::string text, ValueCellKind kind) {
    push(std::move(text), kind);
    return true;
  }
  bool open(bool array) {
    // With a limit of 2, [[1]] passes and a third opening bracket is refused.
    if (open_.size() >= limit_) return false;
    // Pushed before the container goes on the stack, so its depth and key come from its parent and
    // not from itself.
    push({}, ValueCellKind::other);
    open_.push_back({rows.size() - 1, 0, array});
    return true;
  }
  bool close(const char* pattern) {
    if (open_.empty()) return false;
    rows[open_.back().row].value = fmt::format(fmt::runtime(pattern), open_.back().children);
    open_.pop_back();
    return true;
  }
};

}  // namespace

std::optional<std::vector<JsonRow>> json_tree_rows(std::string_view text, std::uint32_t limit) {
  RowBuilder builder(limit);
  // The last argument is strict mode: anything but white space after the value makes the parse
  // fail.
  const bool ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json, true);
  if (!ok) return std::nullopt;
  return std::move(builder.rows);
}

}  // namespace mqtt::ui
