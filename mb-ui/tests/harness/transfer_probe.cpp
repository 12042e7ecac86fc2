/*
 * Runs the transfer dialog without a window or a real engine. An action goes to the module through
 * `act`, and `settle` then draws frames until the dialog has nothing pending. Each frame runs the
 * module's update before the dialog slot and replaces the recorded drawing, which `texts`, `find`
 * and `click` search. Commands the module sends stay in the fake engine's queue, and file dialogs
 * get scripted answers. The profile builders and `jq` supply input for tests and read back written
 * files.
 */
#include "transfer_probe.hpp"
#include "dialogs/new_conn/host.hpp"
#include "actions/actions_list.hpp"

#include <thread>

#include "mb/engine/profile.hpp"

namespace mb_probe {

TransferProbe::TransferProbe(std::function<void(const std::filesystem::path&)> prepare)
    : probe(
          [this](mb::ui::ModuleEnv& env) {
            // This runs while `probe` is being constructed, so `home`, `fake` and `dialogs` must
            // stay declared before `probe` in the class.
            env.start_engine = fake.starter();
            env.dialogs = dialogs;
            env.env = env_of({{"HOME", home.path().string()}});
          },
          std::move(prepare)) {
  std::filesystem::create_directories(documents());
  // The first frame hands over the module's start-up commands; they are taken out below so that a
  // test finds only what it caused itself.
  frame();
  (void)fake.take();
}

mb::ui::TransferDialog* TransferProbe::dialog() {
  if (!m().dialog()) return nullptr;
  return std::get_if<mb::ui::TransferDialog>(&*m().dialog());
}

void TransferProbe::frame() {
  probe.ui->frame([&] {
    m().update(probe.ctx, probe.gui);
    m().connection_dialog();
  });
  records_ = vantry::kit_recorded();
}

bool TransferProbe::act(std::string_view action) {
  probe.requests.clear();
  m().run_action(probe.ctx, action);
  return settle();
}

bool TransferProbe::settle(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    frame();
    auto* d = dialog();
    // A request still set on the dialog counts as pending even when no work is running, because a
    // later frame has to pick it up.
    if (!d || (!d->busy() && d->request == mb::ui::TransferRequest::none)) {
      frame();  // the state drawn once more, as it stands now
      return true;
    }
    // Checked after the frame, so even a zero timeout draws one frame.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool TransferProbe::click(std::string_view text) {
  // Where the text stands now: a dialog whose body changed height settles in its second frame.
  frame();
  frame();
  const vantry::DrawRecord* r = find(text);
  if (!r) return false;
  const ImVec2 at{(r->min.x + r->max.x) / 2, (r->min.y + r->max.y) / 2};
  probe.ui->click(at, [&] {
    m().update(probe.ctx, probe.gui);
    m().connection_dialog();
  });
  // Moves the pointer off the window so that the next recorded frame shows no hover effect.
  probe.ui->move({-100, -100});
  frame();
  return true;
}

std::vector<std::string> TransferProbe::texts() const {
  std::vector<std::string> out;
  for (const auto& r : records_)
    if (r.kind == vantry::DrawKind::text) out.push_back(r.text);
  return out;
}

// Matches the whole text, not a part of it. The pointer leads into `records_` and dangles once the
// next `frame` replaces them.
const vantry::DrawRecord* TransferProbe::find(std::string_view text) const {
  for (const auto& r : records_)
    if (r.kind == vantry::DrawKind::text && r.text == text) return &r;
  return nullptr;
}

mb::ui::TransferContext TransferProbe::context() {
  mb::ui::TransferContext context = m().transfer_context();
  context.runner = dialogs;
  // Tests draw their frames themselves, so a repaint request has nothing to wake.
  context.repaint = [] {};
  context.env = env_of({{"HOME", home.path().string()}});
  return context;
}

void TransferProbe::save(const mb::ui::ConnectionProfile& profile) {
  auto saved = m().store().upsert_profile(profile);
  if (!saved) throw std::runtime_error("profile not saved: " + saved.error().message());
}

mb::ui::ConnectionProfile bastion_profile(std::string id, std::string name) {
  mb::ui::ConnectionProfile p;
  p.id = std::move(id);
  p.name = std::move(name);
  p.site = "plant";
  p.color = "#f97316";
  p.notation = "protocol";
  p.transport = mb::engine::TransportProfile::tcp("10.0.0.5", 502);
  p.transport.ssh = mb::engine::SshProfile{"bastion", 22, "ops", {}};
  p.devices.push_back({3, "Boiler PLC", "boiler.mbmap.json", std::nullopt, true});
  return p;
}

mb::ui::ConnectionProfile serial_profile(std::string id, std::string name) {
  mb::ui::ConnectionProfile p;
  p.id = std::move(id);
  p.name = std::move(name);
  p.site = "plant";
  p.color = "#3b82f6";
  p.notation = "one_based";
  p.transport = mb::engine::TransportProfile::rtu_port("/dev/ttyUSB0", {19200, 8, mb::engine::Parity::Even, 1});
  p.inter_frame_us = 1750;
  p.devices.push_back({7, "Pump", "pump.mbmap.json", 250u, false});
  return p;
}

std::string jq(const std::filesystem::path& file, const std::string& filter, bool raw) {
  std::vector<std::string> argv{"jq"};
  argv.push_back(raw ? "-r" : "-c");
  argv.push_back(filter);
  argv.push_back(file.string());
  auto result = korv_test::run_capture(std::move(argv));
  std::string out = result.out;
  if (!out.empty() && out.back() == '\n') out.pop_back();
  // The failure goes into the returned text, so a comparison in a test fails and shows jq's own
  // message.
  if (result.status.code != 0) out += "[jq failed: " + result.err + "]";
  return out;
}

}  // namespace mb_probe
