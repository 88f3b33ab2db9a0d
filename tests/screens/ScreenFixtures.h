// The screens' databases, for the screens' tests and for every test that
// runs the tools over the kinds of database the tests write.
#pragma once

#include "authoring/PdbWriter.h"

namespace screen_fixtures {

// Cities (1) > Harbourton (1) > Old Town (2) > two entries; Cities >
// Harbourton > Docks (2) > one entry; Parks (2) > one entry; Museums (1) >
// Art (2) > two entries. Record numbers in the comments.
struct Tree {
    authoring::PdbFile db;
    std::uint16_t cities, harbourton, oldTown, docks, parks, museums, art, dockEntry;
};

inline Tree Deep() {
    Tree t;
    authoring::ContentBuilder b("HL_Deep");
    t.cities = b.AddCategory(authoring::kNone, "Cities", authoring::Kind::Category);
    t.parks = b.AddCategory(authoring::kNone, "Parks");
    t.museums = b.AddCategory(authoring::kNone, "Museums", authoring::Kind::Category);
    t.harbourton = b.AddCategory(t.cities, "Harbourton", authoring::Kind::Category);
    t.oldTown = b.AddCategory(t.harbourton, "Old Town");
    t.docks = b.AddCategory(t.harbourton, "Docks");
    t.art = b.AddCategory(t.museums, "Art");
    b.AddEntry(t.oldTown, "Clock Tower");
    b.AddEntry(t.oldTown, "Guild Hall");
    t.dockEntry = b.AddEntry(t.docks, "Ferry Pier");
    b.AddEntry(t.parks, "Lighthouse Park");
    b.AddEntry(t.art, "Gallery");
    b.AddEntry(t.art, "Print Room");
    t.db = b.Build();
    return t;
}

// Two categories that name each other as parent.
inline authoring::PdbFile ParentLoop() {
    using authoring::kNone;
    authoring::PdbFile db;
    db.name = "HL_Loop";
    db.appInfo = authoring::AppInfo{}.Build();
    db.records = {
        {1, authoring::CategoryRecord(1, kNone, 2, "Round")},
        {2, authoring::CategoryRecord(0, kNone, 3, "About")},
        {2, authoring::CategoryRecord(1, kNone, 3, "Leaf")},
        {3, authoring::EntryRecord(2, kNone, "Entry", 0, {})},
    };
    return db;
}

} // namespace screen_fixtures
