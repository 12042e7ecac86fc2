#include "views/map/chips.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "korv/text/durations.hpp"
#include "mb/plan.hpp"

namespace mb::ui {

std::uint32_t register_width(const MapRegister& reg) {
  return is_bit_table(reg.kind) ? 1u : reg.type.register_count();
}

namespace {

std::string_view function_code(RegisterKind table) {
  switch (table) {
    case RegisterKind::Coil: return "01";
    case RegisterKind::Discrete: return "02";
    case RegisterKind::Holding: return "03";
    case RegisterKind::Input: return "04";
  }
  return "03";
}

// The plural that counts the findings of a kind left out.
std::string_view kind_plural(MapIssueKind kind) {
  switch (kind) {
    case MapIssueKind::DuplicateName: return "duplicate names";
    case MapIssueKind::Overlap: return "overlaps";
    case MapIssueKind::Gap: return "gaps";
    case MapIssueKind::Scale: return "invalid scales";
    case MapIssueKind::Other: break;
  }
  return "issues";
}

// The first findings of each kind in the list's order; in the place of the first one left out
// of a kind, a chip counts the rest ("and 299,380 more duplicate names"), so the strip keeps
// its severity order and the register table below it stays in view.
void add_finding_chips(std::vector<SummaryChip>& chips, const std::vector<MapIssue>& problems) {
  struct Kind {
    std::size_t shown = 0;
    std::size_t left_out = 0;
    std::size_t count_chip = 0;  // where the chip that counts the rest is, once there is one
  };
  std::array<Kind, 256> kinds{};
  for (const MapIssue& problem : problems) {
    Kind& k = kinds[static_cast<std::size_t>(problem.kind)];
    if (k.shown < findings_shown_per_kind) {
      ++k.shown;
      chips.push_back({problem.text, problem.level});
    } else if (k.left_out++ == 0) {
      k.count_chip = chips.size();
      chips.push_back({std::string(), problem.level});  // the gravest left out: the list is in severity order
    }
  }
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (kinds[i].left_out == 0) continue;
    chips[kinds[i].count_chip].text = fmt::format("and {} more {}", korv::group_digits(kinds[i].left_out),
                                                  kind_plural(static_cast<MapIssueKind>(i)));
  }
}

}  // namespace

std::vector<SummaryChip> map_summary_chips(const DeviceMap& map, AddressNotation notation,
                                           const std::vector<ReadRange>& polled) {
  std::vector<SummaryChip> chips;
  const auto plan = polled.empty() ? plan_map_reads(map) : polled;
  std::string text = fmt::format("{} read{}", plan.size(), plan.size() == 1 ? "" : "s");
  for (const auto& block : plan) {
    text += fmt::format(" · FC{} {}", function_code(block.table), format_register_address(block.start, block.table, notation));
    if (block.count > 1) {
      const auto last = static_cast<std::uint16_t>(std::min<std::uint32_t>(block.start + block.count - 1u, 65535u));
      text += "–" + format_register_address(last, block.table, notation);
    }
  }
  text += fmt::format(" · limit {}", map.max_per_read);
  chips.push_back({std::move(text), std::nullopt});

  // The checks come errors first; keep that order stable by severity anyway.
  auto problems = check_device_map(map, polled.empty() ? nullptr : &polled);
  std::stable_sort(problems.begin(), problems.end(),
                   [](const MapIssue& a, const MapIssue& b) { return korv::graver(a.level, b.level); });
  const auto any_of_kind = [&](MapIssueKind kind) {
    return std::any_of(problems.begin(), problems.end(), [&](const MapIssue& p) { return p.kind == kind; });
  };
  if (!any_of_kind(MapIssueKind::Overlap)) chips.push_back({"no overlaps", std::nullopt});
  add_finding_chips(chips, problems);
  for (const auto& reg : map.registers) {
    if (reg.type.kind == DataTypeKind::Ascii && reg.type.len > 32) {
      chips.push_back({fmt::format("{}: ascii:{} exceeds {} characters; a reading holds {} words", reg.name, reg.type.len, 32, 16),
                       korv::Severity::warning});
    }
  }
  if (!any_of_kind(MapIssueKind::Scale)) chips.push_back({"scale: multiplier or divisor explicit", std::nullopt});
  const auto rules = std::count_if(map.registers.begin(), map.registers.end(), [](const MapRegister& r) {
    return !r.extras->sentinel.empty() || r.extras->invalid_when.has_value();
  });
  if (rules > 0) chips.push_back({fmt::format("{} validity rule{} (sentinel / status bit)", rules, rules == 1 ? "" : "s"), std::nullopt});
  if (map.note && !map.note->empty()) chips.push_back({*map.note, korv::Severity::info});
  return chips;
}

}  // namespace mb::ui
