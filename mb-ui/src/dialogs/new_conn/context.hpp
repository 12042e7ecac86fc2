#pragma once
// What every Modbus dialog borrows from the front end for one frame: the sites, the palette,
// the store, the queues of engine commands and operations, the pending notice, and the
// services the connection dialog's workers start from.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "korv/file_dialog.hpp"
#include "korv/records.hpp"
#include "korv/secrets.hpp"
#include "mb/engine/commands.hpp"
#include "mb/engine/serial_ports.hpp"
#include "actions/ops.hpp"
#include "module/workers.hpp"
#include "store/store.hpp"
#include "vantry/theme.hpp"

namespace mb::ui {

// What the connection form needs of one connection the engine runs, copied under the engine's
// read lock before the dialog's frame: its site, the serial port it holds and, while its
// simulator serves, where.
struct EngineConnection {
  std::string id;
  std::string name;
  std::string site;
  std::string color;
  std::optional<std::string> rtu_path;  // a serial RTU transport's port
  std::optional<std::string> serving_rtu, serving_tcp;
  bool operator==(const EngineConnection&) const = default;
};

// Lists the serial ports (the real one is engine::list_serial_ports).
using PortLister = std::function<std::expected<std::vector<engine::SerialPortInfo>, std::string>()>;

struct ModbusDialogContext {
  ModbusDialogContext(const std::vector<korv::Site>& sites_, vantry::Palette theme_, ModbusStore& store_,
                      std::vector<engine::ModbusEngineCommand>& commands_, std::vector<ModbusOp>& operations_,
                      std::optional<korv::request::Notice>& notice_)
      : sites(sites_), theme(theme_), store(store_), engine_commands(commands_), operations(operations_), notice(notice_) {}

  const std::vector<korv::Site>& sites;
  vantry::Palette theme;
  ModbusStore& store;
  std::vector<engine::ModbusEngineCommand>& engine_commands;
  std::vector<ModbusOp>& operations;
  std::optional<korv::request::Notice>& notice;
  // The connections the engine runs, in its order.
  std::vector<EngineConnection> engine_connections;
  // The events a confirmation queues (its confirmed operation).
  std::vector<ModbusUiEvent>* ui_events = nullptr;
  std::uint8_t notation = 0;
  bool polling = true;
  // The secret store when it is open; none while it opens.
  korv::SecretBackend* secrets = nullptr;
  // Set by the body when a new connection is to be made with another protocol's form.
  std::optional<korv::ProtocolKind>* switch_protocol = nullptr;
  // Services of the workers; empty members take the real ones.
  std::function<void()> repaint;
  std::shared_ptr<korv::FileDialogRunner> file_dialogs;
  ThreadStarter start_thread = detached_threads();
  PortLister list_ports;
  std::filesystem::path sysfs_root = "/sys";
};

}  // namespace mb::ui
