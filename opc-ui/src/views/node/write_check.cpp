/*
 * Turns the end of a write into a report, a history entry and a notice, reading the record without
 * changing it or any shared state. judge_write sorts the answer: an engine error goes to
 * engine_failed, a Written payload to written, and anything else gets a fixed report.
 * write_session_ended covers a write that has no answer to judge. history_of supplies the common
 * part of every entry, and written_value_matches decides whether a read back counts as verified.
 */
#include "views/node/write_check.hpp"

#include <fmt/format.h>

#include "korv/text/unicode.hpp"
#include "opc/codec/status_codes.hpp"
#include "opc/engine/failure.hpp"
#include "model/flow_engine.hpp"
#include "views/node/arg_editors.hpp"

namespace opc::ui {
namespace {

ReportSpan plain(std::string text) { return {SpanKind::Plain, std::move(text)}; }
ReportSpan value(std::string text) { return {SpanKind::Value, std::move(text)}; }
ReportSpan code(std::string text) { return {SpanKind::Code, std::move(text)}; }
std::string hex(std::uint32_t status) { return fmt::format("0x{:08X}", status); }

// Fills only what the record knows. read_back, message and status stay empty for the caller to
// set, and write_history_line chooses its wording by whether a status is there.
WriteHistoryEntry history_of(const WriteRecord& record, std::uint64_t now_ms) {
  WriteHistoryEntry entry;
  entry.display_name = record.display_name;
  entry.value_before = record.value_before;
  entry.node = record.node;
  entry.written = std::string(korv::text::trim_white_space(record.typed_value));
  entry.time_ms = now_ms;
  return entry;
}

WriteOutcome engine_failed(const WriteRecord& record, const EngineError& error, std::uint64_t now_ms) {
  WriteOutcome out;
  ReportParagraph p{{plain("The write did not go through: ")}, korv::Tone::danger};
  // With a status the report shows its text and hex code; the engine's message stands in only when
  // there is none. The history entry keeps both.
  if (error.status) {
    p.spans.push_back(value(status_code_text(*error.status)));
    p.spans.push_back(plain(" "));
    p.spans.push_back(code(hex(*error.status)));
  } else {
    p.spans.push_back(plain(error.message));
  }
  out.report = {std::move(p)};
  out.entry = history_of(record, now_ms);
  out.entry.message = error.message;
  out.entry.status = error.status;
  out.notice = {record.display_name + " was not written",
                record.connection_name + " \xC2\xB7 " + (error.status ? status_code_text(*error.status) : error.message),
                "circle-x"};
  return out;
}

WriteOutcome written(const WriteRecord& record, const Written& answer, std::uint64_t elapsed_ms, std::uint64_t now_ms) {
  const std::uint32_t s = answer.status;
  WriteOutcome out;
  // The top two bits of an OPC UA status are its severity. Plain 0 is good; a nonzero code below
  // 0x40000000 is still of Good severity but says something more, so it warns; from 0x40000000 up,
  // for example 0x80000000, the tone is danger.
  ReportParagraph first{{plain("WriteResponse "), value(status_code_text(s)), plain(" "), code(hex(s)),
                         plain(fmt::format(" \xC2\xB7 {} ms", elapsed_ms))},
                        s == 0 ? korv::Tone::good : s < 0x40000000u ? korv::Tone::warning : korv::Tone::danger};
  if (s != 0) {
    if (auto description = status_code_description(s)) first.spans.push_back(plain(": " + std::string(*description)));
  }
  std::string read_text;
  bool matches = false;
  const bool read_back = answer.read_back.has_value();
  // A read back can itself fail and arrive without a value, so its presence and its value are
  // tested apart; the value is dereferenced only under has_value.
  const bool has_value = read_back && answer.read_back->value.has_value();
  if (read_back && !has_value) read_text = "no value";
  if (has_value) {
    // An array reads back in the form it is typed in (Strings quoted where they hold a comma or
    // blanks, or are empty), so "alpha,\"be,ta\",\"\"" is not taken for four other elements.
    const VariantArray* array = answer.read_back->value->as_array();
    read_text = array != nullptr ? array_input_text(*array)
                                 : value_text_decimals(*answer.read_back->value, record.decimals);
    // A record without a value never matches, whatever was read.
    matches = record.value && written_value_matches(*record.value, *answer.read_back->value);
  }
  const std::string unit = record.unit.empty() ? std::string() : " " + record.unit;
  ReportParagraph second;
  // The order decides the text. A match is tested ahead of a refusal, so a refused write to a node
  // that already held the value says "matches" here while the first paragraph carries the refusal.
  // The last branch is left with an accepted write whose value differs.
  if (!read_back) {
    second = {{code("Read back is off for this connection: the value was not read again.")}, korv::Tone::neutral};
  } else if (!has_value) {
    second = {{plain("The read back failed" + opc_status_code_label(answer.read_back->status) +
                     ": the node was written or not, this cannot say.")},
              korv::Tone::warning};
  } else if (matches) {
    second = {{plain("Read back "), value(read_text), plain(unit + " \xC2\xB7 matches")}, korv::Tone::good};
  } else if (s >= 0x40000000u) {
    second = {{plain("Read back "), value(read_text), plain(unit + " \xC2\xB7 the write was refused, the node is as it was.")},
              korv::Tone::warning};
  } else {
    second = {{plain("Read back "), value(read_text), plain(unit + " \xC2\xB7 "), {SpanKind::Alert, "diverges"},
               plain(": the server did not keep the value that was written (" +
                     std::string(korv::text::trim_white_space(record.typed_value)) + ").")},
              korv::Tone::warning};
  }
  out.report = {std::move(first), std::move(second)};
  out.entry = history_of(record, now_ms);
  out.entry.read_back = read_text;
  out.entry.status = s;
  const std::string text = record.connection_name + " \xC2\xB7 " + status_code_text(s);
  // Here the refusal comes first, so a status from 0x40000000 up gives "was not written" even when
  // the value matches. A failed read back has matches false and read_text "no value", which gives
  // "written, read back as no value".
  if (s >= 0x40000000u) {
    out.notice = {record.display_name + " was not written", text, "circle-x"};
  } else if (!read_back) {
    out.notice = {record.display_name + " written", text, "check-circle-2"};
  } else if (!matches) {
    out.notice = {record.display_name + " written, read back as " + read_text, text, "alert-triangle"};
  } else {
    out.notice = {record.display_name + " written and verified", text, "check-circle-2"};
  }
  return out;
}

}  // namespace

// The exact comparison is a shortcut; value_equal then lets scalars or elements match that are not
// identical variants. A scalar against an array passes the scalar test by and ends at the null
// check below as no match.
bool written_value_matches(const VariantValue& w, const VariantValue& v) {
  if (w == v) return true;
  const WireValue* ws = w.as_scalar();
  const WireValue* vs = v.as_scalar();
  if (ws != nullptr && vs != nullptr) return value_equal(*ws, *vs);
  const VariantArray* wa = w.as_array();
  const VariantArray* va = v.as_array();
  if (wa == nullptr || va == nullptr) return false;
  // An array without values matches only another without values, not an empty one. Returning here
  // also keeps the size and element accesses below from dereferencing an absent list.
  if (!wa->values || !va->values) return !wa->values && !va->values;
  if (wa->values->size() != va->values->size()) return false;
  for (std::size_t i = 0; i < wa->values->size(); ++i) {
    if (!value_equal((*wa->values)[i], (*va->values)[i])) return false;
  }
  return true;
}

WriteOutcome judge_write(const WriteRecord& record, const RequestOutcome& answer, std::uint64_t elapsed_ms,
                         std::uint64_t now_ms) {
  if (auto error = outcome_error(answer)) return engine_failed(record, *error, now_ms);
  if (const auto* w = outcome_payload<Written>(answer)) return written(record, *w, elapsed_ms, now_ms);
  // Neither an error nor a Written payload: the entry gets a message but no status.
  WriteOutcome out;
  out.report = {{{plain(std::string(answered_something_else))}, korv::Tone::danger}};
  out.entry = history_of(record, now_ms);
  out.entry.message = std::string(unexpected_answer);
  out.notice = {record.display_name + " was not written", record.connection_name, "circle-x"};
  return out;
}

// Without an answer there is no status and no read back, so the entry holds the record's own
// fields and a message.
WriteOutcome write_session_ended(const WriteRecord& record, std::uint64_t now_ms) {
  WriteOutcome out;
  out.report = {{{plain(std::string(write_session_ended_text))}, korv::Tone::danger}};
  out.entry = history_of(record, now_ms);
  out.entry.message = "the session ended";
  out.notice = {record.display_name + " was not written", record.connection_name + " \xC2\xB7 the session ended",
                "circle-x"};
  return out;
}

}  // namespace opc::ui
