#include "content/PhoneInfo.h"

PhoneInfo::PhoneInfo(std::u16string_view writtenNumber, std::u16string_view n) : name(n) {
    for (char16_t c : writtenNumber)
        if (kDiallingCharacters.find(c) != std::u16string_view::npos)
            number += c;
}
