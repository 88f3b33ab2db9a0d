#include "authoring/Source.h"

namespace authoring {

namespace {

constexpr std::size_t kLogFontSize = 92;
constexpr std::size_t kCharSetAt = 23; // lfCharSet inside a LOGFONTW

} // namespace

std::string SourceError::Text() const {
    if (file.empty())
        return message;
    std::string out = file;
    if (line > 0)
        out += ":" + std::to_string(line);
    return out + ": " + message;
}

FontCharsets FontCharsets::FromRecord(const Bytes* record) {
    FontCharsets charsets;
    // As the viewer takes a font table: whole entries only, and none at all
    // (or a count of 0) means the built-in table.
    if (!record || record->size() < 1 + kLogFontSize || (*record)[0] == 0)
        return charsets;
    const std::size_t count = std::min<std::size_t>((*record)[0], (record->size() - 1) / kLogFontSize);
    for (std::size_t i = 0; i < count; ++i)
        charsets.sets.push_back((*record)[1 + kLogFontSize * i + kCharSetAt]);
    return charsets;
}

FontCharsets::FontCharsets(const Source& source) {
    const SourceManifest& m = source.manifest;
    if (m.fonts) {
        const Bytes record = FontTableRecord(*m.fonts);
        *this = FromRecord(&record);
    } else if (m.fontTable) {
        for (const SourceRaw& raw : source.raws)
            if (raw.record == m.fontTable)
                *this = FromRecord(&raw.bytes);
    }
}

std::uint8_t FontCharsets::Of(int font) const {
    if (sets.empty())
        return 0;
    if (font < 0 || std::size_t(font) >= sets.size())
        font = 0;
    return sets[std::size_t(font)];
}

} // namespace authoring
