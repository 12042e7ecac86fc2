#pragma once
// The title and glyph each MQTT page shows on its tab and in the breadcrumbs.
#include <string>

#include "views/page_key.hpp"

namespace mqtt::ui {

struct PageLabel {
  const char* label;
  std::string glyph;
};

// "Session" plug, "Topics" rss, "Sparkplug" radio-tower, "Packets" arrow-left-right,
// "Subscriptions" list-filter, "Simulator" flask-conical, "Topic map" file-braces.
PageLabel page_label(PageKind kind);

}  // namespace mqtt::ui
