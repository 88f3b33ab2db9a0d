#include "content/CharacterCache.h"

#include "content/GlyphCharacter.h"

CharacterCache::CharacterCache() = default;

CharacterCache::~CharacterCache() = default;

CharacterCache& CharacterCache::Get() {
    static CharacterCache cache;
    return cache;
}

Glyph::Character* CharacterCache::GetCharacter(char16_t ch, const CachedFont* font, plat::COLORREF color,
                                               Glyph::Link* link) {
    if (link)
        return new Glyph::Character(ch, font, color, link);
    const Key key{std::uint16_t(ch), reinterpret_cast<std::uintptr_t>(font), std::uint32_t(color)};
    const std::uintptr_t mix = std::uintptr_t(ch) * 0x9E3779B1u ^
                               (reinterpret_cast<std::uintptr_t>(font) >> 4) ^
                               std::uintptr_t(color) * 0x85EBCA77u;
    Recent& slot = recent[(mix ^ (mix >> 15)) % kRecentSlots];
    if (slot.glyph && slot.key == key)
        return slot.glyph;
    auto found = characters.lower_bound(key);
    if (found == characters.end() || found->first != key) {
        auto glyph = std::make_unique<Glyph::Character>(ch, font, color, nullptr);
        glyph->shared = true;
        found = characters.emplace_hint(found, key, std::move(glyph));
    }
    slot = {key, found->second.get()};
    return slot.glyph;
}

void CharacterCache::Clear() {
    recent.fill({});
    characters.clear();
}
