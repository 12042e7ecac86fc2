#pragma once
// The overload set of lambdas that `std::visit` takes, one call operator per alternative: a
// visit that misses an alternative does not build.

namespace mqtt::ui {

template <class... F>
struct overloaded : F... {
  using F::operator()...;
};
template <class... F>
overloaded(F...) -> overloaded<F...>;

}  // namespace mqtt::ui
