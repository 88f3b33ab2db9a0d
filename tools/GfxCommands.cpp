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
#include "platform/kernel/MessageBox.h"
#include "platform/kernel/Unicode.h"
#include "store/AppInfo.h"
#include "store/PdbFile.h"
#include "tools/Commands.h"
#include "tools/StoreCommands.h"

#include <CLI/CLI.hpp>
#include <cstdlib>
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
    if (!surface.Create(picture.Width(), picture.Height()))
        return false;
    const plat::Hbitmap section = picture.MakeDibSection();
    const plat::Hdc target =
        plat::CreateSurfaceDC(surface, plat::POINT{}, {plat::RECT{0, 0, surface.Width(), surface.Height()}});
    const plat::Hdc memory = plat::CreateCompatibleDC(target);
    const plat::Hgdiobj old = plat::SelectObject(memory, section);
    const bool copied =
        section && old &&
        plat::BitBlt(target, 0, 0, surface.Width(), surface.Height(), memory, 0, 0, plat::SRCCOPY);
    if (old)
        plat::SelectObject(memory, old);
    plat::DeleteDC(memory);
    plat::DeleteDC(target);
    if (section)
        plat::DeleteObject(section);
    return copied && plat::WritePng(surface, path);
}

json PictureJson(const std::string& file, std::uint32_t record, const std::string& out, int& exitCode) {
    exitCode = kExitFailed;
    CPdbFile db;
    const int opened = db.Open(plat::Widen(file));
    if (opened > CPdbFile::NewerFormat) {
        json failure = OpenFailureJson(db, opened, file);
        failure["ok"] = false;
        failure["message"] = "The database does not open: " + failure["reason"].get<std::string>();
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

json FontsJson(const std::string& dbFile, int& exitCode) {
    exitCode = kExitOk;
    InstallFontFiles(FontFiles::Add);
    json families = json::array();
    for (const std::u16string& family : plat::InstalledFontFamilies())
        families.push_back(plat::Utf16ToUtf8(family));
    std::vector<std::u16string> faces = {u"Tahoma", u"System", u"HL Palm"};
    if (!dbFile.empty()) {
        CPdbFile db;
        const int opened = db.Open(plat::Widen(dbFile));
        if (opened > CPdbFile::NewerFormat) {
            exitCode = kExitFailed;
            return OpenFailureJson(db, opened, dbFile);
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
    json used = json::array();
    for (const std::u16string& face : faces) {
        plat::LOGFONTW lf;
        plat::SetFaceName(lf, face);
        const plat::Hfont font = plat::CreateFontIndirectW(lf);
        used.push_back(
            {{"face", plat::Utf16ToUtf8(face)}, {"family", plat::Utf16ToUtf8(plat::FontFamilyUsed(font))}});
        if (font)
            plat::DeleteObject(font);
    }
    InstallFontFiles(FontFiles::Remove);
    return {{"families", families}, {"faces", used}};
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
        } else {
            std::cout << doc["message"].get<std::string>() << "\n";
        }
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
        if (fontArgs->json || !doc.contains("families")) {
            std::cout << doc.dump() << "\n";
            return;
        }
        for (const auto& family : doc["families"])
            std::cout << family.get<std::string>() << "\n";
        std::cout << "\n";
        for (const auto& face : doc["faces"])
            std::cout << face["face"].get<std::string>() << " -> " << face["family"].get<std::string>()
                      << "\n";
    });
}

} // namespace tools
