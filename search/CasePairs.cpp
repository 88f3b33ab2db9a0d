#include "search/CasePairs.h"

#include <cstdint>

namespace {

// The simple case pairs of Unicode 14 whose two letters have the same
// length in UTF-8, as runs: the first capital, how many pairs, what the
// small letter adds to the capital, and the step from one capital to the
// next (2 where capitals and small letters alternate).
struct Run {
    std::uint32_t first;
    std::uint16_t count;
    std::int32_t toSmall;
    std::uint8_t step;
};

constexpr Run kRuns[] = {
    {0x000C0, 23, 32, 1},    {0x000D8, 7, 32, 1},     {0x00100, 24, 1, 2},    {0x00132, 3, 1, 2},
    {0x00139, 8, 1, 2},      {0x0014A, 23, 1, 2},     {0x00178, 1, -121, 1},  {0x00179, 3, 1, 2},
    {0x00181, 1, 210, 1},    {0x00182, 2, 1, 2},      {0x00186, 1, 206, 1},   {0x00187, 1, 1, 1},
    {0x00189, 2, 205, 1},    {0x0018B, 1, 1, 1},      {0x0018E, 1, 79, 1},    {0x0018F, 1, 202, 1},
    {0x00190, 1, 203, 1},    {0x00191, 1, 1, 1},      {0x00193, 1, 205, 1},   {0x00194, 1, 207, 1},
    {0x00196, 1, 211, 1},    {0x00197, 1, 209, 1},    {0x00198, 1, 1, 1},     {0x0019C, 1, 211, 1},
    {0x0019D, 1, 213, 1},    {0x0019F, 1, 214, 1},    {0x001A0, 3, 1, 2},     {0x001A6, 1, 218, 1},
    {0x001A7, 1, 1, 1},      {0x001A9, 1, 218, 1},    {0x001AC, 1, 1, 1},     {0x001AE, 1, 218, 1},
    {0x001AF, 1, 1, 1},      {0x001B1, 2, 217, 1},    {0x001B3, 2, 1, 2},     {0x001B7, 1, 219, 1},
    {0x001B8, 1, 1, 1},      {0x001BC, 1, 1, 1},      {0x001C4, 1, 2, 1},     {0x001C7, 1, 2, 1},
    {0x001CA, 1, 2, 1},      {0x001CD, 8, 1, 2},      {0x001DE, 9, 1, 2},     {0x001F1, 1, 2, 1},
    {0x001F4, 1, 1, 1},      {0x001F6, 1, -97, 1},    {0x001F7, 1, -56, 1},   {0x001F8, 20, 1, 2},
    {0x00220, 1, -130, 1},   {0x00222, 9, 1, 2},      {0x0023B, 1, 1, 1},     {0x0023D, 1, -163, 1},
    {0x00241, 1, 1, 1},      {0x00243, 1, -195, 1},   {0x00244, 1, 69, 1},    {0x00245, 1, 71, 1},
    {0x00246, 5, 1, 2},      {0x00370, 2, 1, 2},      {0x00376, 1, 1, 1},     {0x0037F, 1, 116, 1},
    {0x00386, 1, 38, 1},     {0x00388, 3, 37, 1},     {0x0038C, 1, 64, 1},    {0x0038E, 2, 63, 1},
    {0x00391, 17, 32, 1},    {0x003A3, 9, 32, 1},     {0x003CF, 1, 8, 1},     {0x003D8, 12, 1, 2},
    {0x003F7, 1, 1, 1},      {0x003F9, 1, -7, 1},     {0x003FA, 1, 1, 1},     {0x003FD, 3, -130, 1},
    {0x00400, 16, 80, 1},    {0x00410, 32, 32, 1},    {0x00460, 17, 1, 2},    {0x0048A, 27, 1, 2},
    {0x004C0, 1, 15, 1},     {0x004C1, 7, 1, 2},      {0x004D0, 48, 1, 2},    {0x00531, 38, 48, 1},
    {0x010A0, 38, 7264, 1},  {0x010C7, 1, 7264, 1},   {0x010CD, 1, 7264, 1},  {0x013A0, 80, 38864, 1},
    {0x013F0, 6, 8, 1},      {0x01C90, 43, -3008, 1}, {0x01CBD, 3, -3008, 1}, {0x01E00, 75, 1, 2},
    {0x01EA0, 48, 1, 2},     {0x01F08, 8, -8, 1},     {0x01F18, 6, -8, 1},    {0x01F28, 8, -8, 1},
    {0x01F38, 8, -8, 1},     {0x01F48, 6, -8, 1},     {0x01F59, 4, -8, 2},    {0x01F68, 8, -8, 1},
    {0x01FB8, 2, -8, 1},     {0x01FBA, 2, -74, 1},    {0x01FC8, 4, -86, 1},   {0x01FD8, 2, -8, 1},
    {0x01FDA, 2, -100, 1},   {0x01FE8, 2, -8, 1},     {0x01FEA, 2, -112, 1},  {0x01FEC, 1, -7, 1},
    {0x01FF8, 2, -128, 1},   {0x01FFA, 2, -126, 1},   {0x02132, 1, 28, 1},    {0x02160, 16, 16, 1},
    {0x02183, 1, 1, 1},      {0x024B6, 26, 26, 1},    {0x02C00, 48, 48, 1},   {0x02C60, 1, 1, 1},
    {0x02C63, 1, -3814, 1},  {0x02C67, 3, 1, 2},      {0x02C72, 1, 1, 1},     {0x02C75, 1, 1, 1},
    {0x02C80, 50, 1, 2},     {0x02CEB, 2, 1, 2},      {0x02CF2, 1, 1, 1},     {0x0A640, 23, 1, 2},
    {0x0A680, 14, 1, 2},     {0x0A722, 7, 1, 2},      {0x0A732, 31, 1, 2},    {0x0A779, 2, 1, 2},
    {0x0A77D, 1, -35332, 1}, {0x0A77E, 5, 1, 2},      {0x0A78B, 1, 1, 1},     {0x0A790, 2, 1, 2},
    {0x0A796, 10, 1, 2},     {0x0A7B3, 1, 928, 1},    {0x0A7B4, 8, 1, 2},     {0x0A7C4, 1, -48, 1},
    {0x0A7C6, 1, -35384, 1}, {0x0A7C7, 2, 1, 2},      {0x0A7D0, 1, 1, 1},     {0x0A7D6, 2, 1, 2},
    {0x0A7F5, 1, 1, 1},      {0x0FF21, 26, 32, 1},    {0x10400, 40, 40, 1},   {0x104B0, 36, 40, 1},
    {0x10570, 11, 39, 1},    {0x1057C, 15, 39, 1},    {0x1058C, 7, 39, 1},    {0x10594, 2, 39, 1},
    {0x10C80, 51, 64, 1},    {0x118A0, 32, 32, 1},    {0x16E40, 32, 32, 1},   {0x1E900, 34, 34, 1},
};

} // namespace

char32_t CasePartner(char32_t c) {
    for (const Run& r : kRuns) {
        const std::uint32_t span = std::uint32_t(r.count - 1) * r.step;
        if (c >= r.first && c <= r.first + span && (c - r.first) % r.step == 0)
            return char32_t(std::int64_t(c) + r.toSmall);
        const std::int64_t capital = std::int64_t(c) - r.toSmall;
        if (capital >= r.first && capital <= std::int64_t(r.first + span) &&
            (capital - r.first) % r.step == 0)
            return char32_t(capital);
    }
    return 0;
}

std::size_t DecodeMultiByte(const std::uint8_t* p, std::size_t n, char32_t* c) {
    if (n == 0 || p[0] < 0xC2 || p[0] > 0xF4)
        return 0;
    const std::size_t length = p[0] < 0xE0 ? 2 : p[0] < 0xF0 ? 3 : 4;
    if (n < length)
        return 0;
    char32_t value = p[0] & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (p[i] & 0x3F);
    }
    constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kLeast[length] || value > 0x10FFFF || (value >= 0xD800 && value < 0xE000))
        return 0;
    *c = value;
    return length;
}

std::size_t EncodeMultiByte(char32_t c, std::uint8_t* out) {
    if (c < 0x800) {
        out[0] = std::uint8_t(0xC0 | (c >> 6));
        out[1] = std::uint8_t(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = std::uint8_t(0xE0 | (c >> 12));
        out[1] = std::uint8_t(0x80 | ((c >> 6) & 0x3F));
        out[2] = std::uint8_t(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = std::uint8_t(0xF0 | (c >> 18));
    out[1] = std::uint8_t(0x80 | ((c >> 12) & 0x3F));
    out[2] = std::uint8_t(0x80 | ((c >> 6) & 0x3F));
    out[3] = std::uint8_t(0x80 | (c & 0x3F));
    return 4;
}
