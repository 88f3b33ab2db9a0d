// The process-wide cache of shared character glyphs: one measured glyph per
// (character, font, colour) for all records at once. Characters of a link
// are never shared (each carries its link), so they are made fresh every
// time and belong to the box that receives them.
//
// The cache never evicts. It is emptied together with the font table's
// fonts, after every tree that uses its characters is gone, since its keys
// are the fonts' addresses. User-interface thread only.
#pragma once

#include "platform/Types.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <tuple>

struct CachedFont;

namespace Glyph {
class Character;
class Link;
} // namespace Glyph

class CharacterCache {
public:
    CharacterCache();
    ~CharacterCache();
    CharacterCache(const CharacterCache&) = delete;
    CharacterCache& operator=(const CharacterCache&) = delete;

    static CharacterCache& Get();

    Glyph::Character* GetCharacter(char16_t ch, const CachedFont* font, plat::COLORREF color,
                                   Glyph::Link* link);
    void Clear();
    std::size_t Size() const { return characters.size(); }

private:
    // Ordered by character, then font address, then colour, all unsigned.
    using Key = std::tuple<std::uint16_t, std::uintptr_t, std::uint32_t>;
    std::map<Key, std::unique_ptr<Glyph::Character>> characters;

    // A direct-mapped front of recent answers: text repeats few distinct
    // characters, and a map walk per character dominated parsing.
    struct Recent {
        Key key{};
        Glyph::Character* glyph = nullptr;
    };
    static constexpr std::size_t kRecentSlots = 1024;
    std::array<Recent, kRecentSlots> recent{};
};
