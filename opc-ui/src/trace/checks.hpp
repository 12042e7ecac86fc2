#pragma once
// The check chips of a decoded OPC UA message (what it is, whether its sizes match, what was
// joined or left over) and the texts of dissection and hex errors.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "korv/records.hpp"
#include "opc/codec/paste_decode.hpp"

namespace opc::ui {

// One chip of the decoder's header line.
struct ChunkNote {
  std::string text;
  std::optional<std::string> icon;  // the glyph's text in the icon font
  korv::Tone tone = korv::Tone::good;  // all well, a warning or an error: good, warning or danger
  friend bool operator==(const ChunkNote&, const ChunkNote&) = default;
};

// The three letters of a UA TCP message type ("MSG"); "" for none.
std::string message_type_letters(MessageKind kind);
// "Not a UA TCP chunk", "HEL", or "MSG · ReadRequest".
std::string chunk_title(const DecodedMessage& message);
std::vector<ChunkNote> chunk_check_notes(const DecodedMessage& message);
std::string dissect_error_text(const DecodeError& error);
std::string hex_parse_error_text(const HexError& error);

}  // namespace opc::ui
