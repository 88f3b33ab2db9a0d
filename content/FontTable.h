// The content fonts: a table of LOGFONTW entries (the open database's font
// table record, or four built-in entries) turned into screen fonts on
// demand, scaled to the screen once, underlined for links and adjusted by
// the user's view options. Also the list-font and label-font descriptions,
// text measuring, and the font files beside the executable.
//
// User-interface thread only. A CachedFont keeps its address from creation
// until DeleteFonts: the character cache uses that address as an identity.
#pragma once

#include "platform/gfx/GdiTypes.h"
#include "platform/gfx/LogFont.h"

#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <utility>

struct CachedFont {
    plat::Hfont font; // null when the font could not be made
};

// What the user chose: "UseClearType" and the "LogFont" setting (lfHeight a
// size adjustment in pixels, lfFaceName and lfCharSet a face for every
// content font when the face is not empty).
struct FontViewOptions {
    bool useClearType = false;
    plat::LOGFONTW viewFont{};
};
using FontOptionsSource = std::function<FontViewOptions()>;

enum class Underline { No, Yes };

class FontTable {
public:
    // Built-in entries take "UseClearType" as the source says now.
    explicit FontTable(FontOptionsSource source = {});
    ~FontTable();
    FontTable(const FontTable&) = delete;
    FontTable& operator=(const FontTable&) = delete;

    // The process-wide table, made on first use with the source installed
    // by SetOptionsSource (the application installs it before).
    static FontTable& Get();
    static void SetOptionsSource(FontOptionsSource source);

    // A font table record: byte 0 the count, 92-byte entries from byte 1.
    // Only whole entries inside `size` are used; none at all means the
    // built-in table. The record must outlive its use (until the next call).
    void SetFontRecord(const plat::BYTE* record, std::size_t size);
    void UseBuiltInTable();

    // The font for entry n (entry 0 when n is out of range); never null.
    // Fonts are kept by the entry they were made from, so a table that takes
    // over (another database's, or the built-in one) never shows its records
    // in the fonts of the one before, while trees made with those stay valid.
    CachedFont* GetFont(int n, Underline underline);
    void DeleteFonts();

    int Count() const { return count; }
    // How many screen fonts are made and kept now.
    std::size_t CachedCount() const { return fonts.size(); }
    bool UsesBuiltInTable() const { return entries == nullptr; }
    // Entry n of the table in use as stored (96-dpi heights).
    plat::LOGFONTW Entry(int n) const;

private:
    FontViewOptions Options() const;

    FontOptionsSource source;
    std::array<plat::LOGFONTW, 4> builtIn;
    const plat::BYTE* entries = nullptr; // null: the built-in entries
    int count = 4;
    // Every font made since the last DeleteFonts, by entry bytes and underline.
    std::map<std::pair<std::array<plat::BYTE, plat::kLogFontBytes>, bool>, std::unique_ptr<CachedFont>> fonts;
    // The table in use's fonts by (font number, underline): one lookup per
    // paragraph instead of an entry's bytes.
    std::map<std::pair<int, bool>, CachedFont*> current;
};

// Width and height of `length` units in the selected font (-1: up to the
// terminating zero; no text: length 0).
plat::SIZE MeasureText(plat::Hdc dc, const char16_t* text, int length);

// Adds or removes every file of the "Fonts" folder beside the executable
// as an application font. A missing folder or a file that is no font is
// passed over.
enum class FontFiles { Add, Remove };
void InstallFontFiles(FontFiles action);
void InstallFontFiles(FontFiles action, const std::filesystem::path& folder);

// The list font: ScaleForScreen(17), weight 400, VARIABLE_PITCH | FF_SWISS,
// quality 5 with ClearType, face "HL Palm".
enum class ClearType { Off, On };
plat::LOGFONTW ListFontDescription(ClearType clearType);

// A label's font: ScaleForScreen(4) + extraHeight (already scaled), weight
// 700 or 400, quality 5, face "HL Palm".
enum class LabelWeight { Normal, Bold };
plat::LOGFONTW LabelFontDescription(LabelWeight weight, int extraHeight, Underline underline);
