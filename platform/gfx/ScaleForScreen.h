// Sizes in the program are written for a 96 dots-per-inch screen; these
// convert them to the device. The resolution of each axis is read from the
// screen context once per process (-1 when no context can be had).
#pragma once

#include "platform/Types.h"

enum class ScreenAxis { Vertical, Horizontal };

// sign(v) * ((|v| * dpi + 48) div 96), dpi of the axis (heights: vertical).
int ScaleForScreen(int v, ScreenAxis axis = ScreenAxis::Vertical);

// sign(a) * ((|a| * b + c div 2) div c); 0 when c is 0.
int scale(int a, int b, int c);

// The resolution ScaleForScreen uses for the axis.
int ScreenDpi(ScreenAxis axis);

// Forgets the resolutions read so far (tests that change the screen).
void ForgetScreenDpi();
