// The map file reader: nlohmann-json's SAX parser over an input that counts the bytes read, so
// every fault names its line and column, with a small state machine for the map's shape.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <fmt/format.h>
#include <iterator>
#include <nlohmann/json.hpp>

#include "korv/json/counting_iterator.hpp"
#include "korv/text/unicode.hpp"
#include "mb/map_json.hpp"

namespace mb {
namespace {

enum class Type { Null, Bool, Int, UInt, Float, String, Object, Array };

struct Value {
  Type type = Type::Null;
  bool b = false;
  std::int64_t i = 0;
  std::uint64_t u = 0;
  double f = 0;
  const std::string* s = nullptr;

  bool is_number() const { return type == Type::Int || type == Type::UInt || type == Type::Float; }
  double number() const {
    return type == Type::Int ? static_cast<double>(i) : type == Type::UInt ? static_cast<double>(u) : f;
  }
};

std::string_view found(const Value& v) {
  switch (v.type) {
    case Type::Null: return "null";
    case Type::Bool: return "a boolean";
    case Type::Int:
    case Type::UInt: return "an integer";
    case Type::Float: return "a floating-point number";
    case Type::String: return "a string";
    case Type::Object: return "an object";
    case Type::Array: return "an array";
  }
  return "a value";
}

enum class F { Top, Registers, Register, Scale, Accepts, Bits, Sentinel, Enum, InvalidWhen, KindObj, OrderObj, Skip };

struct Frame {
  F kind = F::Skip;
  bool array = false;
  int field = -1;            // object: the field of the pending key; array: the next position
  std::size_t members = 0;   // members or elements seen
  std::vector<std::string> keys;
  std::size_t depth = 0;     // Skip
  std::string key;           // the pending key
};

constexpr std::string_view top_keys[] = {"schema", "title", "category", "address_base", "max_per_read", "note", "registers"};
constexpr std::string_view register_keys[] = {"address", "name",     "label",    "kind",         "type",
                                              "order",   "scale",    "offset",   "unit",         "writable",
                                              "min",     "max",      "step",     "accepts",      "bits",
                                              "enum",    "sentinel", "invalid_when", "group",    "note"};

// The members of an "invalid_when" bit reference, in their positional order.
enum class BitRefMember : std::uint8_t { Address = 0, Bit = 1 };
constexpr std::string_view bit_ref_keys[] = {"address", "bit"};
static_assert(std::size(bit_ref_keys) == static_cast<std::size_t>(BitRefMember::Bit) + 1);

template <std::size_t N>
int field_of(const std::string_view (&keys)[N], std::string_view key) {
  for (std::size_t i = 0; i < N; ++i) {
    if (keys[i] == key) return static_cast<int>(i);
  }
  return -1;
}

class MapSax {
 public:
  MapSax(std::string_view text, const std::size_t* read, std::atomic<std::size_t>* progress)
      : text_(text), read_(read), progress_(progress) {}

  DeviceMap map;
  std::string error;

  // nlohmann SAX interface.
  bool null() { return value(Value{Type::Null}); }
  bool boolean(bool b) {
    Value v{Type::Bool};
    v.b = b;
    return value(v);
  }
  bool number_integer(std::int64_t i) {
    Value v{Type::Int};
    v.i = i;
    return value(v);
  }
  bool number_unsigned(std::uint64_t u) {
    Value v{Type::UInt};
    v.u = u;
    return value(v);
  }
  bool number_float(double f, const std::string&) {
    if (!std::isfinite(f)) return fail("number out of range: it is not a finite number");
    Value v{Type::Float};
    v.f = f;
    return value(v);
  }
  bool string(std::string& s) {
    Value v{Type::String};
    v.s = &s;
    return value(v);
  }
  bool binary(nlohmann::json::binary_t&) { return fail("unexpected binary value"); }
  bool start_object(std::size_t) {
    if (skipping()) return true;
    return value(Value{Type::Object});
  }
  bool start_array(std::size_t) {
    if (skipping()) return true;
    return value(Value{Type::Array});
  }
  bool end_object() { return end(); }
  bool end_array() { return end(); }
  bool key(std::string& k) { return on_key(k); }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) {
    std::string what = ex.what();
    // Keep the reader's own words after its "[json.exception...] ... column N: " prefix.
    const auto column = what.find("column ");
    const auto colon = column == std::string::npos ? what.find("] ") : what.find(": ", column);
    if (colon != std::string::npos) {
      what = what.substr(colon + 2);
    }
    error = what + place(position == 0 ? 0 : position - 1);
    return false;
  }

  std::string place_of_last_read() const { return place(*read_ == 0 ? 0 : *read_ - 1); }

 private:
  std::string_view text_;
  const std::size_t* read_;
  std::atomic<std::size_t>* progress_;  // none: nobody watches
  std::vector<Frame> stack_;
  MapRegister reg_;
  std::vector<double> accepts_;
  std::optional<std::uint16_t> iw_address_;
  std::optional<std::uint8_t> iw_bit_;
  std::int64_t enum_key_ = 0;

  std::string place(std::size_t offset) const {
    offset = std::min(offset, text_.size());
    const std::string_view before = text_.substr(0, offset);
    const std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    const std::size_t start = before.rfind('\n') == std::string_view::npos ? 0 : before.rfind('\n') + 1;
    const std::size_t column = korv::text::count_chars(before.substr(start)) + 1;
    return fmt::format(" at line {} column {}", line, column);
  }

  bool fail(std::string message) {
    error = std::move(message) + place_of_last_read();
    return false;
  }

  bool skipping() {
    if (!stack_.empty() && stack_.back().kind == F::Skip) {
      ++stack_.back().depth;
      return true;
    }
    return false;
  }

  void push(F kind, bool array) {
    Frame f;
    f.kind = kind;
    f.array = array;
    stack_.push_back(std::move(f));
  }

  bool type_error(std::string_view key, const Value& v, std::string_view expected) {
    return fail(fmt::format("invalid type: {}, expected {} for \"{}\"", found(v), expected, key));
  }

  bool want_uint(std::string_view key, const Value& v, std::uint64_t max, std::uint64_t& out) {
    if (v.type == Type::UInt && v.u <= max) {
      out = v.u;
      return true;
    }
    if (v.type == Type::UInt || v.type == Type::Int) {
      return fail(fmt::format("invalid value: {}, expected an integer 0..={} for \"{}\"",
                              v.type == Type::UInt ? std::to_string(v.u) : std::to_string(v.i), max, key));
    }
    return type_error(key, v, fmt::format("an integer 0..={}", max));
  }

  bool want_string(std::string_view key, const Value& v, std::string& out) {
    if (v.type != Type::String) return type_error(key, v, "a string");
    out = *v.s;
    return true;
  }

  bool want_optional_string(std::string_view key, const Value& v, std::optional<std::string>& out) {
    if (v.type == Type::Null) {
      out.reset();
      return true;
    }
    if (v.type != Type::String) return type_error(key, v, "a string or null");
    out = *v.s;
    return true;
  }

  bool want_number(std::string_view key, const Value& v, double& out) {
    if (!v.is_number()) return type_error(key, v, "a number");
    out = v.number();
    return true;
  }

  bool want_optional_number(std::string_view key, const Value& v, std::optional<double>& out) {
    if (v.type == Type::Null) {
      out.reset();
      return true;
    }
    if (!v.is_number()) return type_error(key, v, "a number or null");
    out = v.number();
    return true;
  }

  // The field a value belongs to in the top frame: the pending key's, or the next position.
  bool next_field(Frame& f, std::size_t count, std::string_view record, int& field, std::string_view& key,
                  const std::string_view* keys) {
    if (f.array) {
      if (f.members >= count) {
        return fail(fmt::format("invalid length: more than {} values in {}", count, record));
      }
      field = static_cast<int>(f.members++);
      key = keys[field];
    } else {
      field = f.field;
      key = f.key;
    }
    return true;
  }

  bool value(const Value& v) {
    if (stack_.empty()) {
      if (v.type == Type::Object || v.type == Type::Array) {
        push(F::Top, v.type == Type::Array);
        return true;
      }
      return fail(fmt::format("invalid type: {}, expected struct Map", found(v)));
    }
    Frame& f = stack_.back();
    switch (f.kind) {
      case F::Skip: return true;
      case F::Top: {
        int field = -1;
        std::string_view key;
        if (!next_field(f, std::size(top_keys), "struct Map", field, key, top_keys)) return false;
        return top_value(field, key, v);
      }
      case F::Registers:
        if (v.type != Type::Object && v.type != Type::Array) {
          return fail(fmt::format("invalid type: {}, expected struct Register", found(v)));
        }
        reg_ = MapRegister{};
        push(F::Register, v.type == Type::Array);
        return true;
      case F::Register: {
        int field = -1;
        std::string_view key;
        if (!next_field(f, std::size(register_keys), "struct Register", field, key, register_keys)) return false;
        return register_value(field, key, v);
      }
      case F::Scale: {
        double factor = 0;
        if (!want_number(f.key, v, factor)) return false;
        reg_.scale = f.key == "mul" ? Scale::mul(factor) : Scale::div(factor);
        return true;
      }
      case F::Accepts: {
        double x = 0;
        if (!want_number("accepts", v, x)) return false;
        if (accepts_.size() >= 2) return fail("invalid length: \"accepts\" takes two numbers [low, high]");
        accepts_.push_back(x);
        return true;
      }
      case F::Bits: {
        std::string s;
        if (!want_string("bits", v, s)) return false;
        reg_.bits.push_back(std::move(s));
        return true;
      }
      case F::Sentinel: {
        if (v.type == Type::Int) {
          reg_.sentinel.push_back(v.i);
        } else if (v.type == Type::UInt && v.u <= static_cast<std::uint64_t>(INT64_MAX)) {
          reg_.sentinel.push_back(static_cast<std::int64_t>(v.u));
        } else {
          return type_error("sentinel", v, "a signed 64-bit integer");
        }
        return true;
      }
      case F::Enum: {
        std::string s;
        if (!want_string(f.key, v, s)) return false;
        reg_.enum_labels[enum_key_] = std::move(s);
        return true;
      }
      case F::InvalidWhen: {
        // The member a value fills: by its key, or by its position in the array form.
        std::optional<BitRefMember> member;
        if (f.array) {
          if (f.members >= std::size(bit_ref_keys)) {
            return fail("invalid length: \"invalid_when\" takes two values, address and bit");
          }
          member = static_cast<BitRefMember>(f.members++);
        } else if (f.field >= 0) {
          member = static_cast<BitRefMember>(f.field);
        }
        if (!member) return skip_value(v);
        std::uint64_t n = 0;
        switch (*member) {
          case BitRefMember::Address:
            if (!want_uint("address", v, 65535, n)) return false;
            iw_address_ = static_cast<std::uint16_t>(n);
            return true;
          case BitRefMember::Bit:
            if (!want_uint("bit", v, 255, n)) return false;
            iw_bit_ = static_cast<std::uint8_t>(n);
            return true;
        }
        return true;
      }
      case F::KindObj:
      case F::OrderObj:
        if (v.type != Type::Null) return type_error(f.key, v, "null");
        return true;
    }
    return true;
  }

  bool skip_value(const Value& v) {
    if (v.type == Type::Object || v.type == Type::Array) {
      push(F::Skip, false);
      stack_.back().depth = 1;
    }
    return true;
  }

  bool top_value(int field, std::string_view key, const Value& v) {
    std::uint64_t n = 0;
    switch (field) {
      case 0:
        if (!want_uint(key, v, 4294967295ULL, n)) return false;
        map.schema = static_cast<std::uint32_t>(n);
        return true;
      case 1: return want_string(key, v, map.title);
      case 2: return want_string(key, v, map.category);
      case 3:
        if (!want_uint(key, v, 255, n)) return false;
        map.address_base = static_cast<std::uint8_t>(n);
        return true;
      case 4:
        if (!want_uint(key, v, 65535, n)) return false;
        map.max_per_read = static_cast<std::uint16_t>(n);
        return true;
      case 5: return want_optional_string(key, v, map.note);
      case 6:
        if (v.type != Type::Array) return type_error(key, v, "an array of registers");
        push(F::Registers, true);
        return true;
      default: return skip_value(v);
    }
  }

  bool keyword_value(std::string_view key, const Value& v, F object_kind) {
    const bool kind = object_kind == F::KindObj;
    if (v.type == Type::Object) {
      push(object_kind, false);
      return true;
    }
    if (v.type != Type::String) return type_error(key, v, "a string");
    return set_keyword(kind, *v.s);
  }

  bool set_keyword(bool kind, std::string_view text) {
    if (kind) {
      for (RegisterKind k : {RegisterKind::Coil, RegisterKind::Discrete, RegisterKind::Input, RegisterKind::Holding}) {
        if (kind_keyword(k) == text) {
          reg_.kind = k;
          return true;
        }
      }
      return fail(fmt::format("unknown variant \"{}\", expected one of coil, discrete, input, holding for \"kind\"", text));
    }
    for (WordOrder o : {WordOrder::ABCD, WordOrder::CDAB, WordOrder::BADC, WordOrder::DCBA}) {
      if (word_order_text(o) == text) {
        reg_.order = o;
        return true;
      }
    }
    return fail(fmt::format("unknown variant \"{}\", expected one of ABCD, CDAB, BADC, DCBA for \"order\"", text));
  }

  bool register_value(int field, std::string_view key, const Value& v) {
    std::uint64_t n = 0;
    switch (field) {
      case 0:
        if (!want_uint(key, v, 65535, n)) return false;
        reg_.address = static_cast<std::uint16_t>(n);
        return true;
      case 1: return want_string(key, v, reg_.name);
      case 2: return want_string(key, v, reg_.label);
      case 3: return keyword_value(key, v, F::KindObj);
      case 4: {
        if (v.type != Type::String) return type_error(key, v, "a string");
        auto type = parse_data_type(*v.s);
        if (!type) return fail(type.error().message());
        reg_.type = *type;
        return true;
      }
      case 5: return keyword_value(key, v, F::OrderObj);
      case 6:
        if (v.type != Type::Object) return type_error(key, v, "an object with one member, mul or div");
        push(F::Scale, false);
        return true;
      case 7: return want_number(key, v, reg_.offset);
      case 8: return want_string(key, v, reg_.unit);
      case 9:
        if (v.type != Type::Bool) return type_error(key, v, "true or false");
        reg_.writable = v.b;
        return true;
      case 10: return want_optional_number(key, v, reg_.min);
      case 11: return want_optional_number(key, v, reg_.max);
      case 12: return want_optional_number(key, v, reg_.step);
      case 13:
        if (v.type == Type::Null) {
          reg_.accepts.reset();
          return true;
        }
        if (v.type != Type::Array) return type_error(key, v, "an array of two numbers or null");
        accepts_.clear();
        push(F::Accepts, true);
        return true;
      case 14:
        if (v.type != Type::Array) return type_error(key, v, "an array of strings");
        reg_.bits.clear();
        push(F::Bits, true);
        return true;
      case 15:
        if (v.type != Type::Object) return type_error(key, v, "an object from integer texts to labels");
        reg_.enum_labels.clear();
        push(F::Enum, false);
        return true;
      case 16:
        if (v.type != Type::Array) return type_error(key, v, "an array of integers");
        reg_.sentinel.clear();
        push(F::Sentinel, true);
        return true;
      case 17:
        if (v.type == Type::Null) {
          reg_.invalid_when.reset();
          return true;
        }
        if (v.type != Type::Object && v.type != Type::Array) return type_error(key, v, "struct BitRef or null");
        iw_address_.reset();
        iw_bit_.reset();
        push(F::InvalidWhen, v.type == Type::Array);
        return true;
      case 18: return want_optional_string(key, v, reg_.group);
      case 19: return want_optional_string(key, v, reg_.note);
      default: return skip_value(v);
    }
  }

  bool duplicate(Frame& f, const std::string& k) {
    if (std::find(f.keys.begin(), f.keys.end(), k) != f.keys.end()) {
      fail(fmt::format("duplicate key \"{}\"", k));
      return true;
    }
    f.keys.push_back(k);
    return false;
  }

  bool on_key(const std::string& k) {
    if (stack_.empty()) return true;
    Frame& f = stack_.back();
    switch (f.kind) {
      case F::Skip: return true;
      case F::Top:
        if (duplicate(f, k)) return false;
        f.field = field_of(top_keys, k);
        f.key = k;
        return true;
      case F::Register:
        if (duplicate(f, k)) return false;
        f.field = field_of(register_keys, k);
        f.key = k;
        return true;
      case F::Scale:
        if (++f.members > 1) return fail("\"scale\" takes one member, mul or div");
        if (k != "mul" && k != "div") return fail(fmt::format("unknown scale \"{}\", expected mul or div", k));
        f.key = k;
        return true;
      case F::Enum: {
        std::string_view s = k;
        const bool negative = !s.empty() && s[0] == '-';
        std::string_view digits = negative ? s.substr(1) : s;
        std::int64_t n = 0;
        const bool ok = !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
                        std::from_chars(s.data(), s.data() + s.size(), n).ec == std::errc{};
        if (!ok) return fail(fmt::format("enum key \"{}\" is not a decimal integer", k));
        enum_key_ = n;
        f.key = k;
        return true;
      }
      case F::InvalidWhen:
        if (duplicate(f, k)) return false;
        f.field = field_of(bit_ref_keys, k);
        return true;
      case F::KindObj:
      case F::OrderObj:
        if (++f.members > 1) return fail(fmt::format("\"{}\" takes one member", f.kind == F::KindObj ? "kind" : "order"));
        f.key = k;
        return set_keyword(f.kind == F::KindObj, k);
      default: return true;
    }
  }

  bool end() {
    if (stack_.empty()) return true;
    Frame& f = stack_.back();
    if (f.kind == F::Skip) {
      if (--f.depth == 0) stack_.pop_back();
      return true;
    }
    const Frame done = std::move(f);
    stack_.pop_back();
    switch (done.kind) {
      case F::Register:
        map.registers.push_back(std::move(reg_));
        if (progress_) progress_->store(*read_, std::memory_order_relaxed);
        return true;
      case F::Scale:
        if (done.members != 1) return fail("\"scale\" takes one member, mul or div");
        return true;
      case F::Accepts:
        if (accepts_.size() != 2) return fail("invalid length: \"accepts\" takes two numbers [low, high]");
        reg_.accepts = std::pair{accepts_[0], accepts_[1]};
        return true;
      case F::InvalidWhen:
        if (!iw_address_) return fail("\"invalid_when\" is missing \"address\"");
        if (!iw_bit_) return fail("\"invalid_when\" is missing \"bit\"");
        reg_.invalid_when = BitRef{*iw_address_, *iw_bit_};
        return true;
      case F::KindObj:
      case F::OrderObj:
        if (done.members != 1) return fail(fmt::format("\"{}\" takes one member", done.kind == F::KindObj ? "kind" : "order"));
        return true;
      default: return true;
    }
  }
};

}  // namespace

namespace {

std::expected<DeviceMap, MapError> read_map(std::string_view text, std::atomic<std::size_t>* progress) {
  std::size_t read = 0;
  MapSax sax(text, &read, progress);
  const char* begin = text.data();
  const char* end = begin + text.size();
  const bool ok = nlohmann::json::sax_parse(korv::CountingIterator(begin, begin, &read), korv::CountingIterator(begin, end, &read),
                                            &sax, nlohmann::json::input_format_t::json, true, false);
  if (!ok) {
    if (sax.error.empty()) sax.error = "unexpected end of the text" + sax.place_of_last_read();
    return std::unexpected(MapError{MapError::Kind::Json, std::move(sax.error), 0});
  }
  if (sax.map.schema > MAP_SCHEMA) return std::unexpected(MapError{MapError::Kind::SchemaTooNew, {}, sax.map.schema});
  return std::move(sax.map);
}

}  // namespace

std::expected<DeviceMap, MapError> read_device_map_json(std::string_view text) { return read_map(text, nullptr); }

std::expected<DeviceMap, MapError> read_device_map_json(std::string_view text, std::atomic<std::size_t>& bytes_read) {
  return read_map(text, &bytes_read);
}

}  // namespace mb
