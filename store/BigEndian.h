// Database integers are big-endian and unaligned; these readers are the only
// way the store reads them. The bounded forms take the bytes they may read
// and answer nothing rather than read past them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>

namespace store {

using ByteSpan = std::span<const std::uint8_t>;

inline std::uint16_t ReadU16BE(const std::uint8_t* p) {
    return std::uint16_t((unsigned(p[0]) << 8) | p[1]);
}

inline std::uint32_t ReadU32BE(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

inline std::optional<std::uint16_t> ReadU16At(ByteSpan bytes, std::size_t offset) {
    if (offset > bytes.size() || bytes.size() - offset < 2)
        return std::nullopt;
    return ReadU16BE(bytes.data() + offset);
}

inline std::optional<std::uint32_t> ReadU32At(ByteSpan bytes, std::size_t offset) {
    if (offset > bytes.size() || bytes.size() - offset < 4)
        return std::nullopt;
    return ReadU32BE(bytes.data() + offset);
}

// The NUL-terminated string at `offset`, without its NUL. A string that runs
// to the end of the bytes is cut there; an offset past the end gives "".
inline std::string_view CStringAt(ByteSpan bytes, std::size_t offset) {
    if (offset >= bytes.size())
        return {};
    const auto* start = reinterpret_cast<const char*>(bytes.data() + offset);
    const std::size_t room = bytes.size() - offset;
    const void* nul = std::memchr(start, 0, room);
    return std::string_view(start, nul ? std::size_t(static_cast<const char*>(nul) - start) : room);
}

} // namespace store
