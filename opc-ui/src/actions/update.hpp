#pragma once
// The frame update's own bookkeeping: the open-page list from the tabs the workbench drew and
// the pages opened since, and the settings save that runs 500 ms after the last change.
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "views/page.hpp"
#include "store/settings_file.hpp"

namespace opc::ui {

struct OpenPages {
  std::vector<Page> pages;
  std::size_t active = 0;  // pages.size(): no OPC UA page is active
};

// The tabs drawn this frame (consecutive repeats dropped) replace the list; the pages opened
// since are appended unless listed; the active page becomes active (appended when missing).
void update_open_pages(OpenPages& open, std::vector<Page> drawn, const std::vector<Page>& opened,
                       const std::optional<Page>& active);

// The tab of an items page a restored panel names ("items", "chart", "publishing", "trace");
// none for any other text.
std::optional<SubscriptionTab> items_tab_of_text(std::string_view text);

inline constexpr std::chrono::milliseconds settings_save_delay{500};

// Writes the settings on a worker, 500 ms after the last change and one save at a time.
class SettingsSaver {
 public:
  using Clock = std::chrono::steady_clock;
  ~SettingsSaver();

  void changed(Clock::time_point now) { changed_at_ = now; }
  bool pending() const { return changed_at_.has_value(); }
  bool saving() const { return worker_.has_value(); }
  // Starts the save when it is due; else gives how long to wait before asking again (none when
  // nothing is pending).
  std::optional<Clock::duration> poll(Clock::time_point now, const Settings& settings);
  // Waits for a running save.
  void finish();

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::optional<Clock::time_point> changed_at_;
  std::optional<Worker> worker_;
};

}  // namespace opc::ui
