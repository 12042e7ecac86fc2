// The register write dialog's model: the values a frame derives, the write, the connect and
// the notice, and the row texts.
#include "dialogs/register_write/register_write.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "korv/text/shortest_decimal.hpp"
#include "korv/text/unicode.hpp"
#include "views/device/registers/rows.hpp"
#include "actions/ops.hpp"
#include "mb/value.hpp"
#include "views/common/glyph.hpp"
#include "vantry/chart.hpp"

namespace mb::ui {

namespace {

// Turns the engine's model and the dialog's state into the view a frame draws, applies the user's
// input to that state, and builds the row texts. derive_register_write runs first in a frame, and
// apply_register_write then acts on the view it gave. The two are tied together by the request id:
// sending stores it in the state, and later frames look it up in the connection's write log to
// learn how the write went. The text functions read only their arguments and change nothing.
void push_hex_words(std::string& out, const std::vector<std::uint16_t>& words, std::string_view between) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out += between;
    fmt::format_to(std::back_inserter(out), "{:04X}", words[i]);
  }
}

// A decoded value as a number with the register's decimals, or its text.
std::string value_text_of(const MapRegister& reg, const std::vector<std::uint16_t>& words, bool numbers_for_labels) {
  const RegisterText t = register_value_text(reg, words);
  const TypedValue& v = t.value;
  std::string out;
  // The exact integer is tried before the kind, so a value that has one never passes through the
  // rounding to decimals below.
  if (auto exact = exact_integer_text(reg, t)) return grouped_integer_text(*exact);
  switch (v.kind) {
    case TypedValue::Kind::Integer: return fmt::format("{}", v.i);
    case TypedValue::Kind::Number: vantry::chart_value_text(out, v.scaled, value_decimals(reg)); return out;
    case TypedValue::Kind::Text: return t.text;
    case TypedValue::Kind::Bool:
      // With numbers_for_labels, as the read-back line asks, a flag reads "1" or "0"; without it,
      // as in the Value row, the register's own text stands. The kinds below follow the same
      // choice.
      if (numbers_for_labels) return v.flag ? "1" : "0";
      return t.text;
    case TypedValue::Kind::Bits:
      if (numbers_for_labels) return fmt::format("{}", v.word);
      return t.text;
    case TypedValue::Kind::Enum:
      if (numbers_for_labels) return fmt::format("{}", v.i);
      return t.text;
    case TypedValue::Kind::TimeOfDay:
      if (numbers_for_labels) return fmt::format("{}", v.word);
      return t.text;
  }
  // Each case above returns, so this serves only a kind that has no case.
  return t.text;
}

// The first device with the unit number, or null. The pointer leads into the connection's own
// list, so it must not be kept beyond the model it came from.
const engine::DeviceEntry* device_of(const engine::ConnectionState& c, std::uint8_t unit) {
  for (const auto& d : c.devices) {
    if (d.unit == unit) return &d;
  }
  return nullptr;
}

}  // namespace

WriteRequestResult cached_write_result(const engine::ConnectionState& connection, std::optional<std::uint64_t> request) {
  WriteRequestResult r;
  if (!request) return r;
  // An id alone makes the result Pending, so a write that has not reached the log yet looks the
  // same as one still under way.
  r.kind = WriteRequestResult::Kind::Pending;
  for (auto it = connection.write_log.begin(); it != connection.write_log.end(); ++it) {
    if (it->request_id != *request) continue;
    switch (it->result.kind) {
      case engine::WriteResult::Kind::Pending: break;
      case engine::WriteResult::Kind::Ok:
        r.kind = WriteRequestResult::Kind::Done;
        r.readback = it->result.readback;
        // Rounded up: 1 µs gives 1 ms, 1000 µs give 1 and 1001 µs give 2; only zero stays 0. The
        // cast comes before the addition, so adding 999 cannot overflow a narrower type.
        r.ms = (static_cast<std::uint64_t>(it->result.latency_us) + 999) / 1000;
        break;
      case engine::WriteResult::Kind::Failed:
        r.kind = WriteRequestResult::Kind::Failed;
        r.text = it->result.text;
        r.failure = it->result.failure;
        break;
    }
    // The first entry with the id settles the answer, a pending one included; the break inside the
    // switch leaves only the switch.
    break;
  }
  return r;
}

std::string_view confirmation_text(std::string_view name, std::string_view connection_name) {
  return name.empty() ? connection_name : name;
}

bool write_confirmed(bool live_plant, std::string_view typed, std::string_view name, std::string_view connection_name) {
  if (!live_plant) return true;
  const std::string_view expected = confirmation_text(name, connection_name);
  // With neither name there is nothing to ask for, so a live plant refuses the write. Without this
  // line a blank typing would equal the blank expected text and pass.
  if (expected.empty()) return false;
  return korv::text::trim_white_space(typed) == expected;
}

std::optional<RegisterWriteView> derive_register_write(const engine::SharedModel& model, const RegisterWriteState& state) {
  const engine::ConnectionState* c = engine::find_connection_state(model.connections, state.connection);
  if (!c) return std::nullopt;
  const engine::DeviceEntry* device = device_of(*c, state.unit);
  RegisterWriteView v;
  std::vector<std::uint16_t> cached;
  // An ad hoc register carries its own description, so it needs no map and not even a known
  // device; a mapped one needs both.
  if (state.adhoc) {
    v.reg = state.adhoc->reg;
    v.device_name = device ? device->name : std::string("any address");
    cached = state.adhoc->words;
  } else {
    // The map is looked up anew each frame, so an index that no longer fits it ends the view
    // instead of reading past the end.
    if (!device || !device->map || state.register_index >= device->map->registers.size()) return std::nullopt;
    v.reg = device->map->registers[state.register_index];
    v.device_name = device->name;
    // The readings may be shorter than the map or hold nothing for this register. The cached words
    // then stay empty and the current value shows as "—".
    if (state.register_index < device->readings.size() && device->readings[state.register_index]) {
      const auto& r = *device->readings[state.register_index];
      cached.assign(r.words.begin(), r.words.begin() + std::min<std::size_t>(r.count, 16));
    }
  }
  v.connection_name = c->profile.name.empty() ? c->profile.id : c->profile.name;
  v.connection_colour = c->profile.color;
  v.live_plant = c->profile.live_plant;
  v.readback = c->profile.readback;
  v.mbap = c->profile.transport.kind == engine::TransportProfile::Kind::Tcp;
  v.preview = preview_value_write(v.reg, state.unit, state.value_text);
  v.result = cached_write_result(*c, state.request);
  v.sent = state.request.has_value();
  v.final_result = v.result.kind == WriteRequestResult::Kind::Done || v.result.kind == WriteRequestResult::Kind::Failed;
  v.confirmed = write_confirmed(v.live_plant, state.confirm_text, v.reg.name, v.connection_name);
  const bool down = c->status.kind == engine::ConnectionStatus::Kind::Disconnected ||
                    c->status.kind == engine::ConnectionStatus::Kind::Failed;
  // A write that failed because the link went down is treated like one still waiting: in both
  // cases connecting is the next step.
  const bool link_down_failure =
      v.result.kind == WriteRequestResult::Kind::Failed && v.result.failure == engine::FailureKind::LinkDown;
  const bool waiting = v.result.kind == WriteRequestResult::Kind::Pending || link_down_failure;
  // The model must be newer than the one the write was sent from. Sent at version 41, a model
  // still at 41 says nothing about what the engine did with the write; version 42 with the link
  // still down brings the offer.
  v.offer_connect = v.sent && waiting && down && model.version > state.revision_at_send;
  // Before sending, the current side follows the live readings. Afterwards it is the copy taken at
  // sending; otherwise a fresh reading of the new value would turn up as the old one.
  v.before_words = state.before ? *state.before : cached;
  return v;
}

// The view must have been derived from this same state in this frame. At most one of write,
// connect and notice happens per call. The answer tells only whether the dialog stays: a write
// queued in the frame that also closes it remains queued.
bool apply_register_write(RegisterWriteState& state, const RegisterWriteView& view, RegisterWriteInput input,
                          std::uint64_t revision, std::vector<engine::ModbusEngineCommand>& commands,
                          std::uint64_t& write_counter, std::optional<korv::request::Notice>& notice) {
  bool keep_open = !input.close_clicked && !input.should_close;
  if (input.enter) {
    // Enter means Done once the result is final, and Write before anything is sent. While a write
    // is pending it does nothing.
    if (view.final_result) {
      input.dismiss = true;
    } else if (view.preview && view.confirmed && !state.request) {
      input.write_clicked = true;
    }
  }
  // The unset request is what limits the dialog to one write: a second click or Enter finds the id
  // already there. The preview and the confirmation are tested here as well as at the button.
  if (input.write_clicked && !state.request && view.preview && view.confirmed) {
    // The counter belongs to the caller and is raised before use, so each write that shares it
    // gets its own id.
    const std::uint64_t id = ++write_counter;
    if (state.adhoc) {
      commands.push_back(engine::cmd::SendRequest{
          state.connection, state.unit, id, engine::AdHocWrite{view.reg.kind, view.reg.address, view.preview->words}});
    } else {
      commands.push_back(engine::cmd::WriteMapRegister{state.connection, state.unit, state.register_index, id,
                                                       view.preview->words});
    }
    state.request = id;
    state.revision_at_send = revision;
    state.before = view.before_words;
  } else if (input.connect_clicked) {
    commands.push_back(engine::cmd::ConnectConnection{state.connection});
    // Connecting forgets the request, which brings the dialog back to its unsent form with live
    // readings. The earlier write is not queued again here: the user has to press Write once more,
    // and a confirmation is checked again then.
    state.request.reset();
    state.before.reset();
    state.reported = false;
  } else if (view.final_result && !state.reported && !view.offer_connect) {
    // The final result comes back every frame, so this flag keeps the notice to one. A link-down
    // failure gives no notice while Connect is still on offer.
    state.reported = true;
    std::string title;
    std::string glyph = MB_GLYPH("alert-triangle");
    const auto& name = view.reg.name;
    if (view.result.kind == WriteRequestResult::Kind::Failed) {
      title = fmt::format("{} not written", name);
    } else if (!view.result.readback) {
      // No read back to compare with, so the title claims only that it was written.
      title = fmt::format("{} written", name);
      glyph = MB_GLYPH("check-circle-2");
    } else if (view.preview && *view.result.readback == view.preview->words) {
      title = fmt::format("{} written and verified", name);
      glyph = MB_GLYPH("check-circle-2");
    } else {
      // The warning glyph set at the start stays for this outcome and for a failure; only the two
      // good ones replace it.
      title = fmt::format("{} written, read back diverges", name);
    }
    notice = ops_notice(std::move(title), fmt::format("unit {} · {}", state.unit, view.connection_name), std::move(glyph));
  }
  return keep_open && !input.dismiss;
}

std::string modicon_reference(RegisterKind kind, std::uint16_t address) {
  // Widened before the addition, so address 65535 gives 65536 instead of wrapping to 0. Address 0
  // gives 0001 after the table digit.
  const std::uint32_t n = static_cast<std::uint32_t>(address) + 1;
  return address < 9999 ? fmt::format("{}{:04}", modicon_digit(kind), n) : fmt::format("{}{:05}", modicon_digit(kind), n);
}

std::string write_raw_text(const ValueWritePreview& preview) {
  std::string out = fmt::format("{} → 0x", preview.raw);
  // The words follow each other without a gap, in the order they are sent: 0x0001 and 0x86A0 read
  // as 0x000186A0.
  push_hex_words(out, preview.words, "");
  if (preview.raw < 0 && !preview.words.empty()) fmt::format_to(std::back_inserter(out), " (two's complement, {})", preview.words[0]);
  return out;
}

std::string write_current_text(const MapRegister& reg, const std::vector<std::uint16_t>& words) {
  if (words.empty()) return "—";
  return value_text_of(reg, words, false);
}

std::string write_new_text(const MapRegister& reg, const ValuePreviewResult& preview, std::string_view typed) {
  if (!preview) return std::string(typed);
  // An integer or a text as its words read back, exactly; a number as it was typed.
  const RegisterText sent = register_value_text(reg, preview->words);
  if (auto exact = exact_integer_text(reg, sent)) return grouped_integer_text(*exact);
  if (sent.value.kind == TypedValue::Kind::Text) return sent.text;
  std::string out;
  vantry::chart_value_text(out, preview->value, value_decimals(reg));
  return out;
}

ValueChangeTexts write_value_change(const MapRegister& reg, const std::vector<std::uint16_t>& before,
                                    const ValuePreviewResult& preview, std::string_view typed) {
  ValueChangeTexts out{write_current_text(reg, before), write_new_text(reg, preview, typed)};
  // The plain texts suffice when the value was refused, nothing is known of the current one, the
  // words stay the same, or the two sides already differ.
  if (!preview || before.empty() || before == preview->words || out.before != out.after) return out;
  // The words change while the shown decimals read alike: each side as the text that gives its
  // own words, and the words themselves where even those agree.
  out.before = value_edit_text(reg, register_value_text(reg, before));
  out.after = value_edit_text(reg, register_value_text(reg, preview->words));
  if (out.before == out.after) {
    out.before = "0x";
    push_hex_words(out.before, before, "");
    out.after = "0x";
    push_hex_words(out.after, preview->words, "");
  }
  return out;
}

std::uint8_t table_read_function(RegisterKind kind) {
  switch (kind) {
    case RegisterKind::Coil: return 1;
    case RegisterKind::Discrete: return 2;
    case RegisterKind::Input: return 4;
    case RegisterKind::Holding: return 3;
  }
  // A kind without a case counts as a holding register.
  return 3;
}

std::string write_then_text(RegisterKind kind, bool readback) {
  if (!readback) return "No read back (off for this connection)";
  return fmt::format("Read back with FC{:02} and compare", table_read_function(kind));
}

ReadbackLine readback_line(const MapRegister& reg, const std::vector<std::uint16_t>& sent,
                           const std::vector<std::uint16_t>& read) {
  ReadbackLine line;
  line.text = "Read back 0x";
  push_hex_words(line.text, read, " ");
  line.text += " = ";
  line.text += value_text_of(reg, read, true);
  if (!reg.unit.empty()) line.text += " " + reg.unit;
  line.text += " · ";
  // The raw words are compared, not the texts, so two values that read alike at the register's
  // decimals still diverge if one word differs, as does a reply with another number of words.
  line.matches = read == sent;
  if (line.matches) {
    line.text += "matches";
  } else if (!reg.extras->accepts) {
    line.text += "diverges: the device accepted the write but clamped it or changed it.";
  } else {
    // With an accepted range known, the line names its two ends, so the user can see whether the
    // value read back sits at one of them.
    line.text += fmt::format("diverges: the device accepted the write but clamped it to its own limit ({} … {}",
                             korv::text::shortest_decimal(reg.extras->accepts->first), korv::text::shortest_decimal(reg.extras->accepts->second));
    if (!reg.unit.empty()) line.text += " " + reg.unit;
    line.text += ").";
  }
  return line;
}

}  // namespace mb::ui
