#pragma once
// The overload set of lambdas that `std::visit` takes, one call operator per alternative: a
// visit over it that lacks one alternative's lambda does not build.

namespace korv {

template <class... F>
struct overloaded : F... {
  using F::operator()...;
};
template <class... F>
overloaded(F...) -> overloaded<F...>;

}  // namespace korv
