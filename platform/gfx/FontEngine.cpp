#include "platform/gfx/FontEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unistd.h>

#include FT_LCD_FILTER_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include "platform/gfx/LogFont.h"
#include "platform/gfx/Screen.h"
#include "platform/kernel/File.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/Unicode.h"

namespace plat::gfx {

namespace {

// FreeType opens a face file with a blocking open; a FIFO put in a font's
// place (the program's Fonts folder is the user's) would hang it.
bool IsReadableFontFile(const std::string& path) {
    const int fd = OpenRegularFile(path);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

int Round(double v) {
    return int(std::lround(v));
}

} // namespace

int ResolveFontHeight(LONG lfHeight) {
    if (lfHeight != 0)
        return lfHeight;
    return (16 * GetScreenProfile().dpiY + 48) / 96;
}

FontInstance::FontInstance(FT_Face f, const FaceMatch& m, int lfHeight, bool lcdMode)
    : face(f), match(m), lcd(lcdMode) {
    const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const double upem = face->units_per_EM ? face->units_per_EM : 2048;
    double winAscent = face->ascender;
    double winDescent = -face->descender;
    if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
        winAscent = os2->usWinAscent;
        winDescent = os2->usWinDescent;
    }
    if (winAscent + winDescent <= 0) {
        winAscent = upem * 0.8;
        winDescent = upem * 0.2;
    }
    double em;
    if (lfHeight < 0) {
        em = -double(lfHeight);
        metrics.ascent = Round(winAscent * em / upem);
        metrics.descent = Round(winDescent * em / upem);
    } else {
        // A cell height: ascent and descent add up to it exactly.
        em = double(lfHeight) * upem / (winAscent + winDescent);
        metrics.ascent = Round(winAscent * em / upem);
        metrics.descent = lfHeight - metrics.ascent;
    }
    metrics.height = metrics.ascent + metrics.descent;
    metrics.internalLeading = std::max(0, metrics.height - Round(em));
    FT_Set_Char_Size(face, 0, FT_F26Dot6(std::lround(em * 64)), 72, 72);
    const double scale = em / upem;
    metrics.maxCharWidth = Round(face->max_advance_width * scale);
    metrics.aveCharWidth = os2 && os2->xAvgCharWidth > 0 ? Round(os2->xAvgCharWidth * scale) : Round(em / 2);
    metrics.underlineThickness = std::max(1, Round(face->underline_thickness * scale));
    metrics.underlineOffset =
        std::max(1, Round(-face->underline_position * scale - face->underline_thickness * scale / 2));
    if (metrics.underlineOffset + metrics.underlineThickness > metrics.descent)
        metrics.underlineOffset = std::max(0, metrics.descent - metrics.underlineThickness);
    const double strike = os2 && os2->yStrikeoutPosition > 0 ? os2->yStrikeoutPosition : upem * 0.26;
    metrics.strikeOffset = Round(strike * scale);
}

FontInstance::~FontInstance() {
    FT_Done_Face(face);
}

const GlyphBitmap& FontInstance::Load(char16_t ch) {
    auto& page = pages[ch >> 8];
    if (!page)
        page = std::make_unique<std::array<Slot, 256>>();
    Slot& slot = (*page)[ch & 0xFF];
    slot.loaded = true;
    GlyphBitmap& g = slot.glyph;
    const FT_UInt index = FT_Get_Char_Index(face, ch);
    const FT_Int32 flags = FT_LOAD_DEFAULT | (lcd ? FT_LOAD_TARGET_LCD : FT_LOAD_TARGET_LIGHT);
    if (FT_Load_Glyph(face, index, flags) != 0)
        return g;
    FT_GlyphSlot glyph = face->glyph;
    if (match.embolden)
        FT_GlyphSlot_Embolden(glyph);
    if (match.oblique)
        FT_GlyphSlot_Oblique(glyph);
    g.advance = int((glyph->advance.x + 32) >> 6);
    if (FT_Render_Glyph(glyph, lcd ? FT_RENDER_MODE_LCD : FT_RENDER_MODE_NORMAL) != 0)
        return g;
    const FT_Bitmap& bm = glyph->bitmap;
    int width = int(bm.width);
    switch (bm.pixel_mode) {
    case FT_PIXEL_MODE_GRAY:
    case FT_PIXEL_MODE_MONO:
        break;
    case FT_PIXEL_MODE_LCD:
        width /= 3;
        break;
    default:
        return g;
    }
    const int rows = int(bm.rows);
    if (width <= 0 || rows <= 0 || !bm.buffer)
        return g;
    const int pitch = (width + 3) / 4 * 16;
    g.coverage.assign(std::size_t(pitch) * std::size_t(rows), 0);
    g.width = width;
    g.height = rows;
    g.pitch = pitch;
    g.lcd = bm.pixel_mode == FT_PIXEL_MODE_LCD;
    g.left = glyph->bitmap_left;
    g.top = glyph->bitmap_top;
    for (int y = 0; y < rows; ++y) {
        const unsigned char* src = bm.buffer + std::ptrdiff_t(y) * bm.pitch;
        std::uint8_t* dst = g.coverage.data() + std::size_t(y) * std::size_t(pitch);
        for (int x = 0; x < width; ++x, dst += 4) {
            std::uint8_t b, gr, r;
            switch (bm.pixel_mode) {
            case FT_PIXEL_MODE_MONO:
                b = gr = r = (src[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
                break;
            case FT_PIXEL_MODE_LCD:
                r = src[3 * x];
                gr = src[3 * x + 1];
                b = src[3 * x + 2];
                break;
            default:
                b = gr = r = src[x];
                break;
            }
            dst[0] = b;
            dst[1] = gr;
            dst[2] = r;
            dst[3] = (b | gr | r) ? 255 : 0;
        }
    }
    return g;
}

FontEngine& FontEngine::Get() {
    static FontEngine engine;
    return engine;
}

FontEngine::FontEngine() {
    if (FT_Init_FreeType(&library) != 0) {
        library = nullptr;
        return;
    }
    FT_Library_SetLcdFilter(library, FT_LCD_FILTER_DEFAULT);
    config = FcInitLoadConfigAndFonts();
}

FontEngine::~FontEngine() {
    instances.clear();
    // Instances still alive (stock fonts) keep their faces; the library goes
    // with the process.
    if (config)
        FcConfigDestroy(config);
}

bool FontEngine::Match(const LOGFONTW& font, FaceMatch& out) {
    if (!Ready())
        return false;
    FcPattern* pattern = FcPatternCreate();
    const std::string face = Utf16ToUtf8(FaceName(font));
    if (!face.empty())
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face.c_str()));
    const bool bold = font.lfWeight >= 600;
    const int weight =
        font.lfWeight > 0 ? FcWeightFromOpenType(std::clamp(int(font.lfWeight), 1, 1000)) : FC_WEIGHT_REGULAR;
    FcPatternAddInteger(pattern, FC_WEIGHT, weight);
    FcPatternAddInteger(pattern, FC_SLANT, font.lfItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* matched = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    if (!matched)
        return false;
    FcChar8* file = nullptr;
    FcChar8* family = nullptr;
    int index = 0;
    int matchedWeight = FC_WEIGHT_REGULAR;
    int matchedSlant = FC_SLANT_ROMAN;
    bool ok = FcPatternGetString(matched, FC_FILE, 0, &file) == FcResultMatch;
    if (ok) {
        FcPatternGetInteger(matched, FC_INDEX, 0, &index);
        FcPatternGetInteger(matched, FC_WEIGHT, 0, &matchedWeight);
        FcPatternGetInteger(matched, FC_SLANT, 0, &matchedSlant);
        out.file = reinterpret_cast<const char*>(file);
        out.index = index;
        out.family = FcPatternGetString(matched, FC_FAMILY, 0, &family) == FcResultMatch
                         ? Utf8ToUtf16Lenient(reinterpret_cast<const char*>(family))
                         : std::u16string();
        out.embolden = bold && matchedWeight < FC_WEIGHT_DEMIBOLD;
        out.oblique = font.lfItalic && matchedSlant == FC_SLANT_ROMAN;
    }
    FcPatternDestroy(matched);
    return ok;
}

std::shared_ptr<FontInstance> FontEngine::Instance(const FaceMatch& match, int lfHeight, bool lcd) {
    const Key key{match.file, match.index, lfHeight, match.embolden, match.oblique, lcd};
    auto it = instances.find(key);
    if (it != instances.end()) {
        if (auto live = it->second.lock())
            return live;
    }
    FT_Face face = nullptr;
    if (!IsReadableFontFile(match.file) || FT_New_Face(library, match.file.c_str(), match.index, &face) != 0)
        return nullptr;
    if (!FT_IS_SCALABLE(face)) {
        FT_Done_Face(face);
        return nullptr;
    }
    auto instance = std::make_shared<FontInstance>(face, match, lfHeight, lcd);
    instances[key] = instance;
    // Forget expired entries now and then so the map stays small.
    if (instances.size() > 64) {
        for (auto i = instances.begin(); i != instances.end();)
            i = i->second.expired() ? instances.erase(i) : std::next(i);
    }
    return instance;
}

int FontEngine::AddFile(const std::string& path) {
    if (!Ready())
        return 0;
    FT_Face face = nullptr;
    if (!IsReadableFontFile(path) || FT_New_Face(library, path.c_str(), -1, &face) != 0)
        return 0;
    const int faces = int(face->num_faces);
    FT_Done_Face(face);
    if (faces <= 0 || !FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(path.c_str())))
        return 0;
    appFiles.push_back(path);
    return faces;
}

bool FontEngine::RemoveFile(const std::string& path) {
    auto it = std::find(appFiles.begin(), appFiles.end(), path);
    if (it == appFiles.end())
        return false;
    appFiles.erase(it);
    // fontconfig forgets application fonts only all at once.
    FcConfigAppFontClear(config);
    for (const std::string& file : appFiles)
        FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(file.c_str()));
    return true;
}

std::vector<FontEngine::Family> FontEngine::Families() {
    std::vector<Family> out;
    if (!Ready())
        return out;
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_CHARSET, nullptr);
    FcFontSet* set = FcFontList(config, pattern, objects);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    if (!set)
        return out;
    std::map<std::u16string, BYTE> families;
    for (int i = 0; i < set->nfont; ++i) {
        FcChar8* family = nullptr;
        if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch)
            continue;
        FcCharSet* charset = nullptr;
        const bool latin = FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &charset) == FcResultMatch &&
                           FcCharSetHasChar(charset, 'A') && FcCharSetHasChar(charset, 'z');
        const std::u16string name = Utf8ToUtf16Lenient(reinterpret_cast<const char*>(family));
        auto [it, inserted] = families.emplace(name, latin ? ANSI_CHARSET : SYMBOL_CHARSET);
        if (!inserted && latin)
            it->second = ANSI_CHARSET;
    }
    FcFontSetDestroy(set);
    for (const auto& [name, charSet] : families)
        out.push_back(Family{name, charSet});
    return out;
}

std::shared_ptr<GdiObject> MakeFontObject(const LOGFONTW& font) {
    const int height = ResolveFontHeight(font.lfHeight);
    if (height < -2000 || height > 2000) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    FontEngine& engine = FontEngine::Get();
    FaceMatch match;
    if (!engine.Match(font, match)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto instance = engine.Instance(match, height, font.lfQuality == CLEARTYPE_QUALITY);
    if (!instance) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto object = std::make_shared<GdiObject>(ObjectKind::Font);
    object->font.logFont = font;
    object->font.instance = std::move(instance);
    return object;
}

} // namespace plat::gfx
