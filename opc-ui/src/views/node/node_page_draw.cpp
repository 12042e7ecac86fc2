// The node page's draw: the empty states, the header band with its tabs and buttons, and the
// Attributes, References and Call bodies, all from the page's model.
#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>

#include "opc/ui/app/node_texts.hpp"
#include "opc/ui/views/node/call_view.hpp"
#include "opc/ui/views/node/node_details.hpp"
#include "opc/ui/views/node/node_page.hpp"
#include "opc/ui/views/node/notices.hpp"
#include "opc/ui/views/page_strips.hpp"
#include "vantry/buttons.hpp"
#include "vantry/choices.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/popups.hpp"

namespace opc::ui {
namespace {

using vantry::Role;

const std::vector<LiveSession>::const_iterator session_of(const NodePageCtx& ctx, const std::string& conn) {
  return std::find_if(ctx.sessions.begin(), ctx.sessions.end(), [&](const LiveSession& s) { return s.profile_id == conn; });
}

void call_body(const NodeEntry& entry, const LiveConnection& c, NodePageCtx& ctx) {
  const NodeSummary& s = *entry.state.summary;
  const auto owner = method_owner(entry.references, c.node_index.get(), s.node_id);
  if (!owner || ctx.write_call == nullptr) {
    const bool finding = !owner && entry.references.state == NodeReferences::State::Pending;
    vantry::kit_empty_state(node_glyph("function-square"), "Call " + s.label,
                            finding  ? "Finding the object this method belongs to."
                            : owner ? node_id_index_text(*owner)
                                    : "The object this method belongs to is not among its references.");
    return;
  }
  method_call_view(*ctx.write_call, ctx.model, CallViewArgs{c.id, *owner, s.node_id, std::nullopt, s.label});
}

NodePagePress header(const NodePageLayout& layout, NodePageState& state) {
  NodePagePress press;
  std::vector<vantry::SegItem<std::uint8_t>> items;
  for (NodeTab t : layout.tabs) {
    vantry::SegItem<std::uint8_t> it;
    it.label = t == NodeTab::Attributes ? "Attributes" : t == NodeTab::References ? "References" : "Call";
    it.value = static_cast<std::uint8_t>(t);
    items.push_back(std::move(it));
  }
  std::uint8_t shown = static_cast<std::uint8_t>(layout.shown);
  if (vantry::SegControl<std::uint8_t>::show(shown, items)) state.tab = static_cast<NodeTab>(shown);
  const float left = ImGui::GetContentRegionAvail().x;
  const bool compact = node_header_compact(left);
  float buttons = 12;
  std::vector<vantry::KitButton> kit;
  for (const NodeHeaderButton& b : layout.buttons) {
    vantry::KitButton k;
    k.glyph = node_glyph(b.icon);
    k.label = b.label;
    k.kind = vantry::ButtonKind::quiet;
    k.icon_only = b.always_icon_only || compact;
    buttons += vantry::kit_button_width(k) + (b.which == NodeButton::CopyNodeId ? 0 : 4);
    kit.push_back(std::move(k));
  }
  if (node_path_shown(left - 8, buttons)) {
    ImGui::SameLine(0, 8);
    views::text_label(layout.path_text, vantry::proportional(11), vantry::kit_theme()[Role::text_faint]);
  }
  for (std::size_t i = kit.size(); i-- > 0;) {
    ImGui::SameLine(0, 4);
    ImGui::PushID(static_cast<int>(i));
    const bool clicked = vantry::kit_button(kit[i]).clicked;
    ImGui::PopID();
    if (!clicked) continue;
    switch (layout.buttons[i].which) {
      case NodeButton::AddTag: press.add_tag = true; break;
      case NodeButton::CopyNodeId: press.copy = true; break;
      case NodeButton::History: press.history = true; break;
      case NodeButton::AddTo:
        if (layout.eligible.size() == 1) press.subscription = layout.eligible[0].id;
        else ImGui::OpenPopup("node-add-to");
        break;
    }
  }
  if (ImGui::BeginPopup("node-add-to")) {
    for (const SubscriptionChoice& s : layout.eligible) {
      if (ImGui::Selectable(s.name.c_str())) press.subscription = s.id;
    }
    ImGui::Separator();
    if (ImGui::Selectable("New subscription\u2026")) press.new_subscription = true;
    ImGui::EndPopup();
  }
  return press;
}

}  // namespace

void node_page(const NodePage& page, NodePageCtx& ctx) {
  const LiveConnection* c = nullptr;
  for (const LiveConnection& x : ctx.model.connections) {
    if (x.id == page.conn) c = &x;
  }
  if (c == nullptr) return;
  auto session = session_of(ctx, page.conn);
  const NodeEntryMap* entries =
      session != ctx.sessions.end() && session->node_reads ? session->node_reads->entries.get() : nullptr;
  const std::string key = page.conn + "\n" + page.node;
  NodePageState& state = ctx.pages[key];
  NodePageInput input{c, page.node, entries, nullptr, std::nullopt, state};
  const NodePageLayout layout = node_page_layout(input, ctx.actions);
  if (layout.kind == NodePageLayout::Kind::Nothing) return;
  if (layout.kind == NodePageLayout::Kind::Empty) {
    vantry::kit_empty_state(node_glyph(layout.empty.icon), layout.empty.title, layout.empty.text);
    return;
  }
  node_page_actions(layout, input, header(layout, state), ctx.actions);
  ImGui::Separator();
  const NodeTab shown = state.tab == NodeTab::Unchosen || (state.tab == NodeTab::Call && layout.shown != NodeTab::Call)
                            ? layout.shown
                            : state.tab;
  std::optional<WritePanelCtx> write;
  if (ctx.write_call != nullptr && ctx.write_panels != nullptr)
    write.emplace(WritePanelCtx{*ctx.write_call, *ctx.write_panels, ctx.write_focus});
  NodeTabCtx tab{ctx.actions, *c, state, ctx.notation, write ? &*write : nullptr};
  switch (shown) {
    case NodeTab::Call: call_body(*layout.entry, *c, ctx); break;
    case NodeTab::References: references_tab(tab, layout.entry->references, layout.node); break;
    default: node_detail_panes(tab, *layout.entry->state.summary, page.node); break;
  }
}

bool draw_node_page_view(const Page& page, NodePageCtx& ctx) {
  const auto* node = std::get_if<NodePage>(&page);
  if (node == nullptr) return false;
  const NodeRoute route = node_page_route(ctx.model, *node);
  switch (route.kind) {
    case NodeRoute::Kind::Page: node_page(*node, ctx); return true;
    case NodeRoute::Kind::CallView:
      if (ctx.write_call == nullptr) return false;
      method_call_view(*ctx.write_call, ctx.model, CallViewArgs{node->conn, route.object, route.method, std::nullopt, std::nullopt});
      return true;
    case NodeRoute::Kind::Nothing: return true;
    default: return false;
  }
}

}  // namespace opc::ui
