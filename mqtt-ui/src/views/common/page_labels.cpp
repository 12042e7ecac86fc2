/*
 * Maps a page kind to its title and glyph through a single switch.
 */
#include "views/common/page_labels.hpp"

#include "views/common/glyph.hpp"

namespace mqtt::ui {

PageLabel page_label(PageKind kind) {
  switch (kind) {
    case PageKind::topics: return {"Topics", MQ_GLYPH("rss")};
    case PageKind::sparkplug: return {"Sparkplug", MQ_GLYPH("radio-tower")};
    case PageKind::packets: return {"Packets", MQ_GLYPH("arrow-left-right")};
    case PageKind::subs: return {"Subscriptions", MQ_GLYPH("list-filter")};
    case PageKind::sim: return {"Simulator", MQ_GLYPH("flask-conical")};
    case PageKind::map: return {"Topic map", MQ_GLYPH("file-braces")};
    case PageKind::session: break;
  }
  // Stands after the switch, not in a case, so a value outside the enumerators still gets a label.
  return {"Session", MQ_GLYPH("plug")};
}

}  // namespace mqtt::ui
