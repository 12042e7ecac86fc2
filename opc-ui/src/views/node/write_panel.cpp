// The write panel's decision table and its notices.
#include "opc/ui/views/node/write_panel.hpp"

#include <fmt/format.h>

#include "opc/ui/views/node/summary.hpp"

namespace opc::ui {
namespace {

using S = SegmentKind;

WriteDecision refused(WritePanelState state, std::string_view icon, std::vector<NoticeSegment> segments) {
  WriteDecision d;
  d.state = state;
  d.notice = ViewNotice{icon, std::move(segments)};
  return d;
}

std::optional<std::uint8_t> type_id_of(const VariantValue* v) {
  if (v == nullptr) return std::nullopt;
  const std::uint8_t id = value_type_label(*v);
  if (id >= 1 && id <= 12) return id;
  return std::nullopt;
}

}  // namespace

WriteDecision write_panel_decision(const WritePanelInput& in) {
  if (in.guard == 2) {
    return refused(WritePanelState::Hidden, "eye",
                   {{S::Strong, std::string(in.connection_name) + " is read-only."},
                    {S::Plain, " Writes and method calls are hidden for this connection. Change it under Edit "
                               "connection \u203a Safety."}});
  }
  if (in.target == nullptr || std::holds_alternative<WriteTargetPending>(*in.target)) {
    WriteDecision d = refused(WritePanelState::Reading, "", {{S::Plain, "Reading AccessLevel and DataType\u2026"}});
    d.note = "WriteValue \u00b7 AttributeId 13";
    return d;
  }
  if (const auto* failed = std::get_if<TargetFailed>(in.target)) {
    return refused(WritePanelState::Unreadable, "alert-circle",
                   {{S::Strong, "Cannot tell whether this node is writable."}, {S::Plain, " " + failed->message}});
  }
  const WriteAttributes& a = std::get<WriteTargetReady>(*in.target).info;
  if ((a.access_level & 0x02) == 0) {
    return refused(WritePanelState::NotWritable, "eye",
                   {{S::Strong, "Not writable."},
                    {S::Plain, " The node's AccessLevel lacks CurrentWrite. The server would answer "},
                    {S::Code, "Bad_NotWritable"},
                    {S::Plain, "."}});
  }
  if ((a.user_access_level & 0x02) == 0) {
    return refused(WritePanelState::NotForUser, "user-2",
                   {{S::Strong, "Not for this user."},
                    {S::Plain, " The node is writable, but UserAccessLevel for " + std::string(in.login) +
                                   " lacks CurrentWrite. The server would answer "},
                    {S::Code, "Bad_UserAccessDenied"},
                    {S::Plain, "."}});
  }
  auto not_edited = [](std::string reason) {
    return refused(WritePanelState::NotEdited, "info", {{S::Strong, "Not edited here."}, {S::Plain, " " + reason + "."}});
  };
  if (a.value_rank == 0 || a.value_rank > 1) {
    return not_edited(fmt::format("ValueRank {} (a matrix) is not edited here yet", a.value_rank));
  }
  const bool current_array = in.current != nullptr && in.current->as_array() != nullptr;
  const bool array = a.value_rank == 1 || (a.value_rank < -1 && current_array);
  std::optional<std::uint8_t> type;
  if (a.data_type && a.data_type->namespace_index == 0) {
    const auto id = a.data_type->numeric_id();
    if (id && *id >= 1 && *id <= 12) type = static_cast<std::uint8_t>(*id);
  }
  if (!type) type = type_id_of(in.current);
  if (!type) {
    return not_edited(a.data_type ? "DataType " + node_id_index_text(*a.data_type) + " is not edited here yet"
                                  : std::string("The node's DataType is not known"));
  }
  WriteDecision d;
  d.state = WritePanelState::Editable;
  d.type = static_cast<ScalarKind>(*type - 1);
  d.array = array;
  d.note = array ? "array \u00b7 IndexRange" : "WriteValue \u00b7 AttributeId 13";
  return d;
}

}  // namespace opc::ui
