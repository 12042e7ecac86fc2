#pragma once
// The StatusCodes the server's services answer with, beside the ones the channel and the client
// already name.
#include "ua/types/status.hpp"

namespace ua::status {
inline constexpr StatusCode GoodNoData = 0x00A50000;
inline constexpr StatusCode BadInternalError = 0x80020000;
inline constexpr StatusCode BadInvalidTimestampArgument = 0x80BD0000;
inline constexpr StatusCode BadResponseTooLarge = 0x80B90000;
inline constexpr StatusCode BadServiceUnsupported = 0x800B0000;
inline constexpr StatusCode BadServerHalted = 0x800E0000;
inline constexpr StatusCode BadNothingToDo = 0x800F0000;
inline constexpr StatusCode BadTooManyOperations = 0x80100000;
inline constexpr StatusCode BadUserAccessDenied = 0x801F0000;
inline constexpr StatusCode BadTimestampsToReturnInvalid = 0x802B0000;
inline constexpr StatusCode BadNodeIdInvalid = 0x80330000;
inline constexpr StatusCode BadNodeIdUnknown = 0x80340000;
inline constexpr StatusCode BadAttributeIdInvalid = 0x80350000;
inline constexpr StatusCode BadIndexRangeNoData = 0x80370000;
inline constexpr StatusCode BadDataEncodingInvalid = 0x80380000;
inline constexpr StatusCode BadNotReadable = 0x803A0000;
inline constexpr StatusCode BadNotWritable = 0x803B0000;
inline constexpr StatusCode BadOutOfRange = 0x803C0000;
inline constexpr StatusCode BadContinuationPointInvalid = 0x804A0000;
inline constexpr StatusCode BadNoContinuationPoints = 0x804B0000;
inline constexpr StatusCode BadReferenceTypeIdInvalid = 0x804C0000;
inline constexpr StatusCode BadBrowseDirectionInvalid = 0x804D0000;
inline constexpr StatusCode BadSecurityModeRejected = 0x80540000;
inline constexpr StatusCode BadTooManySessions = 0x80560000;
inline constexpr StatusCode BadUserSignatureInvalid = 0x80570000;
inline constexpr StatusCode BadBrowseNameInvalid = 0x80600000;
inline constexpr StatusCode BadNoMatch = 0x806F0000;
inline constexpr StatusCode BadMaxAgeInvalid = 0x80700000;
inline constexpr StatusCode BadHistoryOperationInvalid = 0x80710000;
inline constexpr StatusCode BadHistoryOperationUnsupported = 0x80720000;
inline constexpr StatusCode BadWriteNotSupported = 0x80730000;
inline constexpr StatusCode BadTypeMismatch = 0x80740000;
inline constexpr StatusCode BadMethodInvalid = 0x80750000;
inline constexpr StatusCode BadArgumentsMissing = 0x80760000;
inline constexpr StatusCode BadNoData = 0x809B0000;
inline constexpr StatusCode BadAggregateNotSupported = 0x80D50000;
inline constexpr StatusCode BadTooManyArguments = 0x80E50000;
inline constexpr StatusCode GoodSubscriptionTransferred = 0x002D0000;
inline constexpr StatusCode BadSubscriptionIdInvalid = 0x80280000;
inline constexpr StatusCode BadMonitoredItemIdInvalid = 0x80420000;
inline constexpr StatusCode BadMonitoredItemFilterInvalid = 0x80430000;
inline constexpr StatusCode BadMonitoredItemFilterUnsupported = 0x80440000;
inline constexpr StatusCode BadFilterNotAllowed = 0x80450000;
inline constexpr StatusCode BadTooManyPublishRequests = 0x80780000;
inline constexpr StatusCode BadNoSubscription = 0x80790000;
inline constexpr StatusCode BadSequenceNumberUnknown = 0x807A0000;
inline constexpr StatusCode BadMessageNotAvailable = 0x807B0000;
inline constexpr StatusCode BadMonitoringModeInvalid = 0x80410000;
inline constexpr StatusCode BadTooManyMonitoredItems = 0x80DB0000;
inline constexpr StatusCode BadEventFilterInvalid = 0x80470000;
inline constexpr StatusCode BadFilterOperandInvalid = 0x80490000;
inline constexpr StatusCode BadFilterOperatorUnsupported = 0x80C20000;
inline constexpr StatusCode BadFilterOperatorInvalid = 0x80C10000;
inline constexpr StatusCode BadFilterOperandCountMismatch = 0x80C30000;
inline constexpr StatusCode BadEventIdUnknown = 0x809A0000;
inline constexpr StatusCode BadConditionBranchAlreadyAcked = 0x80CF0000;
inline constexpr StatusCode BadConditionBranchAlreadyConfirmed = 0x80D00000;
inline constexpr StatusCode BadInvalidState = 0x80AF0000;
}  // namespace ua::status
