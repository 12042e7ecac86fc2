// Message digests of the codec's service chunks and of edited ones: summary, handle, status,
// subscriptions, publish sequence, problem and keep-alive flags; the status walk's order; the
// newest PublishResponse with notifications; one digest per record, none for a dropped one.
#include <gtest/gtest.h>

#include "trace/cells.hpp"
#include "trace/message_digest.hpp"
#include "trace_chunks.hpp"

namespace opc::ui {
namespace {

using testing::array_of;
using testing::edited_chunk;
using testing::field_of;
using testing::fixture_chunk;
using testing::structure_of;

// One expected digest. In the optional fields nullopt means the digest must have no value, which
// differs from 0: a status of 0 is a Good response, while a request has no status at all.
struct DigestCase {
  const char* service;
  bool request;
  const char* summary;
  std::optional<std::uint32_t> handle;
  std::optional<std::uint32_t> status;
  std::vector<std::uint32_t> subscriptions;
  std::optional<std::uint32_t> sequence;
  bool problem;
  bool keep_alive;
};

// Each case's chunk, from `chunk_of` by service name, digested as the case says it should be.
void expect_digests(const std::vector<DigestCase>& cases,
                    const std::function<std::vector<std::uint8_t>(const std::string&)>& chunk_of) {
  for (const DigestCase& c : cases) {
    SCOPED_TRACE(c.service);
    const auto chunk = chunk_of(c.service);
    // A failed ASSERT returns from this helper, so the cases after an empty chunk do not run.
    ASSERT_FALSE(chunk.empty());
    const MessageDigest d = message_digest(chunk, c.request);
    EXPECT_EQ(d.summary, c.summary);
    EXPECT_EQ(d.request_handle, c.handle);
    EXPECT_EQ(d.status, c.status);
    EXPECT_EQ(d.subscription_ids, c.subscriptions);
    EXPECT_EQ(d.sequence_number, c.sequence);
    EXPECT_EQ(d.has_problem, c.problem);
    EXPECT_EQ(d.keep_alive, c.keep_alive);
    // d.problem holds the text of a decoding failure, while has_problem also covers bad statuses.
    // A chunk that decodes must leave the first empty even where the second is true.
    EXPECT_FALSE(d.problem);
  }
}

// The ids and handles lie above 2147483647, so a signed 32-bit step on the way would show them as
// negative. The subscription list of a PublishRequest comes from its acknowledgements, that of a
// PublishResponse from its own id. CreateSubscriptionResponse names its subscription in the
// summary but leaves the list empty.
TEST(OpcuaTraceDigest, EachServiceChunk) {
  // The fixture responses carry ServiceResult 0x80340000 (Bad_NodeIdUnknown).
  const std::vector<DigestCase> cases = {
      {"ReadRequest", true, "2 nodes · Value", 3000000005, std::nullopt, {}, std::nullopt, false, false},
      {"ReadResponse", false, "2 values", 3000000003, 0x80340000, {}, std::nullopt, true, false},
      {"PublishRequest", true, "2 acknowledged", 3000000005, std::nullopt, {3000000010, 3000000012}, std::nullopt,
       false, false},
      {"PublishResponse", false, "sub 3000000011 · seq 3000000015 · 2 values · 2 events · status change", 3000000003,
       0x80340000, {3000000011}, 3000000015, true, false},
      {"CreateSubscriptionResponse", false, "sub 3000000011 · revised 12 ms", 3000000003, 0x80340000, {}, std::nullopt,
       true, false},
      {"ServiceFault", false, "the request failed", 3000000003, 0x80340000, {}, std::nullopt, true, false},
  };
  expect_digests(cases, fixture_chunk);
}

// Chunks node-opcua's server and our engine put on the wire in one session (made by
// fixtures/trace/capture.sh): every response Good, subscription 77233 as the server numbered it.
TEST(OpcuaTraceDigest, ChunksOfANodeOpcuaSession) {
  // A message with a single node or value is described by it rather than by a count: "i=2255 ·
  // Value", "String[3]" or "ns=2;s=Var2", where the fixtures with two say "2 nodes" or "2 values".
  // Responses expect status 0, not nullopt, and no problem.
  const std::vector<DigestCase> cases = {
      {"OpenSecureChannelRequest", true, "issue", 1, std::nullopt, {}, std::nullopt, false, false},
      {"OpenSecureChannelResponse", false, "channel 3 · token 1", 1, 0, {}, std::nullopt, false, false},
      {"ReadRequest", true, "i=2255 · Value", 4, std::nullopt, {}, std::nullopt, false, false},
      {"ReadResponse", false, "String[3]", 4, 0, {}, std::nullopt, false, false},
      {"CreateSubscriptionRequest", true, "publishing 100 ms", 5, std::nullopt, {}, std::nullopt, false, false},
      {"CreateSubscriptionResponse", false, "sub 77233 · revised 100 ms", 5, 0, {}, std::nullopt, false, false},
      {"PublishRequest", true, "no acknowledgements", 6, std::nullopt, {}, std::nullopt, false, false},
      {"CreateMonitoredItemsRequest", true, "sub 77233 · 2 items", 10, std::nullopt, {}, std::nullopt, false, false},
      {"CreateMonitoredItemsResponse", false, "2 items", 10, 0, {}, std::nullopt, false, false},
      {"PublishResponse", false, "sub 77233 · seq 4 · 2 values", 12, 0, {77233}, 4, false, false},
      {"WriteRequest", true, "ns=2;s=Var2", 18, std::nullopt, {}, std::nullopt, false, false},
      {"WriteResponse", false, "1 result", 18, 0, {}, std::nullopt, false, false},
      {"CallRequest", true, "1 method", 21, std::nullopt, {}, std::nullopt, false, false},
      {"CallResponse", false, "1 result", 21, 0, {}, std::nullopt, false, false},
      {"ModifyMonitoredItemsRequest", true, "sub 77233 · 1 item", 22, std::nullopt, {}, std::nullopt, false, false},
      {"ModifyMonitoredItemsResponse", false, "1 item · queue 4", 22, 0, {}, std::nullopt, false, false},
      {"BrowseRequest", true, "i=85", 23, std::nullopt, {}, std::nullopt, false, false},
      {"BrowseResponse", false, "9 references", 23, 0, {}, std::nullopt, false, false},
      {"BrowseNextRequest", true, "1 continuation point", 26, std::nullopt, {}, std::nullopt, false, false},
      {"BrowseNextResponse", false, "500 references", 27, 0, {}, std::nullopt, false, false},
  };
  // The service name is also the name of the capture file, so a row's name has to match a file in
  // the fixture folder.
  expect_digests(cases, [](const std::string& service) {
    return testing::chunk_line(std::string(OPC_UI_TRACE_FIXTURES) + "/" + service + ".txt");
  });
}

// Compares summaries alone, for services whose other digest fields need no second check here. Set
// beside the captured session, it shows the plural forms and the parts added for open browse
// results and failed items.
TEST(OpcuaTraceDigest, SummariesOfTheOtherServices) {
  const std::vector<std::tuple<const char*, bool, const char*>> cases = {
      {"CallRequest", true, "2 methods"},
      {"CallResponse", false, "2 results"},
      {"WriteRequest", true, "2 nodes"},
      {"WriteResponse", false, "2 results"},
      {"BrowseRequest", true, "2 nodes"},
      {"BrowseResponse", false, "4 references · more"},
      {"BrowseNextRequest", true, "2 continuation points"},
      {"BrowseNextResponse", false, "4 references · more"},
      {"OpenSecureChannelRequest", true, "renew"},
      {"OpenSecureChannelResponse", false, "channel 3000000012 · token 3000000013"},
      {"CreateSubscriptionRequest", true, "publishing 10 ms"},
      {"CreateMonitoredItemsRequest", true, "sub 3000000010 · 2 items"},
      {"CreateMonitoredItemsResponse", false, "2 items · 2 failed"},
      {"ModifyMonitoredItemsRequest", true, "sub 3000000010 · 2 items"},
      {"ModifyMonitoredItemsResponse", false, "2 items"},  // two queue sizes: no single one to show
  };
  for (const auto& [service, request, summary] : cases) {
    EXPECT_EQ(message_digest(fixture_chunk(service), request).summary, summary) << service;
  }
}

// The two dereferences go through the pointer from get_if and then through the holder it points
// to. The element must be a DataValue, or the first one has no object to reach. The reference lets
// callers change the value inside the message tree.
DataValue& data_value(WireValue& v) { return **v.get_if<WireValue::DataValue>(); }

// Sets the service's own result in the response header. Most cases below set it to 0 first, since
// the fixture's Bad code there would otherwise hide what the edited results contribute.
void service_result(Structure& body, std::uint32_t code) {
  *field_of(structure_of(*field_of(body, "ResponseHeader")), "ServiceResult") =
      WireValue::make<WireValue::StatusCode>(StatusCode{code});
}

// Each edit is applied to the ReadResponse fixture and turned into a chunk again, so the digest
// reads the changed statuses from bytes. The severity is in the top two bits: 0x80340000 is Bad,
// 0x40920000 is Uncertain and 0x00000480 is Good.
TEST(OpcuaTraceDigest, StatusOfEditedResponses) {
  const auto read = fixture_chunk("ReadResponse");
  struct Case {
    const char* what;
    std::function<void(Structure&)> edit;
    std::optional<std::uint32_t> status;
    bool problem;
  };
  const std::vector<Case> cases = {
      // Results[0] is Uncertain (0x40920000), Results[1] Bad_NodeIdUnknown: the Bad one wins.
      {"good service result, one bad result", [](Structure& b) { service_result(b, 0); }, 0x80340000, true},
      {"bad result first, uncertain later",
       [](Structure& b) {
         service_result(b, 0);
         auto& results = array_of(*field_of(b, "Results"));
         // The Bad code comes first here, so the Uncertain one after it must not replace it.
         data_value(results[0]).status = 0x80AB0000;
         data_value(results[1]).status = 0x40920000;
       },
       0x80AB0000, true},
      {"only uncertain results",
       [](Structure& b) {
         service_result(b, 0);
         auto& results = array_of(*field_of(b, "Results"));
         // With no Bad status, the Uncertain met first is reported, and it counts as a problem
         // too.
         data_value(results[0]).status = 0x40920000;
         data_value(results[1]).status = 0x408F0000;
       },
       0x40920000, true},
      {"all good", [](Structure& b) {
         service_result(b, 0);
         // With nothing but Good the status is 0 and still present, because a response has one
         // even when all went well.
         for (auto& r : array_of(*field_of(b, "Results"))) data_value(r).status = 0;
       },
       0, false},
      {"a good value with the Overflow bit", [](Structure& b) {
         service_result(b, 0);
         auto& results = array_of(*field_of(b, "Results"));
         // The severity bits are zero, so the reported status stays 0, but the Overflow bit alone
         // is enough to set has_problem. A test of the status for nonzero would miss this case.
         data_value(results[0]).status = 0x00000480;
         data_value(results[1]).status = 0;
       },
       0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto chunk = edited_chunk(read, c.edit);
    ASSERT_FALSE(chunk.empty());
    const MessageDigest d = message_digest(chunk, false);
    EXPECT_EQ(d.status, c.status);
    EXPECT_EQ(d.has_problem, c.problem);
  }
}

TEST(OpcuaTraceDigest, EditedSummaries) {
  struct Case {
    const char* service;
    bool request;
    std::function<void(Structure&)> edit;
    const char* summary;
    bool keep_alive;
  };
  // The return type is spelled out because a lambda would otherwise return a copy of the vector,
  // and clearing or shortening that copy would leave the message unchanged.
  const auto notification_data = [](Structure& b) -> std::vector<WireValue>& {
    return array_of(*field_of(structure_of(*field_of(b, "NotificationMessage")), "NotificationData"));
  };
  const std::vector<Case> cases = {
      {"ReadRequest", true,
       [](Structure& b) { array_of(*field_of(b, "NodesToRead")).resize(1); },
       "ns=1;g=72962B91-FA75-4AE6-8D28-B404DC7DAF23 · Value", false},
      {"ReadRequest", true,
       [](Structure& b) {
         // Repeats the first node up to 1200 entries to check the comma in the count. Passing the
         // vector's own element to push_back is allowed, even when the vector has to grow.
         auto& nodes = array_of(*field_of(b, "NodesToRead"));
         while (nodes.size() < 1200) nodes.push_back(nodes.front());
       },
       "1,200 nodes · Value", false},
      {"ReadRequest", true, [](Structure& b) { array_of(*field_of(b, "NodesToRead")).clear(); }, "0 nodes · ?", false},
      {"OpenSecureChannelRequest", true,
       [](Structure& b) { *field_of(b, "RequestType") = WireValue::make<WireValue::Int32>(2); }, "", false},
      {"PublishResponse", false, [&](Structure& b) { notification_data(b).clear(); },
       "sub 3000000011 · keep-alive · next seq 3000000015", true},
      {"PublishResponse", false,
       [&](Structure& b) {
         auto& data = notification_data(b);
         // Reaches through the extension object into its decoded structure and binds a reference,
         // so shortening MonitoredItems changes the message itself. One value is left, which
         // checks the singular "1 value".
         auto& change = *(*data[0].get_if<WireValue::ExtensionObject>())->decoded;
         array_of(*field_of(change, "MonitoredItems")).resize(1);
         data.pop_back();  // the StatusChangeNotification
       },
       "sub 3000000011 · seq 3000000015 · 1 value · 2 events", false},
      {"PublishRequest", true,
       [](Structure& b) { array_of(*field_of(b, "SubscriptionAcknowledgements")).resize(1); },
       "ack sub 3000000010 seq 3000000011", false},
      {"PublishRequest", true, [](Structure& b) { array_of(*field_of(b, "SubscriptionAcknowledgements")).clear(); },
       "no acknowledgements", false},
      {"ReadResponse", false,
       [](Structure& b) {
         auto& results = array_of(*field_of(b, "Results"));
         results.resize(1);
         // With one Good result, the summary is the value itself. The status has to be cleared,
         // because a result that is not Good is summed up by its status name, as the Uncertain
         // cases below show.
         data_value(results[0]).status = 0;
       },
       "12.5", false},
      {"ReadResponse", false,
       [](Structure& b) {
         auto& results = array_of(*field_of(b, "Results"));
         // Removes the first result so that the array value becomes the single one. An array is
         // shown by its type and length, not by its elements.
         results.erase(results.begin());
         data_value(results[0]).status = 0;
       },
       "UInt16[6]", false},
      {"ReadResponse", false, [](Structure& b) { array_of(*field_of(b, "Results")).resize(1); },
       "Uncertain_InitialValue", false},
      {"ReadResponse", false,
       [](Structure& b) {
         auto& results = array_of(*field_of(b, "Results"));
         results.resize(1);
         // This Uncertain code has no known name, so the summary falls back to the severity and
         // the hex digits.
         data_value(results[0]).status = 0x40AB0000;
       },
       "Uncertain_0x40AB0000", false},
  };
  for (const Case& c : cases) {
    // The summary labels the case, since several rows share one service name.
    SCOPED_TRACE(c.summary);
    const auto chunk = edited_chunk(fixture_chunk(c.service), c.edit);
    ASSERT_FALSE(chunk.empty());
    const MessageDigest d = message_digest(chunk, c.request);
    EXPECT_EQ(d.summary, c.summary);
    EXPECT_EQ(d.keep_alive, c.keep_alive);
    if (c.request) {
      EXPECT_FALSE(d.status) << "a request never carries a status";
    }
  }
}

TEST(OpcuaTraceDigest, ChunksThatDoNotDecode) {
  auto cut = fixture_chunk("ReadRequest");
  // Cuts the chunk inside the message, so the decoder runs out of data at byte 40. The digest then
  // carries the reason in problem and in the summary, sets has_problem without any status, and
  // gives no request handle.
  cut.resize(40);
  const MessageDigest d = message_digest(cut, true);
  ASSERT_TRUE(d.problem);
  EXPECT_EQ(d.summary, "does not decode: " + *d.problem);
  EXPECT_TRUE(d.summary.starts_with("does not decode: message ends at byte 40, "));
  EXPECT_TRUE(d.has_problem);
  EXPECT_FALSE(d.request_handle);
  // A bare header: the type, the final mark and the size 8 in little-endian order, with nothing
  // after it. The test accepts a decoding problem or the summary "no body".
  const MessageDigest hello = message_digest(std::vector<std::uint8_t>{'H', 'E', 'L', 'F', 8, 0, 0, 0}, true);
  EXPECT_TRUE(hello.problem || hello.summary == "no body");
}

TEST(OpcuaTraceDigest, StatusWalkOrder) {
  const auto code = [](std::uint32_t c) { return WireValue::make<WireValue::StatusCode>(StatusCode{c}); };
  // Columns are the codes in walking order, the expected worst status and the number of Overflow
  // marks. In the third row 0x80340000 wins because it comes first, not by size, since 0x80AB0000
  // is larger. Good codes leave worst empty even when they carry Overflow, and the two marked ones
  // count 2.
  const std::vector<std::tuple<std::vector<std::uint32_t>, std::optional<std::uint32_t>, std::uint64_t>> cases = {
      {{0x40920000, 0x80340000}, 0x80340000, 0},  // Uncertain then Bad: Bad
      {{0x80340000, 0x40920000}, 0x80340000, 0},  // Bad then Uncertain: Bad
      {{0x80340000, 0x80AB0000}, 0x80340000, 0},  // the first Bad
      {{0x40920000, 0x408F0000}, 0x40920000, 0},  // the first Uncertain
      {{0, 0x00000480, 0x00000480}, std::nullopt, 2},
      {{}, std::nullopt, 0},
  };
  for (const auto& [codes, worst, overflow] : cases) {
    std::vector<WireValue> elements;
    for (std::uint32_t c : codes) elements.push_back(code(c));
    // The walk collects into the object it is given, so each case needs a new one; a shared one
    // would keep the worst status of an earlier row.
    StatusWalk walk;
    status_walk(wire_array(std::move(elements)), walk);
    EXPECT_EQ(walk.worst, worst);
    EXPECT_EQ(walk.overflow, overflow);
  }
}

TEST(OpcuaTraceDigest, NewestPublishResponseWithData) {
  const auto data = fixture_chunk("PublishResponse");
  // An empty NotificationData is what makes a PublishResponse a keep-alive, so clearing it turns
  // the same fixture into one.
  const auto keep_alive = edited_chunk(data, [](Structure& b) {
    array_of(*field_of(structure_of(*field_of(b, "NotificationMessage")), "NotificationData")).clear();
  });
  TraceStore store = new_trace_store();
  // An empty store gives null, not a stale or default record.
  EXPECT_EQ(last_data_publish_response(store), nullptr);
  // The records get the numbers 0 to 3 in this order. Looking from the newest, the search must
  // pass the keep-alive at 3 and the ReadResponse at 2 before it finds the data at 1.
  build_trace_records(store, testing::tapped(fixture_chunk("PublishRequest"), 1, true));
  build_trace_records(store, testing::tapped(data, 1, false));
  build_trace_records(store, testing::tapped(fixture_chunk("ReadResponse"), 2, false));
  build_trace_records(store, testing::tapped(keep_alive, 3, false));
  const TraceRecord* found = last_data_publish_response(store);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->number, 1u);
}

TEST(OpcuaTraceDigest, OnePerRecordAndNoneForADroppedOne) {
  TraceStore store = new_trace_store();
  // A limit of three makes the fourth record below push out the oldest one.
  store.max_records = 3;
  const auto read = fixture_chunk("ReadRequest");
  for (std::uint32_t i = 0; i < 3; ++i) build_trace_records(store, testing::tapped(read, i, true));
  const MessageDigest* first = digest_for_seq(store, 0);
  ASSERT_NE(first, nullptr);
  // Three records but one digest: a digest is made when it is asked for, not when the record is
  // built.
  EXPECT_EQ(store.digests.size(), 1u);
  // Compares pointers, so a second digest with equal contents would not pass.
  EXPECT_EQ(digest_for_seq(store, 0), first) << "the second ask is the kept digest";
  EXPECT_EQ(store.digests.size(), 1u);
  build_trace_records(store, testing::tapped(read, 3, true));  // drops record 0
  EXPECT_TRUE(store.digests.empty()) << "the dropped record's digest goes with it";
  // Asking for a dropped number returns null and must not leave an entry behind, which the empty
  // check after it confirms.
  EXPECT_EQ(digest_for_seq(store, 0), nullptr);
  EXPECT_TRUE(store.digests.empty());
  EXPECT_EQ(digest_for_seq(store, 4), nullptr) << "not yet in the store";
  EXPECT_NE(digest_for_seq(store, 3), nullptr);
}

}  // namespace
}  // namespace opc::ui
