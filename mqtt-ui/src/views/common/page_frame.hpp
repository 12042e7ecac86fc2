#pragma once
// PageFrame: the frame of a connection's page, with no spacing between its items, that shows
// the disconnected notice in place of the content while the engine has no session for it.
#include "mqtt/engine/records.hpp"
#include "views/common/view_context.hpp"

namespace mqtt::ui {

class PageFrame {
 public:
  // Takes the spacing for the frame and, without a session, draws the notice.
  explicit PageFrame(const MqttViewContext& ctx);
  // Gives the spacing back, on every way out of the page.
  ~PageFrame();
  PageFrame(const PageFrame&) = delete;
  PageFrame& operator=(const PageFrame&) = delete;

  // The session the page draws; none when the notice stands in its place.
  const mqtt::engine::MqttSessionRecord* session() const { return session_; }

 private:
  const mqtt::engine::MqttSessionRecord* session_;
};

}  // namespace mqtt::ui
