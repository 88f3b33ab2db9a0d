#include "authoring/SampleGuide.h"

#include "authoring/SampleGuideParts.h"

#include <functional>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

namespace authoring {

namespace sample {

void AddCategoryLink(Markup& m, const Records& r, const std::string& categoryKey) {
    m.Add(Paragraph()
              .Right()
              .JumpCategory(r.categories.at(categoryKey))
              .Font(Small)
              .Text("More in " + r.categoryTitles.at(categoryKey) + " \xC2\xBB"));
}

} // namespace sample

namespace {

using namespace sample;

std::vector<FontEntry> Fonts() {
    auto font = [](std::int32_t height, std::int32_t weight, std::u16string face) {
        FontEntry f;
        f.height = height;
        f.weight = weight;
        f.face = std::move(face);
        return f;
    };
    std::vector<FontEntry> fonts = {
        font(-12, 400, u"Tahoma"),      font(-17, 700, u"Tahoma"), font(-11, 400, u"HL Palm"),
        font(-11, 400, u"Courier New"), font(-12, 700, u"Tahoma"), font(-12, 400, u"Tahoma"),
        font(-12, 400, u"Courier New"), font(-14, 700, u"Tahoma"), font(-12, 400, u"Tahoma"),
        font(-11, 400, u"Tahoma"),      font(-5, 400, u"Tahoma"),
    };
    fonts[Note].italic = 1;
    fonts[SingleByte].charSet = 1;
    fonts[Underlined].underline = 1;
    fonts[Caption].italic = 1;
    return fonts;
}

struct CategoryDef {
    const char* key;
    const char* parent; // nullptr = top level
    const char* title;
    Kind kind;
};

const CategoryDef kCategories[] = {
    {"dining", nullptr, "Dining", Kind::Category},
    {"sights", nullptr, "Sights", Kind::Category},
    {"stay", nullptr, "Places to Stay", Kind::Category},
    {"shopping", nullptr, "Shopping", Kind::Category},
    {"practical", nullptr, "Practical", Kind::Category},
    {"cafes", "dining", "Caf\xC3\xA9s", Kind::LeafCategory},
    {"seafood", "dining", "Seafood", Kind::LeafCategory},
    {"bakeries", "dining", "Bakeries & Sweets", Kind::LeafCategory},
    {"taverns", "dining", "Taverns & Bars", Kind::LeafCategory},
    {"museums", "sights", "Museums", Kind::Category},
    {"landmarks", "sights", "Landmarks", Kind::LeafCategory},
    {"parks", "sights", "Parks & Gardens", Kind::LeafCategory},
    {"history", "sights", "Harbour History", Kind::LeafCategory},
    {"hotels", "stay", "Hotels", Kind::LeafCategory},
    {"guesthouses", "stay", "Guesthouses", Kind::LeafCategory},
    {"markets", "shopping", "Markets", Kind::LeafCategory},
    {"shops", "shopping", "Shops & Makers", Kind::LeafCategory},
    {"transport", "practical", "Getting Around", Kind::LeafCategory},
    {"health", "practical", "Health & Emergencies", Kind::LeafCategory},
    {"info", "practical", "Visitor Information", Kind::LeafCategory},
    {"words", "practical", "Harbour Words", Kind::LeafCategory},
    {"art", "museums", "Art", Kind::LeafCategory},
    {"maritime", "museums", "History & Maritime", Kind::LeafCategory},
};

struct Footnote {
    const char* key;
    const char* label;
    const char* text;
};

// In the order the entries first name them, so that a source written from
// the guide numbers its records as the guide does.
const Footnote kFootnotes[] = {
    {"tipping", "Tipping",
     "Tipping\n"
     "Service is not included in most caf\xC3\xA9s and restaurants.\n"
     "Ten per cent is usual at the table; at the bar, round up."},
    {"ferry", "Ferry times",
     "Ferry timetable\n"
     "Cross-harbour ferries leave Pier 1 every 20 minutes from 6:40 until 23:20.\n"
     "The Gull Rock boat sails at 9:00, 12:00 and 15:30 from May to September,\n"
     "and returns an hour after each sailing."},
    {"tides", "Tides and the steps",
     "Tide times\n"
     "The harbour has two high tides a day, about twelve and a half hours apart.\n"
     "At low water the lower steps are green and slippery: keep to the handrail.\n"
     "Tide tables are posted at the Harbourmaster's Office on Quay Street."},
    {"festival", "Lantern Festival",
     "The Lantern Festival\n"
     "On the last weekend of August the whole waterfront is lit with paper lanterns.\n"
     "Boats parade past the Old Customs Steps at nine on the Saturday evening."},
    {"card", "Harbourton Card",
     "The Harbourton Card\n"
     "One card for the ferries and the trams, with free entry to the city's museums.\n"
     "One day: \xE2\x82\xAC"
     "9\n"
     "Three days: \xE2\x82\xAC"
     "21\n"
     "Sold at the Visitor Centre and at every ferry pier."},
};

struct Venue {
    const char* leaf;
    const char* name;
    const char* address; // lines split by '\n'
    const char* phone;   // nullptr = none; ASCII, as link texts are
    const char* web;
    const char* email;
    std::vector<const char*> prose;
    std::vector<std::pair<const char*, const char*>> hours;
    const char* price = nullptr;
    const char* footnote = nullptr;
    const char* seeAlso = nullptr;
    const char* picture = nullptr;
    const char* keywords = nullptr;
};

// Every business, street and person below is invented for this guide; the
// phone numbers use the 555-01xx range and the addresses the .example domain.
std::vector<Venue> Venues() {
    return {
        {"cafes",
         "Cafe Lanterne",
         "3 Lantern Row\nOld Town",
         "(0143) 555-0101",
         "lanterne.harbourton.example",
         "hello@lanterne.harbourton.example",
         {"A narrow caf\xC3\xA9 with three tables in the window and a long zinc counter. The owner, Odile "
          "Marchetti, roasts her own beans in the back room every Tuesday, and by noon the whole of Lantern "
          "Row "
          "smells of it.",
          "Try the cardamom bun with a flat white, or the thick hot chocolate on a winter afternoon."},
         {{"Mon-Fri", "7:30-17:00"}, {"Sat", "8:00-16:00"}, {"Sun", "closed"}},
         "Coffee from \xE2\x82\xAC"
         "2.40",
         "tipping",
         "M\xC3\xBCller's Konditorei",
         "cup",
         "breakfast espresso wifi"},
        {"cafes",
         "The Blue Door",
         "18 Quay Street",
         "(0143) 555-0102",
         "bluedoor.harbourton.example",
         nullptr,
         {"Behind the blue door is a bright room full of plants and second-hand books, with a small terrace "
          "facing the fishing boats.",
          "Breakfast is served until two in the afternoon: eggs any way you like, sourdough toast from the "
          "bakery across the road, and marmalade made on the premises."},
         {{"Daily", "8:00-15:00"}},
         "Breakfast from \xE2\x82\xAC"
         "8.50",
         nullptr,
         "Ropewalk Bakery",
         nullptr,
         "brunch terrace"},
        {"cafes",
         "Gullwing Coffee Bar",
         "Pier 1, Gullwing Parade",
         "(0143) 555-0103",
         nullptr,
         nullptr,
         {"A kiosk with a handful of stools at the ferry pier, open before the first boat and until the "
          "last.",
          "Commuters queue for the strong filter coffee; visitors stay for the view across the Sound."},
         {{"Daily", "6:15-23:30"}},
         nullptr,
         "ferry",
         "Cross-Harbour Ferries",
         nullptr,
         nullptr},
        {"cafes",
         "Tea Rooms at Marram House",
         "Marram House\nMarram Terrace",
         "(0143) 555-0104",
         nullptr,
         "tea@marramhouse.harbourton.example",
         {"Afternoon tea on the first floor of a tall Georgian house: silver pots, three-tier stands, and a "
          "view "
          "over the Marram Gardens to the harbour mouth.",
          "Book a day ahead at weekends, and leave room for the lemon posset."},
         {{"Wed-Sun", "11:00-17:30"}, {"Mon-Tue", "closed"}},
         "Afternoon tea \xE2\x82\xAC"
         "19",
         nullptr,
         "Marram Gardens",
         nullptr,
         "scones cake"},

        {"seafood",
         "The Salt Cellar",
         "2 Old Customs Steps",
         "(0143) 555-0111",
         "saltcellar.harbourton.example",
         "book@saltcellar.harbourton.example",
         {"Harbourton's best-known fish restaurant sits in the vaulted cellars of the old customs house, "
          "eleven "
          "stone steps down from the quay.",
          "The menu follows the morning's catch: hake with brown butter, grilled sardines, and a saffron "
          "fish stew "
          "that regulars order without looking at the card."},
         {{"Tue-Sat", "18:00-22:30"}, {"Sun", "12:00-15:00"}},
         "Mains from \xE2\x82\xAC"
         "16",
         "tides",
         "Old Customs Steps",
         nullptr,
         "fish dinner booking"},
        {"seafood",
         "Pier Nine Oyster Bar",
         "Pier 9, Tidewater Road",
         "(0143) 555-0112",
         nullptr,
         nullptr,
         {"Oysters from the beds at Gull Rock, opened at the counter while you watch, served with brown "
          "bread, "
          "lemon and a glass of something cold."},
         {{"Thu-Sun", "12:00-21:00"}},
         "Six oysters \xE2\x82\xAC"
         "13",
         nullptr,
         "Gull Rock",
         nullptr,
         "oysters"},
        {"seafood",
         "Hansen's Fish & Chips",
         "41 Gullwing Parade",
         "(0143) 555-0113",
         nullptr,
         nullptr,
         {"Fried the same way since 1958 and wrapped in paper to eat on the sea wall. The queue is long on "
          "sunny "
          "evenings but it moves quickly, and the gulls are bolder than you think."},
         {{"Daily", "11:30-21:30"}},
         "Cod and chips \xE2\x82\xAC"
         "9.80",
         nullptr,
         nullptr,
         nullptr,
         "takeaway"},
        {"seafood",
         "Crab & Anchor",
         "7 Chandler's Hill",
         "(0143) 555-0114",
         "crabandanchor.harbourton.example",
         nullptr,
         {"A family restaurant with paper tablecloths, crayons for the children and whole crabs with wooden "
          "mallets for everybody else."},
         {{"Daily", "12:00-22:00"}},
         nullptr,
         "tipping",
         nullptr,
         nullptr,
         "family children"},

        {"bakeries",
         "M\xC3\xBCller's Konditorei",
         "12 Saltmarket Square",
         nullptr,
         "konditorei.harbourton.example",
         nullptr,
         {"Franziska M\xC3\xBCller came to Harbourton from the mountains forty years ago and never stopped "
          "baking: poppy-seed strudel, plum cake in September, and a cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
          "e tart "
          "that sells out by eleven.",
          "The window is a small festival of its own in the weeks before Christmas."},
         {{"Tue-Sat", "7:00-18:00"}, {"Sun", "8:00-12:00"}},
         "Slice of cake \xE2\x82\xAC"
         "3.90",
         nullptr,
         "Cafe Lanterne",
         nullptr,
         "strudel cake"},
        {"bakeries",
         "Ropewalk Bakery",
         "55 Ropewalk Lane",
         "(0143) 555-0122",
         nullptr,
         nullptr,
         {"Sourdough loaves, rye with caraway, and the city's favourite cinnamon knots, all from a "
          "wood-fired oven "
          "in a former rope store. Come early on Saturdays."},
         {{"Mon-Sat", "6:30-14:00"}},
         nullptr,
         nullptr,
         "Ropewalk Heritage Centre",
         nullptr,
         "bread"},
        {"bakeries",
         "Sugar & Salt Ice Cream",
         "Kiosk 3, Beacon Walk",
         nullptr,
         nullptr,
         "scoops@sugarandsalt.harbourton.example",
         {"Small-batch ice cream on the promenade. Salted caramel is the house flavour; the sea-buckthorn "
          "sorbet "
          "is the surprise."},
         {{"Apr-Oct", "11:00-20:00"}},
         "One scoop \xE2\x82\xAC"
         "2.80",
         nullptr,
         "Beacon Point Lighthouse",
         nullptr,
         "gelato"},

        {"taverns",
         "The Drowned Lantern",
         "1 Lantern Row",
         "(0143) 555-0131",
         nullptr,
         nullptr,
         {"A crooked tavern from 1720, with low beams, a fire in both rooms, and folk music around the big "
          "table "
          "on Thursday nights. Mind your head on the way to the cellar bar."},
         {{"Daily", "12:00-24:00"}},
         nullptr,
         "festival",
         nullptr,
         nullptr,
         "pub music"},
        {"taverns",
         "Harbourmaster's Rest",
         "30 Quay Street",
         "(0143) 555-0132",
         nullptr,
         nullptr,
         {"A quiet pub with a long brass bar, ales from the valley breweries, and a terrace that catches the "
          "last "
          "of the evening sun."},
         {{"Mon-Thu", "16:00-23:00"}, {"Fri-Sun", "12:00-24:00"}},
         nullptr,
         nullptr,
         "The Salt Cellar",
         nullptr,
         "beer"},
        {"taverns",
         "Cobalt Wine Bar",
         "9 Chandler's Hill",
         "(0143) 555-0133",
         "cobalt.harbourton.example",
         nullptr,
         {"Wines by the glass, small plates and a stack of old jazz records. Tell the staff what you usually "
          "drink and they will find you something a little different."},
         {{"Tue-Sat", "17:00-01:00"}},
         "Glass from \xE2\x82\xAC"
         "5",
         nullptr,
         nullptr,
         nullptr,
         "wine"},

        {"art",
         "Harbourton Gallery of Art",
         "Saltmarket Square",
         "(0143) 555-0141",
         "gallery.harbourton.example",
         "visit@gallery.harbourton.example",
         {"Four centuries of painting from the coast, from stormy seascapes to the bright abstracts of the "
          "Harbour "
          "School of the 1960s.",
          "The caf\xC3\xA9 on the roof looks straight down on the square."},
         {{"Tue-Sun", "10:00-17:00"}, {"Thu", "10:00-20:00"}},
         "Adults \xE2\x82\xAC"
         "8, under 18 free",
         "card",
         "The Net Loft Studios",
         nullptr,
         "paintings"},
        {"art",
         "The Net Loft Studios",
         "Boatyard, Ropewalk Lane",
         nullptr,
         "netloft.harbourton.example",
         nullptr,
         {"Twenty artists work in the old net lofts above the boatyard. On the first Saturday of each month "
          "the "
          "studios open their doors, and you can watch painters, potters and a glass blower at work."},
         {{"1st Sat", "11:00-17:00"}},
         nullptr,
         nullptr,
         "Print Room Isolde Brandt",
         nullptr,
         "studios pottery"},
        {"art",
         "Print Room Isolde Brandt",
         "4 Marram Terrace",
         "(0143) 555-0143",
         nullptr,
         nullptr,
         {"A small gallery of etchings and woodcuts, with an iron press in the back room where you can print "
          "your own card on Sunday mornings."},
         {{"Fri-Sun", "10:00-16:00"}},
         nullptr,
         nullptr,
         nullptr,
         nullptr,
         "prints"},

        {"maritime",
         "Harbourton Maritime Museum",
         "Old Customs House\nQuay Street",
         "(0143) 555-0151",
         "maritime.harbourton.example",
         nullptr,
         {"Ship models, figureheads, a lifeboat you can walk through, and the harbour's log books since "
          "1805.",
          "The photograph archive on the top floor shows the quays before the great fire of 1911."},
         {{"Daily", "9:30-17:30"}},
         "Adults \xE2\x82\xAC"
         "10",
         "card",
         "Lightship Marram",
         "oldphoto",
         "ships history"},
        {"maritime",
         "Lightship Marram",
         "Pier 4",
         nullptr,
         nullptr,
         nullptr,
         {"A red lightship that guarded the Sound for sixty years, now moored at Pier 4. Climb to the lamp "
          "room "
          "and ring the fog bell; everyone on the quay will look round."},
         {{"Apr-Oct", "10:00-16:00"}},
         "\xE2\x82\xAC"
         "4",
         "card",
         nullptr,
         nullptr,
         nullptr},
        {"maritime",
         "Ropewalk Heritage Centre",
         "60 Ropewalk Lane",
         "(0143) 555-0153",
         nullptr,
         nullptr,
         {"A building a quarter of a mile long, where ropes for the navy were once twisted by hand. Rope "
          "makers "
          "show the old craft every day at 11:00 and 15:00."},
         {{"Tue-Sun", "10:00-16:30"}},
         "Adults \xE2\x82\xAC"
         "6",
         "card",
         "Ropewalk Bakery",
         nullptr,
         "rope"},

        {"landmarks",
         "Beacon Point Lighthouse",
         "End of Beacon Walk",
         nullptr,
         nullptr,
         nullptr,
         {"The white lighthouse at the end of Beacon Walk has stood since 1842. 154 steps lead to a gallery "
          "with "
          "the best view of the city, the islands and, on clear days, the blue hills beyond the Sound."},
         {{"Daily", "10:00-18:00"}, {"Gales", "closed"}},
         "\xE2\x82\xAC"
         "5",
         "tides",
         "Gull Rock",
         "lighthouse",
         "view climb"},
        {"landmarks",
         "Old Customs Steps",
         "Quay Street",
         nullptr,
         nullptr,
         nullptr,
         {"Broad granite steps that once carried every barrel landed in Harbourton. Today they are the "
          "city's "
          "meeting place, and an open-air stage on summer evenings."},
         {},
         nullptr,
         "tides",
         "The Salt Cellar",
         nullptr,
         nullptr},
        {"landmarks",
         "Saltmarket Square",
         "Old Town",
         nullptr,
         nullptr,
         nullptr,
         {"The heart of the old town, with arcades on three sides, the town hall on the fourth, and a clock "
          "that "
          "has been four minutes slow for as long as anyone remembers."},
         {},
         nullptr,
         nullptr,
         "Saltmarket Saturday Market",
         nullptr,
         "clock town hall"},
        {"landmarks",
         "St Brendan's Chapel",
         "Top of Chandler's Hill",
         nullptr,
         nullptr,
         nullptr,
         {"A tiny seamen's chapel whose walls are hung with model ships left as thanks for safe returns. The "
          "bell "
          "still rings out over the harbour at every wedding."},
         {{"Daily", "9:00-19:00"}},
         nullptr,
         nullptr,
         nullptr,
         nullptr,
         "church"},

        {"parks",
         "Marram Gardens",
         "Marram Terrace",
         nullptr,
         "gardens.harbourton.example",
         nullptr,
         {"Terraced gardens on the slope above the harbour, with palms, tree ferns and a glasshouse that is "
          "warm "
          "even in January. The top terrace is the place for sunsets."},
         {{"Daily", "8:00-dusk"}},
         "Free",
         nullptr,
         "Tea Rooms at Marram House",
         nullptr,
         "park"},
        {"parks",
         "Gull Rock",
         "By boat from Pier 1",
         nullptr,
         nullptr,
         nullptr,
         {"A small island with a seal colony, the ruins of a star-shaped fort and a sandy beach on its "
          "sheltered "
          "side. Take a picnic: there is nowhere to buy one."},
         {},
         nullptr,
         "ferry",
         "The Gull's Nest",
         nullptr,
         "island seals beach"},
        {"parks",
         "Tidewater Park",
         "Tidewater Road",
         nullptr,
         nullptr,
         nullptr,
         {"Playgrounds, a paddling pool and a long flat path along the water, good for pushchairs, scooters "
          "and "
          "slow Sunday bicycles."},
         {{"Always", "open"}},
         nullptr,
         nullptr,
         nullptr,
         nullptr,
         "children playground"},

        {"hotels",
         "Grand Hotel Harbourton",
         "1 Beacon Walk",
         "(0143) 555-0171",
         "grandhotel.harbourton.example",
         "reception@grandhotel.harbourton.example",
         {"The city's grand old hotel, with a ballroom, sea-view suites and a doorman called Ambrose who has "
          "known every guest by name since 1979."},
         {{"Check-in", "from 15:00"}, {"Check-out", "by 11:00"}},
         "Rooms from \xE2\x82\xAC"
         "165",
         nullptr,
         nullptr,
         nullptr,
         "hotel luxury"},
        {"hotels",
         "The Chandlery",
         "14 Chandler's Hill",
         "(0143) 555-0172",
         "chandlery.harbourton.example",
         "stay@chandlery.harbourton.example",
         {"Twenty rooms in a converted ship chandler's warehouse, with bare beams, deep baths and breakfast "
          "in "
          "the old counting house."},
         {{"Check-in", "from 14:00"}},
         "Rooms from \xE2\x82\xAC"
         "110",
         nullptr,
         "Brandt & Daughters, Chandlers",
         nullptr,
         "hotel"},
        {"hotels",
         "Pierhead Inn",
         "Pier 1, Gullwing Parade",
         "(0143) 555-0173",
         nullptr,
         nullptr,
         {"Simple, clean rooms above a pub at the ferry pier, handy for early boats and late arrivals."},
         {},
         "Rooms from \xE2\x82\xAC"
         "70",
         "ferry",
         nullptr,
         nullptr,
         "inn budget"},

        {"guesthouses",
         "Seaview Guesthouse",
         "22 Marram Terrace",
         "(0143) 555-0181",
         nullptr,
         "rooms@seaview.harbourton.example",
         {"Mrs Okafor's guesthouse has six rooms, each named after a ship, and a breakfast that will keep "
          "you "
          "going until dinner."},
         {},
         "Rooms from \xE2\x82\xAC"
         "75",
         nullptr,
         nullptr,
         nullptr,
         "bed breakfast"},
        {"guesthouses",
         "Lantern Row Rooms",
         "11 Lantern Row",
         "(0143) 555-0182",
         nullptr,
         nullptr,
         {"Three rooms above a bookshop in the old town; quiet at night, lively by day, and a short walk "
          "from "
          "everything."},
         {},
         "Rooms from \xE2\x82\xAC"
         "68",
         nullptr,
         "Tidewater Books",
         nullptr,
         nullptr},
        {"guesthouses",
         "The Gull's Nest",
         "Keeper's Cottage, Gull Rock",
         "(0143) 555-0183",
         nullptr,
         nullptr,
         {"The only place to stay on Gull Rock: two rooms in the old keeper's cottage, with oil lamps, thick "
          "walls and the seals for company."},
         {},
         "Rooms from \xE2\x82\xAC"
         "90",
         "ferry",
         "Gull Rock",
         nullptr,
         "island"},

        {"markets",
         "Saltmarket Saturday Market",
         "Saltmarket Square",
         nullptr,
         nullptr,
         nullptr,
         {"Farmers, fishmongers, cheese makers and a man who sells nothing but honey, every Saturday morning "
          "under the arcades."},
         {{"Sat", "7:00-13:00"}},
         nullptr,
         nullptr,
         "Saltmarket Square",
         nullptr,
         "market food"},
        {"markets",
         "Night Market on the Quay",
         "Quay Street",
         nullptr,
         nullptr,
         nullptr,
         {"Street food, music and lanterns along the quay on Friday evenings from June to September. Bring "
          "cash and an appetite."},
         {{"Fri", "18:00-23:00"}},
         nullptr,
         "festival",
         nullptr,
         nullptr,
         "street food"},

        {"shops",
         "Brandt & Daughters, Chandlers",
         "3 Chandler's Hill",
         "(0143) 555-0191",
         nullptr,
         nullptr,
         {"Rope, brass, oilskins and tide clocks: a real chandlery, still fitting out boats, that is just as "
          "glad "
          "to sell a lantern to a landlubber."},
         {{"Mon-Sat", "8:00-17:30"}},
         nullptr,
         nullptr,
         nullptr,
         nullptr,
         "boats"},
        {"shops",
         "Tidewater Books",
         "11 Lantern Row",
         "(0143) 555-0192",
         "tidewaterbooks.harbourton.example",
         nullptr,
         {"New and second-hand books, a long shelf of sea stories and local history, and a shop cat called "
          "Captain who sleeps on the maps."},
         {{"Mon-Sat", "9:30-18:00"}, {"Sun", "12:00-16:00"}},
         nullptr,
         nullptr,
         "Lantern Row Rooms",
         nullptr,
         "books"},
        {"shops",
         "Kestrel Knitwear",
         "27 Quay Street",
         "(0143) 555-0193",
         nullptr,
         nullptr,
         {"Fishermen's jumpers in the old harbour pattern, knitted by hand in the villages along the Sound; "
          "each "
          "one carries the name of its knitter."},
         {{"Mon-Sat", "10:00-17:00"}},
         "Jumpers from \xE2\x82\xAC"
         "120",
         nullptr,
         nullptr,
         nullptr,
         "wool"},

        {"transport",
         "Cross-Harbour Ferries",
         "Pier 1, Gullwing Parade",
         "(0143) 555-0201",
         "ferries.harbourton.example",
         nullptr,
         {"Yellow ferries cross the harbour every twenty minutes and call at the Maritime Museum, Tidewater "
          "Park "
          "and the Grand Hotel.",
          "Bicycles travel free outside the morning rush."},
         {{"Daily", "6:40-23:20"}},
         "Single \xE2\x82\xAC"
         "2.20",
         "ferry",
         "Gull Rock",
         "boat",
         "boat timetable"},
        {"transport",
         "Harbourton Trams",
         "Stops along the waterfront",
         "(0143) 555-0202",
         nullptr,
         nullptr,
         {"Two tram lines run along the waterfront and up Chandler's Hill. Buy tickets at the stops, or use "
          "the "
          "Harbourton Card."},
         {{"Daily", "5:30-00:30"}},
         "Single \xE2\x82\xAC"
         "1.90",
         "card",
         nullptr,
         nullptr,
         "tram"},
        {"transport",
         "Taxis and Bicycle Hire",
         "Saltmarket Square",
         "(0143) 555-0203",
         nullptr,
         nullptr,
         {"Taxis wait at the Saltmarket Square rank day and night. Bicycles can be hired by the hour at the "
          "kiosk "
          "beside Pier 1."},
         {{"Kiosk", "8:00-20:00"}},
         "Bicycle \xE2\x82\xAC"
         "4 an hour",
         nullptr,
         "Cross-Harbour Ferries",
         nullptr,
         "taxi bike"},

        {"health",
         "Emergency Numbers",
         "",
         "112",
         nullptr,
         nullptr,
         {"In an emergency call 112 for the police, the fire brigade, an ambulance or the coastguard.",
          "At sea, ask for the coastguard by name and give your position from the nearest landmark."},
         {},
         nullptr,
         nullptr,
         "Harbourton General Hospital",
         "cross",
         "police ambulance"},
        {"health",
         "Harbourton General Hospital",
         "Hospital Road\nabove Tidewater Park",
         "(0143) 555-0212",
         nullptr,
         nullptr,
         {"The accident and emergency department is open day and night. The late pharmacy in the front hall "
          "is "
          "open until midnight."},
         {{"A&E", "24 hours"}, {"Pharmacy", "8:00-24:00"}},
         nullptr,
         nullptr,
         nullptr,
         nullptr,
         "doctor pharmacy"},

        {"info",
         "Visitor Centre",
         "Saltmarket Square",
         "(0143) 555-0221",
         "visit.harbourton.example",
         "info@visit.harbourton.example",
         {"Maps, guided walks, tide tables and the Harbourton Card. The staff speak English, German, French "
          "and "
          "Portuguese, and will happily book a table for you."},
         {{"Mon-Sat", "9:00-18:00"}, {"Sun", "10:00-16:00"}},
         nullptr,
         "card",
         "Guided Walks",
         "map",
         "tourist maps"},
        {"info",
         "Guided Walks",
         "Meets at the Visitor Centre",
         nullptr,
         nullptr,
         nullptr,
         {"A two-hour walk through the old town, the quays and the ropewalk, with a guide who grew up in the "
          "harbour. Good shoes help: the lanes are steep and cobbled."},
         {{"Daily", "10:00"}, {"Jul-Aug", "10:00 and 15:00"}},
         "\xE2\x82\xAC"
         "12",
         nullptr,
         "Visitor Centre",
         nullptr,
         "tour"},
        {"info",
         "Lantern Festival",
         "The whole waterfront",
         nullptr,
         nullptr,
         nullptr,
         {"Harbourton's own festival, on the last weekend of August: paper lanterns along every quay, a "
          "parade of "
          "boats and music until late."},
         {},
         nullptr,
         "festival",
         "Night Market on the Quay",
         nullptr,
         "festival august"},
    };
}

Image Cover() {
    Image image(240, 320);
    image.VerticalGradient(0, 200, {40, 90, 160}, {250, 190, 140});
    image.FillCircle(170, 176, 22, {255, 222, 160});
    image.VerticalGradient(200, 120, {30, 70, 120}, {8, 26, 54});
    for (int y = 206; y < 300; y += 7) // the sun's path on the water
        image.FillRect(170 - (y - 190) / 4, y, (y - 190) / 2, 2, {240, 190, 130});
    // The skyline: warehouses, the chapel on the hill, the lighthouse.
    const Rgb town{34, 38, 64};
    const int roofs[][3] = {{60, 170, 22},  {82, 160, 18},  {100, 176, 26}, {126, 150, 14},
                            {140, 166, 24}, {164, 182, 30}, {194, 158, 16}, {210, 172, 30}};
    for (const auto& r : roofs) {
        image.FillRect(r[0], r[1], r[2], 200 - r[1], town);
        image.FillTriangle(r[0], r[1], r[0] + r[2], r[1], r[0] + r[2] / 2, r[1] - 10, town);
    }
    image.FillRect(131, 132, 4, 20, town); // chapel spire
    image.FillTriangle(129, 132, 137, 132, 133, 120, town);
    image.FillRect(24, 120, 16, 80, {240, 240, 236});
    for (int y = 130; y < 200; y += 20)
        image.FillRect(24, y, 16, 8, {190, 40, 40});
    image.FillRect(22, 110, 20, 10, {250, 230, 120});
    image.FillTriangle(20, 110, 44, 110, 32, 98, {60, 60, 70});
    // Boats with sails.
    const int boats[][2] = {{70, 236}, {120, 262}, {190, 244}};
    for (const auto& b : boats) {
        image.FillRect(b[0] - 14, b[1], 28, 6, {120, 60, 30});
        image.FillTriangle(b[0], b[1] - 2, b[0], b[1] - 30, b[0] + 16, b[1] - 2, {250, 248, 240});
        image.FillTriangle(b[0] - 2, b[1] - 2, b[0] - 2, b[1] - 22, b[0] - 12, b[1] - 2, {230, 220, 200});
    }
    const char* title = "HARBOURTON";
    image.DrawText((240 - Image::TextWidth(title, 3)) / 2 + 1, 29, title, 3, {20, 30, 60});
    image.DrawText((240 - Image::TextWidth(title, 3)) / 2, 28, title, 3, {255, 255, 255});
    const char* subtitle = "CITY GUIDE";
    image.DrawText((240 - Image::TextWidth(subtitle, 2)) / 2, 60, subtitle, 2, {255, 240, 210});
    return image;
}

Image TitleBanner() {
    Image image(240, 40);
    image.HorizontalGradient(0, 240, {31, 78, 121}, {70, 140, 190});
    for (int x = 0; x < 240; x += 12)
        image.FillCircle(x + 6, 40, 5, {230, 240, 250});
    image.FillRect(12, 8, 6, 24, {250, 250, 250});
    image.FillRect(12, 14, 6, 4, {200, 40, 40});
    image.FillRect(12, 24, 6, 4, {200, 40, 40});
    image.FillTriangle(10, 8, 20, 8, 15, 2, {250, 230, 120});
    image.DrawText(28, 10, "HARBOURTON", 2, {255, 255, 255});
    image.DrawText(152, 14, "CITY GUIDE", 1, {255, 230, 180});
    return image;
}

Image Lighthouse() {
    Image image(120, 90);
    image.VerticalGradient(0, 60, {120, 170, 220}, {200, 225, 240});
    image.VerticalGradient(60, 30, {40, 90, 140}, {20, 50, 90});
    image.FillTriangle(30, 70, 90, 70, 60, 58, {90, 80, 70}); // the point
    image.FillRect(54, 18, 12, 46, {245, 245, 240});
    image.FillRect(54, 30, 12, 6, {190, 40, 40});
    image.FillRect(54, 48, 12, 6, {190, 40, 40});
    image.FillRect(52, 10, 16, 8, {255, 225, 110});
    image.FillTriangle(50, 10, 70, 10, 60, 2, {50, 50, 60});
    return image;
}

Image OldPhoto() {
    Image image(120, 80, {200, 190, 170});
    image.FillRect(0, 50, 120, 30, {110, 105, 95});
    for (int x = 4; x < 120; x += 28) {
        image.FillRect(x, 22, 22, 28, {80, 75, 70});
        image.FillTriangle(x, 22, x + 22, 22, x + 11, 12, {80, 75, 70});
    }
    image.FillRect(40, 4, 2, 46, {60, 55, 50}); // a mast
    image.FillTriangle(42, 6, 42, 40, 62, 40, {225, 220, 205});
    return image;
}

Image Boat() {
    Image image(96, 64, {170, 210, 240});
    image.FillRect(0, 44, 96, 20, {30, 90, 160});
    image.FillRect(14, 34, 68, 12, {250, 210, 30});
    image.FillTriangle(14, 34, 14, 46, 4, 34, {250, 210, 30});
    image.FillRect(30, 22, 34, 12, {255, 255, 255});
    for (int x = 34; x < 62; x += 8)
        image.FillRect(x, 25, 5, 5, {30, 60, 110});
    image.FillRect(50, 12, 6, 10, {200, 30, 30});
    return image;
}

Image Map() {
    Image image(100, 70, {0, 128, 128});
    image.FillRect(0, 0, 100, 34, {192, 192, 192});
    image.FillTriangle(0, 34, 40, 34, 0, 60, {192, 192, 192});
    image.FillRect(20, 10, 60, 3, {255, 255, 255});
    image.FillRect(48, 0, 3, 34, {255, 255, 255});
    image.FillCircle(49, 11, 4, {255, 0, 0});
    image.FillRect(70, 44, 16, 3, {255, 255, 0}); // ferry route
    return image;
}

Image Cross() {
    Image image(32, 32);
    image.FillRect(12, 4, 8, 24, {0, 0, 0});
    image.FillRect(4, 12, 24, 8, {0, 0, 0});
    return image;
}

Image Cup() {
    Image image(48, 48, {250, 244, 232});
    image.FillCircle(24, 40, 16, {230, 225, 215}); // saucer
    image.FillRect(12, 18, 22, 20, {255, 255, 255});
    image.FillCircle(36, 27, 5, {255, 255, 255});
    image.FillCircle(36, 27, 2, {250, 244, 232});
    image.FillRect(14, 18, 18, 4, {110, 70, 40});
    for (int i = 0; i < 3; ++i)
        image.FillRect(16 + 6 * i, 6 + (i % 2) * 3, 2, 8, {200, 200, 200});
    return image;
}

} // namespace

PdbFile SampleGuide::Build() {
    ContentBuilder builder("HL_Harbourton");

    Records r;
    for (const CategoryDef& c : kCategories) {
        std::uint16_t parent = c.parent ? r.categories.at(c.parent) : kNone;
        r.categories[c.key] = builder.AddCategory(parent, c.title, c.kind);
        r.categoryTitles[c.key] = c.title;
    }

    // Entries in the order a reader meets them going down the categories,
    // as the source builder numbers them.
    const std::vector<Venue> venues = Venues();
    const std::vector<std::string> terms = GlossaryTerms();
    auto addEntries = [&](const std::string& leaf) {
        for (const Venue& v : venues)
            if (v.leaf == leaf)
                r.entries[v.name] = builder.AddEntry(r.categories.at(leaf), v.name);
        if (leaf == "history")
            r.entries[kStoryTitle] = builder.AddEntry(r.categories.at(leaf), kStoryTitle);
        if (leaf == "words")
            for (const std::string& term : terms)
                r.entries[term] = builder.AddEntry(r.categories.at(leaf), term);
    };
    std::function<void(std::string_view)> goDown = [&](std::string_view parent) {
        for (const CategoryDef& c : kCategories)
            if ((c.parent ? c.parent : "") == parent) {
                if (c.kind == Kind::LeafCategory)
                    addEntries(c.key);
                else
                    goDown(c.key);
            }
    };
    goDown("");

    std::map<std::string, std::string> noteLabels;
    for (const Footnote& f : kFootnotes) {
        r.notes[f.key] = builder.AddRecord(Kind::PlainText, PlainTextRecord(f.text));
        noteLabels[f.key] = f.label;
    }

    // Pictures in the order the entries first show them, then the cover and
    // the title picture, as the source builder numbers them.
    r.pictures["cup"] = builder.AddRecord(Kind::JpegImage, EncodeBmp(Cup(), {32, BmpRows::BottomUp, {}}));
    r.pictures["oldphoto"] = builder.AddRecord(Kind::JpegImage, EncodeJpeg(OldPhoto(), JpegColour::Grey));
    r.pictures["lighthouse"] = builder.AddRecord(Kind::JpegImage, EncodeJpeg(Lighthouse()));
    r.pictures["panorama"] = builder.AddRecord(Kind::JpegImage, EncodeJpeg(Panorama()));
    r.pictures["fire"] = builder.AddRecord(Kind::JpegImage, EncodeJpeg(FireMorning(), JpegColour::Grey));
    r.pictures["boat"] = builder.AddRecord(Kind::JpegImage, EncodeBmp(Boat(), {8, BmpRows::BottomUp, {}}));
    r.pictures["cross"] = builder.AddRecord(Kind::JpegImage, EncodeBmp(Cross(), {1, BmpRows::BottomUp, {}}));
    r.pictures["map"] = builder.AddRecord(Kind::JpegImage, EncodeBmp(Map(), {4, BmpRows::TopDown, {}}));
    std::uint16_t cover = builder.AddRecord(Kind::JpegImage, EncodeJpeg(Cover(), JpegColour::Rgb, 90));
    std::uint16_t banner =
        builder.AddRecord(Kind::JpegImage, EncodeBmp(TitleBanner(), {24, BmpRows::BottomUp, {}}));
    // The font table is no content record of its own kind; 0 keeps every
    // record walk from taking it for one.
    std::uint16_t fontTable = builder.AddRawRecord(0, FontTableRecord(Fonts()));

    for (const Venue& v : venues) {
        Markup m;
        m.Add(Paragraph().Center().Font(Title).Text(v.name));
        if (v.picture)
            m.Add(Paragraph().Center().Picture(r.pictures.at(v.picture)));
        if (v.address && *v.address) {
            Paragraph address;
            address.Font(Small).Color(kGrey.r, kGrey.g, kGrey.b);
            std::string text = v.address;
            for (std::size_t start = 0;;) {
                std::size_t nl = text.find('\n', start);
                address.Text(text.substr(start, nl - start));
                if (nl == std::string::npos)
                    break;
                address.LineBreak();
                start = nl + 1;
            }
            m.Add(address);
        }
        for (std::size_t i = 0; i < v.prose.size(); ++i) {
            Paragraph p;
            p.Font(Body).Text(v.prose[i]);
            if (std::string(v.leaf) == "health")
                p.Color(kWarning.r, kWarning.g, kWarning.b);
            m.Add(p);
        }
        if (std::string(v.name) == "M\xC3\xBC"
                                   "ller's Konditorei")
            // Shown with a single-byte font, where 0xFC and 0xDF are one character each.
            m.Add(Paragraph().Center().Font(SingleByte).Text("Gr\xFC\xDF Gott! Kaffee und Kuchen."));
        if (std::string(v.name) == "The Drowned Lantern" || std::string(v.name) == "Lantern Festival")
            m.Add(Paragraph().Event().Font(Label).Text("Tap here for this week's programme"));
        if (!v.hours.empty()) {
            m.Add(
                Paragraph().Font(Label).Color(kHarbourBlue.r, kHarbourBlue.g, kHarbourBlue.b).Text("Hours"));
            for (const auto& [days, times] : v.hours) {
                m.Add(Paragraph().Font(Table).Text(days));
                m.Add(Paragraph().ContinueRow().Column(96).Font(Table).Text(times));
            }
        }
        if (v.phone) {
            m.Add(Paragraph().Font(Label).Text("Phone"));
            m.Add(Paragraph().ContinueRow().Column(64).Font(Body).Phone(v.phone));
        }
        if (v.web) {
            m.Add(Paragraph().Font(Label).Text("Web"));
            m.Add(Paragraph().ContinueRow().Column(64).Font(Body).Web(v.web));
        }
        if (v.email) {
            m.Add(Paragraph().Font(Label).Text("E-mail"));
            m.Add(Paragraph().ContinueRow().Column(64).Font(Body).Email(v.email));
        }
        if (v.price)
            m.Add(Paragraph().Right().Font(Label).Text(v.price));
        if (v.footnote) {
            m.Add(Paragraph().Font(Note).Text("Good to know: "));
            m.Add(Paragraph()
                      .ContinueRow()
                      .Font(Note)
                      .Lookup(r.notes.at(v.footnote))
                      .Text(noteLabels.at(v.footnote)));
        }
        if (std::string(v.name) == "Guided Walks")
            // A lookup may also show a whole entry in the pop-up.
            m.Add(Paragraph()
                      .Font(Note)
                      .RecordLink(RecordLinkKind::LookupToo, r.entries.at("Visitor Centre"))
                      .Text("Where to meet"));
        if (v.seeAlso) {
            m.Add(Paragraph().Font(Body).Text("See also: "));
            m.Add(Paragraph().ContinueRow().Font(Body).JumpRecord(r.entries.at(v.seeAlso)).Text(v.seeAlso));
        }
        AddCategoryLink(m, r, v.leaf);
        if (v.keywords)
            m.Add(Paragraph().Hidden().Text(v.keywords));
        builder.SetEntryBody(r.entries.at(v.name), m.Count(), m.Bytes());
    }
    const Markup story = HarbourStory(r);
    builder.SetEntryBody(r.entries.at(kStoryTitle), story.Count(), story.Bytes());
    for (const std::string& term : terms) {
        const Markup m = GlossaryEntry(term, r);
        builder.SetEntryBody(r.entries.at(term), m.Count(), m.Bytes());
    }

    builder.appInfo.formatVersion = 5;
    builder.appInfo.dbVersion = 105;
    builder.appInfo.dbType = 2;
    builder.appInfo.titleLine1 = "Harbourton";
    builder.appInfo.titleLine2 = "City Guide \xE2\x80\x93 Caf\xC3\xA9s, Sights & Stays";
    builder.appInfo.about =
        "A guide to the harbour city of Harbourton: where to eat, what to see, where to stay "
        "and how to get around.\n\xC2\xA9 Harbor Lane Guides. Every place in this guide is "
        "fictional.";
    builder.appInfo.groupLabel = "Harbor Lane Guides";
    builder.appInfo.groupOrder = 10;
    builder.appInfo.titleImage = banner;
    builder.appInfo.coverImage = cover;
    builder.appInfo.fontTable = fontTable;
    return builder.Build();
}

} // namespace authoring
