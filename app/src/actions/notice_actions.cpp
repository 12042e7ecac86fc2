// The one toast: shown with its accent, for a notice or for About.
#include "actions/notice_actions.hpp"

#include "app.hpp"
#include "korv/protocol_name.hpp"
#include "project/glyph_text.hpp"
#include "project/toast_accent.hpp"
#include "project/version.hpp"
#include "vantry/theme.hpp"

namespace korvel {

// There is a single toast slot, so a new toast replaces the one before it.
void App::toast(std::string title, std::string detail, std::string glyph, korv::ToastKind kind) {
  // The accent has to be worked out before the next line moves the glyph away.
  auto accent = toast_accent(kind, glyph, vantry::kit_theme_dark());
  toast_slot = vantry::kit_toast_new(std::move(title), std::move(detail), std::move(glyph), accent);
}

void run(App& app, action::ShowToast& a) {
  app.toast(std::move(a.title), std::move(a.detail), std::move(a.glyph), a.kind);
}

void run(App& app, action::About&) {
  std::string kinds;
  for (const auto& fe : app.registry.front_ends) {
    // The separator goes in front of each name but the first, so two protocols read "A, B" with
    // nothing trailing.
    if (!kinds.empty()) kinds += ", ";
    kinds += korv::protocol_name(fe->kind());
  }
  // Still empty only when the registry holds no front ends or their names are empty.
  if (kinds.empty()) kinds = "no protocol in this build";
  app.toast("Korvel", std::string("Version ") + std::string(korvel_version) + " \xC2\xB7 " + kinds,
            glyph_text(vantry::icon_glyph("info")), korv::ToastKind::by_glyph);
}

}  // namespace korvel
