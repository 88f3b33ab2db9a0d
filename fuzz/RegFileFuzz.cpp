// The settings file is the user's and may be damaged or edited by hand:
// parsing never fails, and whatever was read survives a serialise round
// trip unchanged when nothing was set.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/kernel/RegFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    plat::RegFile file(u"HKEY_CURRENT_USER");
    file.Parse(text);
    const std::string once = file.Serialize();

    plat::RegFile again(u"HKEY_CURRENT_USER");
    again.Parse(once);
    if (again.Serialize() != once)
        std::abort();

    // Setting a value must keep the document readable.
    const std::size_t key = again.AddKey(u"Software\\Harborlane\\Quillora");
    again.SetValue(key, u"LastDB", 1, {0x41, 0x00, 0x00, 0x00});
    plat::RegFile third(u"HKEY_CURRENT_USER");
    third.Parse(again.Serialize());
    const auto k = third.FindKey(u"Software\\Harborlane\\Quillora");
    if (!k || !third.FindValue(*k, u"LastDB"))
        std::abort();
    return 0;
}
