// Finding the databases on this machine and building the catalogue: the
// device root, the program's folders (program files, or the registry's
// "TopDir" when none is known, then the same folders under every shared data
// folder), the documents folder and every storage card, each through
// plat::paths so tests can point them elsewhere. Every
// candidate "HL_*.PDB" (any case) is probed by opening it; the ones that open
// are listed with copies of their names, never pointers into a mapping.
// Folders are never entered twice along one path, so links that loop end.
//
// The catalogue is kept between calls: every folder scanned, and every folder
// on the way to one, is watched (plat::FolderWatch) from just before it is
// read, and while nothing that matters has changed in any of them Discover
// gives the kept catalogue without reading a folder. Any change, or other
// folders to scan, and everything is scanned again. A folder that cannot be
// watched is read every time, and a candidate that did not open is opened
// again every time (showing its box again), so the catalogue and the boxes
// are always those of a fresh scan.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DatabaseInfo {
    std::u16string path;
    std::u16string displayName;
    std::u16string groupLabel;
    std::uint16_t groupOrder = 0;
};

enum class Subfolders { Skip, Scan };

// Empties the catalogue, scans every folder and sorts by group order, then
// by display name in UTF-16 code units.
void Discover(std::vector<DatabaseInfo>& catalogue);

// Databases opened by name for this run (the viewer's FILE, wherever it
// lies): Discover lists each after everything it found and sorted, in the
// order added, unless a scanned folder holds the same file or it is no
// longer a file. Adding a file already added changes nothing.
void AddNamedDatabase(const DatabaseInfo& info);
void ForgetNamedDatabases();
// The display name of a file opened by name: "x" for a candidate name
// "HL_x.PDB", as discovery names it; otherwise the name without its last
// extension.
std::u16string NamedDisplayName(std::u16string_view fileName);
// What the last Discover read: folders listed and candidates opened.
struct DiscoveryCounts {
    std::size_t folders = 0;
    std::size_t probes = 0;
};
DiscoveryCounts LastDiscoveryCounts();

// Adds the databases of `folder` (a host path ending with '/') and, when
// asked, of its subfolders.
void ScanFolder(std::vector<DatabaseInfo>& catalogue, const std::u16string& folder, Subfolders subfolders);

// A file name of at least 7 characters beginning "HL_" and ending ".PDB",
// both without regard to case.
bool IsCandidateName(std::u16string_view name);

// Group order first, then the display name.
bool CatalogueBefore(const DatabaseInfo& a, const DatabaseInfo& b);
