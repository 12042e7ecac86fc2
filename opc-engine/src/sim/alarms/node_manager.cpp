// ConditionRefresh, AddComment, Acknowledge and Confirm for the simulator's two conditions.
#include "opc/engine/sim/alarm_node_manager.hpp"

#include "opc/engine/sim/condition_event.hpp"
#include "opc/engine/sim/values.hpp"
#include "ua/server/status_codes.hpp"

namespace opc::sim {

namespace {

namespace status = ua::status;
using ua::BuiltinType;

constexpr std::uint32_t event_notifier_attribute = 12;
constexpr std::uint32_t condition_refresh = 3875, add_comment = 9029, acknowledge = 9111, confirm = 9113;
const ua::NodeId server_object = ua::NodeId::numeric(2253);
const ua::NodeId condition_type = ua::NodeId::numeric(2782);

class SessionRefresh final : public RefreshTarget {
 public:
  explicit SessionRefresh(std::shared_ptr<ua::server::SessionSubscriptions> record) : record_(std::move(record)) {}
  std::expected<std::vector<std::uint32_t>, ua::StatusCode> event_items(const ua::NodeId&,
                                                                        std::uint32_t subscription) override {
    if (!record_) return std::unexpected(status::BadSessionIdInvalid);
    if (!lock_.owns_lock()) lock_ = record_->lock();
    const auto items = record_->monitored_items(subscription);
    if (!items) return std::unexpected(status::BadSubscriptionIdInvalid);
    std::vector<std::uint32_t> out;
    for (const auto& item : *items)
      if (item.attribute_id == event_notifier_attribute) out.push_back(item.id);
    return out;
  }
  void offer(const ua::NodeId&, std::uint32_t subscription, std::uint32_t item,
             std::span<const std::shared_ptr<const ua::server::EventRecord>> events) override {
    for (const auto& e : events) record_->offer_event(subscription, item, *e);
  }

 private:
  std::shared_ptr<ua::server::SessionSubscriptions> record_;
  std::unique_lock<std::mutex> lock_;
};

enum class RowAction { Comment, Acknowledge, Confirm };

void refresh_call(AlarmBoard& board, const ua::server::RequestContext& ctx, const ua::CallMethodRequest& request,
                  ua::CallMethodResult& result, RefreshTarget* target) {
  const auto& in = request.input_arguments;
  if (in.empty()) {
    result.status_code = status::BadArgumentsMissing;
    return;
  }
  if (in.size() > 1 || !in[0].get<std::uint32_t>()) {
    result.status_code = status::BadInvalidArgument;
    return;
  }
  if (request.object_id != condition_type && request.object_id != server_object) {
    result.status_code = status::BadNodeIdInvalid;
    return;
  }
  const std::uint32_t subscription = *in[0].get<std::uint32_t>();
  std::vector<std::uint32_t> items;
  if (target) {
    auto found = target->event_items(ctx.session_id, subscription);
    if (!found) {
      result.status_code = found.error();
      return;
    }
    items = std::move(*found);
  }
  if (items.empty()) {
    result.status_code = status::BadNothingToDo;
    return;
  }
  std::vector<std::shared_ptr<const ua::server::EventRecord>> conditions;
  {
    std::lock_guard lock(board.mutex);
    for (const auto& row : board.rows)
      if (row.retain) conditions.push_back(alarm_event(board, row));
  }
  std::vector<std::shared_ptr<const ua::server::EventRecord>> events;
  events.push_back(refresh_event(board, false, "ConditionRefresh started for subscription " + std::to_string(subscription)));
  events.insert(events.end(), conditions.begin(), conditions.end());
  events.push_back(refresh_event(
      board, true, "ConditionRefresh finished: " + std::to_string(conditions.size()) + " retained conditions"));
  for (auto item : items) target->offer(ctx.session_id, subscription, item, events);
  result.output_arguments = ua::Array<ua::Variant>();
  result.status_code = status::Good;
}

void row_call(AlarmBoard& board, const ua::server::RequestContext& ctx, const ua::CallMethodRequest& request,
              ua::CallMethodResult& result, RowAction action, ua::server::EventNotification* events) {
  const auto& in = request.input_arguments;
  if (in.size() < 2) {
    result.status_code = status::BadArgumentsMissing;
    return;
  }
  if (in.size() > 2) {
    result.status_code = status::BadTooManyArguments;
    return;
  }
  const bool id_ok = in[0].type == BuiltinType::ByteString && !in[0].is_array;
  const bool comment_ok = in[1].type == BuiltinType::LocalizedText && !in[1].is_array;
  if (!id_ok || !comment_ok) {
    result.input_argument_results = ua::Array<ua::StatusCode>(
        {id_ok ? status::Good : status::BadTypeMismatch, comment_ok ? status::Good : status::BadTypeMismatch});
    result.status_code = status::BadInvalidArgument;
    return;
  }
  const auto* given_id = in[0].get<ua::ByteString>();
  const std::vector<std::uint8_t> given = given_id ? given_id->bytes() : std::vector<std::uint8_t>{};
  const auto* comment_text = in[1].get<ua::LocalizedText>();
  const std::string comment = comment_text ? comment_text->text.str() : std::string();
  const EventId fresh = next_event_id(board);
  std::shared_ptr<ConditionEvent> event;
  {
    std::lock_guard lock(board.mutex);
    AlarmRow* row = nullptr;
    for (auto& r : board.rows)
      if (r.condition_id == request.object_id) row = &r;
    if (!row) {
      result.status_code = status::BadNodeIdUnknown;
      return;
    }
    if (given.size() != row->event_id.size() || !std::equal(given.begin(), given.end(), row->event_id.begin())) {
      result.status_code = status::BadEventIdUnknown;
      return;
    }
    if (action == RowAction::Acknowledge) {
      if (row->acked) {
        result.status_code = status::BadConditionBranchAlreadyAcked;
        return;
      }
      row->acked = true;
    } else if (action == RowAction::Confirm) {
      if (!row->acked) {
        result.status_code = status::BadInvalidState;
        return;
      }
      if (row->confirmed) {
        result.status_code = status::BadConditionBranchAlreadyConfirmed;
        return;
      }
      row->confirmed = true;
    }
    row->comment = comment;
    row->client_user = ctx.user_key;
    row->event_id = fresh;
    row->time = unix_ms_to_date_time(board.clock->wall_ms());
    row->retain = !row->active && row->acked ? !row->confirmed : true;
    event = alarm_event(board, *row);
  }
  result.output_arguments = ua::Array<ua::Variant>();
  result.status_code = status::Good;
  std::optional<ua::NodeId> source;
  {
    std::lock_guard lock(board.mutex);
    for (const auto& r : board.rows)
      if (r.condition_id == request.object_id) source = r.source;
  }
  if (source && events) events->notify_event(*source, std::move(event));
}

}  // namespace

std::unique_ptr<RefreshTarget> session_refresh_target(std::shared_ptr<ua::server::SessionSubscriptions> record) {
  return std::make_unique<SessionRefresh>(std::move(record));
}

std::shared_ptr<ua::server::StandardEvent> refresh_event(AlarmBoard& board, bool end, const std::string& message) {
  namespace et = ua::server::event_types;
  auto e = std::make_shared<ua::server::StandardEvent>(end ? et::refresh_end : et::refresh_start);
  const EventId id = next_event_id(board);
  e->set("EventId",
         ua::Variant(BuiltinType::ByteString, ua::ByteString(std::vector<std::uint8_t>(id.begin(), id.end()))));
  e->set("Message", ua::Variant(BuiltinType::LocalizedText, ua::LocalizedText{ua::String(""), ua::String(message)}));
  const ua::DateTime now = unix_ms_to_date_time(board.clock->wall_ms());
  e->set("Time", ua::Variant(BuiltinType::DateTime, now));
  e->set("ReceiveTime", ua::Variant(BuiltinType::DateTime, now));
  e->set("SourceNode", ua::Variant(BuiltinType::NodeId, server_object));
  e->set("SourceName", ua::Variant(BuiltinType::String, ua::String("Server")));
  e->set("Severity", ua::Variant(BuiltinType::UInt16, std::uint16_t{1}));
  return e;
}

bool AlarmNodeManager::owns_node(const ua::NodeId& id) const {
  const std::uint32_t n = id.ns0_numeric();
  return n == condition_refresh || n == add_comment || n == acknowledge || n == confirm;
}

void AlarmNodeManager::init(ua::server::TypeTree& types, const ua::server::ServerContext&) {
  types.add_property(condition_type, {}, ua::NodeId(board_->namespace_index, ua::String("ConditionId")));
}

void AlarmNodeManager::call_items(const ua::server::RequestContext& ctx, std::span<ua::server::CallItem> items,
                                  RefreshTarget* refresh, ua::server::EventNotification* events) {
  for (auto& item : items) {
    const auto& request = *item.request;
    if (!std::holds_alternative<std::uint32_t>(request.method_id.identifier)) continue;
    switch (request.method_id.ns0_numeric()) {
      case condition_refresh: refresh_call(*board_, ctx, request, *item.result, refresh); break;
      case add_comment: row_call(*board_, ctx, request, *item.result, RowAction::Comment, events); break;
      case acknowledge: row_call(*board_, ctx, request, *item.result, RowAction::Acknowledge, events); break;
      case confirm: row_call(*board_, ctx, request, *item.result, RowAction::Confirm, events); break;
      default: break;
    }
  }
}

asio::awaitable<void> AlarmNodeManager::call(const ua::server::RequestContext& ctx,
                                             std::span<ua::server::CallItem> items) {
  auto refresh = session_refresh_target(ctx.subscriptions);
  auto* events = ctx.events ? ctx.events.get() : context_.events.get();
  call_items(ctx, items, refresh.get(), events);
  co_return;
}

ua::server::NodeManagerBuilder build_alarm_node_manager(std::shared_ptr<AlarmBoard> board) {
  return [board = std::move(board)](const ua::server::ServerContext&) -> std::shared_ptr<ua::server::NodeManager> {
    return std::make_shared<AlarmNodeManager>(board);
  };
}

}  // namespace opc::sim
