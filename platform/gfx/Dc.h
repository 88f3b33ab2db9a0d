// Device contexts: where drawing goes (a surface rectangle of the window
// system, a memory context's selected bitmap, or the screen), with an
// origin, a clip made of rectangles and the selected drawing objects.
//
// Three kinds exist: the screen context (GetDC of no window), memory
// contexts (CreateCompatibleDC, drawing into their selected bitmap) and
// surface contexts that the window system makes for a window
// (CreateSurfaceDC). Coordinates given to drawing calls are the context's;
// the origin maps them onto the target. Everything here belongs to the
// user-interface thread. Every creating call can fail: it returns a null
// handle and sets the last error.
#pragma once

#include "platform/gfx/GdiTypes.h"
#include "platform/gfx/Surface.h"

#include <functional>
#include <vector>

namespace plat {

inline constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;
inline constexpr int ERROR_REGION = 0; // GetClipBox: failure
inline constexpr int NULLREGION = 1;
inline constexpr int SIMPLEREGION = 2;
inline constexpr int COMPLEXREGION = 3;

// The screen context for no window; for a window, whatever the window
// system's provider answers (null with ERROR_INVALID_WINDOW_HANDLE when none
// is installed). GetWindowDC of no window is the screen context too.
Hdc GetDC(Hwnd hwnd);
Hdc GetWindowDC(Hwnd hwnd);
// 1 when released; the handle is refused afterwards.
int ReleaseDC(Hwnd hwnd, Hdc dc);

// The window system installs this to answer GetDC/GetWindowDC of a window;
// it makes the context with CreateSurfaceDC. Returns the previous provider.
enum class WindowDcKind { Client, Window };
using WindowDcProvider = std::function<Hdc(Hwnd, WindowDcKind)>;
WindowDcProvider SetWindowDcProvider(WindowDcProvider provider);

// What the screen context draws on: the window system's frame, when it has
// one; otherwise a private 1x1 surface (measuring and making compatible
// objects need no real pixels). The surface must outlive its use.
void SetScreenSurface(Surface* surface);

// A context drawing on `surface`: point (0, 0) of the context is `origin` of
// the surface, and only pixels inside the rectangles of `clip` (surface
// coordinates) are touched; an empty clip draws nothing. The surface must
// outlive the context. Released with ReleaseDC or DeleteDC.
Hdc CreateSurfaceDC(Surface& surface, POINT origin, const std::vector<RECT>& clip);

// A memory context with a 1x1 bitmap selected; `dc` may be null (the screen).
Hdc CreateCompatibleDC(Hdc dc);
BOOL DeleteDC(Hdc dc);

// HORZRES, VERTRES, LOGPIXELSX, LOGPIXELSY from the screen profile,
// BITSPIXEL 32, PLANES 1; 0 for other indices or a refused context.
int GetDeviceCaps(Hdc dc, int index);

// Selects a font, bitmap, brush or pen and returns the object of that kind
// it replaced; null (ERROR_INVALID_HANDLE) for a refused context or object.
// A bitmap may be selected into one memory context at a time.
Hgdiobj SelectObject(Hdc dc, Hgdiobj object);
// The handle stops working at once; an object still selected somewhere
// stays usable by that context until it is replaced. Stock objects are not
// deleted. FALSE for a refused handle.
BOOL DeleteObject(Hgdiobj object);
// Fills a LOGFONTW (font), BITMAP (bitmap), LOGBRUSH (brush) or LOGPEN (pen);
// returns the bytes written, or with a null buffer the bytes needed; 0 on
// failure.
int GetObjectW(Hgdiobj object, int size, void* buffer);
// WHITE_BRUSH..NULL_BRUSH, WHITE_PEN..NULL_PEN, SYSTEM_FONT, DEFAULT_GUI_FONT.
Hgdiobj GetStockObject(int index);
bool IsValidObject(Hgdiobj object);

// Each returns the previous value (CLR_INVALID or 0 for a refused context).
// Defaults: text black, background white, mode OPAQUE.
COLORREF SetTextColor(Hdc dc, COLORREF color);
COLORREF GetTextColor(Hdc dc);
COLORREF SetBkColor(Hdc dc, COLORREF color);
COLORREF GetBkColor(Hdc dc);
int SetBkMode(Hdc dc, int mode);
int GetBkMode(Hdc dc);

// The bounding box of the clip in context coordinates.
int GetClipBox(Hdc dc, RECT* rect);
// Narrows the clip to the rectangle (context coordinates).
int IntersectClipRect(Hdc dc, int left, int top, int right, int bottom);

} // namespace plat
