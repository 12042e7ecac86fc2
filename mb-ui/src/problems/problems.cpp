/*
 * Derives the list of current Modbus problems from the engine's shared model and turns it into the
 * shell's records. build_problems goes from the outside in: a failed connection hides its devices,
 * and a device that does not reply hides its refused reads and register values, so one cause is
 * not reported again at each level below it. shell_problems then adds the lines of text and the
 * tab to open. Nothing is kept between calls, so a problem disappears once the model no longer
 * shows it. The time passed in must come from the same clock as the times in the model.
 */
#include "problems/problems.hpp"

#include <algorithm>
#include <span>

#include <fmt/format.h>

#include "mb/engine/failed_reads.hpp"
#include "mb/value.hpp"
#include "views/device/refused.hpp"
#include "views/views.hpp"

namespace mb::ui {
namespace {

using engine::ConnectionState;
using engine::ConnectionStatus;
using engine::DeviceEntry;
using engine::DeviceStatus;
using engine::TransportProfile;

// Gives the place a failed connection was trying to reach. Kinds other than serial and simulator
// are shown as host and port, followed by the SSH host and port when a tunnel is configured.
std::string address_text(const TransportProfile& t) {
  switch (t.kind) {
    case TransportProfile::Kind::Rtu: return t.path;
    case TransportProfile::Kind::Simulator: return t.tcp_bind;
    default:
      if (t.ssh) return fmt::format("{}:{} via SSH {}:{}", t.host, t.port, t.ssh->host, t.ssh->port);
      return fmt::format("{}:{}", t.host, t.port);
  }
}

// Changes only a leading ASCII letter from a to z; empty text and text starting with another
// character are returned as they are.
std::string upper_first(std::string text) {
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

// The integer a decoded value holds, when it holds one.
std::optional<std::int64_t> integer_of(const DecodedValue& v) {
  switch (v.kind) {
    case DecodedValue::Kind::Signed: return v.i;
    case DecodedValue::Kind::Unsigned:
      // Values above INT64_MAX have no signed equivalent. Returning none keeps them from wrapping
      // to a negative number that could match a sentinel by accident.
      if (v.u <= static_cast<std::uint64_t>(INT64_MAX)) return static_cast<std::int64_t>(v.u);
      return std::nullopt;
    case DecodedValue::Kind::Bits: return v.bits;
    default: return std::nullopt;
  }
}

// The caller must have checked that the device has a map. Readings belong to registers by
// position, and the loop ends at the shorter of the two lists.
void register_problems(const ConnectionState& c, const DeviceEntry& d, std::vector<ModbusProblem>& out) {
  const auto& regs = d.map->registers;
  for (std::size_t i = 0; i < regs.size() && i < d.readings.size(); ++i) {
    // A register that has not been read, or was read with no words, says nothing yet and is
    // skipped; this also guarantees that words[0] exists below.
    const auto& reading = d.readings[i];
    if (!reading || reading->count == 0) continue;
    const MapRegister& reg = regs[i];
    const std::span<const std::uint16_t> words(reading->words.data(), reading->count);
    const auto value = integer_of(decode_register_value(words, reg.type, reg.order));
    // Only an enumeration named exactly "alarm_code" counts as an alarm, and 0 means no alarm. A
    // value of 7 labelled "over temperature" is titled "Over temperature"; without a label it
    // becomes "Alarm 7".
    if (reg.name == "alarm_code" && reg.type.kind == DataTypeKind::Enum && value && *value != 0) {
      auto label = reg.extras->enum_labels.find(*value);
      std::string title = label != reg.extras->enum_labels.end() ? upper_first(label->second) : fmt::format("Alarm {}", *value);
      out.push_back(ModbusProblem{i, c.profile.id, d.unit, std::move(title), fmt::format("unit {} · {}", d.unit, d.name),
                                  fmt::format("alarm_code {}", *value), korv::Severity::warning});
      // An active alarm is reported once and is not compared with the sentinels as well.
      continue;
    }
    const bool one_word = reg.type.register_count() == 1;
    for (std::int64_t s : reg.extras->sentinel) {
      // A one-word register is also compared by its raw word, so a sentinel may be written either
      // way: a signed register holding 0xFFFF decodes to -1, and both -1 and 65535 match it.
      // Longer registers match by decoded value only.
      if ((value && s == *value) || (one_word && s == static_cast<std::int64_t>(words[0]))) {
        out.push_back(ModbusProblem{i, c.profile.id, d.unit, "Sentinel value", fmt::format("unit {} · {}", d.unit, reg.name),
                                    reg.extras->note ? fmt::format("reads {}: {}", s, *reg.extras->note) : std::string("no valid reading"),
                                    korv::Severity::info});
        // One problem per register is enough, even if several sentinels match.
        break;
      }
    }
  }
}

}  // namespace

std::string failure_title(engine::FailureKind failure) {
  using K = engine::FailureKind;
  // Only causes with a title of their own are listed; a new failure kind falls through to the
  // general title until a case is added.
  switch (failure) {
    case K::HostKeyChanged: return "SSH host key changed";
    case K::NoPermission: return "Permission denied";
    case K::Refused: return "Connection refused";
    default: break;
  }
  return "Connection failed";
}

// Each problem is appended in model order, and the sort at the end moves the graver ones forward.
std::vector<ModbusProblem> build_problems(const engine::SharedModel& model, std::uint64_t now_us) {
  std::vector<ModbusProblem> out;
  for (const auto& c : model.connections) {
    const auto& t = c.profile.transport;
    if (c.status.kind == ConnectionStatus::Kind::Failed) {
      std::string detail;
      // The subtraction is unsigned, so a failure time equal to or later than now is taken as 0
      // instead of wrapping to a huge age.
      const std::uint64_t passed = now_us > c.status.at_us ? now_us - c.status.at_us : 0;
      // A hint comes first, then the age, then the engine's message. With no hint, 150,000,000 µs
      // since the failure reads "No answer for 2 min", while anything under a minute shows the
      // message.
      if (c.status.hint) {
        detail = *c.status.hint;
      } else if (passed >= 60'000'000) {
        detail = fmt::format("No answer for {} min", passed / 60'000'000);
      } else {
        detail = c.status.message;
      }
      out.push_back(ModbusProblem{std::nullopt, c.profile.id, std::nullopt, failure_title(c.status.failure),
                                  address_text(t), std::move(detail), korv::Severity::error});
      // Skips the devices and also the adapter advice at the end of the loop.
      continue;
    }
    for (const auto& d : c.devices) {
      if (!d.enabled) continue;
      if (d.status.kind == DeviceStatus::Kind::NoReply) {
        // Clamped for the same reason as the age above: a back-off that has already ended leaves a
        // wait of 0.
        const std::uint64_t wait = d.status.backoff_until_us > now_us ? d.status.backoff_until_us - now_us : 0;
        // Rounds up to whole seconds, so time still left is not shown as 0 s: 1,200,000 µs gives
        // 2, and 0 stays 0.
        const std::uint64_t next = (wait + 999'999) / 1'000'000;
        // Replies that come but cannot be taken are named, not counted as timeouts.
        const bool bad = mb::engine::answers_badly(d.status);
        std::string detail =
            bad ? fmt::format("{} in a row; backing off, next try in {} s",
                              mb::engine::failed_reads_text(d.status, c.profile.timeout_ms), next)
            : d.status.no_replies == 0
                ? std::string("no read since the connection was lost")
                : fmt::format("{} consecutive timeouts; backing off, next try in {} s", d.status.no_replies, next);
        // The unit field stays empty and the unit is named only in the subject, which makes
        // shell_problems open the connection's bus or simulator tab and not the device tab.
        out.push_back(ModbusProblem{std::nullopt, c.profile.id, std::nullopt,
                                    bad ? "Unit sends bad replies" : "Unit not answering",
                                    fmt::format("unit {} · {}", d.unit, d.name), std::move(detail), korv::Severity::error});
        // Readings of a silent unit are old, so they are not searched for alarms or sentinels.
        continue;
      }
      for (const auto& refused : d.refused) {
        // The problem shows the first register of the map that the refused read covers.
        std::optional<std::size_t> first;
        if (d.map) {
          const auto& regs = d.map->registers;
          for (std::size_t i = 0; i < regs.size(); ++i) {
            if (refused_read_covers(refused, regs[i])) {
              first = i;
              break;
            }
          }
        }
        // Each refused read says which it is: two of one unit are told apart.
        out.push_back(ModbusProblem{first, c.profile.id, d.unit, "Read refused",
                                    fmt::format("unit {} · {} · {}", d.unit, d.name, refused_read_label(refused)),
                                    fmt::format("{}: {}", refused_read_label(refused), refused_text(refused.exception)),
                                    korv::Severity::error});
      }
      if (d.map) register_problems(c, d, out);
    }
    // Goes by the text of the path: a serial port whose path does not contain "FTDI" in capitals
    // gets no advice.
    if (t.kind == TransportProfile::Kind::Rtu && t.path.find("FTDI") != std::string::npos) {
      out.push_back(ModbusProblem{std::nullopt, c.profile.id, std::nullopt, "Adapter latency timer",
                                  std::string(t.path.substr(t.path.find_last_of('/') == std::string::npos ? 0 : t.path.find_last_of('/') + 1)),
                                  "The 16 ms default adds ~15 ms to every request; 1 ms is safe on FTDI", korv::Severity::info});
    }
  }
  // Stable, so problems of equal severity stay in connection and device order and do not jump
  // about between calls.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return korv::graver(a.severity, b.severity); });
  return out;
}

std::vector<korv::Problem> shell_problems(const std::vector<ModbusProblem>& problems, const ModbusStore& store) {
  std::vector<korv::Problem> out;
  for (const auto& p : problems) {
    korv::Problem problem;
    problem.connection = p.connection;
    problem.title = p.title;
    problem.detail = p.detail;
    // The Problems list shows the first further text under the title, cut to the panel, and the
    // rest on hover. A saved file set aside belongs to no connection: its line names where the
    // file broke and the kept file, and the hover repeats that line whole above the folder; a
    // connection's problem shows what it concerns.
    const bool own_file = p.connection.empty();
    if (own_file && !p.detail.empty()) problem.more.push_back(p.detail);
    // A connection's problem gives subject, then detail. A file's problem gives detail, then
    // subject, after the copy of the detail pushed above. Empty texts are left out.
    for (const std::string* more : {own_file ? &p.detail : &p.subject, own_file ? &p.subject : &p.detail}) {
      if (!more->empty()) problem.more.push_back(*more);
    }
    problem.severity = p.severity;
    const ConnectionProfile* profile = store.find_profile(p.connection);
    if (p.unit) {
      problem.tab = ModbusView::device(*p.unit).tab_key(p.connection);
      // The action names the register by its index in the unit's map, which the device view selects.
      if (p.register_index) {
        problem.action =
            korv::ProblemAction{"Show register", fmt::format("reg:{}:{}:{}", p.connection, *p.unit, *p.register_index)};
      }
    } else {
      // The profile may be missing, for instance for a problem without a connection; the bus view
      // is then used.
      const bool sim = profile && profile->transport.kind == engine::TransportProfile::Kind::Simulator;
      problem.tab = ModbusView::of(sim ? ModbusView::Kind::Sim : ModbusView::Kind::Bus).tab_key(p.connection);
    }
    out.push_back(std::move(problem));
  }
  return out;
}

}  // namespace mb::ui
