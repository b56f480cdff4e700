/*
 * Checks that the Windows type names keep their Windows sizes and that the color, HRESULT and
 * MulDiv helpers give the expected results.
 */
#include "platform/base/win_types.h"

#include <gtest/gtest.h>

TEST(WinTypes, WidthsFollowWindows) {
    // LONG must stay at 4 bytes even where the platform's long has 8; a wrong width stops the
    // build.
    static_assert(sizeof(LONG) == 4 && sizeof(BOOL) == 4 && sizeof(DWORD) == 4);
    static_assert(sizeof(WCHAR) == 2 && sizeof(GUID) == 16 && sizeof(FILETIME) == 8);
    EXPECT_EQ(RGB(1, 2, 3), 0x00030201u);
    EXPECT_EQ(GetBValue(RGB(1, 2, 3)), 3);
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), E_ACCESSDENIED);
    EXPECT_TRUE(FAILED(E_FAIL));
    EXPECT_TRUE(SUCCEEDED(S_FALSE));
}

TEST(WinTypes, MulDivRoundsHalfAwayFromZeroAndFlagsFailure) {
    // 133 * 7 / 4 is 232.75 and gives 233. A zero denominator or a result too big for int gives
    // -1, but a product that overflows int is fine if the quotient fits.
    struct Case {
        int number, numerator, denominator, result;
    } cases[] = {
        {10, 3, 4, 8},
        {-10, 3, 4, -8},
        {10, -3, 4, -8},
        {10, 3, -4, -8},
        {-10, -3, -4, -8},
        {-10, -3, 4, 8},
        {5, 1, 2, 3},
        {-5, 1, 2, -3},
        {1, 1, 3, 0},
        {133, 7, 4, 233},
        {7, 0, 5, 0},
        {1, 1, 0, -1},
        {INT32_MAX, 2, 1, -1},
        {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MulDiv(c.number, c.numerator, c.denominator), c.result)
            << c.number << " * " << c.numerator << " / " << c.denominator;
}
