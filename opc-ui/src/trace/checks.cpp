/*
 * Sums up a decoded message as a title and a list of short notes, each with a tone and sometimes
 * an icon. chunk_check_notes reads the decoder's findings without decoding again, and its order is
 * fixed: outcome, sizes, error status, leftover bytes, then missing or unjoined chunks. The
 * remaining functions supply wording for these notes or pass on an error's own text.
 */
#include "trace/checks.hpp"

#include <fmt/format.h>

#include "opc/codec/status_codes.hpp"
#include "model/text/value_text.hpp"
#include "vantry/kit_fonts.hpp"

namespace opc::ui {
namespace {

using korv::Tone;

constexpr auto glyph_stop = vantry::icon_glyph("circle-x");
constexpr auto glyph_sound = vantry::icon_glyph("check-circle-2");
constexpr auto glyph_warn = vantry::icon_glyph("alert-triangle");
constexpr auto glyph_check = vantry::icon_glyph("check");

std::string count_text(std::uint64_t n) { return number_text(static_cast<double>(n), 0); }

// Only exactly 1 takes the singular: "1 byte", but "0 bytes".
std::string counted(std::uint64_t n, std::string_view one, std::string_view many) {
  return fmt::format("{} {}", count_text(n), n == 1 ? one : many);
}

}  // namespace

std::string message_type_letters(MessageKind kind) {
  switch (kind) {
    case MessageKind::Hello: return "HEL";
    case MessageKind::Acknowledge: return "ACK";
    case MessageKind::Error: return "ERR";
    case MessageKind::ReverseHello: return "RHE";
    case MessageKind::Message: return "MSG";
    case MessageKind::OpenSecureChannel: return "OPN";
    case MessageKind::CloseSecureChannel: return "CLO";
    // There is no default label, so a compiler can warn when a new kind is not handled. None
    // leaves the switch and gives an empty string.
    case MessageKind::None: break;
  }
  return {};
}

std::string chunk_title(const DecodedMessage& message) {
  const DissectedChunk& d = message.dissected;
  // Must come before the letters are fetched, because None has none and the title would be empty.
  if (d.message_kind == MessageKind::None) return "Not a UA TCP chunk";
  std::string letters = message_type_letters(d.message_kind);
  if (d.service_name) return fmt::format("{} · {}", letters, *d.service_name);
  return letters;
}

std::vector<ChunkNote> chunk_check_notes(const DecodedMessage& message) {
  std::vector<ChunkNote> notes;
  const DissectedChunk& d = message.dissected;
  // The first note is either the stopping position or the title, so a message that failed to
  // decode is not also shown as sound.
  if (d.error) {
    notes.push_back({fmt::format("Stopped at byte {}", d.error->position), std::string(glyph_stop.view()), Tone::danger});
  } else {
    notes.push_back({chunk_title(message), std::string(glyph_sound.view()), Tone::good});
  }
  // At most one size note is added. A mismatch wins over the good notes, and chunks count as
  // joined only without a join error.
  if (message.size_mismatch) {
    const SizeMismatch& m = *message.size_mismatch;
    // The index counts from zero, so index 1 reads "chunk 2 header". A single chunk needs no
    // number.
    const std::string label = message.chunks < 2 ? std::string("header") : fmt::format("chunk {} header", m.index + 1);
    notes.push_back({fmt::format("{} says {} bytes, pasted {}", label, m.declared, m.actual), std::string(glyph_warn.view()), Tone::warning});
  } else if (message.chunks > 1 && !message.join_error) {
    notes.push_back({fmt::format("{} chunks joined, sizes match", count_text(message.chunks)), std::string(glyph_check.view()), Tone::good});
  } else if (message.first_size) {
    notes.push_back({fmt::format("MessageSize {} matches", *message.first_size), std::string(glyph_check.view()), Tone::good});
  }
  if (message.error_status) notes.push_back({status_code_text(*message.error_status), std::nullopt, Tone::danger});
  if (d.trailing_bytes > 0) {
    notes.push_back({fmt::format("{} left over", counted(d.trailing_bytes, "byte", "bytes")), std::nullopt, Tone::warning});
  }
  // A missing final chunk hides the join error, so the reader is told what to paste and not a
  // consequence of its absence.
  if (message.incomplete) {
    notes.push_back({"the final chunk of this message is not pasted", std::string(glyph_warn.view()), Tone::warning});
  } else if (message.join_error) {
    notes.push_back({fmt::format("{} not joined: {}", counted(message.chunks, "chunk", "chunks"), *message.join_error),
                     std::string(glyph_warn.view()), Tone::warning});
  }
  return notes;
}

std::string dissect_error_text(const DecodeError& error) { return error.text(); }

std::string hex_parse_error_text(const HexError& error) { return error.text(); }

}  // namespace opc::ui
