#pragma once
// What the MQTT views, menus and actions ask of the front end while they draw: the request
// list that handle_ui_requests carries out in order before the frame ends.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "korv/records.hpp"
#include "mqtt/engine/commands.hpp"
#include "actions/open_publish.hpp"
#include "views/page_state.hpp"

namespace mqtt::ui {

namespace ui_request {
struct OpenPage {
  std::optional<PagePreset> preset;
  std::string connection;
  PageKind page = PageKind::session;
};
struct OpenTopicMap {
  std::string map;
};
struct OpenPublishDialog {
  OpenPublish publish;
};
struct OpenRebirthDialog {
  std::string connection;
  std::string node;
  std::optional<std::string> group;  // none: the first edge node of that id, whatever its group
};
struct Engine {
  mqtt::engine::MqttEngineCommand command;
};
struct Notice {
  std::string title;
  std::string body;
  std::string glyph;
};
struct OpenInDecoder {
  std::string format;
  std::vector<std::uint8_t> bytes;
};
// A request passed on to the shell: the side view to show.
struct WorkbenchByte {
  korv::SideView view = korv::SideView::explorer;
};
struct SetNotation {
  PayloadView notation = PayloadView::decoded;
};
struct EditConnection {
  std::string connection;
};
struct OpenSubscribeDialog {
  std::string connection;
};
struct ForgetSubscription {
  std::string connection;
  std::string filter;
};
struct StartSimulator {};
struct TagFromTopic {
  std::string connection;
  std::string topic;
};
}  // namespace ui_request

using MqttUiRequest =
    std::variant<ui_request::OpenPage, ui_request::OpenTopicMap, ui_request::OpenPublishDialog,
                 ui_request::OpenRebirthDialog, ui_request::Engine, ui_request::Notice, ui_request::OpenInDecoder,
                 ui_request::WorkbenchByte, ui_request::SetNotation, ui_request::EditConnection,
                 ui_request::OpenSubscribeDialog, ui_request::ForgetSubscription, ui_request::StartSimulator,
                 ui_request::TagFromTopic>;

}  // namespace mqtt::ui
