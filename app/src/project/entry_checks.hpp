/*
 * Checks a mapping's kind and its keys, and builds the ProjectFileError values that report a
 * problem. The checks return std::expected<void, Error>, which KORV_CHECK passes up; KORV_TRY does
 * the same for calls that yield a value. Reading thus stops at the first problem.
 */
#pragma once
// The checks the project reader makes of a mapping of its file's tree, and the way it hands on
// the first problem.
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "korv/yaml/value.hpp"
#include "project/project_file_error.hpp"

namespace korvel::entry_checks {

using Error = ProjectFileError;

inline Error message(std::size_t line, std::string text) { return {Error::Message{line, std::move(text)}}; }
inline Error invalid(std::size_t line, std::string_view key, std::string text) {
  return {Error::Invalid{line, std::string(key), std::move(text)}};
}

inline std::expected<void, Error> require_mapping(const korv::yaml::YamlValue& v, std::string_view what) {
  if (!v.is_mapping())
    return std::unexpected(message(v.line, fmt::format("{} must be a mapping of `key: value`", what)));
  return {};
}

// The first key of `map`, in file order, that is none of `keys`.
inline std::expected<void, Error> known_keys(const korv::yaml::YamlValue& map, std::span<const std::string_view> keys,
                                             std::string_view what) {
  // With keys id and name, a mapping of id, nme, foo reports nme and never reaches foo. The line
  // given is that of the entry's value. A repeated known key passes.
  for (const auto& e : map.entries) {
    bool known = false;
    for (auto k : keys) known = known || e.key == k;
    if (!known) return std::unexpected(Error{Error::UnknownKey{e.value.line, e.key, std::string(what)}});
  }
  return {};
}

// Lets callers write the keys as a braced list. The span only borrows that list, which outlives
// this call.
inline std::expected<void, Error> known_keys(const korv::yaml::YamlValue& map,
                                             std::initializer_list<std::string_view> keys, std::string_view what) {
  return known_keys(map, std::span(keys.begin(), keys.size()), what);
}

}  // namespace korvel::entry_checks

// Expands to several statements and declares both var and var_result in the caller's scope, so it
// can't be the body of an if without braces. The value is moved out, so expr can't yield
// expected<void>; KORV_CHECK is for that.
#define KORV_TRY(var, expr)                                                   \
  auto var##_result = (expr);                                                 \
  if (!var##_result) return std::unexpected(std::move(var##_result.error())); \
  auto var = std::move(*var##_result)

// The do-while makes this one statement and keeps check_result local, so it can be repeated in a
// block.
#define KORV_CHECK(expr)                                                        \
  do {                                                                          \
    auto check_result = (expr);                                                 \
    if (!check_result) return std::unexpected(std::move(check_result.error())); \
  } while (0)
