#pragma once
// The overload set of lambdas that `std::visit` takes, one call operator per alternative.

namespace opc::ui {

template <class... F>
struct overloaded : F... {
  using F::operator()...;
};
template <class... F>
overloaded(F...) -> overloaded<F...>;

}  // namespace opc::ui
