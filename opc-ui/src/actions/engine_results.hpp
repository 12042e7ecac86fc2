#pragma once
// Looking up the engine's answer to a request: present or not, a failure or a payload of the
// kind the request gives.
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "opc/codec/values.hpp"
#include "opc/engine/outcomes.hpp"
#include "opc/engine/shared.hpp"

namespace opc::ui {

inline const ResultEntry* result_of(const EngineModel& engine, RequestId request) {
  auto it = engine.results.find(request);
  return it == engine.results.end() ? nullptr : &it->second;
}

inline bool is_failure(const ResultEntry& entry) {
  return !std::holds_alternative<std::shared_ptr<const RequestPayload>>(entry.outcome);
}

// The payload when the request succeeded with one of this kind; else null.
template <class T>
const T* payload_of(const ResultEntry& entry) {
  const auto* payload = std::get_if<std::shared_ptr<const RequestPayload>>(&entry.outcome);
  return payload != nullptr && *payload ? dynamic_cast<const T*>(payload->get()) : nullptr;
}

// The text of a String scalar (a null string is empty) or of a LocalizedText scalar that has a
// text part; none for anything else.
inline std::optional<std::string> scalar_text(const VariantValue& value) {
  const WireValue* scalar = value.as_scalar();
  if (scalar == nullptr) return std::nullopt;
  if (const auto* s = scalar->get_if<WireValue::String>()) return s->value_or(std::string());
  if (const auto* t = scalar->get_if<WireValue::LocalizedText>()) return t->text;
  return std::nullopt;
}

}  // namespace opc::ui
