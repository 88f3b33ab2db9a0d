#include "content/FontTable.h"

#include "platform/gfx/Dc.h"
#include "platform/gfx/Font.h"
#include "platform/gfx/LogFont.h"
#include "platform/gfx/ScaleForScreen.h"
#include "platform/gfx/TextOut.h"
#include "platform/kernel/Paths.h"
#include "platform/kernel/Unicode.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <system_error>

namespace {

FontOptionsSource& ProcessSource() {
    static FontOptionsSource source;
    return source;
}

// The adjustment is in pixels of size: a negative adjustment makes the text
// smaller whether the entry gives a character height (negative) or a cell
// height (positive). A default height (0) starts from the platform's default
// cell of 16 pixels at 96 dpi. Never less than one pixel.
plat::LONG AdjustHeight(plat::LONG height, plat::LONG adjustment) {
    if (adjustment == 0)
        return height;
    const std::int64_t base = height == 0 ? ScaleForScreen(16) : std::llabs(std::int64_t(height));
    const std::int64_t magnitude = std::clamp<std::int64_t>(base + adjustment, 1, INT32_MAX);
    return plat::LONG(height < 0 ? -magnitude : magnitude);
}

} // namespace

FontTable::FontTable(FontOptionsSource optionsSource) : source(std::move(optionsSource)) {
    static constexpr plat::LONG kHeights[4] = {14, 14, 19, 19};
    static constexpr plat::LONG kWeights[4] = {0, plat::FW_BOLD, 0, plat::FW_BOLD};
    const bool clearType = Options().useClearType;
    for (int i = 0; i < 4; ++i) {
        plat::LOGFONTW& f = builtIn[std::size_t(i)];
        f = plat::LOGFONTW{};
        f.lfHeight = kHeights[i];
        f.lfWeight = kWeights[i];
        f.lfCharSet = plat::ANSI_CHARSET;
        f.lfQuality = clearType ? plat::CLEARTYPE_QUALITY : plat::DEFAULT_QUALITY;
        plat::SetFaceName(f, u"Tahoma");
    }
}

FontTable::~FontTable() {
    DeleteFonts();
}

FontTable& FontTable::Get() {
    static FontTable table(ProcessSource());
    return table;
}

void FontTable::SetOptionsSource(FontOptionsSource optionsSource) {
    ProcessSource() = std::move(optionsSource);
}

FontViewOptions FontTable::Options() const {
    return source ? source() : FontViewOptions{};
}

void FontTable::SetFontRecord(const plat::BYTE* record, std::size_t size) {
    if (!record || size < 1 + plat::kLogFontBytes || record[0] == 0) {
        UseBuiltInTable();
        return;
    }
    const std::size_t whole = (size - 1) / plat::kLogFontBytes;
    current.clear();
    entries = record + 1;
    count = int(std::min<std::size_t>(record[0], whole));
}

void FontTable::UseBuiltInTable() {
    current.clear();
    entries = nullptr;
    count = int(builtIn.size());
}

plat::LOGFONTW FontTable::Entry(int n) const {
    if (n < 0 || n >= count)
        n = 0;
    if (!entries)
        return builtIn[std::size_t(n)];
    return plat::ReadLogFont(entries + std::size_t(n) * plat::kLogFontBytes, plat::kLogFontBytes).value();
}

CachedFont* FontTable::GetFont(int n, Underline underline) {
    if (n < 0 || n >= count)
        n = 0;
    const auto number = std::make_pair(n, underline == Underline::Yes);
    if (auto it = current.find(number); it != current.end())
        return it->second;
    plat::LOGFONTW lf = Entry(n);
    const auto key = std::make_pair(plat::WriteLogFont(lf), underline == Underline::Yes);
    if (auto it = fonts.find(key); it != fonts.end()) {
        current.emplace(number, it->second.get());
        return it->second.get();
    }
    if (underline == Underline::Yes)
        lf.lfUnderline = 1;
    lf.lfHeight = ScaleForScreen(lf.lfHeight);
    const FontViewOptions options = Options();
    if (options.useClearType)
        lf.lfQuality = plat::CLEARTYPE_QUALITY;
    lf.lfHeight = AdjustHeight(lf.lfHeight, options.viewFont.lfHeight);
    if (options.viewFont.lfFaceName[0] != u'\0') {
        plat::SetFaceName(lf, plat::FaceName(options.viewFont));
        lf.lfCharSet = options.viewFont.lfCharSet;
    }
    auto font = std::make_unique<CachedFont>();
    font->font = plat::CreateFontIndirectW(lf);
    CachedFont* result = font.get();
    fonts.emplace(key, std::move(font));
    current.emplace(number, result);
    return result;
}

void FontTable::DeleteFonts() {
    for (auto& [key, font] : fonts) {
        if (font->font)
            plat::DeleteObject(font->font);
    }
    fonts.clear();
    current.clear();
}

plat::SIZE MeasureText(plat::Hdc dc, const char16_t* text, int length) {
    if (!text)
        length = 0;
    else if (length < 0)
        length = int(std::char_traits<char16_t>::length(text));
    plat::SIZE size;
    plat::GetTextExtentExPointW(dc, text, length, 0, nullptr, nullptr, &size);
    return size;
}

void InstallFontFiles(FontFiles action) {
    InstallFontFiles(action, plat::paths::ExecutableFolder() / "Fonts");
}

void InstallFontFiles(FontFiles action, const std::filesystem::path& folder) {
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(folder, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec))
            continue;
        const std::u16string path = plat::Widen(it->path().string());
        if (action == FontFiles::Add)
            plat::AddFontResourceW(path.c_str());
        else
            plat::RemoveFontResourceW(path.c_str());
    }
}

plat::LOGFONTW ListFontDescription(ClearType clearType) {
    plat::LOGFONTW f{};
    f.lfHeight = ScaleForScreen(17);
    f.lfWeight = plat::FW_NORMAL;
    f.lfCharSet = plat::ANSI_CHARSET;
    f.lfPitchAndFamily = plat::VARIABLE_PITCH | plat::FF_SWISS;
    f.lfQuality = clearType == ClearType::On ? plat::CLEARTYPE_QUALITY : plat::DEFAULT_QUALITY;
    plat::SetFaceName(f, u"HL Palm");
    return f;
}

plat::LOGFONTW LabelFontDescription(LabelWeight weight, int extraHeight, Underline underline) {
    plat::LOGFONTW f{};
    f.lfHeight = ScaleForScreen(4) + extraHeight;
    f.lfWeight = weight == LabelWeight::Bold ? plat::FW_BOLD : plat::FW_NORMAL;
    f.lfUnderline = underline == Underline::Yes ? 1 : 0;
    f.lfCharSet = plat::ANSI_CHARSET;
    f.lfQuality = plat::CLEARTYPE_QUALITY;
    plat::SetFaceName(f, u"HL Palm");
    return f;
}
