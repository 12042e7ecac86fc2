#pragma once
// The fields of a register in a map file: each field's key, the member it fills and when the
// writers leave it out. The reader, the file writer and the diff's JSON form all walk this one
// table, so a new field is one member of `MapRegister` and one row here.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "mb/map.hpp"

namespace mb::detail {

// The member a field fills, of the register or of its extras; its type says the field's JSON form.
using RegisterMember = std::variant<std::uint16_t MapRegister::*,                           // an integer 0..=65535
                                    korv::ShortText MapRegister::*,                         // a string
                                    korv::TinyText MapRegister::*,                          // a string
                                    std::optional<std::string> RegisterExtras::*,           // a string or null
                                    double MapRegister::*,                                  // a number
                                    korv::OptionalDouble MapRegister::*,                    // a number or null
                                    bool MapRegister::*,                                    // true or false
                                    RegisterKind MapRegister::*,                            // a keyword
                                    WordOrder MapRegister::*,                               // a keyword
                                    DataType MapRegister::*,                                // "int16", "ascii:8", ...
                                    Scale MapRegister::*,                                   // { "mul": f } or { "div": f }
                                    std::optional<std::pair<double, double>> RegisterExtras::*,  // [low, high] or null
                                    std::vector<std::string> RegisterExtras::*,             // an array of strings
                                    std::map<std::int64_t, std::string> RegisterExtras::*,  // integer texts to labels
                                    std::vector<std::int64_t> RegisterExtras::*,            // an array of integers
                                    std::optional<BitRef> RegisterExtras::*>;               // a bit reference or null

// The value a member holds in `reg`, whether it is the register's or its extras'.
template <class T>
const T& member_value(const MapRegister& reg, T MapRegister::*m) {
  return reg.*m;
}
template <class T>
const T& member_value(const MapRegister& reg, T RegisterExtras::*m) {
  return (*reg.extras).*m;
}
// The member of `reg` to fill; a member of the extras makes their block.
template <class T>
T& member_to_fill(MapRegister& reg, T MapRegister::*m) {
  return reg.*m;
}
template <class T>
T& member_to_fill(MapRegister& reg, T RegisterExtras::*m) {
  return reg.extras.edit().*m;
}

// Whether a field is written when it holds its default (the value of a new `MapRegister`; for a
// scale, any scale of factor 1).
enum class Written : std::uint8_t { Always, UnlessDefault };

struct RegisterField {
  std::string_view key;
  RegisterMember member;
  Written written = Written::UnlessDefault;
};

// In the file's order, which is also the order of the values of a register written as an array.
inline constexpr std::array register_fields{
    RegisterField{"address", &MapRegister::address, Written::Always},
    RegisterField{"name", &MapRegister::name, Written::Always},
    RegisterField{"label", &MapRegister::label},
    RegisterField{"kind", &MapRegister::kind},
    RegisterField{"type", &MapRegister::type, Written::Always},
    RegisterField{"order", &MapRegister::order},
    RegisterField{"scale", &MapRegister::scale},
    RegisterField{"offset", &MapRegister::offset},
    RegisterField{"unit", &MapRegister::unit},
    RegisterField{"writable", &MapRegister::writable},
    RegisterField{"min", &MapRegister::min},
    RegisterField{"max", &MapRegister::max},
    RegisterField{"step", &MapRegister::step},
    RegisterField{"accepts", &RegisterExtras::accepts},
    RegisterField{"bits", &RegisterExtras::bits},
    RegisterField{"enum", &RegisterExtras::enum_labels},
    RegisterField{"sentinel", &RegisterExtras::sentinel},
    RegisterField{"invalid_when", &RegisterExtras::invalid_when},
    RegisterField{"group", &RegisterExtras::group},
    RegisterField{"note", &RegisterExtras::note},
};

// The members of a bit reference, in the order of its array form.
enum class BitRefMember : std::uint8_t { Address = 0, Bit = 1 };
inline constexpr std::string_view bit_ref_keys[] = {"address", "bit"};
static_assert(std::size(bit_ref_keys) == static_cast<std::size_t>(BitRefMember::Bit) + 1);

// Where a register's JSON form goes: the map file's text or the diff's JSON value.
class JsonSink {
 public:
  virtual ~JsonSink() = default;
  virtual void begin_object() = 0;
  // The key of the next member of the open object.
  virtual void key(std::string_view key) = 0;
  virtual void end_object() = 0;
  virtual void begin_array() = 0;
  virtual void end_array() = 0;
  virtual void integer(std::int64_t value) = 0;
  // A floating-point number; null when it is not finite.
  virtual void number(double value) = 0;
  virtual void string(std::string_view value) = 0;
  virtual void boolean(bool value) = 0;
  virtual void null() = 0;
};

// The order a register's fields are written in: the table's, or their keys' (for a sink that
// keeps its members sorted by key and takes them fastest in that order).
enum class FieldOrder : std::uint8_t { File, Key };

// The register as one JSON object of the fields it writes.
void write_register(const MapRegister& reg, JsonSink& out, FieldOrder order = FieldOrder::File);

}  // namespace mb::detail
