// The one entry point through which the program asks the user something.
// Whoever presents boxes (the window system's modal box, a test's responder,
// the tool's script) installs a presenter; with none installed the box is
// printed to standard error and answered with its default button, which is
// what tools and headless runs without a responder get.
#pragma once

#include <functional>
#include <string_view>

#include "platform/Types.h"

namespace plat {

inline constexpr UINT MB_OK = 0x00;
inline constexpr UINT MB_OKCANCEL = 0x01;
inline constexpr UINT MB_ABORTRETRYIGNORE = 0x02;
inline constexpr UINT MB_YESNOCANCEL = 0x03;
inline constexpr UINT MB_YESNO = 0x04;
inline constexpr UINT MB_RETRYCANCEL = 0x05;
inline constexpr UINT MB_TYPEMASK = 0x0F;
inline constexpr UINT MB_ICONHAND = 0x10;
inline constexpr UINT MB_ICONSTOP = 0x10;
inline constexpr UINT MB_ICONERROR = 0x10;
inline constexpr UINT MB_ICONQUESTION = 0x20;
inline constexpr UINT MB_ICONEXCLAMATION = 0x30;
inline constexpr UINT MB_ICONWARNING = 0x30;
inline constexpr UINT MB_ICONINFORMATION = 0x40;
inline constexpr UINT MB_ICONMASK = 0xF0;
inline constexpr UINT MB_DEFBUTTON2 = 0x100;
inline constexpr UINT MB_DEFBUTTON3 = 0x200;
inline constexpr UINT MB_DEFMASK = 0xF00;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

struct MessageBoxRequest {
    Hwnd owner;
    std::u16string_view text;
    std::u16string_view caption;
    UINT flags = 0;
};

using MessageBoxPresenter = std::function<int(const MessageBoxRequest&)>;

// Installs a presenter and returns the one it replaces (empty for none).
MessageBoxPresenter SetMessageBoxPresenter(MessageBoxPresenter presenter);

int MessageBoxW(Hwnd owner, std::u16string_view text, std::u16string_view caption, UINT flags);

// The buttons a box of these flags shows, in order, and the answer that
// pressing its default button gives.
int DefaultMessageBoxAnswer(UINT flags);

// Prints the box to standard error as one line and returns the default answer.
int PrintMessageBox(const MessageBoxRequest& request);

} // namespace plat
