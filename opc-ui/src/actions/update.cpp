/*
 * Rebuilds the open-page list from the drawn tabs and delays settings writes until changes pause.
 * The saver is driven by repeated poll calls, which start a worker with its own copy of the
 * settings and later join it.
 */
#include "actions/update.hpp"

#include <algorithm>

#include "korv/log.hpp"
#include "korv/thread.hpp"

namespace opc::ui {

// With A, A, B drawn, B, C opened and D active, the list becomes A, B, C, D and active is 3. Drawn
// repeats that are not neighbours stay.
void update_open_pages(OpenPages& open, std::vector<Page> drawn, const std::vector<Page>& opened,
                       const std::optional<Page>& active) {
  std::vector<Page> pages;
  pages.reserve(drawn.size() + opened.size());
  for (auto& page : drawn) {
    if (pages.empty() || !(pages.back() == page)) pages.push_back(std::move(page));
  }
  for (const auto& page : opened) {
    if (std::find(pages.begin(), pages.end(), page) == pages.end()) pages.push_back(page);
  }
  open.pages = std::move(pages);
  if (!active) {
    open.active = open.pages.size();
    return;
  }
  auto it = std::find(open.pages.begin(), open.pages.end(), *active);
  if (it == open.pages.end()) {
    open.pages.push_back(*active);
    open.active = open.pages.size() - 1;
  } else {
    open.active = static_cast<std::size_t>(it - open.pages.begin());
  }
}

std::optional<SubscriptionTab> items_tab_of_text(std::string_view text) {
  if (text == "items") return SubscriptionTab::Items;
  if (text == "chart") return SubscriptionTab::Chart;
  if (text == "publishing") return SubscriptionTab::Publishing;
  if (text == "trace") return SubscriptionTab::Trace;
  return std::nullopt;
}

SettingsSaver::~SettingsSaver() { finish(); }

// Joining comes before the reset because destroying a joinable std::thread ends the program.
void SettingsSaver::finish() {
  if (worker_ && worker_->thread.joinable()) worker_->thread.join();
  worker_.reset();
}

// A change at 1000 ms polled at 1200 returns 300 ms. If a save still runs at the deadline, the
// change stays pending and is retried after 20 ms.
std::optional<SettingsSaver::Clock::duration> SettingsSaver::poll(Clock::time_point now, const Settings& settings) {
  if (worker_ && worker_->done->load()) finish();
  if (!changed_at_) return std::nullopt;
  const Clock::time_point deadline = *changed_at_ + settings_save_delay;
  if (now < deadline) return deadline - now;
  if (worker_) return std::chrono::milliseconds(20);
  changed_at_.reset();
  if (!settings.path) return std::nullopt;
  auto done = std::make_shared<std::atomic<bool>>(false);
  auto thread = korv::spawn_thread("opc-settings", [snapshot = settings, done] {
    save_settings_file(snapshot, *snapshot.path);
    done->store(true);
  });
  if (!thread) {
    korv::log_warn("opc_ui::job", "a background job did not start: " + thread.error().message());
    return std::nullopt;
  }
  worker_ = Worker{std::move(*thread), std::move(done)};
  return std::nullopt;
}

}  // namespace opc::ui
