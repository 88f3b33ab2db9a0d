// text and render: what the content engine makes of one record. `text`
// dumps the glyph tree as the markup parser built it (rows, flows, runs of
// characters of one style, pictures, links); `render` lays the record out
// for a width and paints it as the content view's back buffer would, into a
// PNG of the whole height, or, given a scroll position or a link to focus,
// shows the record in the content view itself on a headless screen of the
// view's size and writes what the view shows there.
#include "tools/ContentCommands.h"

#include "content/CharacterCache.h"
#include "content/ContentModel.h"
#include "content/FontTable.h"
#include "content/GlyphCharacter.h"
#include "content/GlyphImage.h"
#include "content/GlyphWrappableBox.h"
#include "content/LinkHandler.h"
#include "controls/GlyphWnd.h"
#include "platform/backends/HeadlessDisplay.h"
#include "platform/gfx/Dc.h"
#include "platform/gfx/Png.h"
#include "platform/gfx/ScaleForScreen.h"
#include "platform/gfx/Screen.h"
#include "platform/gfx/Surface.h"
#include "platform/kernel/Unicode.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/CommonControls.h"
#include "store/PdbFile.h"
#include "tools/Commands.h"
#include "tools/StoreCommands.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_map>

namespace tools {

namespace {

using nlohmann::json;

constexpr int kMargin = 2;           // the view places the root at x = 2 and lays it out 2 narrower
constexpr int kWorkAreaHeight = 268; // a 240 x 320 screen less its two bars, at 96 dpi

void UseScreen(int width, int dpi) {
    const std::string profile = std::to_string(width) + "x" +
                                std::to_string(plat::GetScreenProfile().height) + "@" + std::to_string(dpi);
    setenv("QUILLORA_SCREEN", profile.c_str(), 1);
    plat::ReloadScreenProfile();
    ForgetScreenDpi();
}

std::string Narrow(std::u16string_view s) {
    return plat::Utf16ToUtf8(s);
}

// The process-wide font table outlives the graphics layer's object table at
// exit; its fonts are released while both still exist.
void ReleaseCaches() {
    CharacterCache::Get().Clear();
    FontTable::Get().DeleteFonts();
}

// The open database and the model of one of its records, set up as the
// view's LoadRecord does it.
struct Loaded {
    CPdbFile db;
    Glyph::NoNavigation handler;
    std::unique_ptr<ContentModel> model;
    std::uint8_t kind = 0;
};

bool OpenFile(const std::string& file, CPdbFile& db, json& failure) {
    return OpenForTool(db, plat::Widen(file), failure) <= CPdbFile::NewerFormat;
}

bool Load(const std::string& file, std::uint32_t record, Loaded& out, json& failure) {
    if (!OpenFile(file, out.db, failure))
        return false;
    FontTable& fonts = FontTable::Get();
    std::uint32_t tableSize = 0;
    const CAppInfo* info = out.db.GetAppInfo();
    const std::uint8_t* table = info && info->GetFontTable() != 0
                                    ? out.db.GetRecord(info->GetFontTable(), nullptr, &tableSize)
                                    : nullptr;
    if (table)
        fonts.SetFontRecord(table, tableSize);
    else
        fonts.UseBuiltInTable();

    std::uint32_t size = 0;
    const std::uint8_t* bytes = out.db.GetRecord(record, &out.kind, &size);
    if (!bytes) {
        int code = 0;
        failure = out.db.IsDamaged() ? ChangedWhileReadJson(file, code)
                                     : json{{"error", "No record " + std::to_string(record)}};
        return false;
    }
    ContentModel::Sources sources;
    sources.records = [&db = out.db](std::uint32_t i, std::uint8_t* kind, std::uint32_t* s) {
        return db.GetRecord(i, kind, s);
    };
    sources.fonts = &fonts;
    sources.characters = &CharacterCache::Get();
    sources.handler = &out.handler;
    out.model = std::make_unique<ContentModel>(sources);
    out.model->Build(out.kind, bytes, size);
    return true;
}

json LinkJson(const Glyph::Link* link) {
    if (auto* l = dynamic_cast<const Glyph::PhoneLink*>(link))
        return {{"type", "phone"}, {"number", Narrow(l->number)}, {"title", Narrow(l->title)}};
    if (auto* l = dynamic_cast<const Glyph::URLLink*>(link))
        return {{"type", "url"}, {"address", Narrow(l->address)}};
    if (auto* l = dynamic_cast<const Glyph::EmailLink*>(link))
        return {{"type", "email"}, {"address", Narrow(l->address)}};
    if (auto* l = dynamic_cast<const Glyph::LookupLink*>(link))
        return {{"type", "lookup"}, {"record", l->record}};
    if (auto* l = dynamic_cast<const Glyph::JumpRecordLink*>(link))
        return {{"type", "record"}, {"record", l->record}};
    if (auto* l = dynamic_cast<const Glyph::JumpCategoryLink*>(link))
        return {{"type", "category"}, {"record", l->record}};
    return {{"type", "event"}};
}

class TreeDump {
public:
    explicit TreeDump(const ContentModel& m) : model(m) {
        for (std::size_t i = 0; i < m.Links().size(); ++i)
            linkIndex.emplace(m.Links()[i].get(), i);
    }

    json Flow(const Glyph::Glyph* box) const {
        const auto* flow = dynamic_cast<const Glyph::WrappableBox*>(box);
        json runs = json::array();
        json* open = nullptr;
        std::u16string text;
        auto close = [&] {
            if (open)
                (*open)["text"] = Narrow(text);
            open = nullptr;
            text.clear();
        };
        for (const Glyph::Glyph* g : box->children) {
            if (auto* c = dynamic_cast<const Glyph::Character*>(g)) {
                const ContentModel::FontKey key = model.FontOf(c->font);
                const json link = Link(c->link);
                if (!open || (*open)["font"] != key.number || (*open)["color"] != c->color ||
                    (*open)["underline"] != key.underline || (*open)["link"] != link) {
                    close();
                    runs.push_back({{"text", ""},
                                    {"font", key.number},
                                    {"color", c->color},
                                    {"underline", key.underline},
                                    {"link", link}});
                    open = &runs.back();
                }
                text += c->ch;
            } else if (auto* image = dynamic_cast<const Glyph::Image*>(g)) {
                close();
                runs.push_back({{"image", model.RecordOf(image)},
                                {"width", image->width},
                                {"height", image->height},
                                {"link", Link(image->link)}});
            }
        }
        close();
        return {{"align", flow ? flow->align : 0}, {"fixedX", box->fixedX}, {"runs", runs}};
    }

    json Link(const Glyph::Link* link) const {
        auto found = linkIndex.find(link);
        return found == linkIndex.end() ? json() : json(found->second);
    }

private:
    const ContentModel& model;
    std::unordered_map<const Glyph::Link*, std::size_t> linkIndex;
};

json TextJson(ContentModel& model) {
    json doc = {{"kind", model.Kind()}, {"rows", json::array()}};
    if (model.Kind() != RecordKind::Entry && model.Kind() != RecordKind::PlainText)
        return doc;
    const TreeDump dump(model);
    for (const Glyph::Glyph* child : model.Root()->children) {
        json flows = json::array();
        if (model.Kind() == RecordKind::PlainText)
            flows.push_back(dump.Flow(child));
        else
            for (const Glyph::Glyph* flow : child->children)
                flows.push_back(dump.Flow(flow));
        doc["rows"].push_back({{"flows", flows}});
    }
    doc["links"] = json::array();
    for (const auto& link : model.Links())
        doc["links"].push_back(LinkJson(link.get()));
    return doc;
}

void PrintText(const json& doc) {
    for (const json& row : doc["rows"]) {
        std::string line;
        bool first = true;
        for (const json& flow : row["flows"]) {
            if (!first)
                line += '\t';
            first = false;
            for (const json& run : flow["runs"])
                line += run.contains("text") ? run["text"].get<std::string>()
                                             : "[image " + run["image"].dump() + "]";
        }
        std::cout << line << '\n';
    }
    if (!doc.contains("links"))
        return;
    std::size_t i = 0;
    for (const json& link : doc["links"]) {
        std::cout << "link " << i++ << ": " << link["type"].get<std::string>();
        for (const char* field : {"number", "title", "address", "record"})
            if (link.contains(field))
                std::cout << ' '
                          << (link[field].is_string() ? link[field].get<std::string>() : link[field].dump());
        std::cout << '\n';
    }
}

// `width` is the view's client width, and the image's: what the screen
// shows of content wider than that is cut at its edge.
json Render(ContentModel& model, int width, const std::string& out, int& exitCode) {
    exitCode = kExitFailed;
    Glyph::TBBox* root = model.Root();
    root->Layout(std::max(1, width - kMargin));
    const plat::SIZE content = root->GetSize();
    const int bufferWidth = width;
    const int bufferHeight = std::max(content.cy, 1);
    plat::Surface surface;
    if (!surface.Create(bufferWidth, bufferHeight, 0xFFFFFF))
        // A window of the view can always be had: "scroll" says where its range ends.
        return {{"error", "The picture is too large"},
                {"width", bufferWidth},
                {"height", bufferHeight},
                {"scroll", json::array({0, std::max(0, content.cy - 1)})}};
    const plat::RECT all{0, 0, bufferWidth, bufferHeight};
    const plat::Hdc dc = plat::CreateSurfaceDC(surface, plat::POINT{}, {all});
    root->Draw(dc, kMargin, 0, all);
    plat::DeleteDC(dc);
    if (!plat::WritePng(surface, out, plat::PngEncoding::Fast))
        return {{"error", "Cannot write " + out}};
    exitCode = kExitOk;
    return {{"out", out}, {"width", bufferWidth}, {"height", bufferHeight}, {"links", model.Links().size()}};
}

// The frame's top-left w x h pixels into a PNG.
bool SaveFrame(int w, int h, const std::string& out) {
    const plat::FrameView frame = plat::GetFrame();
    plat::Surface surface;
    if (!frame.pixels || w > frame.width || h > frame.height || !surface.Create(w, h))
        return false;
    for (int y = 0; y < h; ++y)
        std::memcpy(surface.Row(y), frame.pixels + std::size_t(y) * std::size_t(frame.stride),
                    std::size_t(w) * 4);
    return plat::WritePng(surface, out, plat::PngEncoding::Fast);
}

json RectJson(const plat::RECT& r) {
    return json::array({r.left, r.top, r.right, r.bottom});
}

// The record in the content view itself, scrolled and focused as asked, on
// a screen exactly the view's size.
json RenderInView(const RenderRequest& request, int& exitCode) {
    exitCode = kExitFailed;
    CPdbFile db;
    json failure;
    if (!OpenFile(request.file, db, failure))
        return failure;
    if (!db.GetRecord(request.record))
        return {{"error", "No record " + std::to_string(request.record)}};
    const int width = request.width;
    // The work area of a 320-pixel-high device of this resolution: 268 at 96 dpi.
    const int height = request.height ? *request.height : (kWorkAreaHeight * request.dpi + 48) / 96;
    const std::string profile =
        std::to_string(width) + "x" + std::to_string(height) + "@" + std::to_string(request.dpi);
    setenv("QUILLORA_SCREEN", profile.c_str(), 1);
    plat::ReloadScreenProfile();
    ForgetScreenDpi();

    plat::ResetWindowSystem();
    plat::backends::InstallHeadless().SetStarveLimit(50);
    plat::RegisterControlClasses();
    GlyphWnd::SetDatabaseSource([&db] { return &db; });
    json doc;
    {
        Glyph::NoNavigation handler;
        GlyphWnd view(&handler);
        const plat::Hwnd screen =
            plat::CreateWindowExW(0, u"STATIC", u"", plat::WS_POPUP | plat::WS_VISIBLE, 0, 0, width, height,
                                  plat::Hwnd(), plat::Hmenu(), {}, nullptr);
        const plat::Hwnd control =
            plat::CreateWindowExW(0, u"STATIC", u"", plat::WS_CHILD | plat::WS_VISIBLE | plat::SS_NOTIFY, 0,
                                  0, width, height, screen, plat::Hmenu(1012), {}, nullptr);
        view.Attach(control);
        view.ShowRecord(request.record);
        if (request.scroll)
            view.ScrollToPosition(*request.scroll);
        plat::backends::PumpUntilIdle();
        bool focused = true;
        if (request.focus && request.scroll) {
            focused = view.FocusLink(*request.focus);
        } else if (request.focus) {
            // The down key, pressed until the link has the focus: each press
            // focuses the next link that shows or scrolls; it ends at the bottom.
            while (view.Focus() != *request.focus && view.ScrollForward()) {
            }
            focused = view.Focus() == *request.focus;
        }
        if (!focused) {
            const std::string link = "Link " + std::to_string(*request.focus);
            doc = {{"error", *request.focus >= view.LinkCount() ? "No link " + std::to_string(*request.focus)
                                                                : link + " does not show at scroll " +
                                                                      std::to_string(view.ScrollPosition())},
                   {"links", view.LinkCount()}};
        } else {
            plat::backends::PumpUntilIdle();
            if (!SaveFrame(width, height, request.out)) {
                doc = {{"error", "Cannot write " + request.out}};
            } else {
                exitCode = kExitOk;
                doc = {{"out", request.out},
                       {"width", width},
                       {"height", height},
                       {"scroll", view.ScrollPosition()},
                       {"content", json::array({view.ContentSize().cx, view.ContentSize().cy})},
                       {"links", view.LinkCount()},
                       {"focus", view.Focus() ? json(*view.Focus()) : json()},
                       {"focusRect", view.Focus() ? RectJson(view.FocusRect()) : json()}};
            }
        }
        plat::ResetWindowSystem();
    }
    GlyphWnd::SetDatabaseSource({});
    FontTable::Get().UseBuiltInTable();
    return db.VerifyUnchanged() ? doc : ChangedWhileReadJson(request.file, exitCode);
}

} // namespace

json ContentRenderJson(const RenderRequest& request, int& exitCode) {
    if (request.scroll || request.focus) {
        json doc = RenderInView(request, exitCode);
        ReleaseCaches();
        return doc;
    }
    UseScreen(request.width, request.dpi);
    Loaded loaded;
    json failure;
    if (!Load(request.file, request.record, loaded, failure)) {
        exitCode = kExitFailed;
        return failure;
    }
    json doc = Render(*loaded.model, request.width, request.out, exitCode);
    loaded.model.reset();
    ReleaseCaches();
    return loaded.db.VerifyUnchanged() ? doc : ChangedWhileReadJson(request.file, exitCode);
}

json ContentTextJson(const std::string& file, std::uint32_t record, int& exitCode) {
    UseScreen(240, 96); // columns are scaled: a fixed profile keeps dumps comparable
    Loaded loaded;
    json doc;
    if (!Load(file, record, loaded, doc)) {
        exitCode = kExitFailed;
        return doc;
    }
    doc = TextJson(*loaded.model);
    loaded.model.reset();
    ReleaseCaches();
    exitCode = kExitOk;
    return loaded.db.VerifyUnchanged() ? doc : ChangedWhileReadJson(file, exitCode);
}

namespace {

// A change while reading has told standard error already.
void ReportFailure(const std::string& file, const json& doc) {
    if (IsOpenFailure(doc))
        PrintError(OpenFailureText(file, doc));
    else if (!doc.contains("file"))
        PrintError(doc.value("error", ""));
}

} // namespace

void AddContentCommands(CLI::App& app, int& exitCode) {
    struct TextOptions {
        std::string file;
        std::uint32_t record = 0;
        bool json = false;
    };
    auto text = std::make_shared<TextOptions>();
    CLI::App* textCommand =
        app.add_subcommand("text", "Print the glyph tree of a record as the parser builds it");
    textCommand->add_flag("--json", text->json, "Print JSON");
    textCommand->add_option("FILE", text->file, "Database file")->required();
    textCommand->add_option("RECORD", text->record, "Record index")->required();
    textCommand->callback([text, &exitCode] {
        const json doc = ContentTextJson(text->file, text->record, exitCode);
        if (exitCode != kExitOk)
            ReportFailure(text->file, doc);
        if (text->json)
            std::cout << doc.dump() << '\n';
        else if (exitCode == kExitOk)
            PrintText(doc);
    });

    auto render = std::make_shared<RenderRequest>();
    CLI::App* renderCommand = app.add_subcommand("render", "Lay a record out and paint it into a PNG");
    renderCommand->add_option("FILE", render->file, "Database file")->required();
    renderCommand->add_option("RECORD", render->record, "Record index")->required();
    renderCommand->add_option("--out", render->out, "PNG file to write")->required();
    renderCommand
        ->add_option("--width", render->width,
                     "Width of the image in pixels: the view's client, the record laid out 2 narrower")
        ->check(CLI::Range(kMargin + 1, 16000));
    renderCommand->add_option("--dpi", render->dpi, "Screen resolution")->check(CLI::Range(1, 2400));
    renderCommand
        ->add_option("--scroll", render->scroll,
                     "Show the content view scrolled to this content y (the view's size only)")
        ->check(CLI::Range(0, 1 << 30));
    renderCommand->add_option(
        "--focus", render->focus,
        "Give link K (markup order) the focus, as the down key would, and show the view");
    renderCommand
        ->add_option("--height", render->height,
                     "Height of the view with --scroll or --focus (default: the screen's work area)")
        ->check(CLI::Range(1, 16000));
    renderCommand->callback([render, &exitCode] {
        const json doc = ContentRenderJson(*render, exitCode);
        if (exitCode == kExitOk)
            std::cout << doc.dump() << '\n';
        else
            ReportFailure(render->file, doc);
    });
}

} // namespace tools
