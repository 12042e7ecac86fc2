#pragma once
// One note line under a connection row of the explorer, and its neutral constructor.
#include "korv/records.hpp"

namespace korvel {

using korv::row_note;
using korv::RowNote;

}  // namespace korvel
