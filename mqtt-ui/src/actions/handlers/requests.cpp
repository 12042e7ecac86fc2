// Carrying out the requests of the MQTT views, menus and actions.
#include <algorithm>

#include <fmt/format.h>

#include "korv/text/unicode.hpp"
#include "module/mqtt_module.hpp"
#include "mqtt/engine/queries.hpp"
#include "mqtt/sparkplug/topic.hpp"
#include "mqtt/sparkplug/value.hpp"
#include "tags/tag_address.hpp"
#include "views/common/glyph.hpp"
#include "korv/overloaded.hpp"

namespace mqtt::ui {
namespace {

// Carries out queued UI requests. handle_ui_requests visits them in list order, and each one
// changes module state, sends an engine command or appends requests for the shell. Dialogs open by
// assigning dialog_, so a later dialog request in the same list replaces an earlier one.
// open_publish works out what the publish dialog starts with, and push_topic_tag turns a topic
// into a tag draft. Whatever they need from the shared model is copied out inside a read callback,
// since references into it must not be kept afterwards.
bool is_command_topic(std::string_view topic) {
  auto t = mqtt::sparkplug::parse_sparkplug_topic(topic);
  using T = mqtt::sparkplug::SparkplugMessageType;
  return t && t->shape != mqtt::sparkplug::SparkplugTopic::Shape::State &&
         (t->message_type == T::NCMD || t->message_type == T::DCMD);
}

// The metric a device command opens with: the first metric of the device's birth that the
// form can type (a number, a Boolean or a text), with its datatype and latest value; none
// when the session saw no birth of the device.
std::optional<PublishMetric> device_birth_metric(const mqtt::engine::MqttSharedModel& m, std::string_view connection,
                                                 std::string_view topic) {
  const auto t = mqtt::sparkplug::parse_sparkplug_topic(topic);
  // A node command has no device part and ends here, as does a topic that does not parse.
  if (!t || !t->device) return std::nullopt;
  const auto* s = mqtt::engine::find_session_by_id(m.sessions, connection);
  if (!s) return std::nullopt;
  const auto* node = mqtt::engine::find_sparkplug_node(s->sparkplug, t->group, t->edge_node);
  if (!node) return std::nullopt;
  const auto device = node->devices.find(*t->device);
  if (device == node->devices.end()) return std::nullopt;
  using V = mqtt::sparkplug::SparkplugValue;
  for (const auto& metric : device->second.metrics) {
    const auto& value = metric.latest.value;
    // Datatype and value are both dereferenced below, so a metric lacking either is passed over
    // and the search goes on.
    if (!metric.datatype || !value) continue;
    // The kind of the latest value decides whether a metric qualifies, not its declared datatype.
    switch (value->kind()) {
      case V::Int: case V::UInt: case V::Float: case V::Double: case V::Boolean: case V::String:
        return PublishMetric{metric.name, *metric.datatype, mqtt::sparkplug::value_own_text(*value), *metric.datatype};
      default: break;
    }
  }
  return std::nullopt;
}

}  // namespace

void MqttModule::open_publish(const OpenPublish& request) {
  const MqttProfile* p = find_profile(request.connection);
  // An unknown or read-only connection leaves dialog_ untouched. The menu hides Publish for
  // read-only profiles too, but requests also reach this method by other ways, so the check has to
  // stay here.
  if (!p || p->safety == SafetyLevel::read_only) return;
  PublishDialogState state;
  state.connection = request.connection;
  state.topic = request.topic.value_or("");
  const bool command = is_command_topic(state.topic);
  // A payload in the request wins, even an empty one. Otherwise a command topic gets a metric
  // further down, and a plain topic starts from the last message seen on it.
  if (request.payload) {
    state.payload = *request.payload;
  } else if (!command && !state.topic.empty()) {
    state.payload = read([&](const mqtt::engine::MqttSharedModel& m) -> std::string {
      const auto* s = mqtt::engine::find_session_by_id(m.sessions, request.connection);
      if (!s) return {};
      auto it = s->topics.find(state.topic);
      // No topic record, no last message or a non-zero cut leaves the payload empty.
      if (it == s->topics.end() || !it->second.last || it->second.last->cut > 0) return {};
      // The view points into the message held by the model, so it is valid only inside this
      // callback; the return makes the copy. Bytes that are not valid UTF-8 give an empty payload,
      // which keeps the field text.
      const std::string_view text(reinterpret_cast<const char*>(it->second.last->payload.data()), it->second.last->payload.size());
      return korv::text::is_valid_utf8(text) ? std::string(text) : std::string();
    });
  }
  // A device command takes its metric from the device's birth and falls back to the fixed
  // "setpoint" one when there is no usable birth metric.
  if (command) {
    if (state.topic.find("/NCMD/") != std::string::npos) state.metric = PublishMetric{"Node Control/Rebirth", 11, "true"};
    else
      state.metric = read([&](const mqtt::engine::MqttSharedModel& m) { return device_birth_metric(m, request.connection, state.topic); })
                         .value_or(PublishMetric{"setpoint", 9, "-18.0"});
  }
  // A QoS in the request wins; otherwise commands get 0 and other topics 1. The target of
  // sample_dcmd_target has qos_given set and qos 1, so it opens with 1 although its topic is a
  // command.
  state.qos = request.qos_given ? request.qos : command ? 0 : 1;
  state.retain = request.retain;
  state.clear_retained = request.clear_retained;
  dialog_ = std::move(state);
}

// Adds the first of the session's choices on the topic (a JSON member, a metric), else the
// whole payload; nothing without a session.
void MqttModule::push_topic_tag(std::vector<korv::WorkbenchRequest>& shell, const std::string& connection,
                                const std::string& topic) const {
  auto draft = read([&](const mqtt::engine::MqttSharedModel& m) -> std::optional<korv::TagDraft> {
    const auto* s = mqtt::engine::find_session_by_id(m.sessions, connection);
    if (!s) return std::nullopt;
    for (auto& c : session_address_choices(*s, connection)) {
      const auto* a = std::get_if<korv::MqttAddress>(&c.address.value);
      if (a && a->topic == topic) return std::move(c);
    }
    // The tag is named after the last topic level: "cold/line-a/cmd/compressor-c2" gives
    // "compressor-c2". A topic without a slash is used whole.
    const auto slash = topic.rfind('/');
    korv::TagDraft payload;
    payload.connection = connection;
    payload.address = korv::TagAddress{korv::MqttAddress(topic)};
    payload.name = slash == std::string::npos ? topic : topic.substr(slash + 1);
    payload.detail = "payload";
    return payload;
  });
  if (draft) shell.push_back(korv::request::AddTag{std::move(*draft)});
}

void MqttModule::handle_ui_requests(std::vector<korv::WorkbenchRequest>& shell, std::vector<MqttUiRequest>& list) {
  std::vector<MqttUiRequest> taken;
  // The swap empties the caller's list before anything runs, so no request is carried out twice if
  // the list is used again. The handlers may then move strings and bytes out of taken.
  taken.swap(list);
  for (auto& request : taken) {
    std::visit(
        korv::overloaded{
            [&](ui_request::OpenPage& r) {
              if (r.preset) apply_preset(page_state(r.connection, r.page), *r.preset);
              // Opening a page of a known offline connection also connects it. The result is
              // dropped on purpose of the cast, and the tab opens whether or not the connect
              // succeeds.
              if (connection_status(r.connection) == korv::ConnStatus::offline && find_profile(r.connection)) {
                auto_connect_ids_.insert(r.connection);
                (void)connect_profile(r.connection);
              }
              korv::push_open_tab(shell, mqtt_page_key(r.page, r.connection));
            },
            [&](ui_request::OpenTopicMap& r) {
              korv::TabRef tab = korv::TabRef::make("map");
              tab.item = r.map;
              tab.kind = korv::kind_mqtt;
              korv::push_open_tab(shell, std::move(tab));
            },
            [&](ui_request::OpenPublishDialog& r) { open_publish(r.publish); },
            [&](ui_request::OpenRebirthDialog& r) {
              const MqttProfile* p = find_profile(r.connection);
              // This return leaves only the lambda; the requests after this one are still carried
              // out.
              if (!p || p->safety == SafetyLevel::read_only) return;
              auto found = read([&](const mqtt::engine::MqttSharedModel& m) -> std::optional<std::pair<std::string, std::string>> {
                const auto* s = mqtt::engine::find_session_by_id(m.sessions, r.connection);
                if (!s) return std::nullopt;
                for (const auto& [key, node] : s->sparkplug.nodes)
                  if (key.second == r.node && (!r.group || key.first == *r.group)) return key;
                return std::nullopt;
              });
              if (found) dialog_ = rebirth_dialog_state(r.connection, found->first, found->second);
            },
            [&](ui_request::Engine& r) { send(std::move(r.command)); },
            [&](ui_request::Notice& r) {
              shell.push_back(korv::request::Notice{std::move(r.title), std::move(r.body), std::move(r.glyph),
                                                    korv::ToastKind::by_glyph});
            },
            [&](ui_request::OpenInDecoder& r) {
              shell.push_back(korv::request::OpenDecoder{std::move(r.format), std::move(r.bytes)});
            },
            [&](ui_request::WorkbenchByte& r) { shell.emplace_back(std::in_place_type<korv::request::ShowSideView>, r.view); },
            [&](ui_request::SetNotation& r) { notation_ = r.notation; },
            [&](ui_request::EditConnection& r) { open_connection_dialog(r.connection, std::nullopt); },
            [&](ui_request::OpenSubscribeDialog& r) {
              const MqttProfile* p = find_profile(r.connection);
              if (p && p->safety != SafetyLevel::read_only) dialog_ = subscribe_dialog_state(r.connection);
            },
            [&](ui_request::ForgetSubscription& r) {
              const MqttProfile* p = find_profile(r.connection);
              if (!p) return;
              // The change is made on a clone that then replaces the whole entry, so the profile p
              // points to is not edited in place.
              MqttProfile copy = clone_connection_profile(*p);
              // Duplicates go too: each subscription with this exact filter is erased. The
              // comparison is on text, so a wildcard filter does not remove the filters it would
              // cover.
              std::erase_if(copy.subs, [&](const Sub& s) { return s.filter == r.filter; });
              // find_profile may know an id that profiles_ does not hold; the changed copy is then
              // appended, so that save_profiles has it to write.
              auto slot = std::find_if(profiles_.begin(), profiles_.end(), [&](const MqttProfile& x) { return x.id == r.connection; });
              if (slot != profiles_.end()) *slot = std::move(copy);
              else profiles_.push_back(std::move(copy));
              if (auto saved = save_profiles(); !saved)
                shell.push_back(korv::request::Notice{"Not saved", saved.error(), MQ_GLYPH("circle-x"), korv::ToastKind::by_glyph});
            },
            [&](ui_request::StartSimulator&) { start_bench_simulator(shell); },
            [&](ui_request::TagFromTopic& r) {
              push_topic_tag(shell, r.connection, r.topic);
            },
        },
        request);
  }
}

}  // namespace mqtt::ui
