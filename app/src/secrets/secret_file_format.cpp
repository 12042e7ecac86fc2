// Reading and writing the secrets file.
#include <cerrno>
#include <cstddef>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/secrets_file.hpp"
#include "korv/json/counting_iterator.hpp"
#include "korv/json/string.hpp"
#include "korv/read_file.hpp"
#include "korv/text/unicode.hpp"
#include "korv/write_file.hpp"

namespace korvel {
namespace {

using nlohmann::json;

std::string os_error(int code) { return std::error_code(code, std::generic_category()).message(); }

// The file's bytes; nullopt when it does not exist. Only a file known to be absent reads as
// empty; any other failure (a path that is not a regular file among them) keeps the caller
// from storing a map over entries it could not see.
std::expected<std::optional<std::string>, std::string> read_whole(const std::filesystem::path& path) {
  std::error_code ec;
  if (std::filesystem::status(path, ec).type() == std::filesystem::file_type::not_found)
    return std::optional<std::string>{};
  auto bytes = korv::read_whole_file(path);
  // The callers name the file themselves.
  if (!bytes) return std::unexpected(korv::read_error_reason(path, std::move(bytes.error())));
  return std::optional<std::string>{std::move(*bytes)};
}

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// 1-based line and byte column of an offset.
std::string place_of(std::string_view text, std::size_t offset) {
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return fmt::format("line {}, column {}", line, offset - line_start + 1);
}

// Takes "[json.exception.parse_error.101] " off the reader's message.
std::string reader_message(const char* what) {
  std::string_view text(what);
  if (!text.empty() && text.front() == '[') {
    if (auto end = text.find("] "); end != std::string_view::npos) text.remove_prefix(end + 2);
  }
  return std::string(text);
}

class EntriesReader {
 public:
  EntriesReader(std::string_view text, const std::size_t* consumed) : text_(text), consumed_(consumed) {}

  bool null() { return not_a_string(); }
  bool boolean(bool) { return not_a_string(); }
  bool number_integer(json::number_integer_t) { return not_a_string(); }
  bool number_unsigned(json::number_unsigned_t) { return not_a_string(); }
  bool number_float(json::number_float_t, const json::string_t&) { return not_a_string(); }
  bool binary(json::binary_t&) { return not_a_string(); }
  bool string(json::string_t& value) {
    if (depth_ != 1) return not_a_string();
    entries_.insert_or_assign(std::move(key_), std::move(value));  // a later member replaces an earlier one
    return true;
  }
  bool start_object(std::size_t) {
    if (depth_ != 0) return not_a_string();
    depth_ = 1;
    return true;
  }
  bool end_object() {
    depth_ = 2;  // the object is closed: only the end of the text may follow
    return true;
  }
  bool start_array(std::size_t) { return not_a_string(); }
  bool end_array() { return true; }
  bool key(json::string_t& key) {
    key_ = std::move(key);
    key_end_ = *consumed_;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
    error_ = reader_message(ex.what());
    return false;
  }

  SecretEntries take() { return std::move(entries_); }
  const std::string& error() const { return error_; }

 private:
  bool not_a_string() {
    if (depth_ == 0) {
      std::size_t at = 0;
      if (text_.substr(0, 3) == "\xEF\xBB\xBF") at = 3;
      while (at < text_.size() && is_json_space(text_[at])) ++at;
      error_ = fmt::format("the secrets file is not a JSON object at {}", place_of(text_, at));
      return false;
    }
    // The value starts after the key, the blanks, the ":" and the blanks again.
    std::size_t at = key_end_;
    while (at < text_.size() && is_json_space(text_[at])) ++at;
    if (at < text_.size() && text_[at] == ':') ++at;
    while (at < text_.size() && is_json_space(text_[at])) ++at;
    error_ = fmt::format("member {} is not a string at {}", korv::quote_for_diagnostics(key_), place_of(text_, at));
    return false;
  }

  std::string_view text_;
  const std::size_t* consumed_;
  int depth_ = 0;
  std::string key_;
  std::size_t key_end_ = 0;
  SecretEntries entries_;
  std::string error_;
};

}  // namespace

std::expected<void, std::string> check_utf8(std::string_view text) {
  if (auto bad = korv::text::first_invalid_utf8(text)) {
    return std::unexpected(fmt::format("invalid UTF-8 at byte offset {}", *bad));
  }
  return {};
}

std::expected<SecretEntries, std::string> load_secret_file(const std::filesystem::path& path) {
  auto bytes = read_whole(path);
  if (!bytes) return std::unexpected(bytes.error());
  if (!*bytes) return SecretEntries{};
  return parse_secret_file(**bytes);
}

std::expected<SecretEntries, std::string> parse_secret_file(std::string_view text) {
  if (auto utf8 = check_utf8(text); !utf8) return std::unexpected("the file is not UTF-8 text: " + utf8.error());

  std::size_t consumed = 0;
  EntriesReader reader(text, &consumed);
  korv::CountingIterator first(text.data(), text.data(), &consumed);
  korv::CountingIterator last(text.data(), text.data() + text.size(), &consumed);
  const bool ok = json::sax_parse(first, last, &reader, json::input_format_t::json, true, false);
  if (!ok) return std::unexpected(reader.error().empty() ? std::string("the secrets file is not valid JSON") : reader.error());
  return reader.take();
}

std::string serialize_secret_file(const SecretEntries& entries) {
  if (entries.empty()) return "{}";
  std::string out = "{";
  bool first = true;
  for (const auto& [name, entry] : entries) {
    out += first ? "\n  " : ",\n  ";
    first = false;
    korv::append_json_string(out, name);
    out += ": ";
    korv::append_json_string(out, entry);
  }
  out += "\n}";
  return out;
}

std::expected<void, std::string> store_secret_file(const std::filesystem::path& path, const SecretEntries& entries) {
  std::filesystem::path temp = path;
  temp += ".tmp";
  // A stale temporary file (or a link planted there) is removed, so the write makes a new
  // file of its own instead of reusing or following it.
  if (::unlink(temp.c_str()) != 0 && errno != ENOENT) return std::unexpected(os_error(errno));
  korv::WriteOptions options;
  options.mode = 0600;
  options.create_parents = false;
  if (auto written = korv::write_text_file(path, serialize_secret_file(entries), options); !written) {
    return std::unexpected(written.error().message());
  }
  return {};
}

}  // namespace korvel
