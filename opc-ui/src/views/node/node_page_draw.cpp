// The node page's draw: the empty states, the header band with its tabs and buttons, and the
// Attributes, References and Call bodies, all from the page's model.
#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "actions/node_texts.hpp"
#include "views/common/empty_state.hpp"
#include "views/node/call_view.hpp"
#include "views/node/node_details.hpp"
#include "views/node/node_page.hpp"
#include "views/items/subscription_page.hpp"
#include "views/node/notices.hpp"
#include "views/common/page_strips.hpp"
#include "vantry/buttons.hpp"
#include "vantry/choices.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/menu_panel.hpp"
#include "vantry/paint.hpp"
#include "vantry/placement.hpp"
#include "vantry/response.hpp"
#include "vantry/rows.hpp"
#include "vantry/popups.hpp"

namespace opc::ui {
namespace {

using vantry::Role;

// Draws one node page per frame from the model built by node_page_layout. draw_node_page_view
// picks the route, node_page builds the layout, header draws the band and collects the presses,
// and node_page_actions queues them before the chosen tab's body is drawn. The selected tab lives
// in ctx.pages, keyed by connection and NodeId text, so it survives from frame to frame.
const std::vector<LiveSession>::const_iterator session_of(const NodePageCtx& ctx, const std::string& conn) {
  return std::find_if(ctx.sessions.begin(), ctx.sessions.end(), [&](const LiveSession& s) { return s.profile_id == conn; });
}

// Draws the call view once the owner is known and ctx.write_call is set. Otherwise an empty state
// tells three cases apart: the references are still pending, the owner is known but there is no
// write_call (its NodeId is shown), or no owner was found.
void call_body(const NodeEntry& entry, const LiveConnection& c, NodePageCtx& ctx) {
  const NodeSummary& s = *entry.state.summary;
  const auto owner = method_owner(entry.references, c.node_index.get(), s.node_id);
  if (!owner || ctx.write_call == nullptr) {
    const bool finding = !owner && entry.references.state == NodeReferences::State::Pending;
    empty_state(node_glyph("function-square"), "Call " + s.label,
                            finding  ? "Finding the object this method belongs to."
                            : owner ? node_id_index_text(*owner)
                                    : "The object this method belongs to is not among its references.");
    return;
  }
  method_call_view(*ctx.write_call, ctx.model, CallViewArgs{c.id, *owner, s.node_id, std::nullopt, s.label});
}

// The 38-pt header band: the tab strip at the left, the NodeId's path, the buttons from the
// right end (the first button rightmost), all centred in the band.
NodePagePress header(const NodePageLayout& layout, NodePageState& state) {
  constexpr float band = 38, control = 28;
  NodePagePress press;
  const vantry::Palette theme = vantry::kit_theme();
  if (!views::strip_begin("node-header", band)) {
    views::strip_end();
    return press;
  }
  std::vector<vantry::SegItem<std::uint8_t>> items;
  for (NodeTab t : layout.tabs) {
    vantry::SegItem<std::uint8_t> it;
    it.glyph = std::string(t == NodeTab::Attributes   ? vantry::icon_glyph("panels-top-bottom").view()
                           : t == NodeTab::References ? vantry::icon_glyph("share-2").view()
                                                      : vantry::icon_glyph("function-square").view());
    it.label = t == NodeTab::Attributes ? "Attributes" : t == NodeTab::References ? "References" : "Call";
    it.value = static_cast<std::uint8_t>(t);
    items.push_back(std::move(it));
  }
  views::strip_place(10, control, band);
  std::uint8_t shown = static_cast<std::uint8_t>(layout.shown);
  // The choice goes to the page's state only. The layout was built before this click and still
  // names the old tab, which is why node_page works out the shown tab again.
  if (vantry::SegControl<std::uint8_t>::show(shown, items)) state.tab = static_cast<NodeTab>(shown);
  // This must directly follow the tab control, because ImGui reports the rectangle of the last
  // item. Subtracting the window position turns screen x into window x.
  const float tabs_end = ImGui::GetItemRectMax().x - ImGui::GetWindowPos().x;
  const float right_end = ImGui::GetWindowWidth() - 8;
  // In a window 1000 wide with the tabs ending at 300, left is 992 - 300 - 4 = 688, which is below
  // 760, so the buttons shrink to icons.
  const float left = right_end - tabs_end - 4;
  const bool compact = node_header_compact(left);
  float buttons = 12;
  std::vector<vantry::KitButton> kit;
  for (const NodeHeaderButton& b : layout.buttons) {
    vantry::KitButton k;
    k.glyph = node_glyph(b.icon);
    k.label = b.label;
    k.kind = vantry::ButtonKind::quiet;
    k.icon_only = b.always_icon_only || compact;
    // Widths are measured after icon_only is set, so the sum matches what is drawn. Two 28-wide
    // buttons, Add tag and Copy NodeId, give 12 + 32 + 28 = 72.
    buttons += vantry::kit_button_width(k) + (b.which == NodeButton::CopyNodeId ? 0 : 4);
    kit.push_back(std::move(k));
  }
  if (node_path_shown(left - 8, buttons)) {
    vantry::TextJob job = text_job(layout.path_text, vantry::proportional(11), theme[Role::text_faint]);
    // The path is cut to one line in the space the buttons leave. The test above has ensured that
    // this is more than 80.
    const vantry::Galley path = vantry::kit_layout(vantry::kit_one_line(std::move(job), left - 8 - buttons));
    const float x = tabs_end + 4 + 8;
    views::strip_place(x, path.size.y, band);
    const vantry::Response r = vantry::kit_allocate(path.size, ImGui::GetID("node-path"), vantry::Sense::hover);
    vantry::paint_galley(vantry::Painter::window(), r.rect.Min, path);
  }
  float right = right_end;
  std::optional<ImRect> add_to;
  // kit and layout.buttons share their indices. The loop walks leftwards: from 992, two 28-wide
  // buttons start at 964 and, after the gap of 4, at 932.
  for (std::size_t i = 0; i < kit.size(); ++i) {
    right -= vantry::kit_button_width(kit[i]);
    views::strip_place(right, control, band);
    right -= 4;
    ImGui::PushID(static_cast<int>(i));
    const vantry::Response r = vantry::kit_button(kit[i]);
    ImGui::PopID();
    // The rectangle is kept in each frame, before the click test, because the open menu needs its
    // anchor long after the click that opened it.
    if (layout.buttons[i].which == NodeButton::AddTo) add_to = r.rect;
    if (!r.clicked) continue;
    switch (layout.buttons[i].which) {
      case NodeButton::AddTag: press.add_tag = true; break;
      case NodeButton::CopyNodeId: press.copy = true; break;
      case NodeButton::History: press.history = true; break;
      case NodeButton::AddTo:
        // A single eligible subscription is chosen at once, with no menu. The popup's ID is taken
        // after PopID, so it equals the one computed below the loop; inside the pushed ID the two
        // would differ.
        if (layout.eligible.size() == 1) press.subscription = layout.eligible[0].id;
        else ImGui::OpenPopupEx(ImGui::GetID("node-add-to"), ImGuiPopupFlags_None);
        break;
    }
  }
  const ImGuiID menu = ImGui::GetID("node-add-to");
  if (add_to && ImGui::IsPopupOpen(menu, ImGuiPopupFlags_None)) {
    vantry::kit_place_next_popup(menu, *add_to, 4);
    if (vantry::kit_menu_panel_begin(menu, 8, 4)) {
      bool chosen = false;
      for (const SubscriptionChoice& s : layout.eligible) {
        if (vantry::kit_menu_item(vantry::icon_glyph("list").view(), s.name, std::nullopt, false, true,
                                  vantry::MenuItemKind::command)
                .clicked) {
          press.subscription = s.id;
          chosen = true;
        }
      }
      vantry::kit_separator();
      if (vantry::kit_menu_item(vantry::icon_glyph("plus").view(), "New subscription\u2026", std::nullopt, false, true,
                                vantry::MenuItemKind::command)
              .clicked) {
        press.new_subscription = chosen = true;
      }
      // The popup can only be closed from inside its begin and end pair, so the choice is noted in
      // a flag and acted on here.
      if (chosen || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))) ImGui::CloseCurrentPopup();
      vantry::kit_menu_panel_end();
    }
  }
  views::strip_end();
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
  // Without a session or its reads the entries are null, which the layout treats as a node not
  // read yet.
  const NodeEntryMap* entries =
      session != ctx.sessions.end() && session->node_reads ? session->node_reads->entries.get() : nullptr;
  // The line break keeps the two parts apart: "a" with "bc" and "ab" with "c" give different keys.
  const std::string key = page.conn + "\n" + page.node;
  // The first visit creates the default state. The reference lets the header and the tab bodies
  // write straight into the page's memory.
  NodePageState& state = ctx.pages[key];
  NodePageInput input{c, page.node, entries, nullptr, std::nullopt, state};
  const NodePageLayout layout = node_page_layout(input, ctx.actions);
  if (layout.kind == NodePageLayout::Kind::Nothing) return;
  if (layout.kind == NodePageLayout::Kind::Empty) {
    const ImVec2 bottom = empty_state(node_glyph(layout.empty.icon), layout.empty.title, layout.empty.text);
    if (layout.empty.read_again)
      views::empty_state_actions(bottom, {{"Read again", std::string(node_glyph("refresh-cw")), true, *layout.empty.read_again}},
                                 ctx.actions);
    return;
  }
  // The page lays its parts out edge to edge: the header band, the tab's section header and
  // its grid follow one another without a gap.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0, 0});
  // The header is drawn as an argument of this call, so its presses are queued in the same frame.
  // From the style push above to the pop at the end there must be no early return, or ImGui's
  // style stack stays unbalanced.
  node_page_actions(layout, input, header(layout, state), ctx.actions);
  // A click on References takes effect in this frame through state.tab. Call is taken only when
  // the layout shows it too: a remembered Call on a variable falls back to the layout's tab, and a
  // fresh click on Call shows from the next frame.
  const NodeTab shown = state.tab == NodeTab::Unchosen || (state.tab == NodeTab::Call && layout.shown != NodeTab::Call)
                            ? layout.shown
                            : state.tab;
  // The tab context holds a pointer into this optional, so it must be declared outside the tab
  // context and live until the body is drawn.
  std::optional<WritePanelCtx> write;
  if (ctx.write_call != nullptr && ctx.write_panels != nullptr)
    write.emplace(WritePanelCtx{*ctx.write_call, *ctx.write_panels, ctx.write_focus});
  NodeTabCtx tab{ctx.actions, *c, state, ctx.notation, write ? &*write : nullptr};
  switch (shown) {
    case NodeTab::Call: call_body(*layout.entry, *c, ctx); break;
    case NodeTab::References: references_tab(tab, layout.entry->references, layout.node); break;
    default: node_detail_panes(tab, *layout.entry->state.summary, page.node); break;
  }
  ImGui::PopStyleVar();
}

bool draw_node_page_view(const Page& page, NodePageCtx& ctx) {
  const auto* node = std::get_if<NodePage>(&page);
  if (node == nullptr) return false;
  const NodeRoute route = node_page_route(ctx.model, *node, ctx.engine);
  switch (route.kind) {
    case NodeRoute::Kind::Page: node_page(*node, ctx); return true;
    case NodeRoute::Kind::CallView:
      // False hands the drawing back to the router, while the Nothing route below returns true, so
      // that no placeholder is drawn for a connection the model lacks.
      if (ctx.write_call == nullptr) return false;
      method_call_view(*ctx.write_call, ctx.model, CallViewArgs{node->conn, route.object, route.method, std::nullopt, std::nullopt});
      return true;
    case NodeRoute::Kind::Nothing: return true;
    default: return false;
  }
}

}  // namespace opc::ui
