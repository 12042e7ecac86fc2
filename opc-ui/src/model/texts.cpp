/*
 * Turns node ids, names, colours and timestamps into the short texts and numbers the front end
 * shows. Two constant tables answer the palette and type lookups by linear scan, and the functions
 * keep no state, so they can be called in any order. An event type's name is looked up among the
 * standard types first and falls back to the node's own id text.
 */
#include "model/texts.hpp"

#include <array>
#include <optional>

#include <fmt/format.h>

#include "korv/text/unicode.hpp"
#include "opc/codec/value_csv.hpp"


namespace opc::ui {
namespace {

// The colour word has its bytes reversed against the text: "#4FA25A" pairs with 0xFF5AA24F, alpha
// on top and red lowest. A new entry must write both forms by hand, as nothing derives one from
// the other.
struct PaletteEntry {
  std::string_view text;
  std::uint32_t color;
};
// The last entry has the same value as muted_color, so naming it and naming an unknown colour give
// the same result.
constexpr std::array<PaletteEntry, 8> palette{{
    {"#4FA25A", 0xFF5AA24Fu},
    {"#3574F0", 0xFFF07435u},
    {"#C9912C", 0xFF2C91C9u},
    {"#D6453D", 0xFF3D45D6u},
    {"#B4448F", 0xFF8F44B4u},
    {"#1E9AA6", 0xFFA69A1Eu},
    {"#7B61D1", 0xFFD1617Bu},
    {"#6E7380", 0xFF80736Eu},
}};

// The id alone is stored; standard_type_name checks the namespace before it scans, since the same
// number means another node elsewhere.
struct TypeName {
  std::uint32_t id;
  std::string_view name;
};
// The standard types of namespace 0 a server names in its type definitions and events; every
// server shares these ids and names, so they are named without reading the type node.
constexpr std::array<TypeName, 56> type_names{{
    {58, "BaseObjectType"},
    {61, "FolderType"},
    {62, "BaseVariableType"},
    {63, "BaseDataVariableType"},
    {68, "PropertyType"},
    {69, "DataTypeDescriptionType"},
    {72, "DataTypeDictionaryType"},
    {75, "DataTypeSystemType"},
    {76, "DataTypeEncodingType"},
    {77, "ModellingRuleType"},
    {2004, "ServerType"},
    {2013, "ServerCapabilitiesType"},
    {2020, "ServerDiagnosticsType"},
    {2026, "SessionsDiagnosticsSummaryType"},
    {2033, "VendorServerInfoType"},
    {2034, "ServerRedundancyType"},
    {2041, "BaseEventType"},
    {2130, "SystemEventType"},
    {2138, "ServerStatusType"},
    {2150, "ServerDiagnosticsSummaryType"},
    {2299, "StateMachineType"},
    {2318, "HistoricalDataConfigurationType"},
    {2330, "HistoryServerCapabilitiesType"},
    {2340, "AggregateFunctionType"},
    {2365, "DataItemType"},
    {2368, "AnalogItemType"},
    {2373, "TwoStateDiscreteType"},
    {2376, "MultiStateDiscreteType"},
    {2391, "ProgramStateMachineType"},
    {2782, "ConditionType"},
    {2787, "RefreshStartEventType"},
    {2788, "RefreshEndEventType"},
    {2789, "RefreshRequiredEventType"},
    {2881, "AcknowledgeableConditionType"},
    {2915, "AlarmConditionType"},
    {2955, "LimitAlarmType"},
    {3051, "BuildInfoType"},
    {8995, "TwoStateVariableType"},
    {9341, "ExclusiveLimitAlarmType"},
    {9482, "ExclusiveLevelAlarmType"},
    {9623, "ExclusiveRateOfChangeAlarmType"},
    {9764, "ExclusiveDeviationAlarmType"},
    {9906, "NonExclusiveLimitAlarmType"},
    {10060, "NonExclusiveLevelAlarmType"},
    {10523, "DiscreteAlarmType"},
    {10637, "OffNormalAlarmType"},
    {10751, "TripAlarmType"},
    {11238, "MultiStateValueDiscreteType"},
    {11564, "OperationLimitsType"},
    {11575, "FileType"},
    {11616, "NamespaceMetadataType"},
    {11645, "NamespacesType"},
    {12581, "ServerConfigurationType"},
    {15318, "BaseAnalogType"},
    {17591, "DictionaryFolderType"},
    {17602, "BaseInterfaceType"},
}};

}  // namespace

// The opc:: qualifier reaches the overload for QualifiedName, which does the escaping; this
// function only converts the element type.
std::string browse_path_text(const std::vector<NodeName>& path) {
  std::vector<QualifiedName> names;
  names.reserve(path.size());
  for (const NodeName& n : path) names.push_back({n.namespace_index, n.name});
  return opc::browse_path_text(names);
}

// A separator is remembered in `dash` and written only before the next kept character, so runs
// collapse and a trailing one vanishes: "Pump  A/1" gives "pump-a-1". Bytes outside ASCII count as
// separators, and a text without ASCII letters or digits gives an empty string.
std::string slugify(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool dash = false;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    char mapped = '-';
    if (u >= 'A' && u <= 'Z') mapped = static_cast<char>(u - 'A' + 'a');
    else if ((u >= 'a' && u <= 'z') || (u >= '0' && u <= '9')) mapped = c;
    if (mapped == '-') {
      // Stays false while nothing has been written, which drops leading separators.
      dash = !out.empty();
      continue;
    }
    if (dash) out.push_back('-');
    dash = false;
    out.push_back(mapped);
  }
  return out;
}

std::uint32_t palette_color(std::string_view text) {
  for (const auto& entry : palette) {
    if (korv::text::ascii_iequals(entry.text, text)) return entry.color;
  }
  return muted_color;
}

std::string node_index_text(const NodeId& node) {
  if (node.namespace_index == 0) return identifier_text(node.identifier);
  return fmt::format("ns={};{}", node.namespace_index, identifier_text(node.identifier));
}

std::optional<std::string_view> standard_type_name(const NodeId& type) {
  if (type.namespace_index != 0) return std::nullopt;
  // Index 0 is the numeric alternative of the identifier; the other kinds have no entry in the
  // table.
  const auto* numeric = std::get_if<0>(&type.identifier);
  if (numeric == nullptr) return std::nullopt;
  for (const auto& entry : type_names) {
    if (entry.id == *numeric) return entry.name;
  }
  return std::nullopt;
}

std::string event_type_name(const NodeId& type) {
  if (auto name = standard_type_name(type)) return std::string(*name);
  return node_index_text(type);
}

std::int64_t ticks_to_unix_ms(std::int64_t ticks) {
  std::int64_t q = ticks / 10000;
  // C++ division rounds toward zero, so negative ticks with a remainder need one less: -15000
  // gives -1, then -2.
  if (ticks % 10000 != 0 && ticks < 0) --q;
  // The offset is the milliseconds from 1601 to 1970; 116444736000000000 ticks give 0. After the
  // division by 10000 the subtraction cannot overflow.
  return q - 11644473600000;
}

}  // namespace opc::ui
