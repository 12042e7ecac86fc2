// The node page's draw: the empty states, the header band with its tabs and buttons, and the
// Attributes, References and Call bodies, all from the page's model.
#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>

#include "opc/ui/app/node_texts.hpp"
#include "opc/ui/views/node/node_page.hpp"
#include "opc/ui/views/page_strips.hpp"
#include "vantry/buttons.hpp"
#include "vantry/choices.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/popups.hpp"

namespace opc::ui {
namespace {

using vantry::Role;

std::string glyph_of(std::string_view name) {
  if (name == "circle-x") return std::string(vantry::icon_glyph("circle-x").view());
  if (name == "plug-zap-2") return std::string(vantry::icon_glyph("plug-zap-2").view());
  if (name == "refresh-cw") return std::string(vantry::icon_glyph("refresh-cw").view());
  if (name == "tag") return std::string(vantry::icon_glyph("tag").view());
  if (name == "copy") return std::string(vantry::icon_glyph("copy").view());
  if (name == "plus") return std::string(vantry::icon_glyph("plus").view());
  if (name == "history") return std::string(vantry::icon_glyph("history").view());
  if (name == "function-square") return std::string(vantry::icon_glyph("function-square").view());
  return {};
}

const std::vector<LiveSession>::const_iterator session_of(const NodePageCtx& ctx, const std::string& conn) {
  return std::find_if(ctx.sessions.begin(), ctx.sessions.end(), [&](const LiveSession& s) { return s.profile_id == conn; });
}

std::string pieces_text(const AttributeRow& row, const LiveConnection& c) {
  std::string text;
  if (row.link) text = node_id_notation_text(*row.link, 0, c.namespaces ? *c.namespaces : std::vector<std::string>{});
  for (const StyledPiece& p : row.pieces) text += p.text;
  return text;
}

void section_header(std::uint64_t count, std::string_view title, std::string_view hint) {
  const vantry::Palette theme = vantry::kit_theme();
  views::text_label(std::to_string(count), vantry::kit_font_medium(12), theme[Role::text]);
  ImGui::SameLine(0, 4);
  views::text_label(title, vantry::proportional(12), theme[Role::text_muted]);
  if (!hint.empty()) {
    ImGui::SameLine(0, 8);
    views::text_label(hint, vantry::proportional(12), theme[Role::text_muted]);
  }
}

void attributes_body(const NodePage& page, const NodeSummary& s, const LiveConnection& c, NodePageCtx& ctx) {
  section_header(s.rows.size(), "attributes", attributes_hint(s));
  ImGui::SameLine(0, 12);
  vantry::KitButton again;
  again.label = "Read again";
  again.kind = vantry::ButtonKind::quiet;
  again.small = true;
  if (vantry::kit_button(again).clicked) {
    OpcUiAction a = OpcUiAction::on(UiKind::ReadNode, page.conn);
    a.text = page.node;
    a.section = 1;
    ctx.actions.push_back(std::move(a));
  }
  const vantry::Palette theme = vantry::kit_theme();
  for (const AttributeRow& row : s.rows) {
    views::text_label(std::to_string(row.attribute), vantry::monospace(12.5f), theme[Role::text_faint]);
    ImGui::SameLine(48);
    views::text_label(row.name, vantry::monospace(12.5f), theme[Role::text]);
    ImGui::SameLine(250);
    views::text_label(pieces_text(row, c), vantry::monospace(12.5f), theme[Role::text]);
    ImGui::SameLine(560);
    views::text_label(row.type_text, vantry::monospace(12.5f), theme[Role::text_muted]);
  }
  for (const PropertyRow& p : s.properties) {
    std::string text;
    for (const StyledPiece& piece : p.pieces) text += piece.text;
    views::text_label(p.name, vantry::proportional(12), theme[Role::text_muted]);
    ImGui::SameLine(250);
    views::text_label(text, vantry::monospace(12.5f), theme[Role::text]);
  }
  if (s.description) views::text_label(*s.description, vantry::proportional(12), theme[Role::text_muted]);
  if (s.type_definition) views::text_label(*s.type_definition, vantry::proportional(12), theme[Role::text_muted]);
}

void references_body(const NodePage& page, const NodeEntry& entry, NodePageCtx& ctx) {
  const vantry::Palette theme = vantry::kit_theme();
  const NodeEntryReferences& refs = entry.references;
  if (refs.state == NodeReferences::State::Pending) {
    vantry::kit_empty_state(glyph_of("refresh-cw"), "Browsing the references", "");
    return;
  }
  if (refs.state == NodeReferences::State::Failed) {
    vantry::kit_empty_state(glyph_of("circle-x"), refs.error, "The references could not be browsed.");
    return;
  }
  section_header(refs.rows.size(), "references", "");
  for (std::size_t i = 0; i < refs.rows.size(); ++i) {
    const ReferenceRow& r = refs.rows[i];
    ImGui::PushID(static_cast<int>(i));
    vantry::KitButton open;
    open.label = r.target_name;
    open.kind = vantry::ButtonKind::quiet;
    open.small = true;
    if (vantry::kit_button(open).clicked) ctx.actions.push_back(OpcUiAction::open(reference_target_page(page.conn, r)));
    ImGui::SameLine(260);
    views::text_label(r.reference_type, vantry::monospace(12.5f), theme[Role::text_muted]);
    ImGui::SameLine(460);
    views::text_label(r.is_forward ? "forward" : "inverse", vantry::proportional(12), theme[Role::text_faint]);
    ImGui::PopID();
  }
}

void call_body(const NodeEntry& entry, const LiveConnection& c) {
  const NodeSummary& s = *entry.state.summary;
  const auto owner = method_owner(entry.references, c.node_index.get(), s.node_id);
  const std::string title = "Call " + s.label;
  if (!owner) {
    vantry::kit_empty_state(glyph_of("function-square"), title,
                            entry.references.state == NodeReferences::State::Pending
                                ? "Finding the object this method belongs to."
                                : "The object this method belongs to is not among its references.");
    return;
  }
  vantry::kit_empty_state(glyph_of("function-square"), title, node_id_notation_text(*owner, 0, {}));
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
    k.glyph = glyph_of(b.icon);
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
    vantry::kit_empty_state(glyph_of(layout.empty.icon), layout.empty.title, layout.empty.text);
    return;
  }
  node_page_actions(layout, input, header(layout, state), ctx.actions);
  ImGui::Separator();
  const NodeTab shown = state.tab == NodeTab::Unchosen || (state.tab == NodeTab::Call && layout.shown != NodeTab::Call)
                            ? layout.shown
                            : state.tab;
  switch (shown) {
    case NodeTab::Call: call_body(*layout.entry, *c); break;
    case NodeTab::References: references_body(page, *layout.entry, ctx); break;
    default: attributes_body(page, *layout.entry->state.summary, *c, ctx); break;
  }
}

bool draw_node_page_view(const Page& page, NodePageCtx& ctx) {
  const auto* node = std::get_if<NodePage>(&page);
  if (node == nullptr) return false;
  node_page(*node, ctx);
  return true;
}

}  // namespace opc::ui
