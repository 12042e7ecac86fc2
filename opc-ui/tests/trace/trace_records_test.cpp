// Trace records: chunks joined per message, services named, responses paired with their
// requests, the store bounded by count, partial messages bounded.
#include <gtest/gtest.h>

#include "opc/codec/service_names.hpp"
#include "trace/trace_records.hpp"

namespace opc::ui {
namespace {

// Writes the lowest byte first: 631, which is 0x277, becomes 77 02 00 00. There is no bounds
// check, so `b` has to hold at least `at + 4` bytes already.
void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A MSG chunk of the given type with a four-byte type id (ReadRequest is 631) and `extra` bytes.
TraceEntry msg_chunk(char type, std::uint32_t request_id, std::uint32_t sequence, bool outgoing,
                     std::uint16_t type_id = 631, std::size_t extra = 8) {
  // Header, type id and body are sized up front so that the fixed offsets below exist. With the
  // default `extra` a chunk has 24 + 4 + 8 = 36 bytes, 12 of them after the header.
  std::vector<std::uint8_t> b(24 + 4 + extra, 0);
  b[0] = 'M', b[1] = 'S', b[2] = 'G', b[3] = static_cast<std::uint8_t>(type);
  // The size field counts the whole chunk, header included.
  put32(b, 4, static_cast<std::uint32_t>(b.size()));
  put32(b, 8, 7);
  put32(b, 12, 1);
  put32(b, 16, sequence);
  put32(b, 20, request_id);
  // 1 selects the four-byte NodeId form and 0 is the namespace; the identifier follows in 16 bits,
  // low byte first, so 631 is 77 02.
  b[24] = 1, b[25] = 0, b[26] = static_cast<std::uint8_t>(type_id), b[27] = static_cast<std::uint8_t>(type_id >> 8);
  TraceEntry e;
  e.bytes = std::move(b);
  e.size = e.bytes.size();
  e.outgoing = outgoing;
  e.request_id = request_id;
  e.sequence_number = sequence;
  e.secure_channel_id = 7;
  e.token_id = 1;
  // Both clocks derive from the sequence number, one millisecond for each step (10000 ticks of 100
  // ns). Sequence 10 gives time 100000, and two chunks whose sequences differ by 3 lie 3 ms apart.
  e.captured_at = {static_cast<std::int64_t>(sequence) * 10000, std::chrono::steady_clock::time_point{} +
                                                                    std::chrono::milliseconds(sequence)};
  return e;
}

TEST(LiveTrace, ThreeChunksJoinIntoOneRecord) {
  TraceStore store = new_trace_store();
  auto first = msg_chunk('C', 4, 10, true);
  first.wire_size = 100;
  auto second = msg_chunk('C', 4, 11, true);
  second.wire_size = 80;
  auto last = msg_chunk('F', 4, 12, true);
  last.wire_size = 20;
  build_trace_records(store, first);
  build_trace_records(store, second);
  // Intermediate 'C' chunks stay in `pending`; the final chunk turns them into a record.
  EXPECT_TRUE(store.records.empty());
  build_trace_records(store, last);
  ASSERT_EQ(store.records.size(), 1u);
  const TraceRecord& r = store.records[0];
  EXPECT_EQ(r.chunks, 3u);
  // The joined message keeps one 24-byte header and the 12 bytes behind the header of each of the
  // three chunks, 60 in all.
  EXPECT_EQ(r.message.size(), 24u + 3 * 12);
  // Sequence number and time come from the first chunk, not from the one that completed the
  // message.
  EXPECT_EQ(r.sequence_number, 10u);
  EXPECT_EQ(r.time, 100000);
  EXPECT_EQ(r.wire_size, 200u);
  EXPECT_EQ(r.service, "ReadRequest");
  EXPECT_FALSE(r.aborted);
  EXPECT_TRUE(store.pending.empty());

  // Wire sizes 100 and 80 give 180; one chunk without a size gives none.
  auto a = msg_chunk('C', 5, 20, true);
  a.wire_size = 100;
  auto b = msg_chunk('F', 5, 21, true);
  b.wire_size = 80;
  build_trace_records(store, a);
  build_trace_records(store, b);
  EXPECT_EQ(store.records.back().wire_size, 180u);
  // Request id 5 can be used again because its final chunk above ended the first message. Now the
  // first part has no wire size, so the sum is left unset instead of showing a partial 80.
  a.wire_size.reset();
  build_trace_records(store, a);
  build_trace_records(store, b);
  EXPECT_FALSE(store.records.back().wire_size.has_value());
  // An abort chunk that completes a message.
  build_trace_records(store, msg_chunk('C', 6, 30, true));
  build_trace_records(store, msg_chunk('A', 6, 31, true));
  EXPECT_TRUE(store.records.back().aborted);
  // The transport's own messages are named by their type.
  struct Transport {
    const char* type;
    const char* name;
  };
  std::uint32_t sequence = 40;
  for (const Transport& t : {Transport{"HEL", "Hello"}, Transport{"ACK", "Acknowledge"}, Transport{"ERR", "Error"},
                             Transport{"RHE", "ReverseHello"}}) {
    // The chunk is built as a MSG and its three type letters are overwritten afterwards, so the
    // name has to come from those letters and not from the type id of a ReadRequest still in the
    // body.
    TraceEntry e = msg_chunk('F', 0, sequence++, true);
    e.bytes[0] = static_cast<std::uint8_t>(t.type[0]), e.bytes[1] = static_cast<std::uint8_t>(t.type[1]),
    e.bytes[2] = static_cast<std::uint8_t>(t.type[2]);
    build_trace_records(store, e);
    EXPECT_EQ(store.records.back().service, std::optional<std::string>(t.name)) << t.type;
  }
}

TEST(LiveTrace, EveryServiceOfTheStandardIsNamed) {
  TraceStore store = new_trace_store();
  std::uint32_t sequence = 1;
  for (const ServiceName& row : service_name_table()) {
    // The sequence number doubles as the request id, so no two messages share one and none is
    // joined to or paired with another.
    build_trace_records(store, msg_chunk('F', sequence, sequence, true, static_cast<std::uint16_t>(row.encoding_id)));
    ++sequence;
    EXPECT_EQ(store.records.back().service, std::optional<std::string>(std::string(row.name))) << row.encoding_id;
  }
  build_trace_records(store, msg_chunk('F', sequence, sequence, true, 842));
  EXPECT_FALSE(store.records.back().service.has_value()) << "i=842 is no service";
}

TEST(LiveTrace, ResponsesPairWithTheLaterRequest) {
  TraceStore store = new_trace_store();
  build_trace_records(store, msg_chunk('F', 9, 1, true));
  build_trace_records(store, msg_chunk('F', 9, 2, true));
  // Both requests use id 9, and the response belongs to the second. Partners are record numbers
  // counted from 0: record 2 points to 1 and record 1 back to 2. The latency is sequence 5 minus
  // 2, hence 3 ms.
  build_trace_records(store, msg_chunk('F', 9, 5, false, 634));
  ASSERT_EQ(store.records.size(), 3u);
  EXPECT_FALSE(store.records[0].partner.has_value());
  EXPECT_EQ(store.records[1].partner, 2u);
  EXPECT_EQ(store.records[2].partner, 1u);
  EXPECT_EQ(store.records[2].service, "ReadResponse");
  ASSERT_TRUE(store.records[2].answered_in_ms.has_value());
  EXPECT_DOUBLE_EQ(*store.records[2].answered_in_ms, 3.0);
  // A response without its request.
  build_trace_records(store, msg_chunk('F', 77, 6, false, 634));
  EXPECT_FALSE(store.records.back().partner.has_value());
  EXPECT_FALSE(store.records.back().answered_in_ms.has_value());
}

TEST(LiveTrace, TheStoreKeepsFiveThousandRecords) {
  TraceStore store = new_trace_store();
  build_trace_records(store, msg_chunk('F', 1, 1, true));
  // These are incoming chunks under ids from 100 on, so the request with id 1 stays unanswered.
  // With it 5001 records were added, and the limit of 5000 pushes out number 0.
  for (std::uint32_t i = 0; i < 5000; ++i) build_trace_records(store, msg_chunk('F', 100 + i, 2 + i, false));
  EXPECT_EQ(store.records.size(), 5000u);
  EXPECT_EQ(store.records.front().number, 1u);
  EXPECT_EQ(store.next_number, 5001u);
  EXPECT_EQ(store.added, 5001u);
  // Its response finds the request evicted: no partner, and the entry is gone all the same.
  build_trace_records(store, msg_chunk('F', 1, 9000, false));
  EXPECT_FALSE(store.records.back().partner.has_value());
  EXPECT_FALSE(store.open_requests.contains(1));
}

TEST(LiveTrace, AtMostTwoHundredFiftySixPartialMessages) {
  TraceStore store = new_trace_store();
  for (std::uint32_t i = 0; i < 256; ++i) build_trace_records(store, msg_chunk('C', i, i, true));
  EXPECT_EQ(store.pending.size(), 256u);
  // Going over the limit drops all partial messages, not just the oldest one: the 256 waiting go,
  // and the new one is the single entry left.
  build_trace_records(store, msg_chunk('C', 999, 999, true));
  EXPECT_EQ(store.pending.size(), 1u);
  // A final chunk of a discarded message makes a record of itself alone.
  build_trace_records(store, msg_chunk('F', 3, 1003, true));
  ASSERT_EQ(store.records.size(), 1u);
  // Request id 3 was among those discarded. Sequence 1003 and its time of 1003 × 10000 show that
  // nothing of the earlier chunk, which had sequence 3, was kept.
  EXPECT_EQ(store.records[0].chunks, 1u);
  EXPECT_EQ(store.records[0].sequence_number, 1003u);
  EXPECT_EQ(store.records[0].time, 10030000);
}

}  // namespace
}  // namespace opc::ui
