// The decoder's sample chunks written as hex for text2pcap and read back with tshark's OPC UA
// dissector, which names each message type, size and service.
#include <gtest/gtest.h>

#include <fstream>

#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "actions/decoder_samples.hpp"

namespace opc::ui {
namespace {

// Turns the first four samples into capture files and compares what an independent dissector reads
// from them with fixed text. Each hex dump goes through text2pcap, which wraps it in a TCP packet
// to port 4840, and tshark is told to decode that port as OPC UA.
TEST(OpcFrontendSamplesDump, TsharkReadsTheFourWholeSamples) {
  korv_test::TempDir dir{"opc-samples"};
  const auto samples = ua_decoder_samples();
  std::vector<std::string> fields;
  for (std::size_t i = 0; i < 4; ++i) {
    const auto hex = dir / ("sample" + std::to_string(i) + ".txt");
    {
      // The enclosing block closes the stream, so the hex is flushed to disk before text2pcap
      // opens the file.
      std::ofstream out(hex);
      out << "000000 " << sample_chunk_hex(i) << "\n";
    }
    const auto pcap = dir / ("sample" + std::to_string(i) + ".pcap");
    auto made = korv_test::run_capture({"text2pcap", "-q", "-T", "50000,4840", hex.string(), pcap.string()});
    ASSERT_EQ(made.status.code, 0) << made.err;
    auto read = korv_test::run_capture({"tshark", "-r", pcap.string(), "-d", "tcp.port==4840,opcua", "-T", "fields",
                                        "-e", "opcua.transport.type", "-e", "opcua.transport.size", "-e",
                                        "opcua.servicenodeid.numeric"});
    ASSERT_EQ(read.status.code, 0) << read.err;
    // HEL and ERR messages carry no service id, so their last field is empty and its tab is
    // trimmed below.
    std::string line = read.out.substr(0, read.out.find('\n'));
    while (!line.empty() && (line.back() == '\t' || line.back() == ' ')) line.pop_back();
    for (char& c : line)
      if (c == '\t') c = ' ';
    fields.push_back(line);
  }
  EXPECT_EQ(fields, (std::vector<std::string>{"MSG 193 829", "MSG 141 631", "HEL 67", "ERR 45"}));
}

}  // namespace
}  // namespace opc::ui
