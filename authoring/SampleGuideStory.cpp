// The long read of the sample guide and its glossary: several screens of
// running text with links of every kind among the words, section headings,
// a pull quote, a timeline and an address block in columns, and pictures
// wider than any screen. The glossary entries are what its lookups open,
// and one of them holds a lookup of its own, so that pop-ups nest.
#include "authoring/SampleGuideParts.h"

#include <optional>
#include <string_view>

namespace authoring::sample {

namespace {

// Running text whose words, links and changes of font share one flow: the
// first piece opens a row and every later one continues it, so that a link
// wraps with the words around it.
class Prose {
public:
    explicit Prose(Markup& m, Font font = Body, std::optional<Rgb> colour = {})
        : markup(m), font(font), colour(colour) {}

    Prose& Text(std::string_view text) { return Styled(font, text, colour); }
    Prose& Styled(Font f, std::string_view text, std::optional<Rgb> c = {}) {
        Paragraph p;
        if (c)
            p.Color(c->r, c->g, c->b);
        return Add(p.Font(f).Text(text));
    }
    Prose& Lookup(std::string_view text, std::uint16_t record, RecordLinkKind kind = RecordLinkKind::Lookup) {
        return Add(Paragraph().RecordLink(kind, record).Font(font).Text(text));
    }
    Prose& Record(std::string_view text, std::uint16_t entry) {
        return Add(Paragraph().JumpRecord(entry).Font(font).Text(text));
    }
    Prose& Category(std::string_view text, std::uint16_t category) {
        return Add(Paragraph().JumpCategory(category).Font(font).Text(text));
    }
    Prose& Phone(std::string_view number) { return Add(Paragraph().Font(font).Phone(number)); }
    Prose& Web(std::string_view address) { return Add(Paragraph().Font(font).Web(address)); }
    Prose& Email(std::string_view address) { return Add(Paragraph().Font(font).Email(address)); }
    Prose& Event(std::string_view text) { return Add(Paragraph().Event().Font(font).Text(text)); }

private:
    Prose& Add(Paragraph& p) {
        if (started)
            p.ContinueRow();
        started = true;
        markup.Add(p);
        return *this;
    }

    Markup& markup;
    Font font;
    std::optional<Rgb> colour;
    bool started = false;
};

void Gap(Markup& m) {
    m.Add(Paragraph().Font(Spacer));
}

void SectionHeading(Markup& m, std::string_view text) {
    Gap(m);
    m.Add(Paragraph().Font(Heading).Color(kHarbourBlue.r, kHarbourBlue.g, kHarbourBlue.b).Text(text));
}

// Left-aligned: a centred line wider than the screen would start left of
// it, and the view does not scroll sideways, so the picture's left part is
// the part that shows.
void WidePicture(Markup& m, std::uint16_t record, std::string_view caption) {
    Gap(m);
    m.Add(Paragraph().Picture(record));
    m.Add(Paragraph().Center().Font(Caption).Color(kGrey.r, kGrey.g, kGrey.b).Text(caption));
}

// Two flows side by side; the right one starts at `column` (96-dpi pixels).
void TwoColumns(Markup& m, std::uint8_t column, Paragraph left, Paragraph right) {
    m.Add(left);
    m.Add(right.ContinueRow().Column(column));
}

} // namespace

Markup HarbourStory(const Records& r) {
    auto entry = [&r](const char* title) { return r.entries.at(title); };
    Markup m;
    m.Add(Paragraph().Center().Font(Title).Text(kStoryTitle));
    m.Add(Paragraph()
              .Right()
              .Font(Small)
              .Color(kGrey.r, kGrey.g, kGrey.b)
              .Text("by Marta Ellery")
              .LineBreak()
              .Text("Harbourton Heritage Trust"));
    Gap(m);
    Prose(m, Note, kRust)
        .Text("Harbourton began as a cove of a dozen cottages at the end of a salt road. In four hundred "
              "years its quays were built for salt, rebuilt for rope and sail, and built a third time after "
              "the fire of 1911. Almost every chapter of that story can still be seen from the ")
        .Record("Old Customs Steps", entry("Old Customs Steps"))
        .Text(", if you know where to look.");

    SectionHeading(m, "A cove and a salt road");
    Prose(m).Text(
        "The first houses stood on the shingle where Lantern Row now climbs away from the water. Their "
        "families fished for herring in the Sound and dried their nets on the slope above, and for most of "
        "the sixteenth century the cove was too small to appear on any chart.");
    Gap(m);
    Prose(m)
        .Text("What changed it was salt. Boats from the south began to land salt here for the farms and "
              "dairies of the valley, and a market grew up at the top of the beach to sell it. The market "
              "is long gone, but its name is not: ")
        .Record("Saltmarket Square", entry("Saltmarket Square"))
        .Text(", with its arcades and its famously slow clock, stands on the same ground.");
    Gap(m);
    Prose(m)
        .Text("Lantern Row is named after the lamps that fishermen's wives set in their windows on stormy "
              "nights, so that the boats could find the gap between the rocks. The custom lives on every "
              "summer in the ")
        .Lookup("Lantern Festival", r.notes.at("festival"))
        .Text(", and the crooked tavern at the foot of the row, ")
        .Record("The Drowned Lantern", entry("The Drowned Lantern"))
        .Text(", has kept a lantern lit in its window since 1720.");

    WidePicture(m, r.pictures.at("panorama"),
                "The waterfront from Chandler's Hill, with Beacon Point and its lighthouse on the left.");

    SectionHeading(m, "The Customs House and the steps");
    Prose(m)
        .Text("By the 1780s the salt trade had become a trade in wine, timber and tobacco, and the Crown "
              "wanted its share. The Customs House was finished in 1784, a plain granite building with a "
              "clock in its pediment, and in front of it the masons laid the broad flight now called the ")
        .Record("Old Customs Steps", entry("Old Customs Steps"))
        .Text(". Every barrel landed in Harbourton was rolled up those steps to be weighed, gauged and "
              "taxed.");
    Gap(m);
    Prose(m)
        .Text("Goods that had not yet paid their duty went down instead, into the vaulted ")
        .Lookup("bonded stores", entry("Bonded store"))
        .Text(" beneath the building. The cellars kept their locks and their cool air until the fire; "
              "today they hold ")
        .Record("The Salt Cellar", entry("The Salt Cellar"))
        .Text(", and diners eat their hake where casks of brandy once waited for the customs officer's "
              "key.");
    Gap(m);
    Prose(m)
        .Text("The harbourmaster's log books survive from 1805 onwards, a day-by-day record of every ship "
              "that came and went, with its cargo and its weather. They are kept on the top floor of the ")
        .Record("Harbourton Maritime Museum", entry("Harbourton Maritime Museum"))
        .Text(", which has filled the Customs House since 1952.");

    SectionHeading(m, "Rope, sail and the navy");
    Prose(m)
        .Text("The wars at the end of the eighteenth century brought the navy, and the navy needed rope. In "
              "1796 the Admiralty built a ")
        .Lookup("ropewalk", entry("Ropewalk"))
        .Text(" behind the boatyard: a single shed a quarter of a mile long, down which men walked slowly "
              "backwards, twisting hemp into cables as thick as a man's arm.");
    Gap(m);
    Prose(m)
        .Text("Around the ropewalk grew everything else a ship might need. Sailmakers worked in the lofts "
              "above the boatyard, block makers and coopers in the lanes, and ship chandlers on the hill "
              "that still carries their name. One of them, ")
        .Record("Brandt & Daughters", entry("Brandt & Daughters, Chandlers"))
        .Text(", has fitted out boats on Chandler's Hill for five generations.");
    Gap(m);
    Prose(m)
        .Text("The navy left in 1874 and the last rope was laid by hand in 1931. The long shed is now the ")
        .Record("Ropewalk Heritage Centre", entry("Ropewalk Heritage Centre"))
        .Text(", where rope makers show the old craft twice a day, and the smell of tar still hangs in the "
              "rafters.");

    Gap(m);
    m.Add(Paragraph()
              .Center()
              .Font(Note)
              .Color(kHarbourBlue.r, kHarbourBlue.g, kHarbourBlue.b)
              .Text("\xE2\x80\x9CWe built these quays three times: once for salt, once for rope, and once "
                    "out of the ashes.\xE2\x80\x9D"));
    m.Add(Paragraph().Right().Font(Small).Color(kGrey.r, kGrey.g, kGrey.b).Text("a saying on Quay Street"));

    SectionHeading(m, "Lights on the Sound");
    Prose(m)
        .Text("Ships brought wealth, and ships brought wrecks. The Marram Bank, a ridge of sand across the "
              "mouth of the Sound, lies a fathom under the surface at low water and takes any ship that "
              "comes in too far to the north. It is at its worst at ")
        .Lookup("spring tides", entry("Spring tide"))
        .Text(", when the sea drains off it fastest and the current runs like a river.");
    Gap(m);
    Prose(m)
        .Text("The first light on Beacon Point was a coal fire in an iron basket on a pole. The white tower "
              "that replaced it was lit in 1842, and ")
        .Record("Beacon Point Lighthouse", entry("Beacon Point Lighthouse"))
        .Text(" has shown its light every night since, apart from the dark weeks after the fire. Its 154 "
              "steps are open to anyone with the breath to climb them.");
    Gap(m);
    Prose(m)
        .Text("The bank itself could not carry a tower, so from 1907 a red ")
        .Lookup("lightship", entry("Lightship"))
        .Text(" was moored over it, with a crew of seven who served a month aboard and a fortnight ashore. ")
        .Record("Lightship Marram", entry("Lightship Marram"))
        .Text(" kept her station for sixty years, until an automatic buoy took her place; she now lies at "
              "Pier 4 with her fog bell still in working order.");

    SectionHeading(m, "The night of the fire");
    Prose(m).Text(
        "On the night of 14 September 1911 a lamp was knocked over in a tar store at the north end of Quay "
        "Street. A gale was blowing off the land, and within the hour the fire had taken the warehouses on "
        "either side and was running along the quay from roof to roof.");
    WidePicture(m, r.pictures.at("fire"),
                "Quay Street on the morning after the fire, September 1911. From the harbour archive.");
    Gap(m);
    Prose(m)
        .Text("The town fought it with buckets, with the ropewalk's hand pump, and with a line of boats that "
              "carried water from the harbour to the steps. The bell of ")
        .Record("St Brendan's Chapel", entry("St Brendan's Chapel"))
        .Text(" rang all night to call help in from the villages along the Sound. By morning forty "
              "buildings were gone. The Customs House, being granite, stood; its cellars, full of brandy, "
              "burned for three days.");
    Gap(m);
    Prose(m)
        .Text("No one died, which the town still counts as a small miracle. The photographs taken in the "
              "days that followed are the most asked-for part of the archive, and the charred beam above "
              "the Customs House door was left where it was, ")
        .Styled(Note, "on purpose")
        .Text(".");

    SectionHeading(m, "The harbour rebuilt");
    Prose(m)
        .Text("The quays were rebuilt in stone and concrete, wider than before, with room for railway "
              "sidings and steam cranes. The new warehouses were brick, and in 1923 the yellow ")
        .Record("cross-harbour ferries", entry("Cross-Harbour Ferries"))
        .Text(" began to run, tying the old town to the new streets on the far shore.");
    Gap(m);
    Prose(m)
        .Text("Fishing declined after the war, and by the 1960s many of the lofts above the boatyard stood "
              "empty. Painters moved in for the light and the low rents, and what began as a handful of "
              "studios became known as the Harbour School. Their work fills the top floor of the ")
        .Record("Gallery of Art", entry("Harbourton Gallery of Art"))
        .Text(", and their successors still work in ")
        .Record("The Net Loft Studios", entry("The Net Loft Studios"))
        .Text(".");

    SectionHeading(m, "A harbour timeline");
    constexpr std::uint8_t kYearColumn = 44;
    TwoColumns(m, kYearColumn, Paragraph().Font(Underlined).Text("Year"),
               Paragraph().Font(Underlined).Text("What happened"));
    const std::pair<const char*, const char*> timeline[] = {
        {"1720", "The Drowned Lantern opens on Lantern Row"},
        {"1784", "The Customs House and its steps are finished"},
        {"1796", "The navy's ropewalk is built behind the boatyard"},
        {"1805", "The first log book that survives"},
        {"1842", "Beacon Point Lighthouse is lit"},
        {"1907", "The lightship Marram takes up her station over the bank"},
        {"1911", "The great fire of Quay Street"},
        {"1923", "The cross-harbour ferries begin to run"},
        {"1967", "Marram is retired and moored at Pier 4"},
    };
    for (const auto& [year, what] : timeline)
        TwoColumns(m, kYearColumn, Paragraph().Font(Label).Text(year), Paragraph().Font(Body).Text(what));

    SectionHeading(m, "Seeing it for yourself");
    Prose(m)
        .Text("A good way to begin is the two-hour ")
        .Record("guided walk", entry("Guided Walks"))
        .Text(
            " from the Visitor Centre, which follows the line of the old quay from the Customs House to the "
            "ropewalk. The museum, the lightship and the Heritage Centre are all free with the ")
        .Lookup("Harbourton Card", r.notes.at("card"), RecordLinkKind::LookupToo)
        .Text(".");
    Gap(m);
    Prose(m)
        .Text("The Harbourton Heritage Trust looks after the archive and answers questions about old houses, "
              "ships and families. To see the log books or the fire photographs, book a seat in the reading "
              "room on ")
        .Phone("(0143) 555-0161")
        .Text(", or search the catalogue first at ")
        .Web("heritage.harbourton.example")
        .Text(". Family historians can write to ")
        .Email("archive@harbourton.example")
        .Text(" with a name and a rough date; a volunteer replies within a fortnight.");
    Gap(m);
    Prose(m)
        .Text("On the weekend nearest the anniversary of the fire, the Trust opens buildings that are shut "
              "for the rest of the year, from the tar loft of the ropewalk to the lamp room of the "
              "lightship. ")
        .Event("See this year's Heritage Open Days")
        .Text(".");

    SectionHeading(m, "Where to find the Trust");
    constexpr std::uint8_t kRightColumn = 120;
    TwoColumns(m, kRightColumn, Paragraph().Font(Label).Text("Reading Room"),
               Paragraph().Font(Label).Text("Archive Store"));
    const std::pair<const char*, const char*> addresses[] = {
        {"Old Customs House", "60 Ropewalk Lane"},
        {"Quay Street", "Ropewalk"},
        {"Mon\xE2\x80\x93"
         "Fri 9:30\xE2\x80\x93"
         "17:00",
         "Tue & Thu 10\xE2\x80\x93"
         "16"},
    };
    for (const auto& [left, right] : addresses)
        TwoColumns(m, kRightColumn, Paragraph().Font(Small).Text(left), Paragraph().Font(Small).Text(right));
    TwoColumns(m, kRightColumn, Paragraph().Font(Small).Phone("(0143) 555-0161"),
               Paragraph().Font(Small).Phone("(0143) 555-0162"));

    Gap(m);
    Prose(m)
        .Text("The harbour's other museums, from the lightship to the ropewalk, are listed together under ")
        .Category("History & Maritime", r.categories.at("maritime"))
        .Text(".");
    Gap(m);
    AddCategoryLink(m, r, "history");
    m.Add(Paragraph().Hidden().Text("history fire 1911 customs ropewalk lightship timeline archive"));
    return m;
}

std::vector<std::string> GlossaryTerms() {
    return {"Bonded store", "Lightship", "Neap tide", "Ropewalk", "Spring tide"};
}

Markup GlossaryEntry(const std::string& term, const Records& r) {
    Markup m;
    m.Add(Paragraph().Font(Heading).Color(kHarbourBlue.r, kHarbourBlue.g, kHarbourBlue.b).Text(term));
    auto define = [&m](const char* text) {
        m.Add(Paragraph().Font(Body).Text(text));
        Gap(m);
    };
    if (term == "Bonded store") {
        define("A locked store where imported goods wait until their duty has been paid. The customs officer "
               "held one key and the merchant the other, and neither could open the door alone.");
        Prose(m)
            .Text("The cellars of the Old Customs House were bonded stores until 1911; today they are ")
            .Record("The Salt Cellar", r.entries.at("The Salt Cellar"))
            .Text(".");
    } else if (term == "Lightship") {
        define("A ship that carries a light at her masthead and is moored where no lighthouse can stand: "
               "over a sandbank, or at the mouth of a channel. Her crew kept the lamp lit and rang the fog "
               "bell in thick weather.");
        Prose(m)
            .Text("Harbourton's own is ")
            .Record("Lightship Marram", r.entries.at("Lightship Marram"))
            .Text(", now at Pier 4.");
    } else if (term == "Neap tide") {
        define("The smallest tides of the month, in the week between the new and the full moon, when high "
               "water is at its lowest and low water at its highest. The Marram Bank then stays well "
               "covered.");
    } else if (term == "Ropewalk") {
        define("A long, narrow shed or path where rope is made by twisting fibres while walking backwards, "
               "away from the wheel that turns them. A ropewalk has to be as long as the longest rope it "
               "makes: Harbourton's is a quarter of a mile.");
    } else if (term == "Spring tide") {
        define("The largest tides of the month, a day or two after the new and the full moon, when the sea "
               "rises highest and falls lowest. The name has nothing to do with the season: the water "
               "springs up.");
        Prose(m)
            .Text("The smaller tides between them are ")
            .Lookup("neap tides", r.entries.at("Neap tide"))
            .Text(". Before going down the lower steps at any tide, read the ")
            .Lookup("tide times", r.notes.at("tides"))
            .Text(".");
    }
    AddCategoryLink(m, r, "words");
    return m;
}

Image Panorama() {
    constexpr int kWidth = 720, kHeight = 150, kHorizon = 88, kQuay = 104;
    Image image(kWidth, kHeight);
    image.VerticalGradient(0, kHorizon, {92, 146, 204}, {238, 214, 178});
    // The hills beyond the Sound, faint with distance.
    const int hills[][3] = {{250, 70, 130}, {360, 64, 150}, {480, 72, 120}, {600, 66, 170}};
    for (const auto& h : hills)
        image.FillTriangle(h[0] - h[2], kHorizon, h[0] + h[2], kHorizon, h[0], h[1], {150, 164, 186});
    image.VerticalGradient(kHorizon, kHeight - kHorizon, {60, 112, 156}, {16, 46, 84});
    // Beacon Point and its lighthouse.
    image.FillTriangle(0, 80, 150, kHorizon + 6, 0, kHorizon + 10, {96, 88, 74});
    image.FillRect(0, kHorizon, 40, 10, {96, 88, 74});
    image.FillRect(44, 34, 12, 50, {244, 244, 238});
    for (int y = 44; y < 84; y += 16)
        image.FillRect(44, y, 12, 6, {190, 40, 40});
    image.FillRect(42, 26, 16, 8, {255, 226, 120});
    image.FillTriangle(40, 26, 60, 26, 50, 18, {50, 50, 60});
    // Gull Rock and the star fort.
    image.FillTriangle(610, kHorizon + 2, 700, kHorizon + 2, 650, kHorizon - 8, {110, 104, 92});
    image.FillRect(640, kHorizon - 12, 14, 6, {150, 140, 124});
    // The quay and the warehouses along it, in no two colours alike.
    image.FillRect(150, kQuay - 2, 470, 6, {168, 156, 134});
    const Rgb walls[] = {{178, 92, 70}, {214, 190, 150}, {120, 132, 150}, {196, 150, 92},
                         {160, 70, 60}, {226, 214, 190}, {140, 110, 90}};
    int colour = 0;
    for (int x = 156; x < 600; colour = (colour + 3) % 7) {
        const int w = 22 + (x * 7) % 17, top = kQuay - 22 - (x * 13) % 19;
        if (x > 320 && x < 380) { // the Customs House: granite, a pediment and its clock
            image.FillRect(322, kQuay - 40, 56, 38, {186, 186, 180});
            image.FillTriangle(318, kQuay - 40, 382, kQuay - 40, 350, kQuay - 54, {160, 160, 156});
            image.FillCircle(350, kQuay - 46, 4, {250, 250, 240});
            for (int wx = 328; wx < 372; wx += 11)
                image.FillRect(wx, kQuay - 30, 5, 10, {70, 76, 90});
            x = 384;
            continue;
        }
        image.FillRect(x, top, w, kQuay - 2 - top, walls[colour]);
        image.FillTriangle(x - 1, top, x + w + 1, top, x + w / 2, top - 9, {70, 64, 66});
        for (int wy = top + 5; wy < kQuay - 8; wy += 9)
            image.FillRect(x + w / 2 - 2, wy, 4, 5, {60, 60, 72});
        x += w + 3;
    }
    // Piers, boats and the yellow ferry.
    for (int x = 200; x < 600; x += 110)
        image.FillRect(x, kQuay + 4, 5, 22, {140, 128, 110});
    const int boats[][2] = {{250, 122}, {420, 130}, {520, 118}, {660, 126}};
    for (const auto& b : boats) {
        image.FillRect(b[0] - 12, b[1], 24, 5, {120, 60, 30});
        image.FillTriangle(b[0], b[1] - 1, b[0], b[1] - 24, b[0] + 13, b[1] - 1, {250, 248, 240});
    }
    image.FillRect(320, 128, 50, 9, {250, 208, 40});
    image.FillRect(332, 120, 24, 8, {255, 255, 255});
    image.FillRect(340, 113, 5, 7, {200, 40, 40});
    for (int y = kQuay + 6; y < kHeight; y += 9) // light on the water
        image.FillRect(90 + (y * 37) % 540, y, 30, 1, {120, 160, 196});
    return image;
}

Image FireMorning() {
    Image image(360, 150, {182, 178, 170});
    image.VerticalGradient(0, 80, {120, 116, 110}, {196, 192, 184});
    for (int i = 0; i < 9; ++i) // smoke drifting off to sea
        image.FillCircle(60 + i * 34, 40 - (i % 3) * 8, 18 + (i % 4) * 4, {150, 146, 140});
    image.FillRect(0, 110, 360, 40, {120, 116, 108});
    // What was left of the warehouses: gable walls with the windows gone.
    const int ruins[][3] = {{20, 52, 46}, {84, 66, 40}, {140, 44, 52}, {214, 70, 36}, {268, 56, 60}};
    for (const auto& w : ruins) {
        image.FillRect(w[0], w[1], w[2], 110 - w[1], {58, 54, 52});
        for (int y = w[1] + 8; y < 100; y += 16)
            for (int x = w[0] + 6; x + 8 < w[0] + w[2]; x += 14)
                image.FillRect(x, y, 7, 9, {170, 166, 158});
    }
    // The Customs House still standing on the right.
    image.FillRect(330, 48, 30, 62, {150, 148, 142});
    image.FillTriangle(326, 48, 364, 48, 345, 36, {130, 128, 122});
    for (int x = 120; x < 320; x += 23) // people on the quay
        image.FillRect(x, 112 + (x % 5), 3, 9, {40, 38, 36});
    return image;
}

} // namespace authoring::sample
