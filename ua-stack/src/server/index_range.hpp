#pragma once
// The part of a value an index range picks, as a Read of a range gives it and as a monitored
// item with a range queues every value it is handed.
#include <expected>

#include "ua/numeric_range.hpp"
#include "ua/types/generated.hpp"

namespace ua::server {

// The elements `range` picks of an array value, or the characters or bytes of a String or
// ByteString: Bad_IndexRangeInvalid for a range of more than one dimension, Bad_IndexRangeNoData
// past the value's end or for any other scalar.
std::expected<Variant, StatusCode> apply_range(const Variant& value, const NumericRange& range);

}  // namespace ua::server
