// The module's rows: rebuilt from the saved connections and the engine's state when either
// moved, with the problems derived with them.
#include <algorithm>

#include "explorer/rows.hpp"
#include "module/mb_module.hpp"
#include "problems/problems.hpp"

namespace mb::ui {

void ModbusModule::refresh_rows() {
  if (seen_version_ == engine_.version() && !rows_stale_) return;
  engine_.read([&](const engine::SharedModel& m) {
    rows_ = build_rows(store_.profiles, m, port_labels_, resolve_path_, &store_.maps);
    std::vector<ModbusProblem> list;
    for (const auto& p : store_.problems) {
      list.push_back(ModbusProblem{std::nullopt, {}, std::nullopt, p.title, store_.modbus_dir.string(), p.detail, korv::Severity::error});
    }
    auto found = build_problems(m, engine::now_us());
    list.insert(list.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return korv::graver(a.severity, b.severity); });
    problems_list_ = std::move(list);
    seen_version_ = m.version;
  });
  rows_stale_ = false;
}

}  // namespace mb::ui
