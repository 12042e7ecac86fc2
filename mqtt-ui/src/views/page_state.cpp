/*
 * Creates, identifies and changes the variant that holds the view state of one page. The
 * alternative the variant holds is what tells which page it belongs to, so default_page_state and
 * page_kind_of must stay inverses: the default state for a kind has to report that same kind.
 * apply_preset relies on this to turn down a preset for another page before it touches a field.
 */
#include "views/page_state.hpp"

#include "korv/overloaded.hpp"

namespace mqtt::ui {

PageState default_page_state(PageKind kind) {
  switch (kind) {
    case PageKind::topics: return TopicsPageState{};
    case PageKind::sparkplug: return SparkplugPageState{};
    case PageKind::packets: return PacketsViewState{};
    case PageKind::subs: return SubsPageState{};
    case PageKind::sim: return SimPageState{};
    case PageKind::map: return MapPageState{};
    // Goes on to the return after the switch, which also serves a value outside the enumerators,
    // so there is a state on every path.
    case PageKind::session: break;
  }
  return SessionPageState{};
}

PageKind page_kind_of(const PageState& state) {
  // There is no catch-all lambda, so a new alternative in PageState does not compile until it is
  // given its kind here.
  return std::visit(korv::overloaded{
                        [](const SessionPageState&) { return PageKind::session; },
                        [](const TopicsPageState&) { return PageKind::topics; },
                        [](const SparkplugPageState&) { return PageKind::sparkplug; },
                        [](const PacketsViewState&) { return PageKind::packets; },
                        [](const SubsPageState&) { return PageKind::subs; },
                        [](const SimPageState&) { return PageKind::sim; },
                        [](const MapPageState&) { return PageKind::map; },
                    },
                    state);
}

bool apply_preset(PageState& state, const PagePreset& preset) {
  if (page_kind_of(state) != preset.page) return false;
  return std::visit(
      korv::overloaded{
          [](SessionPageState&) { return false; },
          [](SimPageState&) { return false; },
          [&](PacketsViewState& p) {
            // Without a number the other filters stay as they are; with one, the pause, the group
            // and the problems filter are lifted so that they do not keep the requested packet out
            // of the grid.
            if (!preset.number) {
              p.topic = preset.text;
              p.selected.reset();
            } else {
              p.selected = *preset.number;
              p.topic = preset.text.empty() ? std::nullopt : std::optional<std::string>(preset.text);
              p.paused_at.reset();
              p.group = PacketGroup::all;
              p.problems_only = false;
            }
            // Reset in both cases, because the field chosen in the inspector belonged to the
            // packet shown before.
            p.inspector_state.field.reset();
            return true;
          },
          [&](TopicsPageState& t) {
            t.filter.clear();
            t.selected = preset.text;
            // The slash is required: "$SYS/broker/uptime" picks the system segment, while a bare
            // "$SYS" stays in segment_all.
            t.segment = preset.text.size() > 4 && preset.text.starts_with("$SYS/") ? segment_sys : segment_all;
            return true;
          },
          [&](SparkplugPageState& s) {
            s.selected = preset.text;
            return true;
          },
          [&](SubsPageState& s) {
            // 0 is no Subscription Identifier: it selects the first row.
            const std::uint64_t id = preset.number.value_or(0);
            // The upper bound keeps the cast from wrapping: 4294967296 would become 0 as a 32-bit
            // id, so it clears the selection instead.
            if (id > 0 && id <= 0xFFFFFFFFu) s.selected_id = static_cast<std::uint32_t>(id);
            else s.selected_id.reset();
            s.selected_filter.reset();
            return true;
          },
          [&](MapPageState& m) {
            m.selected = preset.number.value_or(0);
            return true;
          },
      },
      state);
}

}  // namespace mqtt::ui
