// The Options screen: the face of record content ("Database Default" keeps
// the database's own faces), a size adjustment for it, the largest number of
// search results and ClearType text. Done stores the choices in the settings
// and in the application's view font; Cancel stores nothing. The opening
// screen then applies them (its ApplyViewOptions). Modal, on the caller's
// stack.
//
// The labels' fonts are the program's own pixel sizes, which the template's
// units do not hold with the faces found here: each label gets the height of
// its text, a row moves down as far as the one above needs, and the number
// fields with their arrows move right of the longer of their labels.
//
// The size adjustment is shown in 96-dpi units and stored in device pixels.
// Besides the spinners' notifications, Done reads a number typed into a
// field, held to its spinner's range, so that typed text is never dropped.
#pragma once

#include "app/BaseDlg.h"
#include "controls/HLStatic.h"

#include <vector>

class COptionsDlg : public CBaseDlg {
public:
    COptionsDlg();
    ~COptionsDlg() override;

    plat::BOOL ProcessWindowMessage(plat::Hwnd hwnd, plat::UINT message, plat::WPARAM wParam,
                                    plat::LPARAM lParam, plat::LRESULT& result) override;

    // The spinners' ranges: the first is the lower limit, the arrow toward
    // the second moves toward it.
    static constexpr int kSizeLower = 10, kSizeUpper = -10;
    static constexpr int kResultsLower = 500, kResultsUpper = 1;

    plat::Hwnd separator;
    CHLStatic title;
    CHLStatic fontLabel;
    CHLStatic sizeLabel;
    CHLStatic resultsLabel;
    plat::Hwnd sizeSpin, sizeField, resultsSpin, resultsField, fontList, clearType, fontSpin;
    // The device's font families, sorted by face name; item i of the list
    // (i >= 1) is faces[i - 1].
    std::vector<plat::LOGFONTW> faces;
    int sizeAdjustment = 0;
    int maxResults = 0;

private:
    void OnInitDialog();
    void MakeRoomForLabels();
    void FillFontList();
    void OnSpinner(plat::WPARAM wParam, plat::LPARAM lParam);
    void Done(plat::UINT command);
};
