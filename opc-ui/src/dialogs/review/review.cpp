// The server certificate review dialog: introduction, changed-certificate callout, thumbprint
// panel, facts, checks, the steps after a decision, and the footer of each state.
#include "dialogs/review/review_dialog.hpp"

#include <imgui.h>

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "dialogs/dialog_frame.hpp"
#include "dialogs/markup.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/response.hpp"
#include "vantry/text.hpp"

namespace opc::ui {

// The backticks and double asterisks are marks for dialog_text_job, which the dialog runs this
// text through: the endpoint becomes code and the request to compare becomes emphasis.
std::string review_introduction(const CertificateReview& review) {
  return fmt::format(
      "The server at `{}` sent a certificate this computer has not seen. **Compare the thumbprint with the one the "
      "server shows itself** (its web page or display) before you trust it.",
      review.endpoint);
}

// Without a recorded thumbprint the answer is false, so a first meeting shows no callout. Both
// texts must be written the same way, since a different length already counts as a change: "ab:cd"
// equals "AB:CD", but "abcd" does not.
bool certificate_changed(const CertificateReview& review) {
  if (!review.previous_thumbprint) return false;
  const std::string& a = *review.previous_thumbprint;
  const std::string& b = review.checks.certificate.sha1;
  if (a.size() != b.size()) return true;
  // The lengths are equal here, so one index serves both strings. The casts matter because
  // std::tolower is undefined for negative char values.
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return true;
  return false;
}

std::string changed_certificate_text(const CertificateReview& review) {
  // A missing and an empty date are treated alike, giving "trusted earlier" instead of "trusted
  // on" with nothing after it.
  const std::string when = review.previous_trusted_on && !review.previous_trusted_on->empty()
                               ? "on " + *review.previous_trusted_on
                               : std::string("earlier");
  return fmt::format(
      "This certificate differs from the one trusted {} (SHA-1 {}). Unless the server was reinstalled or its "
      "certificate renewed, do not trust it.",
      when, review.previous_thumbprint.value_or(""));
}

// Splits at the colons first, then joins the pairs by fours: "AA:BB:CC:DD:EE" gives "AA BB CC DD"
// and "EE". The 20 bytes of a SHA-1 make five groups. Text without a colon comes back as one
// group, and empty text gives none.
std::vector<std::string> thumbprint_groups(std::string_view sha1) {
  std::vector<std::string> pairs;
  std::size_t start = 0;
  // The bound includes the size itself, so after a trailing colon the loop runs once more on an
  // empty rest, which substr allows and the emptiness test drops.
  while (start <= sha1.size()) {
    const std::size_t colon = sha1.find(':', start);
    const std::string_view pair = sha1.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start);
    if (!pair.empty()) pairs.emplace_back(pair);
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  std::vector<std::string> groups;
  for (std::size_t i = 0; i < pairs.size(); i += 4) {
    std::string g;
    // The last group may be short, so the end is clamped to the number of pairs.
    for (std::size_t j = i; j < std::min(i + 4, pairs.size()); ++j) {
      if (j > i) g += ' ';
      g += pairs[j];
    }
    groups.push_back(std::move(g));
  }
  return groups;
}

// Walks the groups with the same arithmetic as the paint loop in thumbprint_panel, because the
// height must be known before anything is painted. Three groups of 100 in a width of 220: the
// second ends at 216 and fits, the third would end at 332 and wraps, so the result is 2.
int thumbprint_line_count(const std::vector<float>& widths, float width) {
  float x = 0;
  int lines = widths.empty() ? 0 : 1;
  for (std::size_t i = 0; i < widths.size(); ++i) {
    // The first group never wraps, even when it is wider than the panel, or an empty line would be
    // counted above it. The half point absorbs rounding in the measured widths.
    if (i > 0 && x + widths[i] > width + 0.5f) {
      ++lines;
      x = 0;
    }
    x += widths[i] + 16;
  }
  return lines;
}

// The labels must stay distinct, because facts_table uses them as the ImGui ids of its rows. The
// ApplicationUri and DNS / IP rows drop out when the certificate has nothing for them; the others
// are listed even with an empty value.
std::vector<FactRow> review_facts(const CertificateText& c) {
  std::vector<FactRow> rows;
  rows.push_back({"Subject", c.subject, ""});
  rows.push_back({"Issuer", c.self_signed ? std::string("self-signed") : c.issuer, ""});
  if (!c.application_uri.empty()) rows.push_back({"ApplicationUri", c.application_uri, "SAN URI"});
  std::string names;
  for (const auto* list : {&c.dns_names, &c.ip_addresses})
    for (const std::string& n : *list) {
      // The separator goes in before every name but the first, across both lists, so DNS names and
      // addresses read as one run.
      if (!names.empty()) names += " \xC2\xB7 ";
      names += n;
    }
  if (!names.empty()) rows.push_back({"DNS / IP", names, ""});
  rows.push_back({"Valid", c.valid_from + " \xE2\x86\x92 " + c.valid_to, ""});
  rows.push_back({"Key", c.key + " \xC2\xB7 " + c.signature_algorithm, ""});
  rows.push_back({"SHA-1", c.sha1, ""});
  rows.push_back({"SHA-256", c.sha256, ""});
  return rows;
}

// The decision picks the set of buttons, and the finished flag and the failure refine it. Each
// button carries the complete ReviewChoice that the dialog returns on a click, so the drawing code
// needs no knowledge of what a button means.
std::vector<ReviewButton> review_buttons(const CertificateReview& review) {
  std::vector<ReviewButton> out;
  if (review.decision == ReviewDecision::Undecided) {
    // Only a Bad check disables the two trust buttons; a Warning leaves them enabled. Reject stays
    // enabled in either case.
    const bool can_trust = !review.any_check_failed();
    out.push_back({"Trust permanently", vantry::ButtonKind::primary, "badge-check", can_trust, false,
                   {ReviewChoiceKind::Trust, true, {}}});
    out.push_back({"Trust for this session", vantry::ButtonKind::secondary, "", can_trust, false,
                   {ReviewChoiceKind::Trust, false, {}}});
    out.push_back({"Reject", vantry::ButtonKind::quiet, "", true, true, {ReviewChoiceKind::Reject, false, {}}});
    return out;
  }
  out.push_back({review.finished ? "Close" : "Hide", vantry::ButtonKind::primary, "", true, false,
                 {ReviewChoiceKind::Dismiss, false, {}}});
  // The test for a saved connection also guards the dereference below. Without one, as the choice
  // would have no connection to name, only Close is offered.
  if (review.finished && review.failure == ReviewFailure::UserTokenRefused && review.connection)
    out.push_back({"Fix credentials", vantry::ButtonKind::secondary, "user-2", true, false,
                   {ReviewChoiceKind::FixCredentials, false, *review.connection}});
  return out;
}

namespace {

// The glyphs the dialog draws, kept for the whole run: views of them stay valid.
constexpr vantry::IconText badge_check = vantry::icon_glyph("badge-check");
constexpr vantry::IconText user_2 = vantry::icon_glyph("user-2");
constexpr vantry::IconText check_glyph = vantry::icon_glyph("check");
constexpr vantry::IconText shield_alert = vantry::icon_glyph("shield-alert");
constexpr vantry::IconText alert_triangle = vantry::icon_glyph("alert-triangle");
constexpr vantry::IconText circle_x = vantry::icon_glyph("circle-x");
constexpr vantry::IconText refresh_cw = vantry::icon_glyph("refresh-cw");
constexpr vantry::IconText check_circle = vantry::icon_glyph("check-circle-2");

// Covers the glyph names that review_buttons uses. Any other name yields an empty view, so a
// button with a new glyph needs its entry here as well.
std::string_view glyph_of(std::string_view name) {
  if (name == "badge-check") return badge_check.view();
  if (name == "user-2") return user_2.view();
  return {};
}

// The groups are laid out and measured before the panel is opened, since both the line count and
// the painting inside need their widths.
void thumbprint_panel(const CertificateReview& review) {
  const vantry::Palette pal = vantry::kit_theme();
  const auto groups = thumbprint_groups(review.checks.certificate.sha1);
  std::vector<vantry::Galley> laid;
  std::vector<float> widths;
  for (const std::string& g : groups) {
    laid.push_back(vantry::kit_layout_plain(g, vantry::kit_font_mono_medium(13.5f), pal[vantry::Role::text]));
    widths.push_back(laid.back().size.x);
  }
  framed_panel(
      [&](float width) {
        // The groups share one font, so the height of the first stands for each line; 16 is used
        // when there is no group.
        const float line = laid.empty() ? 16 : laid.front().size.y;
        const int lines = thumbprint_line_count(widths, width);
        // The 4 points stand between lines only: two lines of 16 take 36, one line takes 16.
        const vantry::Response r = vantry::kit_allocate({width, lines * line + (lines > 1 ? 4.0f * (lines - 1) : 0.0f)},
                                                        ImGui::GetID("##thumbprint"), vantry::Sense::hover);
        const vantry::Painter p = vantry::Painter::window();
        float x = 0, y = 0;
        for (std::size_t i = 0; i < laid.size(); ++i) {
          // This test and the advance by 16 below must stay the same as in thumbprint_line_count.
          // If they differ, groups are painted below the height allocated above, or space is left
          // empty.
          if (i > 0 && x + widths[i] > width + 0.5f) {
            x = 0;
            y += line + 4;
          }
          vantry::paint_galley(p, {r.rect.Min.x + x, r.rect.Min.y + y}, laid[i]);
          x += widths[i] + 16;
        }
      },
      12, 10, pal[vantry::Role::panel]);
}

void facts_table(const CertificateText& certificate) {
  const vantry::Palette pal = vantry::kit_theme();
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  // A group: the rows touch, the table and the body's next item stand 12 apart.
  ImGui::BeginGroup();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 0));
  bool first = true;
  for (const FactRow& row : review_facts(certificate)) {
    vantry::TextJob job;
    job.add(row.value, vantry::monospace(12), pal[vantry::Role::text]);
    // The note joins the same text job, 8 points after the value, so it wraps along with it.
    if (!row.note.empty()) job.add(row.note, vantry::proportional(11), pal[vantry::Role::text_faint], 8);
    // The label column takes 116 points, the same offset at which the value is painted below. The
    // lower bound keeps the wrap width positive in a very narrow window.
    job.wrap_width = std::max(width - 116, 1.0f);
    // A value without spaces (a thumbprint, a URI) breaks where the row ends instead of running on.
    job.break_anywhere = row.value.find(' ') == std::string::npos;
    const vantry::Galley value = vantry::kit_layout(std::move(job));
    const vantry::Galley label = vantry::kit_layout_plain(row.label, vantry::proportional(11), pal[vantry::Role::text_muted]);
    // The 7 points are the 3.5 above the text, used for `top` below, and as much beneath it.
    const float height = std::max(label.size.y, value.size.y) + 7;
    const vantry::Response r = vantry::kit_allocate({width, height}, ImGui::GetID(row.label.c_str()), vantry::Sense::hover);
    const vantry::Painter p = vantry::Painter::window();
    // The dividing line belongs to the upper edge of a row, so the first row goes without and the
    // table has no line at its top.
    if (!first) p.fill_rect(r.rect.Min, {r.rect.Max.x, r.rect.Min.y + 1}, 0, pal[vantry::Role::band]);
    first = false;
    const float top = r.rect.Min.y + 3.5f;
    // A label shorter than its value is centred against it: 14 beside 30 moves down by 8. The
    // clamp keeps a taller label at the top.
    vantry::paint_galley(p, {r.rect.Min.x, top + std::max(value.size.y - label.size.y, 0.0f) / 2}, label);
    vantry::paint_galley(p, {r.rect.Min.x + 116, top}, value);
  }
  // The spacing is restored before the group ends, because EndGroup advances the cursor with the
  // spacing then in force. In the other order the next item would touch the table.
  ImGui::PopStyleVar();
  ImGui::EndGroup();
}

// A row of the check list or the steps, `width` wide: the glyph centred at (7, 8), the text
// from 22.
void glyph_row(std::string_view glyph, vantry::Color colour, vantry::TextJob job, const char* id, float width) {
  width = std::max(width, 1.0f);
  // The text starts at 22, so this much is taken off the width it may fill.
  job.wrap_width = std::max(width - 22, 1.0f);
  const vantry::Galley g = vantry::kit_layout(std::move(job));
  // The minimum of 16 makes room for the glyph, which is 14 high and centred at 8, and so reaches
  // from 1 to 15.
  const vantry::Response r = vantry::kit_allocate({width, std::max(g.size.y, 16.0f)}, ImGui::GetID(id), vantry::Sense::hover);
  const vantry::Painter p = vantry::Painter::window();
  vantry::kit_paint_glyph(p, {r.rect.Min.x + 7, r.rect.Min.y + 8}, glyph, 14, colour);
  vantry::paint_galley(p, {r.rect.Min.x + 22, r.rect.Min.y + 1}, g);
}

void check_list(const CertificateCheckList& checks) {
  const vantry::Palette pal = vantry::kit_theme();
  const float width = ImGui::GetContentRegionAvail().x;
  // A group: the rows stand 5 apart, the list and the body's next item 12.
  ImGui::BeginGroup();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 5));
  for (std::size_t i = 0; i < checks.rows.size(); ++i) {
    const CheckRow& row = checks.rows[i];
    // A good check keeps these defaults; the branches below replace both glyph and colour for the
    // other two states.
    std::string_view glyph = check_glyph.view();
    vantry::Color colour = pal[vantry::Role::success];
    if (row.status == CheckStatus::Warning) {
      // The label is compared as text, so this must match the fixed check name exactly; otherwise
      // the row falls back to the triangle.
      glyph = row.label == "Self-signed" ? shield_alert.view() : alert_triangle.view();
      colour = pal[vantry::Role::warning];
    } else if (row.status == CheckStatus::Bad) {
      glyph = circle_x.view();
      colour = pal[vantry::Role::danger];
    }
    vantry::TextJob job;
    job.add(row.label, vantry::kit_font_medium(12), pal[vantry::Role::text]);
    job.add(" \xC2\xB7 " + row.detail, vantry::proportional(12), pal[vantry::Role::text_muted]);
    // The rows share the id "##check", and the pushed index is what keeps them apart.
    ImGui::PushID(static_cast<int>(i));
    glyph_row(glyph, colour, std::move(job), "##check", width);
    ImGui::PopID();
  }
  ImGui::PopStyleVar();
  ImGui::EndGroup();
}

void steps_panel(const std::vector<ReviewStep>& steps) {
  const vantry::Palette pal = vantry::kit_theme();
  framed_panel(
      [&](float width) {
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 6));
        for (std::size_t i = 0; i < steps.size(); ++i) {
          // A step still pending keeps the refresh glyph in the muted colour until its state
          // becomes Done or Failed.
          std::string_view glyph = refresh_cw.view();
          vantry::Color colour = pal[vantry::Role::text_muted];
          if (steps[i].state == StepState::Done) {
            glyph = check_circle.view();
            colour = pal[vantry::Role::success];
          } else if (steps[i].state == StepState::Failed) {
            glyph = circle_x.view();
            colour = pal[vantry::Role::danger];
          }
          ImGui::PushID(static_cast<int>(i));
          glyph_row(glyph, colour,
                    dialog_text_job(steps[i].text, 12, pal[vantry::Role::text], pal[vantry::Role::text_muted], width - 22),
                    "##step", width);
          ImGui::PopID();
        }
        ImGui::PopStyleVar();
      },
      12, 10, pal[vantry::Role::panel]);
}

// "Reject": the danger-coloured text button of the undecided footer.
bool reject_button(std::string_view label) {
  const vantry::Palette pal = vantry::kit_theme();
  const vantry::Color danger = pal[vantry::Role::danger];
  const vantry::Galley g = vantry::kit_layout_plain(label, vantry::kit_font_medium(13), danger);
  // The 24 points are the 12 on either side of the label; the text is painted 12 in from the left.
  const vantry::Response r =
      vantry::kit_allocate({g.size.x + 24, 30}, ImGui::GetID("##review-reject"), vantry::Sense::click);
  const vantry::Painter p = vantry::Painter::window();
  // The hover fill is painted before the label, or it would lie over the text.
  if (r.hovered) {
    p.fill_rect(r.rect.Min, r.rect.Max, 6, callout_fill(danger, 0.1f));
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  }
  vantry::paint_galley(p, {r.rect.Min.x + 12, r.rect.GetCenter().y - g.size.y / 2}, g);
  return r.clicked;
}

}  // namespace

// Draws from a review it cannot change: a click comes back as the choice, and the caller has to
// act on it and update the review, which then selects the next frame's buttons and steps.
std::optional<ReviewChoice> certificate_review_dialog(const CertificateReview& review, bool& close) {
  const vantry::Palette pal = vantry::kit_theme();
  const vantry::DialogSettings settings =
      dialog_frame_settings("trust", fmt::format("Trust {}?", review.name), vantry::icon_glyph("shield-alert").view(),
                        pal[vantry::Role::danger], 620);
  std::optional<ReviewChoice> choice;
  // Worked out once, ahead of the body, and read by the footer callback below.
  const auto buttons = review_buttons(review);
  const vantry::ModalResponse response = vantry::kit_dialog(
      settings, close,
      [&] {
        const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
        const vantry::Galley intro = vantry::kit_layout(dialog_text_job(
            review_introduction(review), 13, pal[vantry::Role::text], pal[vantry::Role::text_muted], width));
        // Painting does not move the ImGui cursor, so the Dummy of the same height reserves the
        // space. Without it the next item would cover the introduction.
        vantry::paint_galley(vantry::Painter::window(), ImGui::GetCursorScreenPos(), intro);
        ImGui::Dummy({width, intro.size.y});
        if (certificate_changed(review))
          dialog_callout(changed_certificate_text(review), pal[vantry::Role::danger],
                         vantry::icon_glyph("alert-triangle").view(), 0.12f);
        thumbprint_panel(review);
        facts_table(review.checks.certificate);
        // 4 points more between the facts and the checks.
        ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 4);
        check_list(review.checks);
        // The callout explains why the trust buttons are disabled, so it goes away with them once
        // a decision is taken.
        if (review.any_check_failed() && review.decision == ReviewDecision::Undecided)
          dialog_callout(failed_check_text, pal[vantry::Role::danger], vantry::icon_glyph("alert-circle").view(), 0.10f);
        if (review.steps) steps_panel(*review.steps);
      },
      [&] {
        // The kit lays the footer out from the right end; the first listed stands rightmost.
        for (std::size_t n = buttons.size(); n-- > 0;) {
          // The loop counts down, so in the undecided state Reject is drawn first and "Trust
          // permanently" last. Here n is already the index of the button.
          const ReviewButton& b = buttons[n];
          bool clicked = false;
          if (b.plain_reject) {
            clicked = reject_button(b.label);
          } else {
            vantry::KitButton kb = footer_button(b.label, b.kind, b.enabled);
            if (!b.glyph.empty()) kb.glyph = std::string(glyph_of(b.glyph));
            // The enabled flag is tested again, so a click on a disabled button never becomes a
            // choice.
            clicked = vantry::kit_button(kb).clicked && b.enabled;
          }
          if (clicked) choice = b.choice;
          // The last button drawn has index 0 and gets no SameLine, as nothing follows it in the
          // row.
          if (n > 0) ImGui::SameLine(0, 8);
        }
      });
  // The flag is only ever raised here, never cleared, so a request to close made elsewhere in the
  // frame survives.
  if (vantry::dialog_should_close(response)) close = true;
  return choice;
}

}  // namespace opc::ui
