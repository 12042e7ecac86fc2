// The map file reader: nlohmann-json's SAX parser over an input that counts the bytes read, so
// every fault names its line and column, with a small state machine for the map's shape.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <fmt/format.h>
#include <iterator>
#include <span>
#include <type_traits>
#include <variant>
#include <nlohmann/json.hpp>

#include "korv/json/counting_iterator.hpp"
#include "korv/text/unicode.hpp"
#include "mb/map_json.hpp"
#include "register_fields.hpp"

namespace mb {
namespace {

// nlohmann-json reports a non-negative integer as unsigned and a negative one as signed, so 5
// arrives as UInt and -5 as Int. Code that takes integers has to look at both.
enum class Type { Null, Bool, Int, UInt, Float, String, Object, Array };

// One event of the parser. `type` says which other member holds the value; Object and Array mark
// just the opening of a container, whose contents follow as events of their own. `s` borrows the
// parser's string for the length of the callback, so what has to outlive it is copied out.
struct Value {
  Type type = Type::Null;
  bool b = false;
  std::int64_t i = 0;
  std::uint64_t u = 0;
  double f = 0;
  const std::string* s = nullptr;

  bool is_number() const { return type == Type::Int || type == Type::UInt || type == Type::Float; }
  // Integers beyond 2^53 in size may be rounded to a near double here.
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

// What the innermost open container is, and so how its next key or value is read. `Registers` is
// the list and `Register` one element of it; `Scale` to `Keyword` are containers inside a
// register; `Skip` covers a value under an unknown key.
enum class F { Top, Registers, Register, Scale, Pair, Strings, Integers, Labels, BitRef, Keyword, Skip };

struct Frame {
  F kind = F::Skip;
  bool array = false;
  int field = -1;            // object: the field of the pending key; array: the next position
  // For the top, a register and a bit reference in array form this is the next position; for a
  // scale or keyword object it counts the keys.
  std::size_t members = 0;   // members or elements seen
  // Keys met so far in a map, register or bit reference object, kept to refuse a repeated one.
  std::vector<std::string> keys;
  // Containers open within the skipped value, the outermost included; the frame goes when this
  // falls to 0.
  std::size_t depth = 0;     // Skip
  std::string key;           // the pending key
  std::size_t owner = 0;     // a frame inside a register: the register field it fills
};

// The order is part of the format: an index here is the case number in `top_value` and the
// position in the map's array form.
constexpr std::string_view top_keys[] = {"schema", "title", "category", "address_base", "max_per_read", "note", "registers"};

template <std::size_t N>
int field_of(const std::string_view (&keys)[N], std::string_view key) {
  for (std::size_t i = 0; i < N; ++i) {
    if (keys[i] == key) return static_cast<int>(i);
  }
  return -1;
}

// The register fields' keys alone, searched for each key a register carries.
constexpr auto register_keys = [] {
  std::array<std::string_view, detail::register_fields.size()> keys{};
  for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = detail::register_fields[i].key;
  return keys;
}();

// The index is also the field's place in `detail::register_fields`, which `key_of` and
// `register_value_of` rely on; -1 stands for an unknown key.
int register_field_of(std::string_view key) {
  for (std::size_t i = 0; i < register_keys.size(); ++i) {
    if (register_keys[i] == key) return static_cast<int>(i);
  }
  return -1;
}

constexpr RegisterKind all_kinds[] = {RegisterKind::Coil, RegisterKind::Discrete, RegisterKind::Input, RegisterKind::Holding};
constexpr WordOrder all_orders[] = {WordOrder::ABCD, WordOrder::CDAB, WordOrder::BADC, WordOrder::DCBA};

// The fields read from a keyword (or an object with the keyword as its one key).
std::span<const RegisterKind> keyword_values(RegisterKind) { return all_kinds; }
// The argument's value is ignored: its type alone picks the list.
std::span<const WordOrder> keyword_values(WordOrder) { return all_orders; }
std::string_view keyword_text(RegisterKind kind) { return kind_keyword(kind); }
std::string_view keyword_text(WordOrder order) { return word_order_text(order); }
template <class T>
constexpr bool is_keyword = std::is_same_v<T, RegisterKind> || std::is_same_v<T, WordOrder>;

// Builds the map as the events come, with no JSON tree in between. `stack_` holds a frame for each
// open container, except that a skipped value has one for its whole depth. `value` and `on_key`
// act by the top frame; `end` closes it and checks what can be known only then. A callback that
// returns false stops the parse, with the reason in `error`. The fields of a register collect in
// `reg_`, which joins `map.registers` when its frame ends.
class MapSax {
 public:
  // `text` has to be the very text being parsed and `read` the counter its iterators advance,
  // since offsets from the one index the other. Neither is copied, so both must outlive this
  // object.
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
    // Asking has a side effect: inside a skipped value it counts this opening. Without that, the
    // matching close would end the skip too early.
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
    // `position` counts the characters read, the offending one included, so the offset is one
    // less; the test for 0 keeps the subtraction from wrapping round.
    error = what + place(position == 0 ? 0 : position - 1);
    return false;
  }

  std::string place_of_last_read() const { return place(*read_ == 0 ? 0 : *read_ - 1); }

 private:
  std::string_view text_;
  const std::size_t* read_;
  std::atomic<std::size_t>* progress_;  // none: nobody watches
  std::vector<Frame> stack_;
  // The register being read, from its opening to its end; frames inside it store their results
  // here.
  MapRegister reg_;
  std::vector<double> pair_;                      // the numbers of a [low, high] pair so far
  std::optional<std::uint16_t> bit_ref_address_;  // the members of a bit reference so far
  std::optional<std::uint8_t> bit_ref_bit_;
  std::int64_t label_key_ = 0;                    // the pending key of a value's labels
  std::size_t registers_from_ = 0;                // where the registers' array opens in the text

  // Turns a byte offset into a line and column counted from 1, the column in characters, not
  // bytes. For "{\n  x" and offset 4, one newline comes before, so the line is 2; two spaces
  // follow it, so the column is 3. The scan starts at the top of the text each time, which is
  // affordable because it runs on a fault alone.
  std::string place(std::size_t offset) const {
    offset = std::min(offset, text_.size());
    const std::string_view before = text_.substr(0, offset);
    const std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    const std::size_t start = before.rfind('\n') == std::string_view::npos ? 0 : before.rfind('\n') + 1;
    const std::size_t column = korv::text::count_chars(before.substr(start)) + 1;
    return fmt::format(" at line {} column {}", line, column);
  }

  // Returns false so that a callback can hand the result straight back to the parser.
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

  // Pushing may move the whole stack, so a `Frame&`, or a view of its `key`, taken before the push
  // must not be used after it. The value handlers therefore finish with the key before they push.
  void push(F kind, bool array, std::size_t owner = 0) {
    Frame f;
    f.kind = kind;
    f.array = array;
    f.owner = owner;
    stack_.push_back(std::move(f));
  }

  // The register member a frame inside a register fills.
  template <class T>
  T& member(std::size_t owner) {
    // `T` must be the exact value type of the owner's member, or this pointer stays null. That
    // holds because a frame is pushed by the `register_value` overload for its type, which passes
    // on the index of its own field.
    T* into = nullptr;
    std::visit(
        [&](auto m) {
          if constexpr (std::is_same_v<std::remove_cvref_t<decltype(detail::member_value(reg_, m))>, T>) {
            into = &detail::member_to_fill(reg_, m);
          }
        },
        detail::register_fields[owner].member);
    return *into;
  }
  static std::string_view key_of(std::size_t owner) { return detail::register_fields[owner].key; }

  bool type_error(std::string_view key, const Value& v, std::string_view expected) {
    return fail(fmt::format("invalid type: {}, expected {} for \"{}\"", found(v), expected, key));
  }

  bool want_uint(std::string_view key, const Value& v, std::uint64_t max, std::uint64_t& out) {
    // -1 arrives as Int and is reported as a value out of range; 1.0 arrives as Float and is
    // refused as a wrong type, though it is whole.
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

  template <class Text>
  bool want_string(std::string_view key, const Value& v, Text& out) {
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

  bool want_optional_number(std::string_view key, const Value& v, korv::OptionalDouble& out) {
    if (v.type == Type::Null) {
      out.reset();
      return true;
    }
    if (!v.is_number()) return type_error(key, v, "a number or null");
    out = v.number();
    return true;
  }


  // The field a value belongs to in the top frame: the pending key's, or the next position.
  bool next_field(Frame& f, std::size_t count, std::string_view record, int& field) {
    // An array value uses up a position: in a map written as [1, "Pump"], 1 is the schema and
    // "Pump" the title. The limit is checked first, so the position can index the key tables. In
    // an object the field is -1 when the key is unknown.
    if (f.array) {
      if (f.members >= count) {
        return fail(fmt::format("invalid length: more than {} values in {}", count, record));
      }
      field = static_cast<int>(f.members++);
    } else {
      field = f.field;
    }
    return true;
  }

  // Takes a scalar or the opening of a container and lets the innermost frame decide what it
  // means. An accepted opening pushes a frame, which then receives the events up to its close.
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
      // Scalars alone get here: openings inside a skipped value were counted by `skipping`.
      case F::Skip: return true;
      case F::Top: {
        int field = -1;
        if (!next_field(f, std::size(top_keys), "struct Map", field)) return false;
        // The array form has no keys to quote, so the table gives the name for the messages.
        return top_value(field, f.array ? top_keys[field] : std::string_view(f.key), v);
      }
      case F::Registers:
        if (v.type != Type::Object && v.type != Type::Array) {
          return fail(fmt::format("invalid type: {}, expected struct Register", found(v)));
        }
        // A fresh register, so that fields left out keep their defaults and nothing stays from the
        // one before.
        reg_ = MapRegister{};
        push(F::Register, v.type == Type::Array);
        return true;
      case F::Register: {
        int field = -1;
        if (!next_field(f, detail::register_fields.size(), "struct Register", field)) return false;
        // Unknown keys alone come here, since positions start at 0; their value is passed over
        // whatever its shape.
        if (field < 0) return skip_value(v);
        const auto index = static_cast<std::size_t>(field);
        const std::string_view key = f.array ? key_of(index) : std::string_view(f.key);
        return register_value_of(index, key, v, std::make_index_sequence<detail::register_fields.size()>{});
      }
      case F::Scale: {
        double factor = 0;
        if (!want_number(f.key, v, factor)) return false;
        // `on_key` lets through just "mul" and "div", so what is not "mul" is "div": {"div": 10}
        // gives `Scale::div(10)`.
        member<Scale>(f.owner) = f.key == "mul" ? Scale::mul(factor) : Scale::div(factor);
        return true;
      }
      case F::Pair: {
        double x = 0;
        if (!want_number(key_of(f.owner), v, x)) return false;
        // A third number is refused as it comes; too few are found in `end`.
        if (pair_.size() >= 2) return fail(fmt::format("invalid length: \"{}\" takes two numbers [low, high]", key_of(f.owner)));
        pair_.push_back(x);
        return true;
      }
      case F::Strings: {
        std::string s;
        if (!want_string(key_of(f.owner), v, s)) return false;
        member<std::vector<std::string>>(f.owner).push_back(std::move(s));
        return true;
      }
      case F::Integers: {
        auto& into = member<std::vector<std::int64_t>>(f.owner);
        // Both integer types are taken, up to what a signed one holds: 9223372036854775807 fits,
        // while 9223372036854775808 is refused instead of wrapping to a negative.
        if (v.type == Type::Int) {
          into.push_back(v.i);
        } else if (v.type == Type::UInt && v.u <= static_cast<std::uint64_t>(INT64_MAX)) {
          into.push_back(static_cast<std::int64_t>(v.u));
        } else {
          return type_error(key_of(f.owner), v, "a signed 64-bit integer");
        }
        return true;
      }
      case F::Labels: {
        std::string s;
        if (!want_string(f.key, v, s)) return false;
        // `on_key` has already parsed the key into `label_key_`. A later key of the same number
        // replaces the label: "1" and "01" are both 1.
        member<std::map<std::int64_t, std::string>>(f.owner)[label_key_] = std::move(s);
        return true;
      }
      case F::BitRef: {
        // The member a value fills: by its key, or by its position in the array form.
        std::optional<detail::BitRefMember> part;
        if (f.array) {
          if (f.members >= std::size(detail::bit_ref_keys)) {
            return fail(fmt::format("invalid length: \"{}\" takes two values, address and bit", key_of(f.owner)));
          }
          // `detail::bit_ref_keys` and the enumerators of `BitRefMember` must stay in the same
          // order, as an index into the one is cast to the other.
          part = static_cast<detail::BitRefMember>(f.members++);
        } else if (f.field >= 0) {
          part = static_cast<detail::BitRefMember>(f.field);
        }
        if (!part) return skip_value(v);
        std::uint64_t n = 0;
        switch (*part) {
          case detail::BitRefMember::Address:
            if (!want_uint("address", v, 65535, n)) return false;
            bit_ref_address_ = static_cast<std::uint16_t>(n);
            return true;
          case detail::BitRefMember::Bit:
            if (!want_uint("bit", v, 255, n)) return false;
            bit_ref_bit_ = static_cast<std::uint8_t>(n);
            return true;
        }
        return true;
      }
      case F::Keyword:
        // The keyword was stored when its key came, so the value adds nothing and has to be null.
        if (v.type != Type::Null) return type_error(f.key, v, "null");
        return true;
    }
    return true;
  }

  // A scalar is over with its one event, but a container needs a frame to find its close. For [1,
  // {"a": 2}] the depth is 1 at "[", 2 at "{", 1 at "}" and 0 at "]", which pops the frame.
  bool skip_value(const Value& v) {
    if (v.type == Type::Object || v.type == Type::Array) {
      push(F::Skip, false);
      stack_.back().depth = 1;
    }
    return true;
  }

  bool top_value(int field, std::string_view key, const Value& v) {
    std::uint64_t n = 0;
    // The cases follow the order of `top_keys`. The bounds given to `want_uint` are the largest
    // values of the types cast to, so the casts lose nothing.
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
        // The baseline for `make_room`: bytes read after this point are spent on registers, not on
        // the members before them.
        registers_from_ = *read_;
        push(F::Registers, true);
        return true;
      default: return skip_value(v);
    }
  }

  // A keyword field: its keyword, or an object whose one key is the keyword.
  template <class E>
  bool set_keyword(E MapRegister::*m, std::string_view key, std::string_view text) {
    // Grows with each keyword that does not match, so it is complete just when the fault needs it.
    std::string expected;
    for (const E e : keyword_values(E{})) {
      if (keyword_text(e) == text) {
        reg_.*m = e;
        return true;
      }
      if (!expected.empty()) expected += ", ";
      expected += keyword_text(e);
    }
    return fail(fmt::format("unknown variant \"{}\", expected one of {} for \"{}\"", text, expected, key));
  }

  // Serves a keyword frame, which knows its field by index alone; the visit recovers the typed
  // member. The other branch lets the visit compile for the remaining member types, for which no
  // keyword frame is opened.
  bool set_keyword(std::size_t owner, std::string_view text) {
    return std::visit(
        [&](auto m) {
          if constexpr (is_keyword<std::remove_cvref_t<decltype(detail::member_value(reg_, m))>>) {
            return set_keyword(m, key_of(owner), text);
          } else {
            return true;
          }
        },
        detail::register_fields[owner].member);
  }

  // The value of the field at `index`, each field's member known when compiled.
  template <std::size_t... I>
  bool register_value_of(std::size_t index, std::string_view key, const Value& v, std::index_sequence<I...>) {
    // The fold compares `index` with 0, 1, 2 and so on and stops at the first match. The `true`
    // after the comma ends it even when the read failed, and `ok` carries the result. As `I` is a
    // constant, `std::get` yields the member's exact pointer type, which selects the
    // `register_value` overload; a field of a type with no overload does not compile.
    bool ok = true;
    ((index == I ? (ok = register_value(std::get<detail::register_fields[I].member.index()>(detail::register_fields[I].member),
                                        I, key, v),
                    true)
                 : false) ||
     ...);
    return ok;
  }

  // One register field's value, read by the type of the member it fills.
  bool register_value(std::uint16_t MapRegister::*m, std::size_t, std::string_view key, const Value& v) {
    std::uint64_t n = 0;
    if (!want_uint(key, v, 65535, n)) return false;
    reg_.*m = static_cast<std::uint16_t>(n);
    return true;
  }
  bool register_value(korv::ShortText MapRegister::*m, std::size_t, std::string_view key, const Value& v) {
    return want_string(key, v, reg_.*m);
  }
  bool register_value(korv::TinyText MapRegister::*m, std::size_t, std::string_view key, const Value& v) {
    return want_string(key, v, reg_.*m);
  }
  bool register_value(std::optional<std::string> RegisterExtras::*m, std::size_t, std::string_view key, const Value& v) {
    return want_optional_string(key, v, detail::member_to_fill(reg_, m));
  }
  bool register_value(double MapRegister::*m, std::size_t, std::string_view key, const Value& v) {
    return want_number(key, v, reg_.*m);
  }
  bool register_value(korv::OptionalDouble MapRegister::*m, std::size_t, std::string_view key, const Value& v) {
    return want_optional_number(key, v, reg_.*m);
  }
  bool register_value(bool MapRegister::*m, std::size_t, std::string_view key, const Value& v) {
    if (v.type != Type::Bool) return type_error(key, v, "true or false");
    reg_.*m = v.b;
    return true;
  }
  template <class E>
    requires is_keyword<E>
  bool register_value(E MapRegister::*m, std::size_t owner, std::string_view key, const Value& v) {
    if (v.type == Type::Object) {
      // The member is set later, in `on_key`, when the object's one key arrives.
      push(F::Keyword, false, owner);
      return true;
    }
    if (v.type != Type::String) return type_error(key, v, "a string");
    return set_keyword(m, key_of(owner), *v.s);
  }
  bool register_value(DataType MapRegister::*m, std::size_t, std::string_view key, const Value& v) {
    if (v.type != Type::String) return type_error(key, v, "a string");
    auto type = parse_data_type(*v.s);
    if (!type) return fail(type.error().message());
    reg_.*m = *type;
    return true;
  }
  // The member pointer serves just to choose this overload; the frame finds the member again
  // through `owner`.
  bool register_value(Scale MapRegister::*, std::size_t owner, std::string_view key, const Value& v) {
    if (v.type != Type::Object) return type_error(key, v, "an object with one member, mul or div");
    push(F::Scale, false, owner);
    return true;
  }
  bool register_value(std::optional<std::pair<double, double>> RegisterExtras::*m, std::size_t owner, std::string_view key,
                      const Value& v) {
    if (v.type == Type::Null) {
      detail::member_to_fill(reg_, m).reset();
      return true;
    }
    if (v.type != Type::Array) return type_error(key, v, "an array of two numbers or null");
    // `pair_` is shared by all pairs read; numbers left from an earlier one would count toward
    // this one.
    pair_.clear();
    push(F::Pair, true, owner);
    return true;
  }
  bool register_value(std::vector<std::string> RegisterExtras::*m, std::size_t owner, std::string_view key, const Value& v) {
    return open_list(m, owner, key, v, F::Strings, "an array of strings");
  }
  bool register_value(std::map<std::int64_t, std::string> RegisterExtras::*m, std::size_t owner, std::string_view key,
                      const Value& v) {
    return open_list(m, owner, key, v, F::Labels, "an object from integer texts to labels");
  }
  bool register_value(std::vector<std::int64_t> RegisterExtras::*m, std::size_t owner, std::string_view key, const Value& v) {
    return open_list(m, owner, key, v, F::Integers, "an array of integers");
  }
  // A field that is a list (the labels: an object), emptied and filled by a frame of its own.
  template <class T>
  bool open_list(T RegisterExtras::*m, std::size_t owner, std::string_view key, const Value& v, F frame,
                 std::string_view expected) {
    // Labels are the one list written as an object.
    const bool array = frame != F::Labels;
    if (v.type != (array ? Type::Array : Type::Object)) return type_error(key, v, expected);
    detail::member_to_fill(reg_, m).clear();
    push(frame, array, owner);
    return true;
  }
  bool register_value(std::optional<BitRef> RegisterExtras::*m, std::size_t owner, std::string_view key, const Value& v) {
    if (v.type == Type::Null) {
      detail::member_to_fill(reg_, m).reset();
      return true;
    }
    if (v.type != Type::Object && v.type != Type::Array) return type_error(key, v, "struct BitRef or null");
    // An address left from an earlier bit reference would hide that this one has none.
    bit_ref_address_.reset();
    bit_ref_bit_.reset();
    push(F::BitRef, v.type == Type::Array, owner);
    return true;
  }

  // True means a fault, already recorded, the reverse of the other helpers; callers turn it into
  // false. A new key is remembered for the next call.
  bool duplicate(Frame& f, const std::string& k) {
    if (std::find(f.keys.begin(), f.keys.end(), k) != f.keys.end()) {
      fail(fmt::format("duplicate key \"{}\"", k));
      return true;
    }
    f.keys.push_back(k);
    return false;
  }

  // Runs before the key's value and leaves what `value` needs: the field's index, the key's text
  // for messages, or the parsed label number. Unknown keys of a map, a register or a bit reference
  // pass with the field -1, and their values are skipped; scales, labels and keywords refuse a key
  // they cannot use.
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
        f.field = register_field_of(k);
        f.key = k;
        return true;
      case F::Scale:
        if (++f.members > 1) return fail(fmt::format("\"{}\" takes one member, mul or div", key_of(f.owner)));
        if (k != "mul" && k != "div") return fail(fmt::format("unknown scale \"{}\", expected mul or div", k));
        f.key = k;
        return true;
      case F::Labels: {
        std::string_view s = k;
        const bool negative = !s.empty() && s[0] == '-';
        std::string_view digits = negative ? s.substr(1) : s;
        std::int64_t n = 0;
        // `from_chars` stops at the first character it cannot use and would read "12ab" as 12, so
        // the digits are checked first. "-5" passes; "", "-" and "+5" do not.
        // "9223372036854775808" has the right characters but overflows, which `ec` reports.
        const bool ok = !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
                        std::from_chars(s.data(), s.data() + s.size(), n).ec == std::errc{};
        if (!ok) return fail(fmt::format("{} key \"{}\" is not a decimal integer", key_of(f.owner), k));
        label_key_ = n;
        f.key = k;
        return true;
      }
      case F::BitRef:
        if (duplicate(f, k)) return false;
        f.field = field_of(detail::bit_ref_keys, k);
        return true;
      case F::Keyword:
        if (++f.members > 1) return fail(fmt::format("\"{}\" takes one member", key_of(f.owner)));
        f.key = k;
        return set_keyword(f.owner, k);
      // The remaining frames are arrays, which have no keys.
      default: return true;
    }
  }

  // Room for the registers still to come, judged by the bytes a register has taken so far. Left
  // to double, the list would move each of its registers up to twice more at plant sizes, and
  // sizes just past a power of two would cost the most; each move holds the old list and the
  // new one at once, the peak of the open. Room no register is read into is never touched, so
  // it takes no memory of the system's; the guess is still never more than one register per 16
  // bytes of the text (a register in its array form with its defaults left out takes 30 or so),
  // so registers short at first and long later do not reserve far more than the text fills.
  // Past a guess too low the list grows by half.
  void make_room() {
    // Take a text of 1,000,000 bytes whose list opens at byte 100, with 256 registers read by byte
    // 25,700. That is 0.01 registers per byte with 974,300 bytes left, so the guess is 256 + 9,743
    // * 1.0625, about 10,608. The cap of 62,500 and the floor of 384 leave it as it is.
    auto& registers = map.registers;
    const std::size_t seen = registers.size();
    if (seen < 256) return;  // too few to judge by, and cheap to move
    // At least 1, so the division below has no zero under it.
    const std::size_t taken = std::max<std::size_t>(*read_ - registers_from_, 1);
    // The inner minimum keeps the subtraction from wrapping round should the count pass the text's
    // size.
    const std::size_t left = text_.size() - std::min(*read_, text_.size());
    const double per_byte = static_cast<double>(seen) / static_cast<double>(taken);
    const double guess = static_cast<double>(seen) + static_cast<double>(left) * per_byte * 1.0625;
    const double most = static_cast<double>(text_.size() / 16);
    // From 256 registers on, half as many again is more than the list holds, so the push that
    // follows has room even when the guess is too low.
    registers.reserve(std::max(seen + seen / 2, static_cast<std::size_t>(std::min(guess + 1, most))));
  }

  // Objects and arrays close alike, because the top frame tells what is ending.
  bool end() {
    if (stack_.empty()) return true;
    Frame& f = stack_.back();
    if (f.kind == F::Skip) {
      if (--f.depth == 0) stack_.pop_back();
      return true;
    }
    // Taken out before the pop, which destroys `f`; the checks below still need its count and
    // owner.
    const Frame done = std::move(f);
    stack_.pop_back();
    switch (done.kind) {
      case F::Register:
        // Asked when the list is full, so the estimate is not made anew for each register.
        if (map.registers.size() == map.registers.capacity()) make_room();
        map.registers.push_back(std::move(reg_));
        // Relaxed order is enough: the watcher gets a number, and no other data is handed over
        // with it.
        if (progress_) progress_->store(*read_, std::memory_order_relaxed);
        return true;
      case F::Scale:
        // Catches an empty object, whose count is 0; a second key was already refused in `on_key`.
        if (done.members != 1) return fail(fmt::format("\"{}\" takes one member, mul or div", key_of(done.owner)));
        return true;
      case F::Pair:
        if (pair_.size() != 2) return fail(fmt::format("invalid length: \"{}\" takes two numbers [low, high]", key_of(done.owner)));
        member<std::optional<std::pair<double, double>>>(done.owner) = std::pair{pair_[0], pair_[1]};
        return true;
      case F::BitRef:
        // The optionals tell a member left out from one given as 0.
        if (!bit_ref_address_) return fail(fmt::format("\"{}\" is missing \"address\"", key_of(done.owner)));
        if (!bit_ref_bit_) return fail(fmt::format("\"{}\" is missing \"bit\"", key_of(done.owner)));
        member<std::optional<BitRef>>(done.owner) = BitRef{*bit_ref_address_, *bit_ref_bit_};
        return true;
      case F::Keyword:
        if (done.members != 1) return fail(fmt::format("\"{}\" takes one member", key_of(done.owner)));
        return true;
      // The other frames have filled their targets as the values came, so nothing is left to do.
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
  // The `true` refuses text after the map's end and the `false` refuses comments. Both iterators
  // are given the same counter that `sax` reads its places from.
  const bool ok = nlohmann::json::sax_parse(korv::CountingIterator(begin, begin, &read), korv::CountingIterator(begin, end, &read),
                                            &sax, nlohmann::json::input_format_t::json, true, false);
  if (!ok) {
    if (sax.error.empty()) sax.error = "unexpected end of the text" + sax.place_of_last_read();
    return std::unexpected(MapError{MapError::Kind::Json, std::move(sax.error), 0});
  }
  // Checked once the whole text is read, so a newer map that also breaks the expected shape is
  // reported as a JSON fault.
  if (sax.map.schema > MAP_SCHEMA) return std::unexpected(MapError{MapError::Kind::SchemaTooNew, {}, sax.map.schema});
  // A plain return would copy here, since `sax.map` is a member and not a local variable.
  return std::move(sax.map);
}

}  // namespace

std::expected<DeviceMap, MapError> read_device_map_json(std::string_view text) { return read_map(text, nullptr); }

// `bytes_read` is stored as each register ends. The closing brackets after the last one are not
// counted, and a map without registers leaves it untouched, so it cannot serve as the sign that
// reading is done.
std::expected<DeviceMap, MapError> read_device_map_json(std::string_view text, std::atomic<std::size_t>& bytes_read) {
  return read_map(text, &bytes_read);
}

}  // namespace mb
