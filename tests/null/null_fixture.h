// The fixture of behaviour tests: a fresh null driver and an empty window
// system for every test.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "runtime/core/runtime.h"
#include "runtime/base/winapi.h"
#include "runtime/drivers/null/null_driver.h"
#include "runtime/imaging/wingdi.h"

// Rectangles compare with EXPECT_EQ and print as {left, top, right, bottom}.
inline bool operator==(const RECT& a, const RECT& b) { return EqualRect(&a, &b) != FALSE; }
inline void PrintTo(const RECT& r, std::ostream* os)
{
    *os << '{' << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << '}';
}

// A 32-bit DIB section of WIDTH x HEIGHT (a negative height: top-down), its
// bits at *BITS.
inline HBITMAP CreateDib32(int width, int height, void** bits)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, bits, nullptr, 0);
}

// Makes pixels of the colour transparent on a layered window, through
// SetLayeredWindowAttributes looked up in User32 as the toolkit does.
inline bool SetColourKey(HWND hwnd, COLORREF key)
{
    HMODULE user32 = LoadLibraryW(L"User32.DLL");
    auto setAttributes =
        reinterpret_cast<PFN_SetLayeredWindowAttributes>(GetProcAddress(user32, "SetLayeredWindowAttributes"));
    const bool done = setAttributes != nullptr && setAttributes(hwnd, key, 0, LWA_COLORKEY) != FALSE;
    FreeLibrary(user32);
    return done;
}

class NullDriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rt::SetDriver(&driver);
        rt::ResetWindowSystem();
    }
    void TearDown() override
    {
        driver.CheckLentFaces();
        for (const std::string& fault : driver.FaceFaults())
            ADD_FAILURE() << fault;
        rt::ResetWindowSystem();
        rt::SetDriver(nullptr);
    }

    rt::null::NullDriver driver;
};
