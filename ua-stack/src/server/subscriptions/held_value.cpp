#include "server/subscriptions/held_value.hpp"

#include <cstring>
#include <type_traits>
#include <utility>

namespace ua::server {

namespace {

using Member = HeldValue::InPlace::Member;

// The Scalar alternatives an InPlace can hold: bool to double, each of at most eight bytes.
constexpr std::size_t first_in_place = 1;
constexpr std::size_t last_in_place = 11;
static_assert(std::is_same_v<std::variant_alternative_t<first_in_place, Scalar>, bool>);
static_assert(std::is_same_v<std::variant_alternative_t<last_in_place, Scalar>, double>);

template <std::size_t I>
Scalar rebuild(std::uint64_t bits) {
  std::variant_alternative_t<I, Scalar> v;
  static_assert(sizeof v <= sizeof bits);
  std::memcpy(&v, &bits, sizeof v);
  return Scalar(std::in_place_index<I>, v);
}

template <std::size_t... I>
Scalar rebuild_at(std::size_t index, std::uint64_t bits, std::index_sequence<I...>) {
  using Make = Scalar (*)(std::uint64_t);
  static constexpr Make table[] = {&rebuild<first_in_place + I>...};
  return table[index - first_in_place](bits);
}

// Whether the Variant is one scalar of an alternative an InPlace holds.
bool fits_in_place(const Variant& v) {
  return !v.is_array && !v.dimensions && v.values.size() == 1 && v.values.front().index() >= first_in_place &&
         v.values.front().index() <= last_in_place;
}

bool fits_in_place(const DataValue& v) { return !v.value || fits_in_place(*v.value); }

HeldValue::InPlace to_in_place(const DataValue& v) {
  HeldValue::InPlace out;
  if (v.value) {
    out.present |= Member::has_value;
    out.type = v.value->type;
    const Scalar& s = v.value->values.front();
    out.alternative = static_cast<std::uint8_t>(s.index());
    std::visit(
        [&](const auto& x) {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_arithmetic_v<T>) std::memcpy(&out.bits, &x, sizeof x);
        },
        s);
  }
  auto take = [&](const auto& member, auto& into, Member bit) {
    if (!member) return;
    out.present |= bit;
    into = *member;
  };
  take(v.status, out.status, Member::has_status);
  take(v.source_timestamp, out.source_timestamp, Member::has_source_timestamp);
  take(v.source_picoseconds, out.source_picoseconds, Member::has_source_picoseconds);
  take(v.server_timestamp, out.server_timestamp, Member::has_server_timestamp);
  take(v.server_picoseconds, out.server_picoseconds, Member::has_server_picoseconds);
  return out;
}

DataValue from_in_place(const HeldValue::InPlace& v) {
  DataValue out;
  if (v.present & Member::has_value) out.value = Variant(v.type, HeldValue::scalar_of(v));
  if (v.present & Member::has_status) out.status = v.status;
  if (v.present & Member::has_source_timestamp) out.source_timestamp = v.source_timestamp;
  if (v.present & Member::has_source_picoseconds) out.source_picoseconds = v.source_picoseconds;
  if (v.present & Member::has_server_timestamp) out.server_timestamp = v.server_timestamp;
  if (v.present & Member::has_server_picoseconds) out.server_picoseconds = v.server_picoseconds;
  return out;
}

}  // namespace

HeldValue::HeldValue(DataValue value) {
  if (fits_in_place(value)) form_ = to_in_place(value);
  else form_ = std::make_shared<DataValue>(std::move(value));
}

Scalar HeldValue::scalar_of(const InPlace& v) {
  if (v.alternative < first_in_place || v.alternative > last_in_place) return Scalar{};
  return rebuild_at(v.alternative, v.bits, std::make_index_sequence<last_in_place - first_in_place + 1>{});
}

DataValue HeldValue::get() const {
  if (const auto* v = std::get_if<InPlace>(&form_)) return from_in_place(*v);
  if (const auto* p = std::get_if<std::shared_ptr<DataValue>>(&form_)) return **p;
  return DataValue{};
}

DataValue HeldValue::take() {
  DataValue out;
  auto* p = std::get_if<std::shared_ptr<DataValue>>(&form_);
  if (p && p->use_count() == 1) out = std::move(**p);
  else out = get();
  form_ = std::monostate{};
  return out;
}

StatusCode HeldValue::status() const {
  if (const auto* v = std::get_if<InPlace>(&form_)) return (v->present & Member::has_status) ? StatusCode{v->status} : status::Good;
  if (const auto* p = std::get_if<std::shared_ptr<DataValue>>(&form_)) return (*p)->status.value_or(status::Good);
  return status::Good;
}

std::optional<BuiltinType> HeldValue::value_type() const {
  if (const auto* v = std::get_if<InPlace>(&form_))
    return (v->present & Member::has_value) ? std::optional<BuiltinType>(v->type) : std::nullopt;
  if (const auto* p = std::get_if<std::shared_ptr<DataValue>>(&form_))
    return (*p)->value ? std::optional<BuiltinType>((*p)->value->type) : std::nullopt;
  return std::nullopt;
}

void HeldValue::add_status_bits(std::uint32_t bits) {
  if (auto* v = std::get_if<InPlace>(&form_)) {
    v->status = ((v->present & Member::has_status) ? v->status : status::Good) | bits;
    v->present |= Member::has_status;
    return;
  }
  auto* p = std::get_if<std::shared_ptr<DataValue>>(&form_);
  if (!p) return;
  if (p->use_count() > 1) *p = std::make_shared<DataValue>(**p);
  (*p)->status = (*p)->status.value_or(status::Good) | bits;
}

}  // namespace ua::server
