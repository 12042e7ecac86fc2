// A headless frame that draws two controls under one widget id fails the running test, in
// every test binary that draws headless frames. The kit's setter is looked up weakly: a binary
// that draws no headless frame does not link the kit's harness, and then nothing is installed.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace vantry {
using HeadlessFaultHandler = void (*)(std::string_view fault);
[[gnu::weak]] HeadlessFaultHandler set_headless_fault_handler(HeadlessFaultHandler handler);
}  // namespace vantry

extern "C" {
// Named on the link line of every test, so the installer below is in every test binary.
int korvel_test_headless_faults = 0;
}

namespace {

void fail_running_test(std::string_view fault) { ADD_FAILURE() << std::string(fault); }

const bool installed = [] {
  if (vantry::set_headless_fault_handler != nullptr) (void)vantry::set_headless_fault_handler(&fail_running_test);
  return true;
}();

}  // namespace
