#pragma once
// Every built-in type of the binary encoding, and the names the generated structures use.
#include "ua/types/data_value.hpp"
#include "ua/types/diagnostic_info.hpp"
#include "ua/types/extension_object.hpp"
#include "ua/types/node_id.hpp"
#include "ua/types/status.hpp"
#include "ua/types/strings.hpp"
#include "ua/types/variant.hpp"

namespace ua {
class BinaryReader;
class BinaryWriter;
class ExtensionRegistry;
}  // namespace ua
