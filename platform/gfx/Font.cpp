#include "platform/gfx/Font.h"

#include "platform/gfx/Dc.h"
#include "platform/gfx/FontEngine.h"
#include "platform/gfx/LogFont.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/Unicode.h"

namespace plat {

using namespace gfx;

Hfont CreateFontIndirectW(const LOGFONTW* font) {
    if (!font) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return Hfont();
    }
    auto object = AddObject(MakeFontObject(*font));
    return Hfont(object ? object->handle : 0);
}

std::u16string FontFamilyUsed(Hfont font) {
    auto object = FindObject(font, ObjectKind::Font);
    return object ? object->font.instance->Family() : std::u16string();
}

std::u16string FontFamilyForCharacter(Hfont font, char16_t ch) {
    auto object = FindObject(font, ObjectKind::Font);
    return object ? object->font.instance->FamilyFor(ch) : std::u16string();
}

std::string ProgramFontConfig() {
    return FontEngine::Get().ProgramConfig();
}

std::u16string MatchFontFamily(const LOGFONTW& font) {
    FaceMatch match;
    return FontEngine::Get().Match(font, match) ? match.family : std::u16string();
}

int AddFontResourceW(const char16_t* path) {
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const int faces = FontEngine::Get().AddFile(Utf16ToUtf8(path));
    if (!faces)
        SetLastError(ERROR_FILE_NOT_FOUND);
    return faces;
}

BOOL RemoveFontResourceW(const char16_t* path) {
    if (!path || !FontEngine::Get().RemoveFile(Utf16ToUtf8(path))) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    return TRUE;
}

std::vector<std::u16string> InstalledFontFamilies() {
    std::vector<std::u16string> names;
    for (const auto& family : FontEngine::Get().Families())
        names.push_back(family.name);
    return names;
}

int EnumFontFamiliesW(Hdc dc, const char16_t* family, FONTENUMPROCW proc, LPARAM param) {
    if (!proc || (dc && !FindDc(dc))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int answer = 1;
    for (const auto& f : FontEngine::Get().Families()) {
        if (family && !EqualsIgnoreCase(f.name, family))
            continue;
        LOGFONTW lf;
        SetFaceName(lf, f.name);
        lf.lfCharSet = f.charSet;
        lf.lfWeight = FW_NORMAL;
        lf.lfPitchAndFamily = VARIABLE_PITCH;
        TEXTMETRICW tm;
        tm.tmCharSet = f.charSet;
        tm.tmWeight = FW_NORMAL;
        answer = proc(&lf, &tm, TRUETYPE_FONTTYPE, param);
        if (answer == 0)
            break;
    }
    return answer;
}

} // namespace plat
