/*
 * Builds project items from the model's recent watch lists and turns a tab into its chain of
 * crumbs. For a crumb chain the tab is first resolved to a page, then the page's connection is
 * looked up in the live model for the leading crumb, and the page's own kind decides what follows.
 * Nothing is kept between calls, so the results are as current as the model passed in.
 */
#include "explorer/project_crumbs.hpp"

#include <arpa/inet.h>

#include <filesystem>

#include "korv/text/unicode.hpp"
#include "actions/pages.hpp"
#include "actions/slots.hpp"
#include "explorer/connection_menu.hpp"
#include "vantry/kit_fonts.hpp"

namespace opc::ui {
namespace {

bool ip_address(const std::string& host) {
  // Sixteen bytes hold an IPv6 address, the larger of the two forms written here.
  unsigned char buffer[16];
  std::string bare = host;
  // inet_pton takes no brackets, so "[::1]" is tested as "::1".
  if (bare.size() > 2 && bare.front() == '[' && bare.back() == ']') bare = bare.substr(1, bare.size() - 2);
  return inet_pton(AF_INET, bare.c_str(), buffer) == 1 || inet_pton(AF_INET6, bare.c_str(), buffer) == 1;
}

korv::Crumb crumb(std::string label, std::string_view glyph, bool emphasised) {
  korv::Crumb c;
  c.label = std::move(label);
  c.glyph = std::string(glyph);
  c.emphasised = emphasised;
  return c;
}


std::string file_name_of(const std::string& path) {
  const std::string name = std::filesystem::path(path).filename().string();
  // A path that ends in a slash has no file name; it is shown whole, as is one whose name is not
  // valid UTF-8.
  if (name.empty() || !korv::text::is_valid_utf8(name)) return path;
  return name;
}

}  // namespace

std::string endpoint_label(std::string_view host, std::uint16_t port) {
  std::string shown(host);
  if (!ip_address(shown)) {
    if (auto dot = shown.find('.'); dot != std::string::npos) shown.resize(dot);
  }
  return shown + ":" + std::to_string(port);
}

std::vector<korv::ProjectItem> watch_list_items(const LiveModel& model) {
  std::vector<korv::ProjectItem> out;
  for (const RecentWatch& w : model.recent_watch) {
    korv::ProjectItem item;
    item.kind_label = "Watch list";
    item.file_name = w.path;
    // A watch list without a subscription is titled by its file name.
    item.title = w.subscription.empty() ? w.file_name : w.subscription;
    if (!w.connection.empty()) item.used_by = w.connection;
    item.count = w.item_count;
    item.kind = korv::kind_opcua;
    item.glyph = std::string(vantry::icon_glyph("file-braces").view());
    out.push_back(std::move(item));
  }
  return out;
}

std::vector<korv::Crumb> page_crumbs(const LiveModel& model, const korv::TabRef& tab) {
  std::vector<korv::Crumb> out;
  const auto page = panel_page(tab);
  if (!page) return out;
  if (const std::optional<std::string> conn = page_server(*page)) {
    // A page whose connection has left the model still gets its own crumb below, just without the
    // leading one.
    if (const LiveConnection* c = find_connection(model, *conn))
      out.push_back(crumb(endpoint_label(c->host, c->port), vantry::icon_glyph("globe").view(), true));
  }
  if (const auto* node = std::get_if<NodePage>(&*page)) {
    out.push_back(crumb(node->node, vantry::icon_glyph("tag").view(), true));
  } else if (const auto* watch = std::get_if<WatchListPage>(&*page)) {
    out.push_back(crumb(file_name_of(watch->path), vantry::icon_glyph("file-braces").view(), true));
  } else if (!std::holds_alternative<ServerPage>(*page)) {
    // A server page adds nothing here, because the connection's crumb already stands for it.
    out.push_back(crumb(page_title(*page, model), page_glyph(model, *page), false));
  }
  return out;
}

}  // namespace opc::ui
