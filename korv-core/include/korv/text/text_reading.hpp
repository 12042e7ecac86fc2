#pragma once
// What a text type of our own reads like, given its `data()` and `size()`: a `std::string_view`
// (and converts to one, and to a `std::string`), compared by its bytes with any text, joined with
// `+`, written to a stream and formatted with fmt. The compact texts of large record sets
// (`ShortText`, `TinyText`) derive from it, so they read alike and differ only in how they hold
// their bytes.
//
//   class Label : public korv::TextReading<Label> {
//    public:
//     const char* data() const noexcept;
//     std::size_t size() const noexcept;
//   };
//   template <> struct fmt::formatter<Label> : korv::TextFormatter<Label> {};
#include <compare>
#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace korv {

template <class Text>
class TextReading {
 public:
  bool empty() const noexcept { return self().size() == 0; }
  const char* begin() const noexcept { return self().data(); }
  const char* end() const noexcept { return self().data() + self().size(); }
  std::string_view view() const noexcept { return {self().data(), self().size()}; }
  // Reads as the text it holds, for the code that takes a `std::string_view` or a `std::string`.
  operator std::string_view() const noexcept { return view(); }
  operator std::string() const { return std::string(view()); }
  std::string str() const { return std::string(view()); }
  char operator[](std::size_t i) const noexcept { return self().data()[i]; }
  // As on a `std::string_view` of the text.
  std::string_view substr(std::size_t pos, std::size_t n = std::string_view::npos) const { return view().substr(pos, n); }
  std::size_t find(std::string_view part, std::size_t pos = 0) const noexcept { return view().find(part, pos); }
  std::size_t find(char c, std::size_t pos = 0) const noexcept { return view().find(c, pos); }
  bool starts_with(std::string_view part) const noexcept { return view().starts_with(part); }
  bool ends_with(std::string_view part) const noexcept { return view().ends_with(part); }

  friend bool operator==(const Text& a, const Text& b) noexcept { return a.view() == b.view(); }
  friend bool operator==(const Text& a, std::string_view b) noexcept { return a.view() == b; }
  friend std::strong_ordering operator<=>(const Text& a, const Text& b) noexcept { return a.view() <=> b.view(); }
  friend std::strong_ordering operator<=>(const Text& a, std::string_view b) noexcept { return a.view() <=> b; }

  // Joined with another text, as `std::string`'s `+`.
  friend std::string operator+(const Text& a, const Text& b) { return joined(a.view(), b.view()); }
  friend std::string operator+(const Text& a, std::string_view b) { return joined(a.view(), b); }
  friend std::string operator+(std::string_view a, const Text& b) { return joined(a, b.view()); }
  friend std::ostream& operator<<(std::ostream& os, const Text& text) { return os << text.view(); }

 protected:
  TextReading() = default;

 private:
  const Text& self() const noexcept { return static_cast<const Text&>(*this); }
  static std::string joined(std::string_view a, std::string_view b) {
    std::string out;
    out.reserve(a.size() + b.size());
    out.append(a).append(b);
    return out;
  }
};

// fmt formats such a text as its bytes, with a string's format specs.
template <class Text>
struct TextFormatter : fmt::formatter<std::string_view> {
  template <class Context>
  auto format(const Text& text, Context& ctx) const {
    return fmt::formatter<std::string_view>::format(text.view(), ctx);
  }
};

}  // namespace korv
