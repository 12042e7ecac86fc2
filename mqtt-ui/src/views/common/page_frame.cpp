/*
 * Pushes one ImGui style variable when built and pops it when destroyed, so other pushes must nest
 * within its lifetime.
 */
#include "views/common/page_frame.hpp"

#include <imgui.h>

#include "views/common/disconnected.hpp"

namespace mqtt::ui {

PageFrame::PageFrame(const MqttViewContext& ctx) : session_(ctx.session) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0, 0});
  if (!session_) disconnected_notice(ctx.profile, nullptr);
}

PageFrame::~PageFrame() { ImGui::PopStyleVar(); }

}  // namespace mqtt::ui
