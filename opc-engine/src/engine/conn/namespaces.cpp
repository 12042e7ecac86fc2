// The namespace table out of the NamespaceArray's value.
#include "engine/conn/namespaces.hpp"

#include <fmt/format.h>

#include "korv/log.hpp"
#include "opc/codec/status_codes.hpp"
#include "opc/engine/shared.hpp"
#include "ua/session.hpp"

namespace opc {

namespace {

// Turns one read of the server's namespace array into a table of URIs or an error.
// load_namespace_table does the read and hands a single result to namespace_table, which checks
// its shape and element types. A good table goes first to the session's decoding context and then
// to the connection's record; an error goes to the log and the record's last error.
EngineError read_error(std::uint32_t status, const std::string& message) {
  return {status_code_text(status) + ": " + message, status};
}

// Words for a value already found not to be an array; without that precondition the scalar wording
// would be untrue.
std::string describe(const ua::DataValue& value) {
  if (!value.value) return value.status ? fmt::format("(no value, status {})", status_code_text(*value.status)) : "(no value)";
  return fmt::format("(a scalar of built-in type {})", static_cast<unsigned>(value.value->type));
}

}  // namespace

std::expected<std::vector<std::string>, EngineError> namespace_table(const ua::DataValue& value) {
  if (!value.value || !value.value->is_array)
    return std::unexpected(read_error(bad_no_value, "Server namespace array is None. The server has an issue " + describe(value)));
  std::vector<std::string> uris;
  uris.reserve(value.value->values.size());
  for (const auto& element : value.value->values) {
    const auto* text = std::get_if<ua::String>(&element);
    // One bad element rejects the whole table, since skipping it would shift the index of each
    // later URI. An empty array never gets here and gives an empty table.
    if (value.value->type != ua::BuiltinType::String || text == nullptr)
      return std::unexpected(read_error(bad_plain, "Namespace array on server contains invalid data"));
    uris.push_back(text->str());
  }
  return uris;
}

asio::awaitable<void> load_namespace_table(std::shared_ptr<EngineShared> shared, std::shared_ptr<ua::Session> session,
                                           ConnId conn) {
  ua::ReadRequest request;
  ua::ReadValueId node;
  node.node_id = ua::NodeId::numeric(2255);
  node.attribute_id = 13;
  request.nodes_to_read.push_back(node);
  auto response = co_await session->read(std::move(request));
  // A placeholder error; each of the three branches below replaces it.
  std::expected<std::vector<std::string>, EngineError> table = std::unexpected(EngineError{});
  if (!response) {
    const auto status = static_cast<std::uint32_t>(response.error().status);
    table = std::unexpected(read_error(status, response.error().detail));
  } else if (response->results.size() != 1) {
    table = std::unexpected(read_error(bad_no_value, "Server namespace array is None. The server has an issue (no result)"));
  } else {
    table = namespace_table(response->results.front());
  }
  if (table) session->decoding_context().set_namespaces(*table);
  else korv::log_debug("opc_engine::session", "reading the NamespaceArray failed",
                       {{"conn", conn_text(conn)}, {"error", table.error().message}});
  // The record is looked up only now, after the read, because the connection may have left the
  // model meanwhile. On failure the namespaces already in the record stay.
  shared->write([&](EngineModel& m, std::uint64_t stamp) {
    ConnectionRecord* record = m.find(conn);
    if (record == nullptr) return;
    if (table) record->namespaces = *table;
    else record->last_error = table.error();
    record->change_stamp = stamp;
  });
}

}  // namespace opc
