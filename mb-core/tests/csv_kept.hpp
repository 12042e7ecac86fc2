#pragma once
// What a map CSV round trip keeps of a register, for the tests that write a map as CSV and read
// it back.
#include "mb/map.hpp"

namespace mb_test {

// The register without the parts the CSV has no column for.
inline mb::MapRegister csv_kept(mb::MapRegister r) {
  r.step.reset();
  mb::RegisterExtras kept;
  kept.sentinel = r.extras->sentinel;
  r.extras = kept;
  return r;
}

}  // namespace mb_test
