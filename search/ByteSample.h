// A sample of the bytes a search will scan, for the matcher's choice of
// probe bytes (RecordMatch): pieces of entry records spread over the whole
// database, so that a database whose text is not English (Greek, where every
// second byte is a lead byte; markup-heavy entries) is scanned by its own
// rare bytes.
#pragma once

#include "search/RecordMatch.h"

class CPdbFile;

// Counts of at most 64 KB of entry bytes: 16 pieces of up to 4 KB, each from
// consecutive entries starting at evenly spaced record indices. All zero when
// the database has no entry bytes.
ByteCounts SampleEntryBytes(const CPdbFile& database);
