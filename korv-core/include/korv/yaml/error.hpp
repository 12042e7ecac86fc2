#pragma once
// The first problem the YAML-subset reader finds. The document layer on top adds the noun:
// a project file renders an Unsupported error as "… is not supported in a project file".
#include <cstddef>
#include <string>

namespace korv::yaml {

struct YamlError {
  enum class Kind {
    Syntax,       // `text` is the whole message ("a flow sequence is not closed")
    Unsupported,  // `text` names what is refused ("an anchor", "a second document")
  };

  Kind kind = Kind::Syntax;
  std::size_t line = 1;
  std::string text;

  static YamlError syntax(std::size_t line, std::string text) { return {Kind::Syntax, line, std::move(text)}; }
  static YamlError unsupported(std::size_t line, std::string what) {
    return {Kind::Unsupported, line, std::move(what)};
  }

  friend bool operator==(const YamlError&, const YamlError&) = default;
};

// The deepest nesting of mappings and sequences the reader follows; deeper input is refused
// with Unsupported "nesting deeper than 64 levels" instead of recursing further.
inline constexpr std::size_t max_nesting_depth = 64;
inline constexpr const char* too_deep_what = "nesting deeper than 64 levels";

}  // namespace korv::yaml
