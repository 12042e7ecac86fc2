/*
 * Drives attribute reads, writes and method calls as small state machines that are polled once per
 * pass: a step posts a request under a fresh id, and a later step looks for the answer by that id
 * and leaves the entry as it is when there is none. All progress lives in WriteCallState, where a
 * target goes from pending to ready or failed, and a confirmed write goes in flight and then
 * finishes. Targets are tied to the session number they were opened on, and writes and calls to
 * the one they were posted on, so a reconnect drops the former and ends the latter. Within a pass,
 * stale targets go first, then requests are opened, then answers are taken.
 */
#include "views/node/write_call_flow.hpp"

#include <bit>
#include <cmath>
#include <cstring>
#include <set>

#include "opc/codec/status_codes.hpp"
#include "opc/engine/failure.hpp"
#include "views/node/write_check.hpp"

namespace opc::ui {
namespace {

constexpr AttributeId attr_description = 5, attr_value = 13, attr_data_type = 14, attr_value_rank = 15,
                      attr_access_level = 17, attr_user_access_level = 18, attr_executable = 21,
                      attr_user_executable = 22;

// The caller must keep the returned id, as the answer is looked up by it.
RequestId post_read(FlowEngine& engine, ConnId conn, NodeId node, std::vector<AttributeId> attributes) {
  const RequestId request = engine.new_request();
  engine.post(cmd::Read{conn, request, {std::move(node)}, std::move(attributes)});
  return request;
}

// The pointer leads into the answer and is good only while that lives. If an attribute occurs
// twice the first one counts; an absent one gives null.
const DataValue* first_result(const ReadValues& answer, AttributeId attribute) {
  for (const AttributeValue& v : answer.values) {
    if (v.attribute == attribute) return &v.value;
  }
  return nullptr;
}

// The scalar of a result that carries a usable value (not Uncertain or Bad).
const WireValue* usable_scalar(const DataValue* value) {
  // The top two bits of a StatusCode hold its severity: 00 Good, 01 Uncertain, 10 Bad. Anything
  // from 0x40000000 up is therefore not Good, and a result without a status counts as Good.
  if (value == nullptr || value->status.value_or(0) >= 0x40000000u || !value->value) return nullptr;
  return value->value->as_scalar();
}

// Gives 0, meaning no access bits, for a missing value or one of another type. Wider integers are
// accepted when they fit a byte: 3 as an Int32 gives 3, but 300 gives 0 instead of being cut to
// 44.
std::uint8_t access_byte(const WireValue* v) {
  if (v == nullptr) return 0;
  if (const auto* b = v->get_if<WireValue::Byte>()) return *b;
  std::optional<std::uint64_t> wide;
  // Sign extension turns a negative number into a huge unsigned one, which then fails the test
  // against 256.
  if (const auto* i = v->get_if<WireValue::Int32>()) wide = static_cast<std::uint64_t>(static_cast<std::int64_t>(*i));
  if (const auto* u = v->get_if<WireValue::UInt32>()) wide = *u;
  return wide && *wide < 256 ? static_cast<std::uint8_t>(*wide) : 0;
}

// The first child named "EURange" (any namespace) in the browse cache, if the node has one.
std::optional<NodeId> eu_range_node(const FlowEngine& engine, ConnId conn, const NodeId& node) {
  // Holds a copy of the id, so nothing points into the model once the read callback has returned.
  std::optional<NodeId> found;
  engine.read([&](const EngineModel& model) {
    const ConnectionRecord* record = model.find(conn);
    const AddressNode* entry = record != nullptr ? record->nodes.find(node) : nullptr;
    if (entry == nullptr) return;
    for (const NodeId& child : entry->children) {
      const AddressNode* c = record->nodes.find(child);
      // A child may be listed without having its own record in the cache; such a child is passed
      // over.
      if (c != nullptr && c->browse_name.name && *c->browse_name.name == "EURange") {
        found = child;
        return;
      }
    }
  });
  return found;
}

// True also when the connection or node is not in the cache. An unbrowsed node may lack its
// children there, and eu_range_node would then miss an existing EURange.
bool browse_needed(const FlowEngine& engine, ConnId conn, const NodeId& node) {
  bool needed = true;
  engine.read([&](const EngineModel& model) {
    const ConnectionRecord* record = model.find(conn);
    const AddressNode* entry = record != nullptr ? record->nodes.find(node) : nullptr;
    needed = entry == nullptr || !entry->browsed;
  });
  return needed;
}

// The payload a target waits for, or why the target failed.
template <class P>
std::expected<const P*, std::string> target_answer(const ResultEntry& answer) {
  // The error is looked at first, then the payload type, so an answer of the wrong kind becomes a
  // failure text of its own. The returned pointer leads into the given entry, which must outlive
  // it.
  if (auto error = outcome_error(answer.outcome)) return std::unexpected(engine_error_text(*error));
  if (const P* payload = outcome_payload<P>(answer.outcome)) return payload;
  return std::unexpected(std::string(unexpected_answer));
}

// Index 0 must stay the pending alternative of both target variants, because the advance functions
// call std::get for it on every key returned here. The keys are copies, so the caller can replace
// targets while going through them.
template <class Map>
std::vector<typename Map::key_type> pending_keys(const Map& map) {
  std::vector<typename Map::key_type> keys;
  for (const auto& [key, target] : map) {
    if (target.index() == 0) keys.push_back(key);
  }
  return keys;
}

MethodDescription description_of(const ReadValues& answer) {
  MethodDescription d;
  if (const DataValue* v = first_result(answer, attr_description); v != nullptr && v->value) {
    if (const WireValue* s = v->value->as_scalar()) {
      // The description is taken from a plain String or a LocalizedText; a null text of either
      // type leaves it unset.
      if (const UaString* text = s->get_if<WireValue::String>(); text != nullptr && *text) d.description = **text;
      if (const auto* lt = s->get_if<WireValue::LocalizedText>(); lt != nullptr && lt->text) d.description = *lt->text;
    }
  }
  // A missing attribute, or one that is not a Boolean, counts as false, so a method is shown as
  // executable only when the server said so.
  auto flag = [&](AttributeId attribute) {
    const DataValue* v = first_result(answer, attribute);
    const WireValue* s = v != nullptr && v->value ? v->value->as_scalar() : nullptr;
    const bool* b = s != nullptr ? s->get_if<WireValue::Boolean>() : nullptr;
    return b != nullptr && *b;
  };
  d.executable = flag(attr_executable);
  d.user_executable = flag(attr_user_executable);
  return d;
}

}  // namespace

// DataType and ValueRank keep the defaults of WriteAttributes when their result is unusable, while
// the two access levels become 0. One bad attribute thus does not spoil the others.
WriteAttributes write_attributes_of(const ReadValues& answer) {
  WriteAttributes info;
  if (const WireValue* v = usable_scalar(first_result(answer, attr_data_type))) {
    if (const NodeId* id = v->get_if<WireValue::NodeId>()) info.data_type = *id;
  }
  if (const WireValue* v = usable_scalar(first_result(answer, attr_value_rank))) {
    if (const auto* i = v->get_if<WireValue::Int32>()) info.value_rank = *i;
    // Some ranks arrive unsigned. Those above the Int32 range are ignored, so 4294967295 does not
    // turn into -1.
    if (const auto* u = v->get_if<WireValue::UInt32>(); u != nullptr && *u < 0x80000000u)
      info.value_rank = static_cast<std::int32_t>(*u);
    if (const auto* b = v->get_if<WireValue::Byte>()) info.value_rank = *b;
  }
  info.access_level = access_byte(usable_scalar(first_result(answer, attr_access_level)));
  info.user_access_level = access_byte(usable_scalar(first_result(answer, attr_user_access_level)));
  return info;
}

std::optional<std::pair<double, double>> eu_range_from_value(const VariantValue& value) {
  const WireValue* scalar = value.as_scalar();
  const auto* boxed = scalar != nullptr ? scalar->get_if<WireValue::ExtensionObject>() : nullptr;
  // Covers both a scalar of another type and an ExtensionObject value that holds no object.
  if (boxed == nullptr || !*boxed) return std::nullopt;
  const ExtensionObject& object = **boxed;
  if (object.body != ExtensionObject::Body::Binary || !object.bytes || object.bytes->size() < 16) return std::nullopt;
  std::uint64_t low_bits = 0, high_bits = 0;
  // The body is two little-endian doubles, low in bytes 0 to 7 and high in bytes 8 to 15. Starting
  // at the last byte of each builds the bits without depending on the host's byte order: 100.0 is
  // sent as 00 00 00 00 00 00 59 40 and becomes 0x4059000000000000.
  for (int i = 7; i >= 0; --i) {
    low_bits = low_bits << 8 | (*object.bytes)[static_cast<std::size_t>(i)];
    high_bits = high_bits << 8 | (*object.bytes)[static_cast<std::size_t>(i) + 8];
  }
  const double low = std::bit_cast<double>(low_bits);
  const double high = std::bit_cast<double>(high_bits);
  // Infinite or NaN bounds are refused, as comparing with them would tell nothing useful. The
  // order of low and high is not checked.
  if (!std::isfinite(low) || !std::isfinite(high)) return std::nullopt;
  return std::pair{low, high};
}

std::string default_input_text(const ArgumentEntry& entry) {
  if (!entry.kind) return {};
  if (entry.kind->array) return {};
  if (entry.kind->kind == WireValue::Boolean) return "false";
  if (entry.kind->kind == WireValue::String) return {};
  return "0";
}

// Compares each connection's live session with the one noted when its targets were opened. If the
// note says 7 and the live one is 9, the write and method targets of that connection are erased.
// Call forms are left alone, so typed input texts outlast a reconnect.
void forget_stale_targets(WriteCallState& state, const FlowEngine& engine) {
  std::set<std::string> connections;
  for (const auto& [key, target] : state.write_targets) connections.insert(key.connection);
  for (const auto& [key, target] : state.method_targets) connections.insert(key.connection);
  for (const std::string& connection : connections) {
    const auto conn = engine.session(connection);
    // Without a live session both the targets and the old note stay, so the comparison takes place
    // when a session is back.
    if (!conn) continue;
    auto seen = state.target_sessions.find(connection);
    if (seen != state.target_sessions.end() && seen->second != conn) {
      std::erase_if(state.write_targets, [&](const auto& entry) { return entry.first.connection == connection; });
      std::erase_if(state.method_targets, [&](const auto& entry) { return entry.first.connection == connection; });
    }
    state.target_sessions[connection] = *conn;
  }
}

namespace {

// Takes the whole request list; each key becomes Failed without a session, else what `open`
// posted for it.
template <class Map, class Open>
void open_targets(WriteCallState& state, std::vector<TargetKey>& requests, Map& targets, FlowEngine& engine, Open open) {
  // The list is emptied up front, so each request is opened once. The clear is needed because a
  // moved-from vector has no guaranteed content.
  std::vector<TargetKey> keys = std::move(requests);
  requests.clear();
  for (TargetKey& key : keys) {
    const auto conn = engine.session(key.connection);
    if (!conn) {
      // Leaves a default note for a connection that has none yet. It differs from the number of a
      // later live session, so forget_stale_targets then drops this failure and the target can be
      // asked for again.
      state.target_sessions.try_emplace(key.connection);
      targets.insert_or_assign(std::move(key), TargetFailed{std::string(no_session_for_server)});
      continue;
    }
    state.target_sessions[key.connection] = *conn;
    // Kept apart from the insertion, because the key is moved there and its node must be read
    // before that. Assigning over an existing entry starts that target afresh.
    auto pending = open(*conn, key.node);
    targets.insert_or_assign(std::move(key), std::move(pending));
  }
}

}  // namespace

void open_write_targets(WriteCallState& state, FlowEngine& engine) {
  open_targets(state, state.write_target_requests, state.write_targets, engine, [&](ConnId conn, const NodeId& node) {
    // When the children are already cached, pending.browse stays empty and advance_write_targets
    // waits for the attributes alone.
    const bool browse = browse_needed(engine, conn, node);
    WriteTargetPending pending;
    pending.attributes =
        post_read(engine, conn, node, {attr_data_type, attr_value_rank, attr_access_level, attr_user_access_level});
    if (browse) {
      pending.browse = engine.new_request();
      engine.post(cmd::Browse{conn, *pending.browse, node});
    }
    return pending;
  });
}

void open_method_targets(WriteCallState& state, FlowEngine& engine) {
  open_targets(state, state.method_target_requests, state.method_targets, engine, [&](ConnId conn, const NodeId& node) {
    MethodTargetPending pending;
    pending.attributes = post_read(engine, conn, node, {attr_description, attr_executable, attr_user_executable});
    // Both requests go out together under separate ids, and their answers may arrive in either
    // order.
    pending.arguments = engine.new_request();
    engine.post(cmd::ReadMethodArguments{conn, pending.arguments, node});
    return pending;
  });
}

// Resolves a target in two stages: first the attributes and any browse, then, if an EURange node
// was found, a read of its Value. An unset pending.info marks the first stage.
void advance_write_targets(WriteCallState& state, FlowEngine& engine) {
  for (const TargetKey& key : pending_keys(state.write_targets)) {
    WriteTarget& target = state.write_targets[key];
    const auto conn = engine.session(key.connection);
    if (!conn) {
      target = TargetFailed{std::string(session_gone)};
      continue;
    }
    auto& pending = std::get<WriteTargetPending>(target);
    if (!pending.info) {
      auto answer = engine.result(pending.attributes);
      if (!answer) continue;
      // The browse is only waited for and its outcome is not examined. If it failed and no EURange
      // is cached, the target still becomes ready, just without a range.
      if (pending.browse && !engine.result(*pending.browse)) continue;
      auto read = target_answer<ReadValues>(*answer);
      if (!read) {
        // Replacing the target destroys the pending part that the reference above names, so
        // nothing may use it after this.
        target = TargetFailed{std::move(read.error())};
        continue;
      }
      WriteAttributes info = write_attributes_of(**read);
      auto range_node = eu_range_node(engine, *conn, key.node);
      if (!range_node) {
        target = WriteTargetReady{std::move(info)};
        continue;
      }
      // Set together with range_read, which moves the target into the second stage; its answer is
      // looked for from the next pass on.
      pending.info = std::move(info);
      pending.range_read = post_read(engine, *conn, std::move(*range_node), {attr_value});
      continue;
    }
    if (!pending.range_read) continue;
    auto answer = engine.result(*pending.range_read);
    if (!answer) continue;
    // Taken out first, because the assignment at the end destroys the pending object that holds
    // it.
    WriteAttributes info = std::move(*pending.info);
    const auto* read = outcome_payload<ReadValues>(answer->outcome);
    // A failed or empty range read does not fail the target; the write goes on without an EURange
    // to compare with.
    if (read != nullptr && !read->values.empty() && read->values.front().value.value) {
      info.eu_range = eu_range_from_value(*read->values.front().value.value);
    }
    target = WriteTargetReady{std::move(info)};
  }
}

// Collects the description and the argument lists separately and builds the ready target once both
// are there. Whichever comes first is kept in the pending part.
void advance_method_targets(WriteCallState& state, FlowEngine& engine) {
  for (const TargetKey& key : pending_keys(state.method_targets)) {
    MethodTarget& target = state.method_targets[key];
    if (!engine.session(key.connection)) {
      target = TargetFailed{std::string(session_gone)};
      continue;
    }
    auto& pending = std::get<MethodTargetPending>(target);
    if (!pending.described) {
      // No early exit when this answer is still out, so that the arguments can be taken in the
      // same pass.
      if (auto answer = engine.result(pending.attributes)) {
        auto read = target_answer<ReadValues>(*answer);
        if (!read) {
          target = TargetFailed{std::move(read.error())};
          continue;
        }
        pending.described = description_of(**read);
      }
    }
    if (!pending.argument_lists) {
      auto answer = engine.result(pending.arguments);
      if (!answer) continue;
      auto arguments = target_answer<MethodArguments>(*answer);
      if (!arguments) {
        target = TargetFailed{std::move(arguments.error())};
        continue;
      }
      // Copied, since the payload is only reachable through a const pointer into the local answer.
      pending.argument_lists = std::pair{(*arguments)->inputs, (*arguments)->outputs};
    }
    if (!pending.described) continue;
    MethodTargetReady ready;
    ready.described = std::move(*pending.described);
    for (MethodArgument& argument : pending.argument_lists->first) {
      // Worked out before the push below, which moves the argument away.
      auto kind = data_type_value_rank_text(argument.data_type, argument.value_rank);
      ready.inputs.push_back({std::move(argument), std::move(kind)});
    }
    ready.outputs = std::move(pending.argument_lists->second);
    CallForm& form = state.call_forms[key];
    // Texts are kept when their number still fits, for example after a reconnect. If a form holds
    // 2 texts and the method now has 3 inputs, all three start from their defaults.
    if (form.input_texts.size() != ready.inputs.size()) {
      form.input_texts.clear();
      for (const ArgumentEntry& entry : ready.inputs) form.input_texts.push_back(default_input_text(entry));
    }
    target = std::move(ready);
  }
}

// Acts only on a Confirmed write and leaves that state on every path, so one confirmation posts at
// most once.
void post_write(WriteCallState& state, FlowEngine& engine, std::chrono::steady_clock::time_point now) {
  if (!state.pending_write || state.pending_write->state != WriteState::Confirmed) return;
  WriteRecord& record = *state.pending_write;
  // With no value there is nothing to send, so the record goes back to Waiting instead of
  // finishing.
  if (!record.value) {
    record.state = WriteState::Waiting;
    return;
  }
  const auto conn = engine.session(record.connection);
  if (!conn) {
    // posted_at stays unset here, so take_write_answer does not touch this record and no history
    // entry is made.
    record.state = WriteState::Finished;
    record.report = {{{{SpanKind::Plain, std::string(no_session_to_write)}}, korv::Tone::danger}};
    return;
  }
  record.request = engine.new_request();
  engine.post(cmd::Write{*conn, record.request, record.node, *record.value, record.index_range, record.read_back});
  // This, not the state, is what tells take_write_answer that an answer is due. It is also the
  // start of the measured duration.
  record.posted_at = now;
  record.posted_on = *conn;
  record.state = WriteState::InFlight;
  record.report = {{{{SpanKind::Plain, "Write to " + record.display_name + "\xE2\x80\xA6"}}, korv::Tone::neutral}};
}

void take_write_answer(WriteCallState& state, FlowEngine& engine, std::chrono::steady_clock::time_point now,
                       std::uint64_t now_ms) {
  if (!state.pending_write || !state.pending_write->posted_at) return;
  WriteRecord& record = *state.pending_write;
  const auto conn = engine.session(record.connection);
  std::optional<WriteOutcome> outcome;
  // A reconnect counts as an end too: a write posted on session 4 is over when the live one is 5,
  // even though the connection has a session again.
  if (!conn || (record.posted_on && *conn != *record.posted_on)) {
    // Its session has gone: no answer will come for this write.
    outcome = write_session_ended(record, now_ms);
  } else {
    auto answer = engine.result(record.request);
    if (!answer) return;
    outcome = judge_write(record, answer->outcome, elapsed_ms(*record.posted_at, now), now_ms);
    // A whole value read back is what the node holds now; a range read back is only part of it.
    const auto* w = outcome_payload<Written>(answer->outcome);
    if (w != nullptr && w->read_back && w->read_back->value && !record.index_range)
      state.read_backs.push_back({record.connection, *conn, record.node, *w->read_back});
  }
  // Cleared so that the same write is not judged again on the next pass, which would add a second
  // history entry and notice.
  record.posted_at.reset();
  record.state = WriteState::Finished;
  record.report = std::move(outcome->report);
  append_write_history(state.write_history, record.connection, std::move(outcome->entry));
  state.notices.push_back(std::move(outcome->notice));
  // Must come last, as the reset destroys the record that the reference names. A close asked for
  // while the write was in flight takes effect here, after its result has reached the history.
  if (state.close_writes_when_done || record.close_when_done) state.pending_write.reset();
}

void post_calls(WriteCallState& state, FlowEngine& engine, std::chrono::steady_clock::time_point now) {
  for (auto& [key, form] : state.call_forms) {
    if (!form.queued) continue;
    // Taken out and cleared before the session check, so a queued call is used up once, whether it
    // can be posted or not.
    CallRequest request = std::move(*form.queued);
    form.queued.reset();
    const auto conn = engine.session(key.connection);
    if (!conn) {
      form.calling = false;
      // Nothing was sent, so the elapsed time is 0 and in_flight stays empty; take_call_answers
      // then passes this form by.
      form.last_result = CallResult{{}, {}, std::string(no_session_to_call), std::nullopt, 0};
      continue;
    }
    const RequestId id = engine.new_request();
    engine.post(cmd::Call{*conn, id, std::move(request.object), key.node, std::move(request.inputs)});
    // The session number is kept with the request so that a reconnect can be told from a slow
    // answer.
    form.in_flight = CallInFlight{id, now, *conn};
  }
  // Runs after the loop and also when the call could not be posted; the form's last_result tells
  // how it went.
  if (state.pending_call && state.pending_call->state == CallConfirmState::Queued)
    state.pending_call->state = CallConfirmState::Done;
}

void take_call_answers(WriteCallState& state, FlowEngine& engine, std::chrono::steady_clock::time_point now) {
  for (auto& [key, form] : state.call_forms) {
    if (!form.in_flight) continue;
    const auto conn = engine.session(key.connection);
    std::optional<ResultEntry> answer;
    // When this is true the answer stays empty, so the chain below has to test it before reading
    // the answer.
    const bool ended = !conn || *conn != form.in_flight->conn;
    if (!ended) {
      answer = engine.result(form.in_flight->request);
      if (!answer) continue;
    }
    // Read before the reset on the next line, which discards the posting time.
    const std::uint64_t elapsed = elapsed_ms(form.in_flight->posted, now);
    form.in_flight.reset();
    form.calling = false;
    const std::string& method = form.method_name;
    if (ended) {
      // Its session has gone: no answer will come for this call.
      form.last_result = CallResult{{}, {}, "The session ended before the server answered.", std::nullopt, elapsed};
      state.notices.push_back({method + " was not called", form.connection_name + " \xC2\xB7 the session ended",
                               "circle-x"});
    } else if (auto error = outcome_error(answer->outcome)) {
      // The engine reported an error instead of a call result, so there are no input results or
      // outputs to keep.
      form.last_result = CallResult{{}, {}, error->message, error->status, elapsed};
      state.notices.push_back({method + " was not called", engine_error_text(*error), "circle-x"});
    } else if (const auto* called = outcome_payload<Called>(answer->outcome)) {
      // Input results and outputs are kept whatever the status, so a refused call can still show
      // which input was at fault.
      form.last_result = CallResult{called->input_results, called->outputs, std::nullopt, called->status, elapsed};
      // The same severity limit as in usable_scalar: Uncertain as well as Bad is announced as
      // refused.
      if (called->status >= 0x40000000u) {
        state.notices.push_back({method + " refused", status_code_text(called->status), "circle-x"});
      } else {
        state.notices.push_back(
            {method + " called", form.connection_name + " \xC2\xB7 " + status_code_text(called->status), "check-circle-2"});
      }
    } else {
      form.last_result = CallResult{{}, {}, std::string(answered_something_else), std::nullopt, elapsed};
      state.notices.push_back({method + " was not called", form.connection_name, "circle-x"});
    }
    // Only the confirmation for this very connection and method is completed; one open for another
    // method stays as it is.
    if (state.pending_call && state.pending_call->connection == key.connection && state.pending_call->method == key.node)
      state.pending_call->state = CallConfirmState::Done;
  }
}

void write_call_flow(WriteCallState& state, FlowEngine& engine, std::chrono::steady_clock::time_point now,
                     std::uint64_t now_ms) {
  // Comes first so that targets from an old session are gone before new requests are opened; run
  // after opening, it would compare with the note that opening has just updated and miss the
  // change.
  forget_stale_targets(state, engine);
  open_write_targets(state, engine);
  open_method_targets(state, engine);
  advance_write_targets(state, engine);
  advance_method_targets(state, engine);
  // Posting comes before taking, so an answer already there can be judged in the same pass.
  post_write(state, engine, now);
  take_write_answer(state, engine, now, now_ms);
  post_calls(state, engine, now);
  take_call_answers(state, engine, now);
}

}  // namespace opc::ui
