#pragma once
// The trust records of connection tests: by the test's engine connection, the saved connection
// it tests and the thumbprint trusted permanently during the test, kept until the test is saved.
#include <map>
#include <optional>
#include <string>

#include "opc/engine/ids.hpp"

namespace opc::ui {

// A connection test's trust records: the saved connection it tests (none for an unsaved one)
// and the thumbprint trusted permanently during the test, kept until the test is saved.
struct TestTrust {
  std::optional<std::string> profile_id;
  std::optional<std::string> trusted_thumbprint;
};
using TestTrustRecords = std::map<ConnId, TestTrust>;

}  // namespace opc::ui
