#include "standin/pages.hpp"

#include <fmt/format.h>

#include "korv/text/durations.hpp"
#include "proto/glyph.hpp"
#include "vantry/popups.hpp"
#include "vantry/text.hpp"
#include "vantry/theme.hpp"

namespace mqtt::ui {

void draw_page_standin(std::string_view glyph, std::string_view page, std::string_view name) {
  vantry::kit_empty_state(glyph, fmt::format("{} \xC2\xB7 {}", page, name), "This page is not built yet.");
}

void draw_recording_standin(std::string_view name, const RecordedSession& session) {
  const auto& r = session.recording;
  draw_page_standin(MQ_GLYPH("circle-dot"), "Recording", name);
  vantry::kit_paragraph(fmt::format("{} packets \xC2\xB7 {} values \xC2\xB7 {} events", korv::group_digits(r.packets.size()),
                                    korv::group_digits(r.value_rows), korv::group_digits(r.events.size())),
                        vantry::proportional(13), vantry::kit_theme()[vantry::Role::text_muted]);
}

}  // namespace mqtt::ui
