#include "controls/BitmapCtrl.h"

#include "content/Report.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Dc.h"
#include "platform/gfx/Draw.h"
#include "platform/gfx/TextOut.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/MessageBox.h"
#include "platform/ui/Paint.h"
#include "store/PdbFile.h"

#include <cstring>

using namespace plat;

void CBitmapCtrl::LoadRecordPicture(const CPdbFile& database, std::uint32_t index) {
    picture.Release();
    std::uint8_t kind = 0;
    std::uint32_t size = 0;
    const std::uint8_t* record = database.GetRecord(index, &kind, &size);
    if (record && kind == RecordKind::JpegImage)
        picture.Decode(record, size);
}

void CBitmapCtrl::Paint(Hwnd hwnd) {
    PAINTSTRUCT ps;
    const Hdc dc = BeginPaint(hwnd, &ps);
    if (!dc)
        return;
    RECT client;
    GetClientRect(hwnd, &client);
    const COLORREF oldBk = SetBkColor(dc, RGB(255, 255, 255));
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &client, u"", 0, nullptr);
    SetBkColor(dc, oldBk);
    if (!picture.Empty()) {
        const Hdc mem = CreateCompatibleDC(dc);
        if (!mem) {
            content::ReportFailure(
                {content::Failure::SystemCall, GetLastError(), u"CBitmapCtrl::CreateCompatibleDC"});
            EndPaint(hwnd, &ps);
            return;
        }
        void* bits = nullptr;
        const Hbitmap section = CreateDIBSection(dc, picture.Info(), DIB_RGB_COLORS, &bits, nullptr, 0);
        if (section && bits) {
            std::memcpy(bits, picture.Bits(), picture.BitsSize());
            const Hgdiobj old = SelectObject(mem, section);
            const int w = picture.Width(), h = picture.Height();
            const int cw = client.right, ch = client.bottom;
            if (cw >= w && ch >= h) {
                BitBlt(dc, (cw - w) / 2, (ch - h) / 2, w, h, mem, 0, 0, SRCCOPY);
            } else {
                int dw = w, dh = h;
                if (cw < w) {
                    dw = cw;
                    dh = int((double(cw) / double(w)) * double(h));
                }
                if (ch < dh) {
                    dh = ch;
                    dw = int((double(ch) / double(h)) * double(w));
                }
                if (dw > 0 && dh > 0)
                    StretchBlt(dc, (cw - dw) / 2, (ch - dh) / 2, dw, dh, mem, 0, 0, w, h, SRCCOPY);
            }
            SelectObject(mem, old);
        }
        if (section)
            DeleteObject(section);
        DeleteDC(mem);
    }
    EndPaint(hwnd, &ps);
}

BOOL CBitmapCtrl::ProcessWindowMessage(Hwnd hwnd, UINT message, WPARAM wParam, LPARAM, LRESULT& result) {
    switch (message) {
    case WM_PAINT:
        Paint(hwnd);
        result = 0;
        return TRUE;
    case WM_KEYDOWN:
        if (wParam == VK_RETURN || (wParam >= VK_LEFT && wParam <= VK_DOWN)) {
            PostMessageW(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(WORD(IDOK), 0), 0);
            result = 0;
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}
