/*
 * Fills and frees a text held either inside the object or in one heap block. assign() builds a new
 * value and moves it in, while assign_new() overwrites bytes_ without freeing what was there.
 */
#include "korv/text/tiny_text.hpp"

#include <limits>
#include <stdexcept>

#include "korv/panic.hpp"

namespace korv {

void TinyText::assign_new(std::string_view text) {
  if (text.size() <= inline_capacity) {
    std::memcpy(bytes_, text.data(), text.size());
    set_inline_size(text.size());
    return;
  }
  if (text.size() > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("korv::TinyText too long");
  const auto n = static_cast<std::uint32_t>(text.size());
  // The block holds a four-byte length, the text and a closing NUL.
  char* p = new char[sizeof n + text.size() + 1];
  // bytes_ receives the bare pointer, whose top byte must be zero.
  if ((reinterpret_cast<std::uintptr_t>(p) >> 56) != 0) {
    delete[] p;
    panic("korv::TinyText was given an address with its top byte set");
  }
  std::memcpy(p, &n, sizeof n);
  std::memcpy(p + sizeof n, text.data(), text.size());
  p[sizeof n + text.size()] = '\0';
  std::memcpy(bytes_, &p, sizeof p);
}

TinyText& TinyText::assign(std::string_view text) {
  // The new text is made before the old is freed, as `text` may be a part of it.
  TinyText made(text);
  *this = std::move(made);
  return *this;
}

void TinyText::release() noexcept {
  if (on_heap()) delete[] heap_block();
}

}  // namespace korv
