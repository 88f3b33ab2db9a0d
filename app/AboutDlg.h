// The About dialog: the program's name, version and legal notice from its
// version resource, and for the open database its name and version, its type
// and its about text. "Legal" and a tap on the logo open a second About
// dialog in its legal form, which shows only the legal terms. Two hidden
// five-key codes may be typed on any About dialog: 41396 switches whether
// Home's OK ends the program ("ExitEnabled"), 53180 shows the device
// identifier. Modal, on the caller's stack.
#pragma once

#include "app/BaseDlg.h"
#include "controls/HLStatic.h"

#include <string>

class CAboutDlg : public CBaseDlg {
public:
    enum class Form { Normal, Legal };

    explicit CAboutDlg(Form form = Form::Normal);
    ~CAboutDlg() override;

    plat::BOOL ProcessWindowMessage(plat::Hwnd hwnd, plat::UINT message, plat::WPARAM wParam,
                                    plat::LPARAM lParam, plat::LRESULT& result) override;

    // The last keys typed on any About dialog of this process (at most five),
    // as characters of their virtual-key codes.
    static std::u16string& KeyBuffer();

    CHLStatic versionText;
    CHLStatic legalNotice;
    CHLStatic aboutText;
    plat::Hwnd legalBox;
    plat::Hwnd logo;
    CHLStatic databaseLine;
    CHLStatic productName;
    CHLStatic exitMessage;
    const bool legalForm;

private:
    void OnInitDialog();
    void ShowLegalTerms();
    void ShowProgramAndDatabase();
    void GiveTheAboutTextTheRoom();
    void OnKey(plat::UINT key);
    void ShowDeviceIdentifier();
};
