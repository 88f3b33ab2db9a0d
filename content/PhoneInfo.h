// What a telephone link hands to Dial: the name to show and the number
// reduced to its dialling characters.
#pragma once

#include <string>
#include <string_view>

class PhoneInfo {
public:
    // The characters a dialled number keeps, in their order; everything else
    // (letters, slashes, commas, ...) is dropped.
    static constexpr std::u16string_view kDiallingCharacters = u"0123456789()+-. ";

    PhoneInfo(std::u16string_view writtenNumber, std::u16string_view name);
    virtual ~PhoneInfo() = default;

    std::u16string name;
    std::u16string number;
};
