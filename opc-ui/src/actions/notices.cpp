/*
 * Builds the workbench's notices from texts moved in and a glyph copied into a string the notice
 * owns; push_notice queues one with a fixed warning look.
 */
#include "actions/notices.hpp"

namespace opc::ui {

korv::request::Notice notice_of(std::string title, std::string text, vantry::IconText glyph, korv::ToastKind kind) {
  korv::request::Notice notice;
  notice.title = std::move(title);
  notice.detail = std::move(text);
  notice.glyph = std::string(glyph.view());
  notice.kind = kind;
  return notice;
}

void push_notice(std::vector<korv::WorkbenchRequest>& requests, std::string title, std::string text) {
  requests.emplace_back(notice_of(std::move(title), std::move(text), vantry::icon_glyph("alert-triangle"), korv::ToastKind::warning));
}

}  // namespace opc::ui
