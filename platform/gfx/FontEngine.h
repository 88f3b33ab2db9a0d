// Inside the graphics layer: faces found through fontconfig, sized and
// rasterised with FreeType. A FontInstance is one face at one size in one
// rendering mode; every font object of that kind shares it and its glyph
// cache. A character the face lacks is taken from the first face of
// fontconfig's sorted fallback list for the same request that has it, at
// the same em size and on the same baseline. User-interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <ft2build.h>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>
#include FT_FREETYPE_H
#include "platform/gfx/GdiObjects.h"
#include "platform/gfx/GdiTypes.h"

#include <fontconfig/fontconfig.h>

namespace plat::gfx {

struct GlyphBitmap {
    int advance = 0; // whole pixels
    int left = 0;    // from the pen position to the first column
    int top = 0;     // rows above the baseline
    int width = 0;   // pixels
    int height = 0;
    // Coverage, four bytes a pixel in the surface's byte order: blue, green
    // and red (the same for grey), then 255 where any is inked, else 0. Rows
    // are `pitch` bytes apart, padded with zeros to a multiple of four
    // pixels so that blending may run over whole blocks.
    bool lcd = false;
    int pitch = 0;
    std::vector<std::uint8_t> coverage;
};

struct FontMetrics {
    int ascent = 0;
    int descent = 0;
    int height = 0;
    int internalLeading = 0;
    int aveCharWidth = 0;
    int maxCharWidth = 0;
    int underlineOffset = 1; // rows below the baseline where the underline starts
    int underlineThickness = 1;
    int strikeOffset = 0; // rows above the baseline where the strike-out starts
};

// A device face's Windows ascent and descent in its own units: what a cell
// height (a positive lfHeight) is divided by when a stand-in draws for it.
struct DeviceMetrics {
    int unitsPerEm = 2048;
    int ascent = 0;
    int descent = 0;
};

// The faces fontconfig ranks after the chosen one for a request, each with
// the characters it covers; made when a character is first missing.
struct FallbackFace {
    std::string file;
    int index = 0;
    bool embolden = false;
    bool oblique = false;
    FcCharSet* charset = nullptr; // a reference of our own
};
struct FallbackList {
    ~FallbackList();
    std::vector<FallbackFace> faces;
};

// How the screen's pixels are split, as fontconfig reports it for the face
// (its "rgba"): subpixel rendering follows it, and without an order it is
// greyscale.
enum class Subpixels { None, Rgb, Bgr, Vrgb, Vbgr };

struct FaceMatch {
    std::string file;
    int index = 0;
    std::u16string family;
    bool embolden = false;
    bool oblique = false;
    // Set when the face stands in for a device face of other proportions.
    std::optional<DeviceMetrics> device;
    std::string request; // the request's key in the fallback cache
    Subpixels subpixels = Subpixels::None;
};

class FontEngine;

class FontInstance {
public:
    // `lcd`: subpixel rendering in `match`'s order, asked for by ClearType quality.
    FontInstance(FT_Face face, const FaceMatch& match, int lfHeight, Subpixels lcd);
    // A fallback face at a given em size in pixels (the primary's).
    FontInstance(FT_Face face, const FaceMatch& match, double emPixels, Subpixels lcd);
    ~FontInstance();
    FontInstance(const FontInstance&) = delete;
    FontInstance& operator=(const FontInstance&) = delete;

    const GlyphBitmap& Glyph(char16_t ch) {
        auto& page = pages[ch >> 8];
        if (page) {
            Slot& slot = (*page)[ch & 0xFF];
            if (slot.loaded)
                return slot.glyph;
        }
        return Load(ch);
    }
    const FontMetrics& Metrics() const { return metrics; }
    const std::u16string& Family() const { return match.family; }
    double EmPixels() const { return em; }
    // The family that draws `ch`: this one, or the fallback face that has it.
    std::u16string FamilyFor(char16_t ch);

private:
    struct Slot {
        bool loaded = false;
        GlyphBitmap glyph;
    };
    const GlyphBitmap& Load(char16_t ch);
    void SetSize(double emPixels);
    bool Render(FT_UInt index, GlyphBitmap& g);
    // The fallback instance that has `ch`, or null.
    FontInstance* Fallback(char16_t ch);

    FT_Face face;
    FaceMatch match;
    Subpixels lcd;
    double em = 0;
    FontMetrics metrics;
    std::array<std::unique_ptr<std::array<Slot, 256>>, 256> pages;
    bool isFallback = false;
    std::shared_ptr<const FallbackList> fallbacks; // null until a character is missing
    std::vector<std::shared_ptr<FontInstance>> fallbackInstances;
};

class FontEngine {
public:
    static FontEngine& Get();
    ~FontEngine();

    bool Ready() const { return config && library; }
    bool Match(const LOGFONTW& font, FaceMatch& out);
    std::shared_ptr<FontInstance> Instance(const FaceMatch& match, int lfHeight, Subpixels lcd);
    std::shared_ptr<FontInstance> FallbackInstance(const FallbackFace& face, double emPixels, Subpixels lcd);
    std::shared_ptr<const FallbackList> Fallbacks(const std::string& request);
    // The program's own fontconfig file, when one was found and read.
    const std::string& ProgramConfig() const { return programConfig; }
    int AddFile(const std::string& path);
    bool RemoveFile(const std::string& path);
    struct Family {
        std::u16string name;
        BYTE charSet = ANSI_CHARSET;
    };
    std::vector<Family> Families();

private:
    FontEngine();
    void LoadProgramConfig();
    void Remember(const std::string& request, FcPattern* pattern);
    bool MatchUncached(const LOGFONTW& font, const std::string& face, int weight, FaceMatch& out);

    FcConfig* config = nullptr;
    FT_Library library = nullptr;
    std::string programConfig;
    std::vector<std::string> appFiles;
    // file, face index, height (lfHeight, or em in 1/64 px for fallbacks),
    // embolden, oblique, lcd, device metrics, fallback
    using Key = std::tuple<std::string, int, int, bool, bool, Subpixels, int, bool>;
    std::map<Key, std::weak_ptr<FontInstance>> instances;
    // Per request: the configured pattern, and its sorted list once made.
    std::map<std::string, FcPattern*> requests;
    std::map<std::string, std::shared_ptr<const FallbackList>> fallbackLists;
    // Matches by request (face name, lfWeight, italic), empty when none was
    // found; forgotten when application fonts change.
    std::unordered_map<std::string, std::optional<FaceMatch>> matches;
};

// Which code blends glyphs onto 32-bit targets: the widest the processor
// runs (the default), SSE2 alone, or plain C++. Every choice gives the same
// pixels; tests and benchmarks compare them.
enum class BlendPath { Best, Sse2, Portable };
void UseBlendPath(BlendPath path);

// A font object for the description: last error ERROR_INVALID_PARAMETER when it cannot be made.
std::shared_ptr<GdiObject> MakeFontObject(const LOGFONTW& font);

// Height resolved from lfHeight 0 (a default cell height for the screen).
int ResolveFontHeight(LONG lfHeight);

} // namespace plat::gfx
