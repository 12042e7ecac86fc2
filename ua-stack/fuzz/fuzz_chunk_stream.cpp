// The receive path of the stack on bytes from a peer: chunk headers, the secure channel
// headers, reassembly within the limits, and the decoding of every message the assembler
// completes (decoded bodies are encoded again). The assembler never holds more than its limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "transport/chunks.hpp"
#include "ua/codec/binary_writer.hpp"
#include "ua/codec/message.hpp"
#include "ua/types/extension_registry.hpp"
#include "ua/types/generated.hpp"

namespace {

constexpr std::uint32_t receive_buffer = 65'535;
// 1 << 20 is 1,048,576 bytes. It bounds both what the assembler may hold and a completed message.
constexpr std::uint32_t max_message_size = 1 << 20;
constexpr std::uint32_t max_chunk_count = 32;

void decode_message(std::span<const std::uint8_t> body) {
  const auto& registry = ua::ExtensionRegistry::standard();
  const auto tid = ua::read_message_type(body);
  const auto* entry = registry.find(tid.id);
  // Ends on type ids the registry lacks, and keeps subspan() below within the body, since an
  // offset past the end is undefined.
  if (!entry || tid.body_start > body.size()) return;
  ua::BinaryReader r(body.subspan(tid.body_start), &registry);
  auto decoded = entry->decode(r);
  if (!r.ok() || !decoded) return;
  ua::BinaryWriter w;
  // The encoded bytes are not compared with the input; the point is that encoding a decoded value
  // runs through.
  decoded->encode(w);
}

// The decoded value and the reader's state are ignored: malformed fields are expected, and only a
// crash counts.
template <class T>
void decode_tcp_body(std::span<const std::uint8_t> body) {
  ua::BinaryReader r(body);
  T value;
  decode(r, value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> input(data, size);
  ua::ChunkAssembler assembler({max_message_size, max_chunk_count});
  // Treats the input as chunks laid end to end. With 20 bytes and a first size of 12, the body is
  // 4 bytes and the remaining 8 are read as the next header.
  while (input.size() >= 8) {
    auto header = ua::parse_chunk_header(input.first(8), receive_buffer);
    // A chunk longer than the input ends the run, because first() would reach past the end.
    if (!header || header->size > input.size()) break;
    const auto chunk = input.first(header->size);
    // Advanced before the switch, so each `continue` below moves on to the next chunk.
    input = input.subspan(header->size);
    const auto body = chunk.subspan(8);
    switch (header->type) {
      case ua::MessageType::Hello: decode_tcp_body<ua::Hello>(body); continue;
      case ua::MessageType::Acknowledge: decode_tcp_body<ua::Acknowledge>(body); continue;
      case ua::MessageType::Error: decode_tcp_body<ua::ErrorMessage>(body); continue;
      case ua::MessageType::ReverseHello: continue;
      // Leaves only the switch; the other types go on to the secure channel parsing.
      default: break;
    }
    auto secure = ua::parse_secure_chunk(chunk);
    if (!secure) continue;
    // Aborting makes the fuzzer report a broken promise of the parser; the subspan() below depends
    // on these bounds.
    if (secure->body_start > secure->body_end || secure->body_end > chunk.size()) std::abort();
    auto result = assembler.add(secure->request_id, secure->chunk_type,
                                chunk.subspan(secure->body_start, secure->body_end - secure->body_start));
    // Checked after every add, whatever its outcome, so an overrun shows before any message
    // completes.
    if (assembler.held_bytes() > max_message_size) std::abort();
    if (result.outcome == ua::ChunkAssembler::Outcome::Complete) {
      if (result.message.size() > max_message_size) std::abort();
      decode_message(result.message);
    }
  }
  return 0;
}
