#pragma once
// The small pieces several OPC UA pages share: the one-line notice of glyph, title and text,
// and a kit button that can be disabled for itself alone.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "korv/severity.hpp"
#include "vantry/buttons.hpp"
#include "vantry/response.hpp"
#include "vantry/theme.hpp"

namespace opc::ui::views {

// A banner's glyph follows its severity: info `info`, warning `alert-triangle`, error `circle-x`.
struct NoticeBanner {
  korv::Severity severity = korv::Severity::info;
  vantry::Color icon_colour;
  std::string title;  // may be empty
  std::string text;
  // The width of what the caller lays out on the banner's right side (its buttons), 0 for
  // none: from 480 pt on the text wraps short of it, by the kit's banner rule.
  float right_side = 0;
};

// The colour a banner of `severity` takes as a rule: link, warning or danger.
vantry::Color notice_banner_colour(korv::Severity severity, const vantry::Palette& theme);

// Draws the body of a notice (the caller paints its box) for a box `box` points wide (the available
// width when not given): 20 pt narrower than that, at least 28 pt high, the text wrapping.
// Returns its rectangle.
ImRect notice_banner(const NoticeBanner& banner, std::optional<float> box = std::nullopt);

// A notice in its full-width frame: the body 12 pt in and 4 pt down, the frame filled with
// `tint` when given and ruled off under it. `beside` draws what stands by the body (given the
// body, the frame's corner and its width) and returns its bottom edge.
void framed_notice(const NoticeBanner& banner, std::optional<vantry::Color> tint,
                   const std::function<float(const ImRect& body, ImVec2 corner, float width)>& beside = {});

// The kit button; when `enabled` is false in an enabled area it is drawn and handled as
// disabled, and the area's enabled state and painter are put back exactly afterwards.
vantry::Response gated_button(bool enabled, const vantry::KitButton& button);

}  // namespace opc::ui::views
