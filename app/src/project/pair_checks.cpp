// The project's pairs checked against the live values of their tags.
#include "app.hpp"
#include "fusion/gateway.hpp"

namespace korvel {

std::vector<korv::PairCheckEntry> App::collect_pair_checks() {
  return fusion::collect_pair_check_entries(*this);
}

}  // namespace korvel
