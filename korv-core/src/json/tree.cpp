/*
 * Builds a `Value` tree, from JSON text with byte offsets or from an nlohmann document without
 * them. For text, nlohmann's parser pulls bytes through a counting iterator and sends events to
 * `TreeBuilder`, which reads the shared count to learn where each value begins or ends; this works
 * because an event arrives before the next token is read. Offsets in a `Value` point at a byte,
 * while `Error::at` is the number of bytes read through the fault, hence the many additions of 1.
 * Both routes apply the same depth limit.
 */
#include "korv/json/tree.hpp"

#include <algorithm>
#include <unordered_set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "korv/json/counting_iterator.hpp"

namespace korv::json {
namespace {

bool is_number_byte(char c) { return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-'; }

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// nlohmann's message without its "[json.exception...] parse error at line L, column C: " prefix.
std::string bare_message(const std::string& what) {
  const auto column = what.find("column ");
  // Some messages name no line and column; for those the text after the bracketed id is kept.
  // Either separator is two bytes long, and a message with neither is returned whole.
  const auto colon = column == std::string::npos ? what.find("] ") : what.find(": ", column);
  return colon == std::string::npos ? what : what.substr(colon + 2);
}

// Builds the tree from nlohmann's SAX events. The containers being filled are kept as pointers
// into their parents: a parent gets its next element only after the current one is finished,
// so the pointers stay valid.
class TreeBuilder {
 public:
  TreeBuilder(std::string_view text, const std::size_t* consumed, const ParseOptions& options)
      : text_(text), consumed_(consumed), options_(options) {}

  std::optional<Value> root;
  std::optional<Error> error;

  bool null() { return scalar(Value{}); }
  bool boolean(bool b) {
    Value v;
    v.kind = Value::Kind::Bool;
    v.boolean = b;
    return scalar(std::move(v));
  }
  bool number_integer(std::int64_t i) {
    Value v;
    v.kind = Value::Kind::Integer;
    v.integer = i;
    return number(std::move(v));
  }
  bool number_unsigned(std::uint64_t u) {
    Value v;
    v.kind = Value::Kind::Unsigned;
    v.unsigned_ = u;
    return number(std::move(v));
  }
  bool number_float(double f, const std::string&) {
    Value v;
    v.kind = Value::Kind::Float;
    v.number = f;
    return number(std::move(v));
  }
  bool string(std::string& s) {
    Value v;
    v.kind = Value::Kind::String;
    v.string = std::move(s);
    return scalar(std::move(v));
  }
  bool binary(nlohmann::json::binary_t&) { return fail("unexpected binary value", *consumed_); }
  bool start_object(std::size_t) { return open(Value::Kind::Object); }
  bool start_array(std::size_t) { return open(Value::Kind::Array); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(std::string& k) {
    auto& seen = keys_.back();
    // The key is recorded before the test, so repeats are found even when allowed. Allowed repeats
    // are both stored as members, and `Value::find` returns the first.
    if (!seen.insert(k).second && !options_.keys_repeat) return fail(fmt::format("duplicate field `{}`", k), *consumed_);
    pending_key_ = std::move(k);
    // The closing quote is the last byte read at this point, the colon not yet.
    pending_key_last_ = *consumed_ - 1;
    return true;
  }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) {
    if (root_done_) {
      // `root_done_` means the root's `last` is set. The search for the stray byte starts right
      // after the root: in "1 x" the root ends at 0, the x is at 2, and the error is placed at 3.
      std::size_t at = *root->last + 1;
      while (at < text_.size() && is_space(text_[at])) ++at;
      error = Error{"trailing characters", std::min(at + 1, text_.size())};
    } else if (position > text_.size()) {
      // nlohmann counts the end of input as one more character read, so a position past the size
      // means the text ran out.
      error = Error{"EOF while parsing a value", text_.size()};
    } else {
      error = Error{bare_message(ex.what()), position};
    }
    return false;
  }

 private:
  std::string_view text_;
  // Points at the counter that the iterators advance during the parse, so it is read afresh at
  // each event.
  const std::size_t* consumed_;
  const ParseOptions& options_;
  std::vector<Value*> open_;  // the containers being filled, innermost last
  std::vector<std::unordered_set<std::string>> keys_;  // the keys seen, per open object
  std::string pending_key_;
  std::size_t pending_key_last_ = 0;
  bool root_done_ = false;  // the top value is complete

  bool fail(std::string message, std::size_t at) {
    error = Error{std::move(message), at};
    return false;
  }

  // Puts a finished value into its parent, or makes it the root; returns where it now lives.
  Value* place(Value v) {
    if (open_.empty()) {
      root = std::move(v);
      return &*root;
    }
    Value& parent = *open_.back();
    if (parent.kind == Value::Kind::Object) {
      // Takes the pending key, so a `key` event must come before each value placed in an object.
      parent.members.push_back(Member{std::move(pending_key_), pending_key_last_, std::move(v)});
      return &parent.members.back().value;
    }
    parent.elements.push_back(std::move(v));
    return &parent.elements.back();
  }

  bool scalar(Value v) {
    v.last = *consumed_ - 1;
    root_done_ = open_.empty();
    place(std::move(v));
    return true;
  }

  // A number is seen after the byte that ends it has been read, unless the text ends with it.
  bool number(Value v) {
    const std::size_t c = *consumed_;
    // In "[12," four bytes are read when the number is reported, so it ends at 4 - 2 = 2. At the
    // end of the text the last byte decides: in "[12]" it is a bracket, which gives 2 again, while
    // "12" alone ends at 1.
    v.last = (c == text_.size() && c > 0 && is_number_byte(text_[c - 1])) ? c - 1 : c - 2;
    root_done_ = open_.empty();
    place(std::move(v));
    return true;
  }

  bool open(Value::Kind kind) {
    const std::size_t c = *consumed_;
    // Counts the container about to open, so a limit of 2 admits "[[1]]" and refuses a third
    // level.
    if (open_.size() + 1 > options_.max_depth) return fail(std::string(options_.depth_message), c);
    Value v;
    v.kind = kind;
    v.first = c - 1;
    // Placed while still empty: this uses up its own pending key before the keys inside overwrite
    // it, and gives `open_` the address where the container will be filled.
    open_.push_back(place(std::move(v)));
    if (kind == Value::Kind::Object) keys_.emplace_back();
    return true;
  }

  bool close() {
    Value* done = open_.back();
    done->last = *consumed_ - 1;
    // `keys_` has an entry per open object and none for arrays, so it is popped only for an
    // object, to stay in step with `open_`.
    if (done->kind == Value::Kind::Object) keys_.pop_back();
    open_.pop_back();
    root_done_ = open_.empty();
    return true;
  }
};

// Copies an nlohmann value recursively, `depth` being the number of containers around it. No
// offsets are set, so faults found later in this tree are worded without a line and column.
Result<Value> convert(const nlohmann::json& j, const ParseOptions& options, std::size_t depth) {
  Value v;
  switch (j.type()) {
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded: break;
    case nlohmann::json::value_t::boolean:
      v.kind = Value::Kind::Bool;
      v.boolean = j.get<bool>();
      break;
    case nlohmann::json::value_t::number_integer:
      // nlohmann keeps a number set from a C++ int as signed even when it is 5, but reads 5 from
      // text as unsigned. Both become Unsigned here, so Integer is left for negative numbers.
      if (j.get<std::int64_t>() >= 0) {
        v.kind = Value::Kind::Unsigned;
        v.unsigned_ = j.get<std::uint64_t>();
      } else {
        v.kind = Value::Kind::Integer;
        v.integer = j.get<std::int64_t>();
      }
      break;
    case nlohmann::json::value_t::number_unsigned:
      v.kind = Value::Kind::Unsigned;
      v.unsigned_ = j.get<std::uint64_t>();
      break;
    case nlohmann::json::value_t::number_float:
      v.kind = Value::Kind::Float;
      v.number = j.get<double>();
      break;
    case nlohmann::json::value_t::string:
      v.kind = Value::Kind::String;
      v.string = j.get_ref<const std::string&>();
      break;
    case nlohmann::json::value_t::binary: return std::unexpected(Error{"unexpected binary value", std::nullopt});
    case nlohmann::json::value_t::object:
    case nlohmann::json::value_t::array: {
      if (depth + 1 > options.max_depth) return std::unexpected(Error{std::string(options.depth_message), std::nullopt});
      const bool object = j.is_object();
      v.kind = object ? Value::Kind::Object : Value::Kind::Array;
      for (auto it = j.begin(); it != j.end(); ++it) {
        auto child = convert(*it, options, depth + 1);
        if (!child) return child;
        if (object) {
          v.members.push_back(Member{it.key(), std::nullopt, std::move(*child)});
        } else {
          v.elements.push_back(std::move(*child));
        }
      }
      break;
    }
  }
  return v;
}

}  // namespace

std::string Error::text(std::string_view source) const {
  if (!at) return message;
  const std::string_view read = source.substr(0, std::min(*at, source.size()));
  const std::size_t line = 1 + static_cast<std::size_t>(std::count(read.begin(), read.end(), '\n'));
  const std::size_t feed = read.rfind('\n');
  const std::size_t column = feed == std::string_view::npos ? read.size() : read.size() - feed - 1;
  return fmt::format("{} at line {} column {}", message, line, column);
}

const Value* Value::find(std::string_view key) const {
  for (const auto& m : members) {
    if (m.key == key) return &m.value;
  }
  return nullptr;
}

// A container is faulted at its opening bracket, any other value at its last byte. Empty when the
// tree carries no offsets.
std::optional<std::size_t> Value::fault_at() const {
  if (is_container()) return first ? std::optional<std::size_t>(*first + 1) : std::nullopt;
  return last ? std::optional<std::size_t>(*last + 1) : std::nullopt;
}

std::optional<std::size_t> Value::end_at() const { return last ? std::optional<std::size_t>(*last + 1) : std::nullopt; }

Result<Value> parse_tree(std::string_view text, const ParseOptions& options) {
  // nlohmann skips a byte-order mark; a stored file of ours never has one.
  if (text.starts_with("\xEF\xBB\xBF")) return std::unexpected(Error{"expected value", 1});
  // Shared by both iterators and the builder, so it has to outlive the parse.
  std::size_t consumed = 0;
  TreeBuilder builder(text, &consumed, options);
  const char* begin = text.data();
  const char* end = begin + text.size();
  // The first flag makes anything after the top value an error; the second keeps comments from
  // being skipped.
  const bool ok = nlohmann::json::sax_parse(CountingIterator(begin, begin, &consumed), CountingIterator(begin, end, &consumed),
                                            &builder, nlohmann::json::input_format_t::json, true, false);
  if (!ok || !builder.root) {
    if (builder.error) return std::unexpected(std::move(*builder.error));
    return std::unexpected(Error{"EOF while parsing a value", text.size()});
  }
  return std::move(*builder.root);
}

Result<Value> from_nlohmann(const nlohmann::json& value, const ParseOptions& options) { return convert(value, options, 0); }

}  // namespace korv::json
