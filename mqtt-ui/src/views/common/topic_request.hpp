#pragma once
// The request that opens a connection's Topics page on one topic.
#include <string_view>

#include "actions/ui_request.hpp"

namespace mqtt::ui {

// The topic selected, and the "$SYS" segment for a "$SYS/" topic, All otherwise.
inline ui_request::OpenPage topics_page_request(std::string_view connection, std::string_view topic) {
  return ui_request::OpenPage{PagePreset{PageKind::topics, std::string(topic)}, std::string(connection), PageKind::topics};
}

}  // namespace mqtt::ui
