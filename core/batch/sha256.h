// SHA-256 (FIPS 180-4), for digests that must not be turned back into what they were made from.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace zentavo {

// The SHA-256 digest of the `size` bytes at `data`.
std::array<std::uint8_t, 32> Sha256(const void* data, std::size_t size);

// The digest of `text` as 64 lower-case hex digits.
std::string Sha256Hex(const std::string& text);
// The digest of the `size` bytes at `data` as 64 lower-case hex digits.
std::string Sha256Hex(const void* data, std::size_t size);

}  // namespace zentavo
