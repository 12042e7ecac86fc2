/*
 * Lists one fixed OPC UA connection and leaves the rest of the behaviour to EmptyFrontEnd; the
 * factory reads nothing from its environment, so each call hands back an equal, independent front
 * end.
 */
#include "stub-ui/front_end.hpp"

#include "korv_test/empty_front_end.hpp"

namespace stub::ui {
namespace {

class StubFrontEnd final : public korv_test::EmptyFrontEnd {
 public:
  korv::ProtocolKind kind() const override { return korv::kind_opcua; }
  std::vector<korv::ConnectionEntry> connections() const override {
    korv::ConnectionEntry e;
    e.id = std::string(connection_id);
    e.name = std::string(connection_name);
    e.initials = "SU";
    e.color = "#3574F0";
    e.kind = korv::kind_opcua;
    return {e};
  }
};

}  // namespace

std::unique_ptr<korv::FrontEnd> make_front_end(const korv::FrontEndEnv&) { return std::make_unique<StubFrontEnd>(); }

}  // namespace stub::ui
