#pragma once
// The first problem found in a project file, always with its line number.
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#include "korv/yaml/error.hpp"

namespace korvel {

struct ProjectFileError {
  struct Message {
    std::size_t line;
    std::string text;
  };
  struct Unsupported {
    std::size_t line;
    std::string what;  // "a tag", "an anchor", ... "a second document"
  };
  struct Missing {
    std::size_t line;  // the mapping's line
    std::string key;
  };
  struct Invalid {
    std::size_t line;  // the value's line
    std::string key;
    std::string text;
  };
  struct UnknownKey {
    std::size_t line;
    std::string key;
    std::string what;  // "the project", "a tag", "a pair" or "a site"
  };
  struct NewerVersion {
    std::size_t line;
    std::uint64_t version;
  };

  std::variant<Message, Unsupported, Missing, Invalid, UnknownKey, NewerVersion> error;

  static ProjectFileError from_yaml(const korv::yaml::YamlError& e);
  std::size_t line() const;
  // "line 3: `unit`: must be 0 to 255" and the like.
  std::string render() const;
};

}  // namespace korvel
