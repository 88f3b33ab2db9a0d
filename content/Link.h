// The links of a record's content. Each link kind knows what activating it
// does; the actions themselves are the LinkHandler's. A link lists the
// character glyphs that show it (not owned: the glyph tree owns them) and
// is owned by whoever holds the tree, together with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Glyph {

class Glyph;
class LinkHandler;

class Link {
public:
    explicit Link(LinkHandler* handler) : handler(handler) {}
    virtual ~Link() = default;
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    virtual void Activate() = 0;

    void AddGlyph(Glyph* glyph) { glyphs.push_back(glyph); }
    // None when i is not below the number of glyphs.
    Glyph* GetGlyph(std::size_t i) const { return i < glyphs.size() ? glyphs[i] : nullptr; }

    std::vector<Glyph*> glyphs;
    LinkHandler* handler;
};

// Asks "Would you like to call:" with the title and the number as written,
// then dials the number's dialling characters.
class PhoneLink : public Link {
public:
    PhoneLink(LinkHandler* handler, std::u16string number, std::u16string title)
        : Link(handler), title(std::move(title)), number(std::move(number)) {}
    void Activate() override;

    std::u16string title;
    std::u16string number; // as written
};

class URLLink : public Link {
public:
    URLLink(LinkHandler* handler, std::u16string address) : Link(handler), address(std::move(address)) {}
    void Activate() override;

    std::u16string address;
};

class EmailLink : public Link {
public:
    EmailLink(LinkHandler* handler, std::u16string address) : Link(handler), address(std::move(address)) {}
    void Activate() override;

    std::u16string address;
};

// The record links act without asking.
class LookupLink : public Link {
public:
    LookupLink(LinkHandler* handler, std::uint32_t record) : Link(handler), record(record) {}
    void Activate() override;

    std::uint32_t record;
};

class JumpRecordLink : public Link {
public:
    JumpRecordLink(LinkHandler* handler, std::uint32_t record) : Link(handler), record(record) {}
    void Activate() override;

    std::uint32_t record;
};

class JumpCategoryLink : public Link {
public:
    JumpCategoryLink(LinkHandler* handler, std::uint32_t record) : Link(handler), record(record) {}
    void Activate() override;

    std::uint32_t record;
};

// Coloured, focusable and tappable like the others, and does nothing.
class EventLink : public Link {
public:
    explicit EventLink(LinkHandler* handler) : Link(handler) {}
    void Activate() override {}
};

} // namespace Glyph
