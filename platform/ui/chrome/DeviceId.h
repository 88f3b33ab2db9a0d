// The device identifier shown as "Processor ID": derived for this program
// from the machine id (/etc/machine-id) with HMAC-SHA-256 keyed by the
// machine id over a fixed application id, so the raw machine id never
// leaves the process and other programs cannot correlate the value.
#pragma once

#include "platform/Types.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace plat {

class CDeviceId {
public:
    // The identifier from a machine-id file: 32 hex digits (a newline may
    // follow); none for a missing, short, long or malformed file.
    static std::optional<std::u16string> FromMachineIdFile(const std::filesystem::path& file);
    // From /etc/machine-id, else /var/lib/dbus/machine-id.
    static std::optional<std::u16string> ForThisMachine();

    static std::array<std::uint8_t, 32> Sha256(std::string_view data);
    static std::array<std::uint8_t, 32> HmacSha256(std::string_view key, std::string_view message);
};

// Shell export 90: the identifier into `buffer` (at most count - 1 units and
// a terminator); an empty text and FALSE when none can be made.
BOOL GetDeviceIdentifier(char16_t* buffer, DWORD count);

} // namespace plat
