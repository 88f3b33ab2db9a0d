// The static web site of a guide, written into an empty folder: the Home
// page (title lines, title picture, subjects), a page per category and per
// entry, the Index, a page per footnote, the pictures as PNG or JPEG files,
// one style sheet and an optional search over an index the site carries.
// Pages read without any script, from the file system or a web server.
//
// Entries are shown from the content engine's glyph tree, as the viewer
// builds it, never from a second reading of their bytes: rows, flows with
// their alignment and columns, characters in their fonts and colours,
// pictures and links. Outward links carry the address the viewer would open
// (Glyph::LinkHandler::OpenedAddress); one it refuses is plain text.
//
// The database is hostile: every read goes through the store's bounded
// accessors, chains and parent climbs are bounded, and a budget bounds the
// lists that damaged files could make share or loop their chains. File
// names come from record indices only. User-interface thread only: it uses
// the process-wide font table and character cache.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class CPdbFile;
class ContentModel;
class Picture;

namespace Glyph {
class Glyph;
class Image;
class Link;
} // namespace Glyph

namespace tools {

class SiteWriter {
public:
    // Called after every page: pages written and pages known so far (the
    // footnote pages are found while the entries are written).
    using Progress = std::function<void(std::size_t done, std::size_t total)>;

    struct Counts {
        std::size_t categories = 0;
        std::size_t entries = 0;
        std::size_t notes = 0;
        std::size_t pictures = 0;
    };

    // The file that marks a folder as written by an export.
    static constexpr const char* kManifest = "quillora-export.json";

    SiteWriter(const CPdbFile& db, std::filesystem::path folder);
    ~SiteWriter();
    SiteWriter(const SiteWriter&) = delete;
    SiteWriter& operator=(const SiteWriter&) = delete;

    void SetProgress(Progress progress) { this->progress = std::move(progress); }

    // Writes every file into the folder, which exists. False when a file
    // cannot be written; Error() says which.
    bool Write();
    const std::string& Error() const { return error; }
    const Counts& GetCounts() const { return counts; }
    // What could not be shown (pictures that do not decode), once per record.
    const std::vector<std::string>& Warnings() const { return warnings; }

private:
    struct PictureFile {
        std::string name; // relative to the folder; empty: nothing to show
        int width = 0;
        int height = 0;
    };
    struct EntryPlace {
        std::uint32_t category = 0xFFFFFFFFu;
        std::uint32_t previous = 0xFFFFFFFFu;
        std::uint32_t next = 0xFFFFFFFFu;
    };

    void ScanRecords();
    bool WriteCategoryPages();
    bool WriteEntryPages();
    bool WriteNotePages();
    bool WriteHome();
    bool WriteIndexPage();
    bool WriteSearch();
    bool WriteStyle();
    bool WriteManifest();

    // The page that shows a record when a link or a list names it; empty
    // when there is none.
    std::string CategoryHref(std::uint32_t record) const;
    std::string EntryHref(std::uint32_t record) const;
    std::string NoteHref(std::uint32_t record);
    std::string ListHref(std::uint32_t record);
    std::string LinkHref(const Glyph::Link* link);

    std::string Title(std::uint32_t record) const;
    std::vector<std::uint32_t> CategoryPath(std::uint32_t category) const;
    std::string Crumbs(const std::vector<std::uint32_t>& categories, const std::string& current) const;
    std::string ListItems(const std::vector<std::uint32_t>& records);
    std::string Page(const std::string& title, const std::string& crumbs, const std::string& main,
                     bool script = false) const;

    // The record's glyph tree as HTML; its visible text for the search.
    bool BuildContent(std::uint32_t record, std::string& html, std::string* text);
    std::string ContentHtml(ContentModel& model, std::string* text);
    std::string FlowHtml(ContentModel& model, const Glyph::Glyph* flow, std::string* text,
                         const std::string& style);
    std::string ImageHtml(ContentModel& model, const Glyph::Image* image);
    const PictureFile& RecordPicture(std::uint32_t record, const Glyph::Image* image, const Picture* picture);

    bool WriteFile(const std::string& name, std::string_view bytes);
    void PageDone();

    const CPdbFile& db;
    std::filesystem::path folder;
    Progress progress;
    std::string error;
    Counts counts;
    std::vector<std::string> warnings;

    std::vector<std::uint8_t> kinds; // by record index
    std::map<const std::uint8_t*, std::uint32_t> pictureRecords;
    std::set<std::uint32_t> warned;
    std::uint32_t decoding = 0xFFFFFFFFu; // the picture record being decoded
    std::map<std::uint32_t, EntryPlace> places;
    std::map<std::uint32_t, PictureFile> pictures;
    std::set<std::uint32_t> notes;           // footnote pages asked for
    std::vector<std::uint32_t> pendingNotes; // ... and not written yet
    std::map<std::uint32_t, std::string> noteLabels;
    std::string searchIndex; // JSON array items, comma-separated
    std::string guideName;
    std::size_t pagesDone = 0;
    std::size_t pagesKnown = 0;
    std::size_t listBudget = 0;

    struct Engine;
    std::unique_ptr<Engine> engine;
};

} // namespace tools
