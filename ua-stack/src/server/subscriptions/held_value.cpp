/*
 * Holds a DataValue compactly: one small scalar with its status and timestamps lies in the object
 * itself, and anything else sits behind a shared pointer that copies share. form_ tells which
 * member of body_ is alive, and present_ which parts of an in-place value were given. Every change
 * of form goes through reset(), so the shared pointer is destroyed before the fixed fields are
 * used again.
 */
#include "server/subscriptions/held_value.hpp"

#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>

namespace ua::server {

namespace {

using Member = HeldValue::InPlace::Member;

// The Scalar alternatives an InPlace can hold: bool to double, each of at most eight bytes.
constexpr std::size_t first_in_place = 1;
constexpr std::size_t last_in_place = 11;
// The two ends are pinned so that reordering the alternatives of Scalar stops the build instead of
// having bits read back as another type.
static_assert(std::is_same_v<std::variant_alternative_t<first_in_place, Scalar>, bool>);
static_assert(std::is_same_v<std::variant_alternative_t<last_in_place, Scalar>, double>);

// Reverses the memcpy in the constructor: the same first bytes of the word are read back as the
// same type.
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
  // Turns an index known at run time into a template argument: alternative 11 calls entry 10,
  // which is rebuild<11>. There is no range check here, so the caller must have made one.
  static constexpr Make table[] = {&rebuild<first_in_place + I>...};
  return table[index - first_in_place](bits);
}

// Whether the Variant is one scalar of an alternative an InPlace holds.
bool fits_in_place(const Variant& v) {
  return !v.is_array && !v.dimensions && v.values.size() == 1 && v.values.front().index() >= first_in_place &&
         v.values.front().index() <= last_in_place;
}

// Picoseconds are rare (a client wrote them): a value with them is held shared.
bool fits_in_place(const DataValue& v) {
  return (!v.value || fits_in_place(*v.value)) && !v.source_picoseconds && !v.server_picoseconds;
}

// Parts whose bit is clear stay absent, so a status never given is not turned into an explicit
// Good.
DataValue from_in_place(const HeldValue::InPlace& v) {
  DataValue out;
  if (v.present & Member::has_value) out.value = Variant(v.type, HeldValue::scalar_of(v));
  if (v.present & Member::has_status) out.status = v.status;
  if (v.present & Member::has_source_timestamp) out.source_timestamp = v.source_timestamp;
  if (v.present & Member::has_server_timestamp) out.server_timestamp = v.server_timestamp;
  return out;
}

}  // namespace

HeldValue::HeldValue(DataValue value) {
  if (!fits_in_place(value)) {
    // The pointer is constructed in place, since body_ holds no live shared pointer to assign to
    // yet.
    std::construct_at(&body_.shared, std::make_shared<DataValue>(std::move(value)));
    form_ = Form::shared;
    return;
  }
  form_ = Form::in_place;
  if (value.value) {
    present_ |= Member::has_value;
    type_ = value.value->type;
    const Scalar& s = value.value->values.front();
    alternative_ = static_cast<std::uint8_t>(s.index());
    std::visit(
        [&](const auto& x) {
          using T = std::decay_t<decltype(x)>;
          // std::visit compiles this for every alternative, so the non-arithmetic ones need the
          // check; fits_in_place has kept them from getting here.
          if constexpr (std::is_arithmetic_v<T>) std::memcpy(&body_.fixed.bits, &x, sizeof x);
        },
        s);
  }
  auto take = [&](const auto& member, auto& into, Member bit) {
    if (!member) return;
    present_ |= bit;
    into = *member;
  };
  take(value.status, status_, Member::has_status);
  take(value.source_timestamp, body_.fixed.source_timestamp, Member::has_source_timestamp);
  take(value.server_timestamp, server_timestamp_, Member::has_server_timestamp);
}

HeldValue::HeldValue(const HeldValue& other) { copy_from(other); }

HeldValue::HeldValue(HeldValue&& other) noexcept { move_from(other); }

// Without the self check, reset() would destroy the value about to be copied.
HeldValue& HeldValue::operator=(const HeldValue& other) {
  if (this != &other) {
    reset();
    copy_from(other);
  }
  return *this;
}

HeldValue& HeldValue::operator=(HeldValue&& other) noexcept {
  if (this != &other) {
    reset();
    move_from(other);
  }
  return *this;
}

// form_ must still be the old one when this starts, as it decides whether a shared pointer has to
// be destroyed.
void HeldValue::reset() {
  if (form_ == Form::shared) {
    std::destroy_at(&body_.shared);
    body_.fixed = {0, 0};
  }
  form_ = Form::empty;
  server_timestamp_ = 0;
  status_ = 0;
  alternative_ = 0;
  type_ = BuiltinType::Null;
  present_ = 0;
}

// The target must hold no shared pointer, which is so in a constructor or after reset(); one
// overwritten here would never give up its reference. Copying the shared form copies the pointer,
// not the DataValue.
void HeldValue::copy_from(const HeldValue& other) {
  if (other.form_ == Form::shared) std::construct_at(&body_.shared, other.body_.shared);
  else body_.fixed = other.body_.fixed;
  take_fields_of(other);
}

void HeldValue::take_fields_of(const HeldValue& other) {
  server_timestamp_ = other.server_timestamp_;
  status_ = other.status_;
  alternative_ = other.alternative_;
  type_ = other.type_;
  present_ = other.present_;
  form_ = other.form_;
}

void HeldValue::move_from(HeldValue& other) {
  if (other.form_ == Form::shared) std::construct_at(&body_.shared, std::move(other.body_.shared));
  else body_.fixed = other.body_.fixed;
  take_fields_of(other);
  // Leaves the source empty. If it stayed in the shared form, get() would dereference the pointer
  // just moved away.
  other.reset();
}

// Gives nothing for the empty form as well as for the shared one.
std::optional<HeldValue::InPlace> HeldValue::in_place() const {
  if (form_ != Form::in_place) return std::nullopt;
  return InPlace{body_.fixed.bits, body_.fixed.source_timestamp, server_timestamp_, status_, alternative_, type_, present_};
}

Scalar HeldValue::scalar_of(const InPlace& v) {
  // An in-place value that holds only a status or timestamps has alternative 0 and yields a
  // default Scalar.
  if (v.alternative < first_in_place || v.alternative > last_in_place) return Scalar{};
  return rebuild_at(v.alternative, v.bits, std::make_index_sequence<last_in_place - first_in_place + 1>{});
}

DataValue HeldValue::get() const {
  if (form_ == Form::in_place) return from_in_place(*in_place());
  if (form_ == Form::shared) return *body_.shared;
  return DataValue{};
}

DataValue HeldValue::take() {
  DataValue out;
  // The DataValue is moved out only when this is its sole holder; otherwise it is copied, so the
  // other holders keep theirs. This object ends up empty either way.
  if (form_ == Form::shared && body_.shared.use_count() == 1) out = std::move(*body_.shared);
  else out = get();
  reset();
  return out;
}

StatusCode HeldValue::status() const {
  if (form_ == Form::in_place) return (present_ & Member::has_status) ? StatusCode{status_} : status::Good;
  if (form_ == Form::shared) return body_.shared->status.value_or(status::Good);
  return status::Good;
}

// Nothing is returned both when empty and when a DataValue is held without a value.
std::optional<BuiltinType> HeldValue::value_type() const {
  if (form_ == Form::in_place) return (present_ & Member::has_value) ? std::optional<BuiltinType>(type_) : std::nullopt;
  if (form_ == Form::shared)
    return body_.shared->value ? std::optional<BuiltinType>(body_.shared->value->type) : std::nullopt;
  return std::nullopt;
}

// Adds to the bits already there: 0x80 on a status of 0x400 gives 0x480. A missing status counts
// as Good first, and an empty object stays empty.
void HeldValue::add_status_bits(std::uint32_t bits) {
  if (form_ == Form::in_place) {
    status_ = ((present_ & Member::has_status) ? status_ : status::Good) | bits;
    present_ |= Member::has_status;
    return;
  }
  if (form_ != Form::shared) return;
  auto& p = body_.shared;
  // Other holders must not see the new bits, so a shared DataValue is copied before it is changed.
  if (p.use_count() > 1) p = std::make_shared<DataValue>(*p);
  p->status = p->status.value_or(status::Good) | bits;
}

}  // namespace ua::server
