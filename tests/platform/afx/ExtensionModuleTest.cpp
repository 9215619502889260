// The resource chain: a second library that is an extension module adds its
// resources when it loads and takes them away when it unloads; the
// application's own resources come first.
#include "AfxFixture.h"

namespace {

using namespace afxtest;

// Packed DIB of 1 x 1 pixel, the application's copy of a shared name.
struct OnePixel {
    BITMAPINFOHEADER header;
    // A row of a DIB is padded to a multiple of four bytes: one 24-bit pixel takes 3, so the row
    // takes 4 and the whole structure 40 + 4 = 44.
    unsigned char row[4];
};
const OnePixel g_onePixel = {{sizeof(BITMAPINFOHEADER), 1, 1, 1, 24, BI_RGB, 4, 0, 0, 0, 0},
                             {255, 0, 0, 0}};

SIZE BitmapSize(LPCSTR name) {
    CBitmap bmp;
    // The size -1 stands for a bitmap that was not found, which no loaded bitmap can have.
    if (!bmp.LoadBitmap(name)) return {-1, -1};
    BITMAP bm{};
    bmp.GetBitmap(&bm);
    return {bm.bmWidth, bm.bmHeight};
}

using ExtensionModules = AfxTest;

TEST_F(ExtensionModules, ADialogAndABitmapOfASecondLibraryAreFoundThroughTheChain) {
    ASSERT_TRUE(QvltRegisterResource(AfxGetResourceHandle(), RT_BITMAP, "SHARED_BITMAP",
                                     &g_onePixel, sizeof g_onePixel));
    // The dialog and the bitmap must both be missing before the library loads; otherwise finding
    // them later would prove nothing about the chain.
    CDialog before(7000, &ownerWnd_);
    EXPECT_EQ(-1, before.DoModal());
    EXPECT_EQ(-1, BitmapSize("EXT_BITMAP").cx);

    HMODULE lib = LoadLibraryA("QvltAfxTestExtension.dll");
    ASSERT_NE(nullptr, lib);
    auto module = reinterpret_cast<HMODULE (*)()>(
        reinterpret_cast<void (*)()>(GetProcAddress(lib, "QvltAfxTestExtensionModule")));
    ASSERT_NE(nullptr, module);
    // The exported function returns the module handle the library knows itself by, which must be
    // the one LoadLibrary gave.
    EXPECT_EQ(lib, module());
    EXPECT_EQ(lib, AfxFindResourceHandle(MAKEINTRESOURCE(7000), RT_DIALOG));

    CDialog dlg(7000, &ownerWnd_);
    Script({[] { hl::PressKey(VK_RETURN); }});
    EXPECT_EQ(IDOK, dlg.DoModal());
    SIZE ext = BitmapSize("EXT_BITMAP");
    EXPECT_EQ(2, ext.cx);
    EXPECT_EQ(2, ext.cy);
    // The application is searched first.
    EXPECT_EQ(1, BitmapSize("SHARED_BITMAP").cx);

    EXPECT_TRUE(FreeLibrary(lib));
    // With the library gone, the lookup falls back to the application's handle even though it has
    // no dialog 7000. That is why DoModal is tried as well and must give -1.
    EXPECT_EQ(AfxGetResourceHandle(), AfxFindResourceHandle(MAKEINTRESOURCE(7000), RT_DIALOG));
    CDialog after(7000, &ownerWnd_);
    EXPECT_EQ(-1, after.DoModal());
}

TEST_F(ExtensionModules, APackedDibIsReadOnlyWhenItsBytesHoldTheWholeBitmap) {
    struct Case {
        const char* name;
        void (*mutate)(OnePixel&);
        DWORD size;
        bool ok;
    };
    // The size passed in is what the reader may rely on, whatever the header claims. "rows cut
    // off" gives 42 of the 44 bytes and "header cut off" 20 of the header's 40. The height
    // 0x7FFFFFFF times 4 bytes a row does not fit in 32 bits, and INT32_MIN has no positive
    // counterpart in 32 bits.
    const Case cases[] = {
        {"whole", [](OnePixel&) {}, sizeof(OnePixel), true},
        {"rows cut off", [](OnePixel&) {}, sizeof(BITMAPINFOHEADER) + 2, false},
        {"header cut off", [](OnePixel&) {}, 20, false},
        {"huge height", [](OnePixel& d) { d.header.biHeight = 0x7FFFFFFF; }, sizeof(OnePixel),
         false},
        {"minimum height", [](OnePixel& d) { d.header.biHeight = INT32_MIN; }, sizeof(OnePixel),
         false},
        {"header size beyond data", [](OnePixel& d) { d.header.biSize = 4096; }, sizeof(OnePixel),
         false},
        {"palette beyond data",
         [](OnePixel& d) {
             // A palette of 256 entries of 4 bytes needs 1024 bytes, far more than the 44 there
             // are.
             d.header.biBitCount = 8;
             d.header.biClrUsed = 256;
         },
         sizeof(OnePixel), false},
        {"compressed", [](OnePixel& d) { d.header.biCompression = 1; }, sizeof(OnePixel), false},
    };
    for (const Case& c : cases) {
        // Each case changes a fresh copy, so one mutation does not carry over into the next.
        OnePixel dib = g_onePixel;
        c.mutate(dib);
        HBITMAP bmp = AfxCreateBitmapFromPackedDib(&dib, c.size);
        EXPECT_EQ(c.ok, bmp != nullptr) << c.name;
        if (bmp) DeleteObject(bmp);
    }
}

} // namespace
