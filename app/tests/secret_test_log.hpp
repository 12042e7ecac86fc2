#pragma once
// The log of a secret-store test program: the shared test log capture, by the names these
// tests know it.
#include "korv_test/log_capture.hpp"

namespace secret_test {

using TestLog = korv_test::LogCapture;
using korv_test::count_of;

}  // namespace secret_test
