// A picture as a packed device-independent bitmap: a header block
// (BITMAPINFOHEADER and its colour table) and a block of pixel rows. It is
// decoded from an image record (a BMP file image or a JPEG) or made from a
// platform bitmap, and scaled to the screen's resolution.
//
// Image records are hostile: a header that promises more than its bytes
// hold, a size that is not positive, a colour table past the data or bits
// above 64 MiB are refused before anything is allocated, and the picture
// keeps what it held. JPEG decoding keeps its error state on the stack, but
// shows a message box, so it belongs to the user-interface thread.
#pragma once

#include "platform/gfx/GdiTypes.h"

#include <cstddef>
#include <cstdint>

inline constexpr std::uint64_t kMaxPictureBits = std::uint64_t(64) << 20;

class Picture {
public:
    Picture() = default;
    ~Picture() { Release(); }
    Picture(const Picture& other);
    Picture& operator=(const Picture& other);

    void Release();

    // BMP ("BM") or JPEG (FF D8) by the first two bytes; false otherwise.
    bool Decode(const plat::BYTE* bytes, std::size_t size);
    bool LoadBmp(const plat::BYTE* bytes, std::size_t size);
    // Any failure shows "Couldn't read JPEG image from database.\n\n" and
    // the decoder's message, once, and leaves the picture as it was.
    bool LoadJpeg(const plat::BYTE* bytes, std::size_t size);
    // A 24-bit picture of the bitmap's pixels, scaled to the screen.
    bool FromBitmap(plat::Hbitmap bitmap);
    // A DIB section holding a copy of the bits; the caller owns it. Null when
    // the picture is empty or the section cannot be made.
    plat::Hbitmap MakeDibSection() const;

    // Scales from 96 dpi to the screen (nearest neighbour) when the width changes.
    void FitToScreen();
    // Resamples to w x |h|; the sign of h gives the row order of the new
    // header. False (picture unchanged) for sizes <= 0 or bits above 64 MiB.
    bool Resize(int w, int h);

    bool Empty() const { return bits == nullptr; }
    const plat::BITMAPINFOHEADER* Header() const { return header; }
    const plat::BITMAPINFO* Info() const { return reinterpret_cast<const plat::BITMAPINFO*>(header); }
    const plat::BYTE* Bits() const { return bits; }
    std::size_t HeaderSize() const;
    std::size_t BitsSize() const;
    std::size_t Stride() const;
    int Width() const { return header ? header->biWidth : 0; }
    int Height() const; // always positive
    bool TopDown() const { return header && header->biHeight < 0; }

private:
    // Frees the blocks it owns and takes the new ones.
    void Take(plat::BITMAPINFOHEADER* newHeader, plat::BYTE* newBits);

    plat::BITMAPINFOHEADER* header = nullptr;
    plat::BYTE* bits = nullptr;
    bool owns = true;
};
