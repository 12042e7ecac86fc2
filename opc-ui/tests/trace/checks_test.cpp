// The decoder's check chips of a decoded message, and the texts of dissection and hex errors.
#include <gtest/gtest.h>

#include "trace/checks.hpp"
#include "vantry/kit_fonts.hpp"

namespace opc::ui {
namespace {

using korv::Tone;

// The glyph views are copied into strings so that they can stand as the expected icon of a
// ChunkNote.
std::string glyph_check() { return std::string(vantry::icon_glyph("check").view()); }
std::string glyph_sound() { return std::string(vantry::icon_glyph("check-circle-2").view()); }
std::string glyph_warn() { return std::string(vantry::icon_glyph("alert-triangle").view()); }
std::string glyph_stop() { return std::string(vantry::icon_glyph("circle-x").view()); }

}  // namespace

// GoogleTest finds PrintTo through the namespace of the argument's type, so this must stand in
// opc::ui and not in the unnamed namespace around it. It prints the icon's byte count before its
// bytes, since an icon glyph may not be readable in a terminal.
void PrintTo(const ChunkNote& n, std::ostream* os) { *os << "{" << n.text << ", " << (n.icon ? std::to_string(n.icon->size()) + ":" + *n.icon : std::string("none")) << ", " << int(n.tone) << "}"; }

namespace {

// Starts from one chunk with no sizes, errors or leftovers set, so a case states just the fields
// that matter to it.
DecodedMessage message(MessageKind kind, std::optional<std::string_view> service = std::nullopt) {
  DecodedMessage m;
  m.dissected.message_kind = kind;
  m.dissected.service_name = service;
  m.chunks = 1;
  return m;
}

TEST(OpcuaTraceChecks, Titles) {
  EXPECT_EQ(chunk_title(message(MessageKind::None)), "Not a UA TCP chunk");
  EXPECT_EQ(chunk_title(message(MessageKind::Hello)), "HEL");
  EXPECT_EQ(chunk_title(message(MessageKind::Message, "ReadRequest")), "MSG · ReadRequest");
  EXPECT_EQ(chunk_title(message(MessageKind::CloseSecureChannel)), "CLO");
}

TEST(OpcuaTraceChecks, NotesInOrder) {
  // The message is held by value. The blocks below push a case, change the same m and push it
  // again; a reference would make the earlier case see the later edits.
  struct Case {
    const char* what;
    DecodedMessage m;
    std::vector<ChunkNote> notes;
  };
  std::vector<Case> cases;
  {
    DecodedMessage m = message(MessageKind::Message, "ReadRequest");
    m.first_size = 112;
    cases.push_back({"one sound chunk", m, {{"MSG · ReadRequest", glyph_sound(), Tone::good}, {"MessageSize 112 matches", glyph_check(), Tone::good}}});
  }
  {
    DecodedMessage m = message(MessageKind::Message, "ReadResponse");
    m.chunks = 3;
    m.first_size = 8192;
    cases.push_back({"three joined", m, {{"MSG · ReadResponse", glyph_sound(), Tone::good}, {"3 chunks joined, sizes match", glyph_check(), Tone::good}}});
    // The values are the chunk's index from 0, the size its header gives and the size pasted, so
    // index 1 is shown as "chunk 2". The mismatch note takes the place of the "sizes match" note.
    m.size_mismatch = SizeMismatch{1, 8192, 1200};
    cases.push_back({"second header disagrees", m,
                     {{"MSG · ReadResponse", glyph_sound(), Tone::good}, {"chunk 2 header says 8192 bytes, pasted 1200", glyph_warn(), Tone::warning}}});
  }
  {
    DecodedMessage m = message(MessageKind::Message, "ReadRequest");
    // With a single chunk the note leaves out the chunk number and begins with "header says".
    m.size_mismatch = SizeMismatch{0, 200, 112};
    m.first_size = 200;
    // A decode error replaces the title chip: "Stopped at byte 112" takes its number from the
    // error, and "ReadRequest" is not shown.
    m.dissected.error = DecodeError{"NodesToRead", DecodeErrorKind::truncated(4, 112), 112};
    m.dissected.trailing_bytes = 0;
    cases.push_back({"stopped, header too big", m,
                     {{"Stopped at byte 112", glyph_stop(), Tone::danger}, {"header says 200 bytes, pasted 112", glyph_warn(), Tone::warning}}});
  }
  {
    DecodedMessage m = message(MessageKind::Error);
    m.first_size = 28;
    m.error_status = 0x80130000;
    cases.push_back({"named error", m, {{"ERR", glyph_sound(), Tone::good}, {"MessageSize 28 matches", glyph_check(), Tone::good},
                                        {"Bad_SecurityChecksFailed", std::nullopt, Tone::danger}}});
    // A code without a known name is written as its severity and its upper 16 bits in hex. The low
    // 16 bits are cleared first, so 0x80FE1234 reads as Bad_0x80FE0000.
    m.error_status = 0x80FE1234;
    cases.push_back({"unnamed error", m, {{"ERR", glyph_sound(), Tone::good}, {"MessageSize 28 matches", glyph_check(), Tone::good},
                                          {"Bad_0x80FE0000", std::nullopt, Tone::danger}}});
  }
  {
    DecodedMessage m = message(MessageKind::Hello);
    m.first_size = 32;
    // One leftover byte checks the singular; the 1000 below checks the plural and the thousands
    // comma. Neither note has an icon.
    m.dissected.trailing_bytes = 1;
    cases.push_back({"one byte left", m, {{"HEL", glyph_sound(), Tone::good}, {"MessageSize 32 matches", glyph_check(), Tone::good},
                                          {"1 byte left over", std::nullopt, Tone::warning}}});
    m.dissected.trailing_bytes = 1000;
    cases.push_back({"a thousand left", m, {{"HEL", glyph_sound(), Tone::good}, {"MessageSize 32 matches", glyph_check(), Tone::good},
                                            {"1,000 bytes left over", std::nullopt, Tone::warning}}});
  }
  {
    DecodedMessage m = message(MessageKind::Message);
    m.first_size = 40;
    // When the message is incomplete, the note about the final chunk stands in for join_error,
    // whose text does not appear.
    m.incomplete = true;
    m.join_error = "the message ends with C, not a final chunk";
    cases.push_back({"an intermediate chunk alone", m, {{"MSG", glyph_sound(), Tone::good}, {"MessageSize 40 matches", glyph_check(), Tone::good},
                                                        {"the final chunk of this message is not pasted", glyph_warn(), Tone::warning}}});
  }
  {
    DecodedMessage m = message(MessageKind::OpenSecureChannel, "OpenSecureChannelRequest");
    m.chunks = 2;
    m.first_size = 132;
    // Without the incomplete flag, the join error is quoted after the number of chunks. The
    // MessageSize note stays good, because no size mismatch is set.
    m.join_error = "only MSG and CLO messages are joined; an OpenSecureChannel is one chunk";
    cases.push_back({"not joined", m,
                     {{"OPN · OpenSecureChannelRequest", glyph_sound(), Tone::good}, {"MessageSize 132 matches", glyph_check(), Tone::good},
                      {"2 chunks not joined: only MSG and CLO messages are joined; an OpenSecureChannel is one chunk",
                       glyph_warn(), Tone::warning}}});
    m.chunks = 1;
    cases.push_back({"one chunk not joined", m,
                     {{"OPN · OpenSecureChannelRequest", glyph_sound(), Tone::good}, {"MessageSize 132 matches", glyph_check(), Tone::good},
                      {"1 chunk not joined: only MSG and CLO messages are joined; an OpenSecureChannel is one chunk",
                       glyph_warn(), Tone::warning}}});
  }
  {
    // Something that is no chunk has no MessageSize to compare, so the title is its single note.
    DecodedMessage m = message(MessageKind::None);
    cases.push_back({"not a chunk", m, {{"Not a UA TCP chunk", glyph_sound(), Tone::good}}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Compares whole vectors, so the order of the notes counts as much as their text, icon and
    // tone.
    EXPECT_EQ(chunk_check_notes(c.m), c.notes);
  }
}

TEST(OpcuaTraceChecks, ErrorTexts) {
  // The arguments of truncated are the bytes still needed and the byte where the data ends.
  // Needing 1 gives "byte", needing 12 gives "bytes".
  EXPECT_EQ(dissect_error_text(DecodeError{"Message header.MessageSize", DecodeErrorKind::truncated(1, 7), 7}),
            "message ends at byte 7, Message header.MessageSize needs 1 more byte");
  EXPECT_EQ(dissect_error_text(DecodeError{"Body", DecodeErrorKind::truncated(12, 40), 40}),
            "message ends at byte 40, Body needs 12 more bytes");
  EXPECT_EQ(dissect_error_text(DecodeError{"Body.NodesToRead", DecodeErrorKind::invalid_length(-2), 30}),
            "Body.NodesToRead at byte 30: length -2 is not valid");
  // Positions count characters from 1, with spaces and tabs included. A bad digit is reported at
  // its own place, as the G at 8, but an odd group at its start: "0xABC" begins at 8 after six
  // characters and a space. The 0x prefix is quoted but does not count towards the three digits.
  const std::vector<std::pair<std::string, std::string>> hex = {
      {"4D 53 zz", "character 7 ('z') is not a hex digit"},
      {"4D\t53 4G", "character 8 ('G') is not a hex digit"},
      {"4D 5", "\"5\" at character 4 has an odd number of hex digits"},
      {"0x4D53 0xABC", "\"0xABC\" at character 8 has an odd number of hex digits"},
  };
  for (const auto& [text, want] : hex) {
    auto parsed = parse_hex_pairs(text);
    // Calling error() on a result that holds a value is undefined, so the test stops here if the
    // text parsed.
    ASSERT_FALSE(parsed) << text;
    EXPECT_EQ(hex_parse_error_text(parsed.error()), want);
  }
  // The control character is the third one. It is named by its code point, since printing it
  // between quotes would show nothing.
  auto control = parse_hex_pairs(std::string("4D\x01"));
  ASSERT_FALSE(control);
  EXPECT_EQ(hex_parse_error_text(control.error()), "character 3 (U+0001) is not a hex digit");
}

}  // namespace
}  // namespace opc::ui
