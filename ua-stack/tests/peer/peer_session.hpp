#pragma once
// Sessions on the node-opcua peer for the service and lifecycle programs: the endpoint by policy
// and mode, a session awaited until Connected, Reads of single nodes, and the outside readers.
#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "korv_test/process.hpp"
#include "ua/codec/message.hpp"
#include "ua/discovery.hpp"
#include "ua/session.hpp"

namespace ua_test {

inline std::string url_of(std::uint16_t port) { return "opc.tcp://127.0.0.1:" + std::to_string(port); }

inline ua::ReadRequest read_one(ua::NodeId node) {
  ua::ReadRequest r;
  r.timestamps_to_return = ua::TimestampsToReturn::Both;
  ua::ReadValueId id;
  id.node_id = std::move(node);
  id.attribute_id = 13;
  r.nodes_to_read.push_back(std::move(id));
  return r;
}

// The endpoint of `url` with the policy (the part after '#') and mode; nullopt when absent.
inline asio::awaitable<std::optional<ua::EndpointDescription>> endpoint_of(std::string url, std::string policy,
                                                                           ua::MessageSecurityMode mode) {
  ua::ClientConfig config;
  auto endpoints = co_await ua::fetch_endpoints(config, url);
  EXPECT_TRUE(endpoints) << (endpoints ? "" : endpoints.error().message());
  if (!endpoints) co_return std::nullopt;
  for (const auto& e : *endpoints) {
    const auto uri = e.security_policy_uri.str();
    if (uri.substr(uri.find('#') + 1) == policy && e.security_mode == mode) co_return e;
  }
  ADD_FAILURE() << "no endpoint " << policy << " at " << url;
  co_return std::nullopt;
}

// A session on the endpoint, awaited through Connecting and Connected.
inline asio::awaitable<std::optional<ua::Session>> connected_session(asio::io_context& io,
                                                                     const ua::ClientConfig& config,
                                                                     const ua::EndpointDescription& endpoint,
                                                                     ua::TapCallback tap = {}) {
  auto session = ua::Session::create(io, config, endpoint);
  EXPECT_TRUE(session) << (session ? "" : session.error().message());
  if (!session) co_return std::nullopt;
  if (tap) session->set_tap(std::move(tap));
  auto a = co_await session->next_event();
  auto b = co_await session->next_event();
  EXPECT_TRUE(a && a->kind == ua::SessionEvent::Kind::Connecting);
  EXPECT_TRUE(b && b->kind == ua::SessionEvent::Kind::Connected) << (b ? b->error.message() : "no event");
  if (!b || b->kind != ua::SessionEvent::Kind::Connected) co_return std::nullopt;
  co_return std::move(*session);
}

// The services of the session's sent MSG chunks, in order, with each chunk's channel id.
struct SentServices {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> services;  // channel id, type id
  std::size_t count(std::uint32_t type) const {
    return static_cast<std::size_t>(
        std::count_if(services.begin(), services.end(), [&](const auto& s) { return s.second == type; }));
  }
  ua::TapCallback tap() {
    return [this](const ua::TapChunk& c) {
      if (c.direction != ua::TapDirection::Sent || c.message_type != "MSG" || c.chunk_type != 'F') return;
      const auto body = c.chunk.subspan(c.body_start, c.body_end - c.body_start);
      services.emplace_back(c.secure_channel_id, ua::read_message_type(body).id);
    };
  }
};

// Runs one of the node scripts of tests/peers and gives the last JSON line of its standard
// output (node-opcua writes its warnings there too).
inline std::string node_script(const std::string& script, std::vector<std::string> args) {
  std::vector<std::string> argv{korv_test::node_program(), std::string(KORVEL_SOURCE_DIR) + "/tests/peers/" + script};
  argv.insert(argv.end(), args.begin(), args.end());
  auto r = korv_test::run_capture(argv, {}, std::chrono::seconds(60));
  EXPECT_TRUE(r.status.exited && r.status.code == 0) << script << ": " << r.err;
  std::istringstream lines(r.out);
  std::string line, last;
  while (std::getline(lines, line))
    if (line.starts_with("{")) last = line;
  return last;
}

}  // namespace ua_test
