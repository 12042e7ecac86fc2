// The Safety section's four switches, live plant and read-only excluding each other, and the
// Advanced section's numbers.
#include <imgui.h>

#include "dialogs/new_conn/sections.hpp"
#include "vantry/choices.hpp"

namespace opc::ui {

void safety_section(ConnectionEditor& editor) {
  Safety& s = editor.form->safety;
  if (vantry::kit_switch(s.live_plant, "Live plant", "writes and calls ask for the node's name").changed && s.live_plant)
    s.read_only = false;
  if (vantry::kit_switch(s.read_only, "Read-only", "nothing is written").changed && s.read_only) s.live_plant = false;
  vantry::kit_switch(s.confirm_writes, "Confirm writes");
  vantry::kit_switch(s.read_back, "Read back after a write");
}

void advanced_section(ConnectionEditor& editor, EditorWork& work, float width) {
  ConnectionForm& f = *editor.form;
  const float half = (width - 12) / 2;
  const auto pair = [&](std::string_view a, std::string& ta, FormField fa, std::string_view b, std::string& tb, FormField fb) {
    ImGui::BeginGroup();
    editor_text_field(work, a, ta, fa, half);
    ImGui::EndGroup();
    ImGui::SameLine(0, 12);
    ImGui::BeginGroup();
    editor_text_field(work, b, tb, fb, half);
    ImGui::EndGroup();
  };
  pair("Session timeout (min)", f.session_timeout_min, FormField::SessionTimeout, "Request timeout (s)", f.request_timeout_s,
       FormField::RequestTimeout);
  pair("Publishing interval (ms)", f.publishing_ms, FormField::PublishingInterval, "Keep-alive count", f.keep_alive_count,
       FormField::KeepAliveCount);
  pair("Lifetime count", f.lifetime_count, FormField::LifetimeCount, "Largest message (MB)", f.max_message_mb,
       FormField::MaxMessageSize);
  pair("First reconnect pause (s)", f.reconnect_initial_s, FormField::ReconnectInitial, "Longest reconnect pause (s)",
       f.reconnect_max_s, FormField::ReconnectMax);
  pair("Channel lifetime (min)", f.channel_lifetime_min, FormField::ChannelLifetime, "Locales", f.locales, FormField::Locales);
}

}  // namespace opc::ui
