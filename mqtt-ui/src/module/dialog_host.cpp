// The module's dialog host: once a frame it takes the open dialog out, lends it the
// connection's profile (and, for publish and rebirth, its session record under the shared
// state's read lock), sends the commands it produced at the end of the frame in order, and
// keeps, replaces or drops it.
#include <chrono>
#include <memory>
#include <source_location>
#include <optional>
#include <vector>

#include "dialogs/newconn/connection_dialog.hpp"
#include "dialogs/discover/discover.hpp"
#include "dialogs/publish/publish.hpp"
#include "dialogs/rebirth/rebirth.hpp"
#include "dialogs/subscribe/subscribe.hpp"
#include "module/mqtt_module.hpp"
#include "mqtt/engine/queries.hpp"
#include "views/common/glyph.hpp"

namespace mqtt::ui {
namespace {

using namespace std::chrono_literals;

// What one dialog call left for the host.
struct Produced {
  std::optional<mqtt::engine::MqttEngineCommand> command;
  std::optional<DialogToast> toast;
  std::string toast_glyph;
  bool ticket_used = false;
  bool waiting = false;  // sent and not settled: ask for a frame soon
  bool close = false;
};

const std::string* connection_of(const MqttDialog& dialog) {
  if (const auto* p = std::get_if<PublishDialogState>(&dialog)) return &p->connection;
  if (const auto* r = std::get_if<RebirthDialogState>(&dialog)) return &r->connection;
  if (const auto* s = std::get_if<SubscribeDialogState>(&dialog)) return &s->connection;
  return nullptr;
}

// Calls `f(const MqttSessionRecord*)` under the read lock, or with none without an engine.
template <class F>
void with_session(const std::shared_ptr<EngineLink>& link, const std::string& conn, F&& f) {
  if (!link || !link->running()) {
    f(nullptr);
    return;
  }
  link->read([&](const mqtt::engine::MqttSharedModel& model) {
    f(mqtt::engine::find_session_by_id(model.sessions, conn));
    return 0;
  });
}

}  // namespace

void MqttModule::dialog_frame(korv::DrawArea area, korv::Gui& gui) {
  if (!dialog_) return;
  MqttDialog current = std::move(*dialog_);
  dialog_.reset();
  const std::shared_ptr<EngineLink> link = engine_;

  Produced produced;
  bool keep = true;
  if (const std::string* conn = connection_of(current)) {
    const MqttProfile* saved = find_profile(*conn);
    if (!saved) return;  // the connection is gone: the dialog goes without a word
    const MqttProfile profile = clone_connection_profile(*saved);
    if (auto* publish = std::get_if<PublishDialogState>(&current)) {
      with_session(link, *conn, [&](const mqtt::engine::MqttSessionRecord* session) {
        PublishDialogOutput out = publish_dialog(*publish, profile, session, now_ms_, next_ticket_);
        produced.command = std::move(out.command);
        produced.toast = std::move(out.toast);
        produced.close = out.close;
      });
      produced.ticket_used = produced.command.has_value();
      produced.toast_glyph = publish->clear_retained ? MQ_GLYPH("eraser") : MQ_GLYPH("send");
      produced.waiting = publish->sent && !publish->settled;
    } else if (auto* rebirth = std::get_if<RebirthDialogState>(&current)) {
      with_session(link, *conn, [&](const mqtt::engine::MqttSessionRecord* session) {
        RebirthDialogOutput out = rebirth_dialog(*rebirth, profile, session, now_ms_, next_ticket_);
        produced.command = std::move(out.command);
        produced.toast = std::move(out.toast);
        produced.close = out.close;
      });
      produced.ticket_used = produced.command.has_value();
      produced.toast_glyph = MQ_GLYPH("repeat");
      produced.waiting = rebirth->sent && !rebirth->settled;
    } else if (auto* subscribe = std::get_if<SubscribeDialogState>(&current)) {
      std::vector<korv::WorkbenchRequest> requests;
      SubscribeDialogOutput out = subscribe_dialog(*subscribe, profile, profiles_, requests,
                                                   [&](const std::vector<MqttProfile>&) { return save_profiles(); });
      for (auto& r : requests) pending_requests_.push_back(std::move(r));
      produced.command = std::move(out.command);
      produced.close = out.close;
    }
    keep = !produced.close;
  } else if (auto* form = std::get_if<MqttConnectionForm>(&current)) {
    keep = connection_dialog_frame(*form, area, gui);
  } else if (auto* discover = std::get_if<DiscoverDialogState>(&current)) {
    DiscoverOutcome out = discover_dialog(*discover, profiles_, sites_, pending_requests_, gui);
    keep = out.keep;
    if (out.new_connection) {
      dialog_ = std::move(*out.new_connection);
      return;
    }
    if (out.search_again) {
      open_discover_dialog();
      return;
    }
  }

  if (produced.ticket_used) ++next_ticket_;
  if (produced.toast)
    pending_requests_.push_back(korv::request::Notice{std::move(produced.toast->title), std::move(produced.toast->detail),
                                                       std::move(produced.toast_glyph), korv::ToastKind::by_glyph});
  if (keep && produced.waiting) gui.repaint_after(100ms, std::source_location::current());
  if (produced.command) send(std::move(*produced.command));

  if (keep) dialog_ = std::move(current);
}

}  // namespace mqtt::ui
