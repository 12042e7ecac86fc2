#include "views/page_state.hpp"

namespace mqtt::ui {

PageState default_page_state(PageKind kind) {
  switch (kind) {
    case PageKind::topics: return TopicsPageState{};
    case PageKind::sparkplug: return SparkplugPageState{};
    case PageKind::packets: return PacketsViewState{};
    case PageKind::subs: return SubsPageState{};
    case PageKind::sim: return SimPageState{};
    case PageKind::map: return MapPageState{};
    case PageKind::session: break;
  }
  return SessionPageState{};
}

bool apply_preset(PageState& state, const PagePreset& preset) {
  switch (preset.kind) {
    case 0:
    case 1:
      if (auto* p = std::get_if<PacketsViewState>(&state)) {
        if (preset.kind == 0) {
          p->topic = preset.text;
          p->selected.reset();
        } else {
          p->selected = preset.number;
          p->topic = preset.text.empty() ? std::nullopt : std::optional<std::string>(preset.text);
          p->paused_at.reset();
          p->group = group_all;
          p->problems_only = false;
        }
        p->inspector_state.field.reset();
        return true;
      }
      return false;
    case 2:
      if (auto* t = std::get_if<TopicsPageState>(&state)) {
        t->filter.clear();
        t->selected = preset.text;
        t->segment = preset.text.size() > 4 && preset.text.starts_with("$SYS/") ? segment_sys : segment_all;
        return true;
      }
      return false;
    case 3:
      if (auto* s = std::get_if<SparkplugPageState>(&state)) {
        s->selected = preset.text;
        return true;
      }
      return false;
    case 5:
      if (auto* s = std::get_if<SubsPageState>(&state)) {
        // 0 is no Subscription Identifier: it selects the first row.
        if (preset.number > 0 && preset.number <= 0xFFFFFFFFu) s->selected_id = static_cast<std::uint32_t>(preset.number);
        else s->selected_id.reset();
        s->selected_filter.reset();
        return true;
      }
      return false;
    case 6:
      if (auto* m = std::get_if<MapPageState>(&state)) {
        m->selected = preset.number;
        return true;
      }
      return false;
    default: return false;
  }
}

}  // namespace mqtt::ui
