// picture and fonts: what the graphics layer makes of a database's image
// records and faces. Pictures are decoded exactly as the viewer does
// (Decode, then scaling for the screen's dpi); a JPEG's error box becomes the
// document's message instead of a box.
#include "content/FontTable.h"
#include "content/Picture.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Dc.h"
#include "platform/gfx/Draw.h"
#include "platform/gfx/Font.h"
#include "platform/gfx/LogFont.h"
#include "platform/gfx/Png.h"
#include "platform/gfx/ScaleForScreen.h"
#include "platform/gfx/Screen.h"
#include "platform/gfx/TextOut.h"
#include "platform/kernel/MessageBox.h"
#include "platform/kernel/Unicode.h"
#include "resources/Bitmaps.h"
#include "store/AppInfo.h"
#include "store/PdbFile.h"
#include "tools/Commands.h"
#include "tools/PicturePng.h"
#include "tools/StoreCommands.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace tools {

namespace {

using nlohmann::json;

void UseDpi(int dpi) {
    const plat::ScreenProfile& screen = plat::GetScreenProfile();
    const std::string profile =
        std::to_string(screen.width) + "x" + std::to_string(screen.height) + "@" + std::to_string(dpi);
    setenv("QUILLORA_SCREEN", profile.c_str(), 1);
    plat::ReloadScreenProfile();
    ForgetScreenDpi();
}

bool WritePicturePng(const Picture& picture, const std::string& path) {
    plat::Surface surface;
    return PictureToSurface(picture, surface) && plat::WritePng(surface, path);
}

json PictureJson(const std::string& file, std::uint32_t record, const std::string& out, int& exitCode) {
    exitCode = kExitFailed;
    CPdbFile db;
    json failure;
    if (OpenForTool(db, plat::Widen(file), failure) > CPdbFile::NewerFormat) {
        failure["ok"] = false;
        failure["message"] = OpenFailureText(file, failure);
        return failure;
    }
    std::uint8_t kind = 0;
    std::uint32_t size = 0;
    const std::uint8_t* bytes = db.GetRecord(record, &kind, &size);
    if (!bytes)
        return {{"ok", false}, {"message", "No record " + std::to_string(record)}};
    if (kind != RecordKind::JpegImage)
        return {{"ok", false}, {"message", "Record " + std::to_string(record) + " is not an image record"}};

    std::u16string boxText;
    auto previous = plat::SetMessageBoxPresenter([&](const plat::MessageBoxRequest& box) {
        boxText = box.text;
        return plat::IDOK;
    });
    Picture picture;
    const bool decoded = picture.Decode(bytes, size);
    plat::SetMessageBoxPresenter(std::move(previous));
    if (!db.VerifyUnchanged()) {
        json changed = ChangedWhileReadJson(file, exitCode);
        changed["ok"] = false;
        changed["message"] = changed["error"];
        return changed;
    }
    if (!decoded) {
        return {{"ok", false},
                {"message",
                 boxText.empty() ? std::string("The record holds no picture") : plat::Utf16ToUtf8(boxText)}};
    }
    json doc = {{"ok", true},
                {"width", picture.Width()},
                {"height", picture.Height()},
                {"bitCount", picture.Header()->biBitCount},
                {"topDown", picture.TopDown()}};
    if (!out.empty() && !WritePicturePng(picture, out))
        return {{"ok", false}, {"message", "Could not write " + out}};
    exitCode = kExitOk;
    return doc;
}

// The average advance of the printable ASCII characters at a 13-pixel em,
// the measure the stand-ins were chosen by.
double AverageAdvance13(plat::Hfont font) {
    const plat::Hdc dc = plat::GetDC(plat::Hwnd());
    const plat::Hgdiobj old = plat::SelectObject(dc, font);
    std::u16string ascii;
    for (char16_t c = 0x20; c < 0x7F; ++c)
        ascii.push_back(c);
    plat::SIZE size{};
    plat::GetTextExtentPoint32W(dc, ascii.data(), int(ascii.size()), &size);
    plat::SelectObject(dc, old);
    plat::ReleaseDC(plat::Hwnd(), dc);
    return double(size.cx) / double(ascii.size());
}

json FontsJson(const std::string& dbFile, int& exitCode) {
    exitCode = kExitOk;
    InstallFontFiles(FontFiles::Add);
    json families = json::array();
    for (const std::u16string& family : plat::InstalledFontFamilies())
        families.push_back(plat::Utf16ToUtf8(family));
    // The program's own faces and the device's that the content names.
    std::vector<std::u16string> faces = {u"HL Palm", u"Tahoma",          u"System",
                                         u"Arial",   u"Times New Roman", u"Courier New"};
    if (!dbFile.empty()) {
        CPdbFile db;
        json failure;
        if (OpenForTool(db, plat::Widen(dbFile), failure) > CPdbFile::NewerFormat) {
            InstallFontFiles(FontFiles::Remove);
            exitCode = kExitFailed;
            return failure;
        }
        const std::uint16_t tableRecord = db.GetAppInfo() ? db.GetAppInfo()->GetFontTable() : 0;
        std::uint32_t size = 0;
        const std::uint8_t* table = tableRecord ? db.GetRecord(tableRecord, nullptr, &size) : nullptr;
        if (table && size > 0) {
            const std::size_t whole = (size - 1) / plat::kLogFontBytes;
            const std::size_t count = std::min<std::size_t>(table[0], whole);
            for (std::size_t i = 0; i < count; ++i) {
                const auto font = plat::ReadLogFont(table + 1 + i * plat::kLogFontBytes, plat::kLogFontBytes);
                const std::u16string face = plat::FaceName(*font);
                if (std::find(faces.begin(), faces.end(), face) == faces.end())
                    faces.push_back(face);
            }
        }
        if (!db.VerifyUnchanged()) {
            InstallFontFiles(FontFiles::Remove);
            return ChangedWhileReadJson(dbFile, exitCode);
        }
    }
    // Characters no stand-in has: Chinese, then Japanese kana.
    static constexpr char16_t kFallbackSamples[] = {u'\u4E2D', u'\u3042'};
    json used = json::array();
    for (const std::u16string& face : faces) {
        plat::LOGFONTW lf;
        lf.lfHeight = -13;
        plat::SetFaceName(lf, face);
        const plat::Hfont font = plat::CreateFontIndirectW(lf);
        json fallback = json::object();
        for (char16_t ch : kFallbackSamples)
            fallback[plat::Utf16ToUtf8(std::u16string(1, ch))] =
                plat::Utf16ToUtf8(plat::FontFamilyForCharacter(font, ch));
        used.push_back({{"face", plat::Utf16ToUtf8(face)},
                        {"family", plat::Utf16ToUtf8(plat::FontFamilyUsed(font))},
                        {"averageAdvance13", font ? std::round(AverageAdvance13(font) * 100) / 100 : 0.0},
                        {"fallback", fallback}});
        if (font)
            plat::DeleteObject(font);
    }
    InstallFontFiles(FontFiles::Remove);
    return {{"families", families}, {"faces", used}, {"config", plat::ProgramFontConfig()}};
}

} // namespace

void AddGfxCommands(CLI::App& app, int& exitCode) {
    struct PictureArgs {
        bool json = false;
        std::string file;
        std::uint32_t record = 0;
        std::string out;
        int dpi = 96;
    };
    auto args = std::make_shared<PictureArgs>();
    CLI::App* picture = app.add_subcommand("picture", "decode an image record as the viewer does");
    picture->add_flag("--json", args->json, "print JSON");
    picture->add_option("FILE", args->file, "database file")->required();
    picture->add_option("RECORD", args->record, "record index")->required();
    picture->add_option("--out", args->out, "write the decoded picture as PNG");
    picture->add_option("--dpi", args->dpi, "screen dots per inch")->check(CLI::Range(1, 2400));
    picture->callback([args, &exitCode] {
        UseDpi(args->dpi);
        const json doc = PictureJson(args->file, args->record, args->out, exitCode);
        if (args->json) {
            std::cout << doc.dump() << "\n";
        } else if (doc["ok"].get<bool>()) {
            std::cout << doc["width"] << " x " << doc["height"] << ", " << doc["bitCount"] << " bits, "
                      << (doc["topDown"].get<bool>() ? "top-down" : "bottom-up") << "\n";
        }
        if (!doc["ok"].get<bool>())
            PrintError(doc["message"].get<std::string>());
    });

    struct IconArgs {
        int size = 0;
        bool svg = false;
        std::string out;
    };
    auto iconArgs = std::make_shared<IconArgs>();
    CLI::App* icon =
        app.add_subcommand("icon", "write the program's icon, drawn from its logo, as PNG or SVG");
    auto* sizeOption =
        icon->add_option("--size", iconArgs->size, "PNG of N x N pixels")->check(CLI::Range(1, 1024));
    icon->add_flag("--svg", iconArgs->svg, "the logo's shapes as SVG")->excludes(sizeOption);
    icon->add_option("--out", iconArgs->out, "file to write")->required();
    icon->callback([iconArgs, &exitCode] {
        exitCode = kExitFailed;
        if (iconArgs->svg) {
            std::ofstream out(iconArgs->out, std::ios::binary | std::ios::trunc);
            out << res::LogoSvg();
            if (!out.flush()) {
                PrintError("cannot write " + iconArgs->out);
                return;
            }
        } else {
            const auto pixels = res::DrawIcon(iconArgs->size ? iconArgs->size : 48);
            if (!pixels || !plat::WritePng(*pixels, iconArgs->out, plat::PngAlpha::TopByte)) {
                PrintError("cannot write " + iconArgs->out);
                return;
            }
        }
        exitCode = kExitOk;
    });

    struct FontArgs {
        bool json = false;
        std::string db;
    };
    auto fontArgs = std::make_shared<FontArgs>();
    CLI::App* fonts = app.add_subcommand("fonts", "installed families and the family each face uses");
    fonts->add_flag("--json", fontArgs->json, "print JSON");
    fonts->add_option("--db", fontArgs->db, "also the faces of this database's font table");
    fonts->callback([fontArgs, &exitCode] {
        const json doc = FontsJson(fontArgs->db, exitCode);
        if (IsOpenFailure(doc))
            PrintError(OpenFailureText(fontArgs->db, doc));
        if (fontArgs->json || !doc.contains("families")) {
            if (fontArgs->json)
                std::cout << doc.dump() << "\n";
            return;
        }
        for (const auto& family : doc["families"])
            std::cout << family.get<std::string>() << "\n";
        std::cout << "\n";
        for (const auto& face : doc["faces"]) {
            std::cout << face["face"].get<std::string>() << " -> " << face["family"].get<std::string>()
                      << " (average ASCII advance at 13 px: " << face["averageAdvance13"].get<double>()
                      << ")";
            for (const auto& [ch, family] : face["fallback"].items())
                std::cout << ", " << ch << " -> " << family.get<std::string>();
            std::cout << "\n";
        }
        const std::string config = doc["config"].get<std::string>();
        std::cout << "\nstand-ins: " << (config.empty() ? "none found" : config) << "\n";
    });
}

} // namespace tools
