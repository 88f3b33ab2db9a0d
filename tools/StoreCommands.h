// The store's subcommands as functions from a database (or the environment)
// to the JSON document they print, so that tests compare documents.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

class CPdbFile;

namespace tools {

// Exit codes of the tool.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// The name of an Open result ("Ok" ... "ViewError").
const char* OpenResultName(int result);

// The document of an Open that failed: {"open":n,"result":name,"file":path,
// "reason":why}, the reason the system's text for its error, or what the
// store refused.
nlohmann::json OpenFailureJson(const CPdbFile& db, int result, const std::string& file);

// For a database whose file another program changed while it was read (cut
// short, written, moved or deleted; CPdbFile::VerifyUnchanged): what was read
// is not printed, the document is {"error":...,"file":...}, the message goes
// to the error stream too, and exitCode becomes kExitFailed.
nlohmann::json ChangedWhileReadJson(const std::string& file, int& exitCode);

// Each sets exitCode to kExitOk, or kExitFailed when the file does not open
// (the document is then OpenFailureJson's).
nlohmann::json InfoJson(const std::u16string& path, int& exitCode);
nlohmann::json TreeJson(const std::u16string& path, int& exitCode);
nlohmann::json IndexJson(const std::u16string& path, int& exitCode);
nlohmann::json CatalogueJson();

} // namespace tools
