#pragma once
// StatusCode, the named codes the stack gives, their class tests and their names.
#include <cstdint>
#include <string_view>

namespace ua {

// A StatusCode as it travels: the severity in the top two bits, the code in the upper half.
using StatusCode = std::uint32_t;

namespace status {
inline constexpr StatusCode Good = 0x00000000;
inline constexpr StatusCode BadUnexpectedError = 0x80010000;
inline constexpr StatusCode BadCommunicationError = 0x80050000;
inline constexpr StatusCode BadEncodingError = 0x80060000;
inline constexpr StatusCode BadDecodingError = 0x80070000;
inline constexpr StatusCode BadEncodingLimitsExceeded = 0x80080000;
inline constexpr StatusCode BadUnknownResponse = 0x80090000;
inline constexpr StatusCode BadTimeout = 0x800A0000;
inline constexpr StatusCode BadIdentityTokenInvalid = 0x80200000;
inline constexpr StatusCode BadCertificateInvalid = 0x80120000;
inline constexpr StatusCode BadSecurityChecksFailed = 0x80130000;
inline constexpr StatusCode BadCertificateUseNotAllowed = 0x80180000;
inline constexpr StatusCode BadCertificateUntrusted = 0x801A0000;
inline constexpr StatusCode BadIdentityTokenRejected = 0x80210000;
inline constexpr StatusCode BadNonceInvalid = 0x80240000;
inline constexpr StatusCode BadApplicationSignatureInvalid = 0x80580000;
inline constexpr StatusCode BadRequestCancelledByClient = 0x802C0000;
inline constexpr StatusCode BadSecurityPolicyRejected = 0x80550000;
inline constexpr StatusCode BadSecureChannelIdInvalid = 0x80220000;
inline constexpr StatusCode BadTcpMessageTypeInvalid = 0x807E0000;
inline constexpr StatusCode BadTcpMessageTooLarge = 0x80800000;
inline constexpr StatusCode BadTcpEndpointUrlInvalid = 0x80830000;
inline constexpr StatusCode BadSecureChannelClosed = 0x80860000;
inline constexpr StatusCode BadSequenceNumberInvalid = 0x80880000;
inline constexpr StatusCode BadRequestTypeInvalid = 0x80530000;
inline constexpr StatusCode BadConfigurationError = 0x80890000;
inline constexpr StatusCode BadNotConnected = 0x808A0000;
inline constexpr StatusCode BadConnectionClosed = 0x80AE0000;
inline constexpr StatusCode BadIndexRangeInvalid = 0x80360000;
inline constexpr StatusCode BadInvalidArgument = 0x80AB0000;
inline constexpr StatusCode BadSessionIdInvalid = 0x80250000;
inline constexpr StatusCode BadSessionClosed = 0x80260000;
inline constexpr StatusCode BadSessionNotActivated = 0x80270000;
inline constexpr StatusCode BadTcpInternalError = 0x80820000;
inline constexpr StatusCode BadTcpNotEnoughResources = 0x80810000;
inline constexpr StatusCode BadProtocolVersionUnsupported = 0x80BE0000;
}  // namespace status

constexpr bool is_bad(StatusCode code) { return (code & 0x80000000u) != 0; }
constexpr bool is_good(StatusCode code) { return (code & 0xC0000000u) == 0; }

// The status's name as the trace and the engine write it ("Bad_Timeout"); for a code outside the
// table, its hex text ("0x80AB1234"). Only the upper 16 bits take part in the lookup.
std::string_view status_name(StatusCode code);

}  // namespace ua
