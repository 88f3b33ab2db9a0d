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
    auto found = characters.lower_bound(key);
    if (found != characters.end() && found->first == key)
        return found->second.get();
    auto glyph = std::make_unique<Glyph::Character>(ch, font, color, nullptr);
    glyph->shared = true;
    return characters.emplace_hint(found, key, std::move(glyph))->second.get();
}

void CharacterCache::Clear() {
    characters.clear();
}
