#pragma once
// What every Modbus workspace view is handed each frame (ModbusViewContext), and the panels
// they share: the empty state with an icon, and the offline panel of a connection whose last
// connect failed, with its headline, age and hint.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korv/file_dialog.hpp"
#include "korv/records.hpp"
#include "mb/address.hpp"
#include "mb/engine/commands.hpp"
#include "mb/engine/model.hpp"
#include "mb/engine/shared.hpp"
#include "vantry/theme.hpp"

namespace mb::ui {

class ModbusStore;

struct ModbusViewContext {
  const engine::SharedModel& shared;
  vantry::Palette palette;
  std::uint64_t now_us = 0;  // the engine clock, read once per frame
  AddressNotation notation = AddressNotation::Protocol;
  bool polling = true;
  std::vector<engine::ModbusEngineCommand>& commands;
  std::vector<korv::WorkbenchRequest>& requests;  // notices and tabs for the workbench
  const ModbusStore* store = nullptr;
  std::filesystem::path recordings_folder;
  std::shared_ptr<korv::FileDialogRunner> dialogs;
  std::function<void()> repaint;
  std::function<void(const std::string&)> set_clipboard;
  std::optional<std::string> shell_recording;  // the connection the workbench records, if any
};

// A notice for the workbench's toast.
void post_notice(ModbusViewContext& ctx, std::string title, std::string detail, std::string glyph);

// "Connection refused", "Connection timed out", "Permission denied", "Port not found" or
// "Connection failed" by the failure's kind, then a space and the endpoint when there is one.
std::string connection_error_headline(engine::FailureKind failure, std::optional<std::string_view> endpoint);
// "12 s ago", "1 min ago", "2 h ago" for a difference in microseconds (0 when negative).
std::string attempt_age_text(std::uint64_t now_us, std::uint64_t then_us);
// The endpoint the offline panel names: host:port, a simulator's TCP bind, none for RTU.
std::optional<std::string> connection_endpoint(const engine::TransportProfile& transport);
// "The last connect failed {age}: {error}." and the hint (the engine's, or the TCP one).
std::string offline_explanation(const engine::ConnectionState& connection, std::uint64_t now_us);

// The generic empty state: an icon (when the area is tall enough), a title and a body.
void empty_state_with_icon(std::string_view glyph, std::string_view title, std::string_view body);
// Draws the offline panel when the link failed and reports true; Retry queues a connect,
// "Edit connection" raises `edit_request`.
bool connection_offline_panel(ModbusViewContext& ctx, const engine::ConnectionState& connection, bool& edit_request);
// The checks before a connection's bus, traffic or scan view: "No connection" for a connection
// the engine does not list, the offline panel for a failed link; the connection to draw, else none.
const engine::ConnectionState* connection_checks(ModbusViewContext& ctx, std::string_view id, bool& edit_request);

}  // namespace mb::ui
