// The tool's dump of a record: the shape `text --json` prints; and what
// `render` writes of the content view at a scroll position and a focus.
#include "authoring/Images.h"
#include "authoring/Markup.h"
#include "authoring/PdbWriter.h"
#include "platform/gfx/Png.h"
#include "tests/support/TempDir.h"
#include "tests/support/fonts/TestFonts.h"
#include "tools/Commands.h"
#include "tools/ContentCommands.h"

#include <CLI/CLI.hpp>
#include <fstream>
#include <gtest/gtest.h>
#include <map>

using Bytes = std::vector<std::uint8_t>;

namespace {

TEST(ContentTextJsonTest, DumpsTheWorkedExampleInTheToolsShape) {
    testing_support::TempDir dir;
    authoring::ContentBuilder builder("HL_Dump");
    const std::uint16_t category = builder.AddCategory(authoring::kNone, "Museums");
    const Bytes markup = {0x14, 0x81, 'M',  'u', 's', 'e', 'u', 'm',  0x00, 0x15,
                          0x80, '5',  '5',  '5', '-', '0', '1', '0',  '0',  0x00,
                          0x22, 0x40, 0xC0, 'O', 'p', 'e', 'n', 0x00, 0x80, 0x00};
    const std::uint16_t entry = builder.AddEntry(category, "Harbour Cafe", 4, markup);
    const std::uint16_t text =
        builder.AddRecord(authoring::Kind::PlainText, authoring::PlainTextRecord("a\nb"));
    const std::string path = (dir.path() / "HL_Dump.PDB").string();
    ASSERT_TRUE(builder.Build().WriteTo(path));

    int exitCode = -1;
    const nlohmann::json doc = tools::ContentTextJson(path, entry, exitCode);
    EXPECT_EQ(exitCode, 0);
    const nlohmann::json expected = nlohmann::json::parse(R"({"kind":3,"rows":[
        {"flows":[{"align":1,"fixedX":0,"runs":[
            {"text":"Museum","font":1,"color":0,"underline":false,"link":null}]}]},
        {"flows":[{"align":0,"fixedX":0,"runs":[
            {"text":"555-0100","font":0,"color":16711680,"underline":true,"link":0}]},
                  {"align":0,"fixedX":64,"runs":[
            {"text":"Open","font":0,"color":0,"underline":false,"link":null}]}]},
        {"flows":[{"align":0,"fixedX":0,"runs":[
            {"text":" ","font":0,"color":0,"underline":false,"link":null}]}]}],
        "links":[{"type":"phone","number":"555-0100","title":"Harbour Cafe"}]})");
    EXPECT_EQ(doc, expected) << doc.dump();

    EXPECT_EQ(tools::ContentTextJson(path, text, exitCode)["rows"].size(), 2u);
    EXPECT_EQ(tools::ContentTextJson(path, category, exitCode),
              nlohmann::json::parse(R"({"kind":2,"rows":[]})"));
    EXPECT_EQ(exitCode, 0);
    tools::ContentTextJson(path, 999, exitCode);
    EXPECT_EQ(exitCode, 1);
}

TEST(ContentRenderTest, TheViewAtAScrollAndAFocusOrTheWholeHeight) {
    testing_support::UseTestFonts();
    testing_support::TempDir dir;
    authoring::ContentBuilder builder("HL_Render");
    const std::uint16_t category = builder.AddCategory(authoring::kNone, "Places");
    authoring::Markup markup;
    for (int i = 0; i < 6; ++i) {
        const auto bmp = authoring::EncodeBmp(authoring::Image(100, 100, {0, 128, 0}));
        markup.Add(authoring::Paragraph().Picture(builder.AddRecord(authoring::Kind::JpegImage, bmp)));
    }
    markup.Add(authoring::Paragraph().Lookup(3).Text("Footnote"));
    const std::uint16_t entry = builder.AddEntry(category, "Long", markup.Count(), markup.Bytes());
    const std::string path = (dir.path() / "HL_Render.PDB").string();
    ASSERT_TRUE(builder.Build().WriteTo(path));

    tools::RenderRequest request;
    request.file = path;
    request.record = entry;
    request.out = (dir.path() / "whole.png").string();
    int exitCode = -1;
    nlohmann::json doc = tools::ContentRenderJson(request, exitCode);
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(doc["width"], 238);
    const int whole = doc["height"];
    EXPECT_GT(whole, 600);
    EXPECT_FALSE(doc.contains("scroll"));

    request.scroll = 150;
    request.out = (dir.path() / "scrolled.png").string();
    doc = tools::ContentRenderJson(request, exitCode);
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(doc["scroll"], 150);
    EXPECT_EQ(doc["height"], 268);
    auto shot = plat::ReadPng(request.out);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->Width(), 238);
    EXPECT_EQ(shot->Height(), 268);
    EXPECT_EQ(shot->Pixel(10, 0), 0x008000u); // the second picture, 50 rows in
    EXPECT_EQ(shot->Pixel(10, 49), 0x008000u);
    EXPECT_EQ(doc["focus"], nullptr);

    request.scroll.reset(); // the down key until the link has the focus
    request.focus = 0;
    request.out = (dir.path() / "focused.png").string();
    doc = tools::ContentRenderJson(request, exitCode);
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(doc["focus"], 0);
    const int scroll = doc["scroll"];
    const int left = doc["focusRect"][0], top = doc["focusRect"][1], bottom = doc["focusRect"][3];
    EXPECT_EQ(top, 600);
    shot = plat::ReadPng(request.out);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->Pixel(left - 1, (top + bottom) / 2 - scroll), 0u); // the focus rectangle

    request.scroll = 0; // there the link does not show
    doc = tools::ContentRenderJson(request, exitCode);
    EXPECT_EQ(exitCode, 1);
    EXPECT_EQ(doc["error"], "Link 0 does not show at scroll 0");
    request.focus = 1;
    EXPECT_EQ(tools::ContentRenderJson(request, exitCode)["error"], "No link 1");
}

// The width asked for is the width written, whether the record is narrower
// than the view or has a line that overflows it.
TEST(RenderJsonTest, WritesAnImageOfTheWidthAskedFor) {
    testing_support::UseTestFonts();
    testing_support::TempDir dir;
    authoring::ContentBuilder builder("HL_Render");
    const std::uint16_t category = builder.AddCategory(authoring::kNone, "Museums");
    const Bytes markup = {0x80, 'M', 'u', 's', 'e', 'u', 'm', 0x00};
    const std::uint16_t entry = builder.AddEntry(category, "Harbour Cafe", 1, markup);
    const std::string path = (dir.path() / "HL_Render.PDB").string();
    ASSERT_TRUE(builder.Build().WriteTo(path));
    for (int width : {236, 40, 9}) {
        const std::string out = (dir.path() / ("r" + std::to_string(width) + ".png")).string();
        int exitCode = -1;
        tools::RenderRequest request;
        request.file = path;
        request.record = entry;
        request.width = width;
        request.out = out;
        const nlohmann::json doc = tools::ContentRenderJson(request, exitCode);
        EXPECT_EQ(exitCode, 0) << doc.dump();
        EXPECT_EQ(doc["width"], width);
        // The PNG's own header: the width is the big-endian word at 16.
        std::ifstream png(out, std::ios::binary);
        unsigned char header[24] = {};
        png.read(reinterpret_cast<char*>(header), sizeof header);
        EXPECT_EQ((header[16] << 24) | (header[17] << 16) | (header[18] << 8) | header[19], width);
    }
}

// `fonts`: for each face the program asks for, the face it gets, its
// average advance and the face that draws Chinese and Japanese.
TEST(FontsCommandTest, ListsTheStandInOfEveryDeviceFace) {
    testing_support::UseTestFonts();
    CLI::App app;
    int exitCode = -1;
    tools::AddGfxCommands(app, exitCode);
    const char* argv[] = {"quillora-tool", "fonts", "--json"};
    testing::internal::CaptureStdout();
    app.parse(3, argv);
    const nlohmann::json doc = nlohmann::json::parse(testing::internal::GetCapturedStdout());
    EXPECT_EQ(exitCode, 0);
    std::map<std::string, nlohmann::json> faces;
    for (const nlohmann::json& f : doc["faces"])
        faces[f["face"].get<std::string>()] = f;
    const std::pair<const char*, const char*> expected[] = {
        {"HL Palm", "Liberation Sans"},     {"Tahoma", "Liberation Sans"},
        {"System", "Liberation Sans"},      {"Arial", "Liberation Sans"},
        {"Courier New", "Liberation Mono"}, {"Times New Roman", "Liberation Serif"}};
    for (const auto& [face, family] : expected) {
        ASSERT_TRUE(faces.count(face)) << face;
        EXPECT_EQ(faces[face]["family"], family) << face;
        EXPECT_EQ(faces[face]["fallback"]["\xE4\xB8\xAD"], "Droid Sans Fallback") << face;
    }
    EXPECT_NEAR(faces["Tahoma"]["averageAdvance13"].get<double>(), 6.88, 0.01);
    EXPECT_EQ(faces["Courier New"]["averageAdvance13"].get<double>(), 8.0);
    EXPECT_NE(doc["config"].get<std::string>().find("quillora-fonts.conf"), std::string::npos);
}

TEST(ContentRenderTest, AnEntryTooLongForOnePictureRendersAWindowAtAScroll) {
    testing_support::UseTestFonts();
    testing_support::TempDir dir;
    authoring::ContentBuilder builder("HL_Long");
    const std::uint16_t category = builder.AddCategory(authoring::kNone, "Places");
    // 30,000 empty lines: far more pixels than one picture may hold.
    authoring::Markup markup;
    markup.Add(authoring::Paragraph().Text("first" + std::string(30000, '\n') + "last"));
    const std::uint16_t entry = builder.AddEntry(category, "Long", markup.Count(), markup.Bytes());
    const std::string path = (dir.path() / "HL_Long.PDB").string();
    ASSERT_TRUE(builder.Build().WriteTo(path));

    tools::RenderRequest request;
    request.file = path;
    request.record = entry;
    request.out = (dir.path() / "whole.png").string();
    int exitCode = -1;
    nlohmann::json doc = tools::ContentRenderJson(request, exitCode);
    EXPECT_EQ(exitCode, 1);
    EXPECT_EQ(doc["error"], "The picture is too large");
    EXPECT_TRUE(doc.contains("scroll")) << doc.dump(); // where a window can be had

    request.scroll = 1 << 30; // kept within the range: the last screen
    request.out = (dir.path() / "end.png").string();
    doc = tools::ContentRenderJson(request, exitCode);
    ASSERT_EQ(exitCode, 0) << doc.dump();
    const int content = doc["content"][1];
    EXPECT_GT(std::int64_t(content) * 238, std::int64_t(1) << 26);
    EXPECT_EQ(doc["scroll"], content - 268);
    const auto shot = plat::ReadPng(request.out);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->Height(), 268);
    bool ink = false; // "last", on the bottom line
    for (int y = 200; y < 268 && !ink; ++y)
        for (int x = 0; x < 60 && !ink; ++x)
            ink = shot->Pixel(x, y) != 0xFFFFFFu;
    EXPECT_TRUE(ink);
}

} // namespace
