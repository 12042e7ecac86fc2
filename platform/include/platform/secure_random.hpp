#pragma once
// The operating system's cryptographic random source, and wiping of secret bytes.
#include <cstddef>
#include <expected>
#include <string>

namespace platform {

// `n` bytes from the cryptographic random source, or the random facility's error text.
std::expected<std::string, std::string> random_bytes(std::size_t n);

// Overwrites the bytes in a way the compiler cannot drop.
void cleanse(void* data, std::size_t size);
// Overwrites the whole buffer of a text (its spare capacity too) and empties it.
void cleanse(std::string& text);

}  // namespace platform
