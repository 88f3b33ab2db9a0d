// The tool's dump of a record: the shape `text --json` prints.
#include "authoring/PdbWriter.h"
#include "tests/support/TempDir.h"
#include "tools/ContentCommands.h"

#include <gtest/gtest.h>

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

} // namespace
