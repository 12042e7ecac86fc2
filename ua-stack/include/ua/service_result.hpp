#pragma once
// Turning a response body into a typed response or the error the caller sees.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "ua/codec/message.hpp"
#include "ua/types/error.hpp"
#include "ua/types/extension_registry.hpp"
#include "ua/types/generated.hpp"

namespace ua {

// The name of a type id for error texts: the registry's name or "type N".
std::string response_type_name(std::uint32_t id, const ExtensionRegistry& registry);

template <class Resp>
std::expected<Resp, Error> decode_response(std::span<const std::uint8_t> body, std::uint32_t request_handle,
                                           std::string_view request_name, const ExtensionRegistry& registry) {
  const auto tid = read_message_type(body);
  const std::string refused = "the server refused the " + std::string(request_name);
  if (tid.id == ServiceFault::binary_encoding_id) {
    auto fault = decode_message_body<ServiceFault>(body, tid.body_start, &registry);
    return std::unexpected(peer_error(fault ? fault->response_header.service_result : status::BadUnknownResponse, refused));
  }
  if (tid.id != Resp::binary_encoding_id)
    return std::unexpected(Error{status::BadUnknownResponse, "expected " + std::string(Resp::type_name) + ", got " +
                                                                 response_type_name(tid.id, registry)});
  auto r = decode_message_body<Resp>(body, tid.body_start, &registry);
  if (!r)
    return std::unexpected(
        Error{status::BadDecodingError, "the " + std::string(Resp::type_name) + " cannot be decoded: " + r.error()});
  if (r->response_header.request_handle != request_handle)
    return std::unexpected(Error{status::BadUnknownResponse,
                                 "the " + std::string(Resp::type_name) + " answers request handle " +
                                     std::to_string(r->response_header.request_handle) + ", not " +
                                     std::to_string(request_handle)});
  if (is_bad(r->response_header.service_result))
    return std::unexpected(peer_error(r->response_header.service_result, refused));
  return std::move(*r);
}

}  // namespace ua
