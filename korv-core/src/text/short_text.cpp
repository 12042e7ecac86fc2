#include "korv/text/short_text.hpp"

#include <limits>
#include <stdexcept>

namespace korv {

void ShortText::assign_new(std::string_view text) {
  if (text.size() <= inline_capacity) {
    std::memcpy(bytes_, text.data(), text.size());
    set_inline_size(text.size());
    return;
  }
  if (text.size() > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("korv::ShortText too long");
  char* p = new char[text.size() + 1];
  std::memcpy(p, text.data(), text.size());
  p[text.size()] = '\0';
  const auto n = static_cast<std::uint32_t>(text.size());
  std::memcpy(bytes_, &p, sizeof p);
  std::memcpy(bytes_ + sizeof p, &n, sizeof n);
  bytes_[inline_capacity] = static_cast<char>(heap_tag);
}

ShortText& ShortText::assign(std::string_view text) {
  // The new text is made before the old is freed, as `text` may be a part of it.
  ShortText made(text);
  *this = std::move(made);
  return *this;
}

void ShortText::release() noexcept {
  if (on_heap()) delete[] heap_data();
}

}  // namespace korv
