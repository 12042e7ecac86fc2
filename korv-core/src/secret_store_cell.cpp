// The process-wide store's run-once cell.
#include "korv/secrets.hpp"

namespace korv {

const std::shared_ptr<SecretBackend>& SecretStoreCell::get() {
  std::call_once(once_, [this] { store_ = make_(); });
  return store_;
}

}  // namespace korv
