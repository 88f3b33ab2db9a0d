// The glyph tree of a record's body. Every node is a Glyph::Glyph; leaves are
// characters and pictures, inner nodes are boxes that place their children.
// A glyph has no position of its own: every positional call receives the
// top-left corner its parent gives it. Coordinates are device pixels, x to
// the right and y downward; rectangles exclude their right and bottom edges.
//
// Ownership: a glyph owns every child that is not `shared` (shared children
// are characters of the CharacterCache). `link` never owns: links belong to
// whoever holds the tree. User-interface thread only.
#pragma once

#include "platform/gfx/GdiTypes.h"

#include <vector>

namespace Glyph {

class Link;

class Glyph {
public:
    explicit Glyph(int fixedX = 0);
    virtual ~Glyph();
    Glyph(const Glyph&) = delete;
    Glyph& operator=(const Glyph&) = delete;

    // Paints with the top-left corner at (x, y), limited to clip.
    virtual void Draw(plat::Hdc dc, int x, int y, const plat::RECT& clip) = 0;
    virtual plat::SIZE GetSize() = 0;
    // Prepares for an available width; by default every child gets the same width.
    virtual void Layout(int width);
    // The leaf under pt with this glyph placed at (x, y), or none.
    virtual Glyph* HitTest(int x, int y, plat::POINT pt) = 0;
    // The rectangle of the descendant target with this glyph at (x, y).
    virtual bool GetGlyphRect(const Glyph* target, int x, int y, plat::RECT& rect);
    // A space: aligned lines leave it out where it ends them.
    virtual bool Blank() const { return false; }

    // Appends at the end of children; the box owns it unless it is shared.
    void AddChild(Glyph* child);

    // True for a Glyph::Character: flows read a character's size and draw
    // it without a virtual call for each of their glyphs.
    bool IsCharacter() const { return isCharacter; }

    std::vector<Glyph*> children;
    bool shared = false;
    int fixedX = 0;         // column position within a row; 0 means none
    bool breakAfter = true; // a wrapped line may end after this glyph
    Link* link = nullptr;

protected:
    bool isCharacter = false;
};

} // namespace Glyph
