#include "authoring/PolyglotGuide.h"

#include "authoring/Markup.h"

#include <vector>

namespace authoring {

namespace {

std::vector<FontEntry> Fonts() {
    auto font = [](std::int32_t height, std::int32_t weight, std::u16string face) {
        FontEntry f;
        f.height = height;
        f.weight = weight;
        f.face = std::move(face);
        return f;
    };
    return {font(-12, 400, u"Tahoma"), font(-15, 700, u"Tahoma"), font(-12, 400, u"Courier New")};
}

constexpr std::uint8_t kBody = 0;
constexpr std::uint8_t kHeading = 1;

struct Built {
    ContentBuilder builder{"HL_Polyglot"};
    std::uint16_t cjkEntry = 0;
};

Built Make() {
    Built b;
    ContentBuilder& c = b.builder;
    c.appInfo.titleLine1 = "Polyglot guide: Ελληνικά, Русский, 中文 and 日本語 together";
    c.appInfo.titleLine2 = "Zürich · Αθήνα · Москва · 北京 · 東京, a second long line";
    c.appInfo.about = "Text in many scripts.";
    c.appInfo.groupLabel = "Tests";

    // Record indices follow the order of adding; the header names the
    // ones the tests open.
    const std::uint16_t cafes = c.AddCategory(kNone, "Cafés & Crêpes", Kind::Category);
    const std::uint16_t greek = c.AddCategory(kNone, "Ελληνική κουζίνα");
    const std::uint16_t russian = c.AddCategory(kNone, "Русская кухня и чайные");
    const std::uint16_t chinese = c.AddCategory(kNone, "中文餐厅");
    const std::uint16_t japanese = c.AddCategory(kNone, "日本料理と居酒屋");
    const std::uint16_t longTitle =
        c.AddCategory(kNone, "An extraordinarily long category title that cannot possibly fit on one line");
    c.AddCategory(kNone, "Empty category");
    c.AddCategory(kNone, "Empty parent", Kind::Category);
    const std::uint16_t museums = c.AddCategory(kNone, "Museums, galleries, exhibitions");
    c.AddCategory(kNone, "Parks and gardens");
    c.AddCategory(kNone, "Shops");
    c.AddCategory(kNone, "Nightlife");

    const std::uint16_t pastry = c.AddCategory(
        cafes, "Pâtisseries of the old town, a very long subcategory title that runs on", Kind::Category);
    c.AddCategory(cafes, "Empty corner");
    const std::uint16_t sweets = c.AddCategory(pastry, "Ελληνικά ζαχαροπλαστεία και γλυκά");

    Markup cjk;
    cjk.Add(Paragraph().Center().Font(kHeading).Text("北京烤鸭 · 寿司"));
    cjk.Add(Paragraph().Font(kBody).Text("北京烤鸭是中国北京的著名菜肴，以色泽红艳、肉质细嫩而闻名。"));
    cjk.Add(Paragraph().Font(kBody).Text(
        "寿司は日本の料理で、酢飯と魚介類を組み合わせたものです。ひらがなとカタカナ。"));
    cjk.Add(Paragraph().Font(kBody).Text("Mixed: Café 東京 Αθήνα Москва."));
    cjk.Add(Paragraph().Right().Font(kBody).Text("Right-aligned words that wrap onto a second line here"));
    cjk.Add(Paragraph().Center().Font(kBody).Text("Centred words that wrap onto a second line as well"));
    cjk.Add(Paragraph().Font(kBody).Web("café.example"));
    cjk.Add(Paragraph().Font(kBody).Email("jürgen@example.org"));
    cjk.Add(Paragraph().Font(kBody).Phone("+81 3 1234 5678"));
    b.cjkEntry = c.AddEntry(chinese, "北京烤鸭店", cjk.Count(), cjk.Bytes());
    c.AddEntry(chinese, "四川火锅 Sichuan hot pot");
    c.AddEntry(chinese, "上海小笼包");
    c.AddEntry(japanese, "寿司 さくら");
    c.AddEntry(japanese, "ラーメン 一番");
    c.AddEntry(japanese, "居酒屋 たぬき");
    c.AddEntry(greek, "Ταβέρνα «Ο Γιώργος»");
    c.AddEntry(greek, "Ουζερί Πλάκα");
    c.AddEntry(russian, "Чайная «Самовар»");
    c.AddEntry(russian, "Пельменная №1");
    c.AddEntry(longTitle, "The restaurant with the longest name in the whole city, and then some more words");
    c.AddEntry(longTitle, "Short one");
    // Not UTF-8: Windows-1252 bytes, as older databases have them.
    c.AddEntry(longTitle, "Caf\xE9 M\xFCller, K\xF6ln");
    for (const char* name : {"Αγορά", "Café de Flore, Paris", "Crêperie Ty Breiz"})
        c.AddEntry(sweets, name);
    for (int i = 1; i <= 12; ++i)
        c.AddEntry(museums, "Museum number " + std::to_string(i) + ", with a name long enough to be cut");
    return b;
}

} // namespace

PdbFile PolyglotGuide::Build() {
    Built b = Make();
    const std::uint16_t fonts = b.builder.AddRawRecord(0, FontTableRecord(Fonts()));
    b.builder.appInfo.fontTable = fonts;
    return b.builder.Build();
}

std::uint16_t PolyglotGuide::CjkEntry() {
    return Make().cjkEntry;
}

} // namespace authoring
