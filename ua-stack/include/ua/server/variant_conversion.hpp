#pragma once
// The standard conversion of a Variant to another built-in type, as Call arguments and writes
// use it: integers within the target's range, Float and Double rounded when within range, a
// String that reads as the target, Boolean to and from 0 and 1. Anything else gives no value.
#include <optional>

#include "ua/types/builtins.hpp"

namespace ua::server {

std::optional<Variant> convert_variant(const Variant& value, BuiltinType target);

// The built-in type a namespace-0 DataType is encoded as (Duration is Double, UtcTime DateTime,
// an Enumeration Int32), Null when it is not a built-in one.
BuiltinType builtin_of_data_type(const NodeId& data_type);

}  // namespace ua::server
