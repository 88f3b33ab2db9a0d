#include "platform/gfx/FontEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <utility>

#include FT_LCD_FILTER_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include "platform/gfx/LogFont.h"
#include "platform/gfx/Screen.h"
#include "platform/kernel/File.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/Paths.h"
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

// The device's faces whose stand-ins are not metric-compatible, with the
// published Windows ascent and descent of the face they replace. The
// device's system face, and the fallback for its list face, is Tahoma.
struct DeviceFace {
    std::u16string_view name;
    DeviceMetrics metrics;
};
constexpr DeviceMetrics kTahoma{2048, 2049, 423};
constexpr DeviceFace kDeviceFaces[] = {{u"Tahoma", kTahoma}, {u"System", kTahoma}, {u"HL Palm", kTahoma}};

std::optional<DeviceMetrics> DeviceMetricsFor(std::u16string_view requested, std::u16string_view matched) {
    if (EqualsIgnoreCase(requested, matched))
        return std::nullopt;
    for (const DeviceFace& f : kDeviceFaces)
        if (EqualsIgnoreCase(requested, f.name))
            return f.metrics;
    return std::nullopt;
}

constexpr const char* kProgramConfigName = "quillora-fonts.conf";

// Where the program's fontconfig file is installed: the program's data
// folder beside the executable, then every XDG data folder.
std::vector<std::filesystem::path> ProgramConfigCandidates() {
    std::vector<std::filesystem::path> out;
    const std::filesystem::path exe = paths::ExecutableFolder();
    if (!exe.empty())
        out.push_back(exe.parent_path() / "share/quillora/fonts" / kProgramConfigName);
    const char* env = std::getenv("XDG_DATA_DIRS");
    const std::string dirs = env && *env ? env : "/usr/local/share:/usr/share";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        if (end > start && dirs[start] == '/')
            out.push_back(std::filesystem::path(dirs.substr(start, end - start)) / "quillora/fonts" /
                          kProgramConfigName);
        start = end + 1;
    }
    return out;
}

// The program's file when the configuration has read it already, else empty.
std::string AlreadyRead(FcConfig* config) {
    FcStrList* files = FcConfigGetConfigFiles(config);
    std::string found;
    while (FcChar8* file = files ? FcStrListNext(files) : nullptr)
        if (std::filesystem::path(reinterpret_cast<const char*>(file)).filename() == kProgramConfigName)
            found = reinterpret_cast<const char*>(file);
    if (files)
        FcStrListDone(files);
    return found;
}

} // namespace

FallbackList::~FallbackList() {
    for (FallbackFace& f : faces)
        if (f.charset)
            FcCharSetDestroy(f.charset);
}

int ResolveFontHeight(LONG lfHeight) {
    if (lfHeight != 0)
        return lfHeight;
    return (16 * GetScreenProfile().dpiY + 48) / 96;
}

FontInstance::FontInstance(FT_Face f, const FaceMatch& m, int lfHeight, Subpixels lcdMode)
    : face(f), match(m), lcd(lcdMode) {
    const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    double upem = face->units_per_EM ? face->units_per_EM : 2048;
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
    // A stand-in takes the cell of the face it replaces, so that a height
    // gives the device's em, baseline and line.
    if (match.device) {
        upem = match.device->unitsPerEm;
        winAscent = match.device->ascent;
        winDescent = match.device->descent;
    }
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
    SetSize(em);
}

FontInstance::FontInstance(FT_Face f, const FaceMatch& m, double emPixels, Subpixels lcdMode)
    : face(f), match(m), lcd(lcdMode), em(emPixels), isFallback(true) {
    SetSize(em);
}

void FontInstance::SetSize(double emPixels) {
    const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const double upem = face->units_per_EM ? face->units_per_EM : 2048;
    FT_Set_Char_Size(face, 0, FT_F26Dot6(std::lround(emPixels * 64)), 72, 72);
    const double scale = emPixels / upem;
    metrics.maxCharWidth = Round(face->max_advance_width * scale);
    metrics.aveCharWidth =
        os2 && os2->xAvgCharWidth > 0 ? Round(os2->xAvgCharWidth * scale) : Round(emPixels / 2);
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
    const FT_UInt index = FT_Get_Char_Index(face, ch);
    if (index == 0) {
        if (FontInstance* other = Fallback(ch)) {
            slot.glyph = other->Glyph(ch);
            return slot.glyph;
        }
    }
    Render(index, slot.glyph);
    return slot.glyph;
}

FontInstance* FontInstance::Fallback(char16_t ch) {
    // A fallback looks no further; control characters and halves of
    // surrogate pairs have no glyph anywhere.
    if (isFallback || ch < 0x20 || (ch >= 0xD800 && ch <= 0xDFFF))
        return nullptr;
    FontEngine& engine = FontEngine::Get();
    if (!fallbacks) {
        fallbacks = engine.Fallbacks(match.request);
        if (!fallbacks)
            return nullptr;
        fallbackInstances.resize(fallbacks->faces.size());
    }
    for (std::size_t i = 0; i < fallbacks->faces.size(); ++i) {
        const FallbackFace& f = fallbacks->faces[i];
        if (f.file == match.file && f.index == match.index)
            continue;
        if (!f.charset || !FcCharSetHasChar(f.charset, ch))
            continue;
        if (!fallbackInstances[i])
            fallbackInstances[i] = engine.FallbackInstance(f, em, lcd);
        if (fallbackInstances[i])
            return fallbackInstances[i].get();
    }
    return nullptr;
}

std::u16string FontInstance::FamilyFor(char16_t ch) {
    if (FT_Get_Char_Index(face, ch) != 0)
        return match.family;
    FontInstance* other = Fallback(ch);
    return other ? other->Family() : match.family;
}

bool FontInstance::Render(FT_UInt index, GlyphBitmap& g) {
    const bool vertical = lcd == Subpixels::Vrgb || lcd == Subpixels::Vbgr;
    const bool reversed = lcd == Subpixels::Bgr || lcd == Subpixels::Vbgr;
    const FT_Int32 target = lcd == Subpixels::None ? FT_LOAD_TARGET_LIGHT
                            : vertical             ? FT_LOAD_TARGET_LCD_V
                                                   : FT_LOAD_TARGET_LCD;
    if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | target) != 0)
        return false;
    FT_GlyphSlot glyph = face->glyph;
    if (match.embolden)
        FT_GlyphSlot_Embolden(glyph);
    if (match.oblique)
        FT_GlyphSlot_Oblique(glyph);
    g.advance = int((glyph->advance.x + 32) >> 6);
    const FT_Render_Mode mode = lcd == Subpixels::None ? FT_RENDER_MODE_NORMAL
                                : vertical             ? FT_RENDER_MODE_LCD_V
                                                       : FT_RENDER_MODE_LCD;
    if (FT_Render_Glyph(glyph, mode) != 0)
        return false;
    const FT_Bitmap& bm = glyph->bitmap;
    int width = int(bm.width);
    int rows = int(bm.rows);
    switch (bm.pixel_mode) {
    case FT_PIXEL_MODE_GRAY:
    case FT_PIXEL_MODE_MONO:
        break;
    case FT_PIXEL_MODE_LCD:
        width /= 3;
        break;
    case FT_PIXEL_MODE_LCD_V:
        rows /= 3;
        break;
    default:
        return false;
    }
    if (width <= 0 || rows <= 0 || !bm.buffer)
        return false;
    const int pitch = (width + 3) / 4 * 16;
    g.coverage.assign(std::size_t(pitch) * std::size_t(rows), 0);
    g.width = width;
    g.height = rows;
    g.pitch = pitch;
    g.lcd = bm.pixel_mode == FT_PIXEL_MODE_LCD || bm.pixel_mode == FT_PIXEL_MODE_LCD_V;
    g.left = glyph->bitmap_left;
    g.top = glyph->bitmap_top;
    for (int y = 0; y < rows; ++y) {
        const bool thirds = bm.pixel_mode == FT_PIXEL_MODE_LCD_V;
        const unsigned char* src = bm.buffer + std::ptrdiff_t(thirds ? 3 * y : y) * bm.pitch;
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
            case FT_PIXEL_MODE_LCD_V:
                // The three rows of a pixel are its top, middle and bottom thirds.
                r = src[x];
                gr = src[bm.pitch + x];
                b = src[2 * bm.pitch + x];
                break;
            default:
                b = gr = r = src[x];
                break;
            }
            if (reversed)
                std::swap(r, b);
            dst[0] = b;
            dst[1] = gr;
            dst[2] = r;
            dst[3] = (b | gr | r) ? 255 : 0;
        }
    }
    return true;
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
    config = FcInitLoadConfig();
    if (!config)
        return;
    LoadProgramConfig();
    FcConfigBuildFonts(config);
}

// The stand-ins for the device's faces. A configuration that includes the
// file already (the tests') is left as it is.
void FontEngine::LoadProgramConfig() {
    programConfig = AlreadyRead(config);
    if (!programConfig.empty())
        return;
    std::error_code ec;
    for (const std::filesystem::path& candidate : ProgramConfigCandidates()) {
        if (!std::filesystem::is_regular_file(candidate, ec))
            continue;
        if (FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(candidate.c_str()), FcFalse)) {
            programConfig = candidate.string();
            return;
        }
    }
}

FontEngine::~FontEngine() {
    instances.clear();
    fallbackLists.clear();
    for (auto& [key, pattern] : requests)
        FcPatternDestroy(pattern);
    // Instances still alive (stock fonts) keep their faces; the library goes
    // with the process.
    if (config)
        FcConfigDestroy(config);
}

bool FontEngine::Match(const LOGFONTW& font, FaceMatch& out) {
    if (!Ready())
        return false;
    // The match depends on these alone; a screen makes the same fonts again and again.
    const std::u16string name = FaceName(font);
    std::string key = std::to_string(font.lfWeight) + (font.lfItalic ? "/i/" : "/r/");
    key.append(reinterpret_cast<const char*>(name.data()), name.size() * sizeof(char16_t));
    if (auto hit = matches.find(key); hit != matches.end()) {
        if (!hit->second)
            return false;
        out = *hit->second;
        return true;
    }
    const int weight =
        font.lfWeight > 0 ? FcWeightFromOpenType(std::clamp(int(font.lfWeight), 1, 1000)) : FC_WEIGHT_REGULAR;
    std::optional<FaceMatch> found;
    if (MatchUncached(font, Utf16ToUtf8(name), weight, found.emplace()))
        out = *found;
    else
        found.reset();
    matches.emplace(std::move(key), found);
    return found.has_value();
}

bool FontEngine::MatchUncached(const LOGFONTW& font, const std::string& face, int weight, FaceMatch& out) {
    FcPattern* pattern = FcPatternCreate();
    if (!face.empty())
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face.c_str()));
    const bool bold = font.lfWeight >= 600;
    FcPatternAddInteger(pattern, FC_WEIGHT, weight);
    FcPatternAddInteger(pattern, FC_SLANT, font.lfItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* matched = FcFontMatch(config, pattern, &result);
    std::u16string requested = FaceName(font);
    for (char16_t& c : requested)
        c = FoldCase(c);
    const std::string request =
        Utf16ToUtf8(requested) + '/' + std::to_string(weight) + '/' + (font.lfItalic ? "i" : "r");
    Remember(request, pattern);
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
        out.device = DeviceMetricsFor(FaceName(font), out.family);
        out.request = request;
        int rgba = FC_RGBA_UNKNOWN;
        FcPatternGetInteger(matched, FC_RGBA, 0, &rgba);
        out.subpixels = rgba == FC_RGBA_RGB    ? Subpixels::Rgb
                        : rgba == FC_RGBA_BGR  ? Subpixels::Bgr
                        : rgba == FC_RGBA_VRGB ? Subpixels::Vrgb
                        : rgba == FC_RGBA_VBGR ? Subpixels::Vbgr
                                               : Subpixels::None;
    }
    FcPatternDestroy(matched);
    return ok;
}

// Keeps the configured pattern of a request for its fallback list (the
// first one seen; every later one is the same).
void FontEngine::Remember(const std::string& request, FcPattern* pattern) {
    auto [it, inserted] = requests.emplace(request, pattern);
    if (!inserted)
        FcPatternDestroy(pattern);
}

std::shared_ptr<const FallbackList> FontEngine::Fallbacks(const std::string& request) {
    if (auto it = fallbackLists.find(request); it != fallbackLists.end())
        return it->second;
    auto found = requests.find(request);
    if (!Ready() || found == requests.end())
        return nullptr;
    int wantWeight = FC_WEIGHT_REGULAR;
    int wantSlant = FC_SLANT_ROMAN;
    FcPatternGetInteger(found->second, FC_WEIGHT, 0, &wantWeight);
    FcPatternGetInteger(found->second, FC_SLANT, 0, &wantSlant);
    auto list = std::make_shared<FallbackList>();
    FcResult result = FcResultNoMatch;
    // Trimmed: only faces that add characters to those before them.
    if (FcFontSet* set = FcFontSort(config, found->second, FcTrue, nullptr, &result)) {
        for (int i = 0; i < set->nfont; ++i) {
            FcChar8* file = nullptr;
            FcCharSet* charset = nullptr;
            if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch ||
                FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &charset) != FcResultMatch)
                continue;
            FallbackFace face;
            face.file = reinterpret_cast<const char*>(file);
            FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &face.index);
            int weight = FC_WEIGHT_REGULAR;
            int slant = FC_SLANT_ROMAN;
            FcPatternGetInteger(set->fonts[i], FC_WEIGHT, 0, &weight);
            FcPatternGetInteger(set->fonts[i], FC_SLANT, 0, &slant);
            face.embolden = wantWeight >= FC_WEIGHT_DEMIBOLD && weight < FC_WEIGHT_DEMIBOLD;
            face.oblique = wantSlant != FC_SLANT_ROMAN && slant == FC_SLANT_ROMAN;
            face.charset = FcCharSetCopy(charset);
            list->faces.push_back(std::move(face));
        }
        FcFontSetDestroy(set);
    }
    fallbackLists[request] = list;
    return list;
}

std::shared_ptr<FontInstance> FontEngine::FallbackInstance(const FallbackFace& f, double emPixels,
                                                           Subpixels lcd) {
    const Key key{f.file, f.index, int(std::lround(emPixels * 64)), f.embolden, f.oblique, lcd, 0, true};
    if (auto it = instances.find(key); it != instances.end())
        if (auto live = it->second.lock())
            return live;
    FT_Face face = nullptr;
    if (FT_New_Face(library, f.file.c_str(), f.index, &face) != 0)
        return nullptr;
    if (!FT_IS_SCALABLE(face)) {
        FT_Done_Face(face);
        return nullptr;
    }
    FaceMatch match;
    match.file = f.file;
    match.index = f.index;
    match.family = face->family_name ? Utf8ToUtf16Lenient(face->family_name) : std::u16string();
    match.embolden = f.embolden;
    match.oblique = f.oblique;
    auto instance = std::make_shared<FontInstance>(face, match, emPixels, lcd);
    instances[key] = instance;
    return instance;
}

std::shared_ptr<FontInstance> FontEngine::Instance(const FaceMatch& match, int lfHeight, Subpixels lcd) {
    const int device = match.device ? match.device->ascent * 65536 + match.device->descent : 0;
    const Key key{match.file, match.index, lfHeight, match.embolden, match.oblique, lcd, device, false};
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
    fallbackLists.clear();
    matches.clear();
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
    fallbackLists.clear();
    matches.clear();
    return true;
}

std::vector<FontEngine::Family> FontEngine::Families() {
    std::vector<Family> out;
    if (!Ready())
        return out;
    // Scalable faces only: the program sizes every font itself.
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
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
    // Subpixel rendering only where ClearType is asked for, in the screen's order.
    auto instance = engine.Instance(match, height,
                                    font.lfQuality == CLEARTYPE_QUALITY ? match.subpixels : Subpixels::None);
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
