// The guide source's text forms on arbitrary text: an entry body and a note
// are read without a crash, and what is read prints as text that reads back
// to the same paragraphs and bytes. The first byte picks the character sets
// of fonts 0 and 1.
#include "authoring/SourceMarkup.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    authoring::Source source;
    source.manifest.fonts = std::vector<authoring::FontEntry>(2);
    (*source.manifest.fonts)[0].charSet = data[0] & 1 ? 2 : 0;
    (*source.manifest.fonts)[1].charSet = data[0] & 2 ? 2 : 0;
    const authoring::FontCharsets charsets(source);
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (authoring::FirstBadUtf8(text) != std::string_view::npos)
        return 0; // the reader refuses such a file before it parses it

    std::vector<authoring::MarkupProblem> problems;
    std::vector<authoring::SourceParagraph> paragraphs =
        authoring::ParseEntryBody(text, 1, charsets, problems);
    if (problems.empty()) {
        const std::string printed = authoring::PrintEntryBody(paragraphs, charsets);
        std::vector<authoring::SourceParagraph> again =
            authoring::ParseEntryBody(printed, 1, charsets, problems);
        for (auto* list : {&paragraphs, &again})
            for (authoring::SourceParagraph& p : *list)
                p.line = 0;
        if (!problems.empty() || again != paragraphs)
            std::abort();
    }

    problems.clear();
    const authoring::Bytes note = authoring::ParseNoteText(text, 1, charsets.Of(0), problems);
    if (problems.empty()) {
        const std::string printed = authoring::PrintNoteText(note, charsets.Of(0));
        if (authoring::ParseNoteText(printed, 1, charsets.Of(0), problems) != note || !problems.empty())
            std::abort();
    }
    return 0;
}
