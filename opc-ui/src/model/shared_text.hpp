#pragma once
// Immutable texts a plant-sized list holds per row, one pointer wide and shared by the copies:
// SharedText reads as a std::string that is empty when never set (a node's description or
// unit, which most rows lack), OptionalText as a std::optional<std::string> (a caption, a label).
// Copies share the text; assigning makes a new one. Safe to copy and drop on any thread.
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "korv/shared_block.hpp"

namespace opc::ui {

namespace detail {

using TextBlock = korv::SharedBlock<std::string>;

inline const std::string& no_text() {
  static const std::string empty;
  return empty;
}

}  // namespace detail

// A text that is empty until set; an empty text takes no memory beyond the pointer.
class SharedText {
 public:
  SharedText() = default;
  SharedText(std::string text) : block_(text.empty() ? detail::TextBlock() : detail::TextBlock(std::move(text))) {}
  SharedText(std::string_view text) : SharedText(std::string(text)) {}
  SharedText(const char* text) : SharedText(std::string(text)) {}

  const std::string& str() const noexcept { return block_.get() != nullptr ? *block_.get() : detail::no_text(); }
  operator const std::string&() const noexcept { return str(); }
  operator std::string_view() const noexcept { return str(); }

  bool empty() const noexcept { return str().empty(); }
  std::size_t size() const noexcept { return str().size(); }
  const char* c_str() const noexcept { return str().c_str(); }
  const char* data() const noexcept { return str().data(); }
  auto begin() const noexcept { return str().begin(); }
  auto end() const noexcept { return str().end(); }
  void clear() noexcept { block_ = detail::TextBlock(); }
  // Whether both hold the one shared copy (not merely equal texts).
  bool shares_with(const SharedText& other) const noexcept { return block_.same_as(other.block_); }

  friend bool operator==(const SharedText& a, const SharedText& b) noexcept { return a.str() == b.str(); }
  friend bool operator==(const SharedText& a, std::string_view b) noexcept { return a.str() == b; }
  friend bool operator==(const SharedText& a, const std::string& b) noexcept { return a.str() == b; }
  friend bool operator==(const SharedText& a, const char* b) noexcept { return a.str() == b; }
  friend std::string operator+(const SharedText& a, std::string_view b) { return std::string(a.str()).append(b); }
  friend std::string operator+(std::string_view a, const SharedText& b) { return std::string(a).append(b.str()); }
  friend std::ostream& operator<<(std::ostream& out, const SharedText& t) { return out << t.str(); }

 private:
  detail::TextBlock block_;
};

// A text that may be absent, as std::optional<std::string> reads; absent takes no memory beyond
// the pointer.
class OptionalText {
 public:
  OptionalText() = default;
  OptionalText(std::nullopt_t) {}
  OptionalText(std::string text) : block_(std::move(text)) {}
  OptionalText(std::string_view text) : block_(std::string(text)) {}
  OptionalText(const char* text) : block_(std::string(text)) {}
  OptionalText(const std::optional<std::string>& text) {
    if (text) block_ = detail::TextBlock(*text);
  }
  OptionalText(std::optional<std::string>&& text) {
    if (text) block_ = detail::TextBlock(std::move(*text));
  }

  bool has_value() const noexcept { return block_.get() != nullptr; }
  explicit operator bool() const noexcept { return has_value(); }
  const std::string& operator*() const noexcept { return *block_.get(); }
  const std::string* operator->() const noexcept { return block_.get(); }
  const std::string& value() const noexcept { return *block_.get(); }
  std::string value_or(std::string_view fallback) const { return has_value() ? **this : std::string(fallback); }
  void reset() noexcept { block_ = detail::TextBlock(); }
  std::optional<std::string> as_optional() const { return has_value() ? std::optional(**this) : std::nullopt; }
  operator std::optional<std::string>() const { return as_optional(); }

  friend bool operator==(const OptionalText& a, const OptionalText& b) noexcept {
    return a.has_value() == b.has_value() && (!a.has_value() || *a == *b);
  }
  friend bool operator==(const OptionalText& a, std::nullopt_t) noexcept { return !a.has_value(); }
  friend bool operator==(const OptionalText& a, const std::optional<std::string>& b) noexcept {
    return a.has_value() == b.has_value() && (!a.has_value() || *a == *b);
  }
  friend bool operator==(const OptionalText& a, std::string_view b) noexcept { return a.has_value() && *a == b; }
  friend bool operator==(const OptionalText& a, const char* b) noexcept { return a.has_value() && *a == b; }

 private:
  detail::TextBlock block_;
};

}  // namespace opc::ui

template <>
struct fmt::formatter<opc::ui::SharedText> : fmt::formatter<std::string_view> {
  template <class Context>
  auto format(const opc::ui::SharedText& text, Context& ctx) const {
    return fmt::formatter<std::string_view>::format(std::string_view(text.str()), ctx);
  }
};
