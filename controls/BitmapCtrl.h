// A control that shows one picture: it takes over a static control of a
// dialog and paints the picture centred, or shrunk to fit with its
// proportions kept, on white. Enter and the arrow keys send IDOK to the
// dialog (the cover screen is dismissed that way).
#pragma once

#include "content/Picture.h"
#include "platform/ui/WindowImpl.h"

#include <cstdint>

class CPdbFile;

class CBitmapCtrl : public plat::CWindowImpl {
public:
    plat::BOOL ProcessWindowMessage(plat::Hwnd hwnd, plat::UINT message, plat::WPARAM wParam,
                                    plat::LPARAM lParam, plat::LRESULT& result) override;

    // Empties the picture, then decodes record `index` of the database when
    // it is an image record. Shown at the next paint.
    void LoadRecordPicture(const CPdbFile& database, std::uint32_t index);

    Picture picture;

private:
    void Paint(plat::Hwnd hwnd);
};
