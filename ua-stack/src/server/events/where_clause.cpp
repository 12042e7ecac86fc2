/*
 * Checks the where clause of an event filter and evaluates it against an event. The check gives
 * each element a status, from which one status for the whole item is drawn. Evaluation computes
 * the elements from last to first and keeps their values for earlier elements to use; the value of
 * element 0 decides. A null Variant stands for unknown and passes through most operators, so a
 * missing field raises no error. Evaluation repeats the tests of operator, operand count and
 * index, and so does not rely on the check having been made.
 */
#include "server/events/where_clause.hpp"

#include <optional>

#include "server/events/operand_compare.hpp"
#include "ua/server/status_codes.hpp"
#include "ua/server/variant_conversion.hpp"
#include "ua/subscription.hpp"

namespace ua::server {

namespace {

using Op = FilterOperator;

// How many operands an operator takes: at least `min`, at most `max`.
struct Arity {
  std::size_t min, max;
};

std::optional<Arity> arity_of(Op op) {
  switch (op) {
    case Op::IsNull: case Op::Not: case Op::OfType: return Arity{1, 1};
    case Op::Equals: case Op::GreaterThan: case Op::LessThan: case Op::GreaterThanOrEqual:
    case Op::LessThanOrEqual: case Op::Like: case Op::And: case Op::Or: case Op::Cast:
    case Op::BitwiseAnd: case Op::BitwiseOr: return Arity{2, 2};
    case Op::Between: return Arity{3, 3};
    // The value sought and at least one entry to compare it with.
    case Op::InList: return Arity{2, SIZE_MAX};
    default: return std::nullopt;
  }
}

// A number outside the enumeration is invalid; one inside it without an arity is merely
// unsupported. This has to be tested before the number is cast to an operator.
bool known(std::int32_t op) { return op >= 0 && op <= static_cast<std::int32_t>(Op::BitwiseOr); }

// The code of one operand: a literal, a simple attribute operand, or an element later in the list.
StatusCode check_operand(const ExtensionObject& operand, std::size_t index, std::size_t count) {
  if (operand.as<LiteralOperand>() || operand.as<SimpleAttributeOperand>()) return status::Good;
  // Naming only later elements rules out cycles and lets evaluation run from the end. In a clause
  // of three elements, element 1 may name element 2 but not 0, 1 or 3.
  if (const auto* e = operand.as<ElementOperand>()) return e->index > index && e->index < count ? status::Good
                                                                                                 : status::BadFilterOperandInvalid;
  return status::BadFilterOperandInvalid;  // AttributeOperand belongs to queries, not to events
}

ContentFilterElementResult check_element(const ContentFilterElement& e, std::size_t index, std::size_t count) {
  ContentFilterElementResult r;
  if (!known(e.filter_operator)) {
    r.status_code = status::BadFilterOperatorInvalid;
    return r;
  }
  const auto op = static_cast<Op>(e.filter_operator);
  const auto arity = arity_of(op);
  if (!arity) {
    r.status_code = status::BadFilterOperatorUnsupported;
    return r;
  }
  if (e.filter_operands.size() < arity->min || e.filter_operands.size() > arity->max) {
    r.status_code = status::BadFilterOperandCountMismatch;
    return r;
  }
  bool bad = false;
  std::vector<StatusCode> codes;
  for (std::size_t k = 0; k < e.filter_operands.size(); ++k) {
    StatusCode c = check_operand(e.filter_operands[k], index, count);
    const auto* literal = e.filter_operands[k].as<LiteralOperand>();
    // OfType names a type, Cast a data type, by a literal NodeId.
    const bool needs_node = (op == Op::OfType && k == 0) || (op == Op::Cast && k == 1);
    // This overrides the Good that check_operand gives to a field operand or to a literal of some
    // other type.
    if (needs_node && (!literal || !literal->value.get<NodeId>())) c = status::BadFilterOperandInvalid;
    bad = bad || c != status::Good;
    codes.push_back(c);
  }
  if (bad) {
    r.status_code = status::BadFilterOperandInvalid;
    // Once one operand is bad, the codes of all are reported, good ones included, so that each
    // code stands at its operand's position.
    r.operand_status_codes = Array<StatusCode>(std::move(codes));
  }
  return r;
}

Variant boolean(bool b) { return Variant(BuiltinType::Boolean, b); }

// Only a Boolean has a truth value: an Int32 of 1 is as unknown as a null.
std::optional<bool> truth(const Variant& v) {
  if (const auto* b = v.get<bool>()) return *b;
  return std::nullopt;
}

// An integer operand's bits, sign-extended; none for any other value.
std::optional<std::uint64_t> bits_of(const Variant& v) {
  if (v.is_array || v.values.empty()) return std::nullopt;
  return std::visit(
      [](const auto& x) -> std::optional<std::uint64_t> {
        using T = std::decay_t<decltype(x)>;
        // bool is an integral type in C++ and has to be kept out by name. An Int16 of -1 comes out
        // with all 64 bits set.
        if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>)
          return static_cast<std::uint64_t>(static_cast<std::conditional_t<std::is_signed_v<T>, std::int64_t, std::uint64_t>>(x));
        else return std::nullopt;
      },
      v.scalar());
}

bool is_text(const Variant& v) { return !v.is_array && (v.get<String>() || v.get<LocalizedText>()); }
// Requires is_text(v); with neither type present the second get would leave nothing to
// dereference.
std::string_view text_of(const Variant& v) {
  if (const auto* s = v.get<String>()) return s->view();
  return v.get<LocalizedText>()->text.view();
}

// Evaluates one clause against one event. It keeps references to its arguments, so it must not
// outlive the call that made it.
class Evaluation {
 public:
  Evaluation(const ContentFilter& where, const EventRecord& event, const TypeTree& types)
      : where_(where), event_(event), types_(types) {}

  // Every element from the last to the first: an element operand only names a later element,
  // so each is evaluated once, whatever the clause shares between its elements.
  Variant first() {
    values_.assign(where_.elements.size(), Variant());
    // The test comes before the decrement, so the unsigned index does not wrap: three elements are
    // visited as 2, 1, 0.
    for (std::size_t i = where_.elements.size(); i-- > 0;) values_[i] = element(i);
    return values_.empty() ? Variant() : values_[0];
  }

 private:
  Variant element(std::size_t index) {
    const auto& e = where_.elements[index];
    if (!known(e.filter_operator)) return Variant();
    const auto op = static_cast<Op>(e.filter_operator);
    const auto arity = arity_of(op);
    const auto& operands = e.filter_operands;
    if (!arity || operands.size() < arity->min || operands.size() > arity->max) return Variant();
    auto value = [&](std::size_t k) { return operand(operands[k], index); };
    // A null operand gives null, not false, so a Not around the comparison stays null and does not
    // pass. Two present values that cannot be compared are unordered, which fails every accept
    // test: Equals of a String and an Int32 is false, and Not of it is true.
    auto compared = [&](auto accept) -> Variant {
      const auto a = value(0), b = value(1);
      if (a.is_null() || b.is_null()) return Variant();
      return boolean(accept(compare_operands(a, b)));
    };
    switch (op) {
      case Op::Equals: return compared([](auto o) { return o == 0; });
      case Op::GreaterThan: return compared([](auto o) { return o > 0; });
      case Op::LessThan: return compared([](auto o) { return o < 0; });
      case Op::GreaterThanOrEqual: return compared([](auto o) { return o >= 0; });
      case Op::LessThanOrEqual: return compared([](auto o) { return o <= 0; });
      case Op::IsNull: return boolean(value(0).is_null());
      case Op::Like: {
        const auto a = value(0), pattern = value(1);
        // Numbers are not turned into text for Like; they give null.
        if (!is_text(a) || !is_text(pattern)) return Variant();
        return boolean(like_matches(text_of(a), text_of(pattern)));
      }
      case Op::Not: {
        const auto a = truth(value(0));
        return a ? boolean(!*a) : Variant();
      }
      case Op::Between: {
        const auto a = value(0), low = value(1), high = value(2);
        if (a.is_null() || low.is_null() || high.is_null()) return Variant();
        // Both bounds are included, so 5 lies between 5 and 10. A bound that cannot be compared
        // with the value makes the result false.
        return boolean(compare_operands(a, low) >= 0 && compare_operands(a, high) <= 0);
      }
      case Op::InList: {
        const auto a = value(0);
        if (a.is_null()) return Variant();
        // A null entry is unordered and simply does not match: 3 in the list null, 3 is true, and
        // 4 in the same list is false, not null. Entries after the first match are not read.
        for (std::size_t k = 1; k < operands.size(); ++k)
          if (compare_operands(a, value(k)) == 0) return boolean(true);
        return boolean(false);
      }
      case Op::And: {
        const auto a = truth(value(0)), b = truth(value(1));
        // One false settles the result even when the other side is unknown: false with null is
        // false, but true with null is null.
        if ((a && !*a) || (b && !*b)) return boolean(false);
        return a && b ? boolean(true) : Variant();
      }
      case Op::Or: {
        const auto a = truth(value(0)), b = truth(value(1));
        // The mirror of And: true with null is true, false with null is null.
        if ((a && *a) || (b && *b)) return boolean(true);
        return a && b ? boolean(false) : Variant();
      }
      case Op::Cast: {
        const auto a = value(0), target = value(1);
        const auto* type = target.get<NodeId>();
        if (a.is_null() || !type) return Variant();
        // A data type without a built-in type gives null, as does a failed conversion. A value
        // already of the target type is returned unchanged.
        const auto builtin = builtin_of_data_type(*type);
        if (builtin == BuiltinType::Null) return Variant();
        if (builtin == a.type) return a;
        return convert_variant(a, builtin).value_or(Variant());
      }
      case Op::BitwiseAnd: case Op::BitwiseOr: {
        const auto a = value(0), b = value(1);
        const auto x = bits_of(a), y = bits_of(b);
        if (!x || !y) return Variant();
        // The result is 64 bits wide whatever the operands were: the Bytes 12 and 10 under
        // BitwiseAnd give an Int64 of 8. With a UInt64 on either side it is a UInt64, so that the
        // top bit is not read as a sign.
        const std::uint64_t r = op == Op::BitwiseAnd ? (*x & *y) : (*x | *y);
        if (a.type == BuiltinType::UInt64 || b.type == BuiltinType::UInt64) return Variant(BuiltinType::UInt64, r);
        return Variant(BuiltinType::Int64, static_cast<std::int64_t>(r));
      }
      case Op::OfType: {
        const auto* literal = operands[0].as<LiteralOperand>();
        const auto* type = literal ? literal->value.get<NodeId>() : nullptr;
        // The type is read straight from the literal, and anything but a literal NodeId gives
        // false, not null.
        return boolean(type && types_.is_subtype(event_.event_type(), *type));
      }
      default: return Variant();
    }
  }

  Variant operand(const ExtensionObject& o, std::size_t index) {
    if (const auto* literal = o.as<LiteralOperand>()) return literal->value;
    if (const auto* simple = o.as<SimpleAttributeOperand>()) return event_.select_field(*simple);
    // Elements up to this one have not been computed yet, and an index past the end would read
    // outside values_.
    if (const auto* e = o.as<ElementOperand>(); e && e->index > index && e->index < values_.size())
      return values_[e->index];
    return Variant();
  }

  const ContentFilter& where_;
  const EventRecord& event_;
  const TypeTree& types_;
  std::vector<Variant> values_;
};

}  // namespace

ContentFilterResult check_where_clause(const ContentFilter& where) {
  ContentFilterResult result;
  const auto count = where.elements.size();
  for (std::size_t i = 0; i < count; ++i) result.element_results.push_back(check_element(where.elements[i], i, count));
  return result;
}

StatusCode where_clause_status(const ContentFilterResult& result) {
  StatusCode out = status::Good;
  for (const auto& r : result.element_results) {
    // Returning at once gives an unsupported operator precedence, even when an invalid element was
    // found before it.
    if (r.status_code == status::BadFilterOperatorUnsupported) return status::BadMonitoredItemFilterUnsupported;
    if (r.status_code != status::Good) out = status::BadMonitoredItemFilterInvalid;
  }
  return out;
}

bool where_passes(const ContentFilter& where, const EventRecord& event, const TypeTree& types) {
  if (where.elements.empty()) return true;
  const auto result = Evaluation(where, event, types).first();
  const auto* b = result.get<bool>();
  // A first element that yields some other type, such as the integer of a BitwiseAnd, does not
  // pass either.
  return b && *b;
}

}  // namespace ua::server
