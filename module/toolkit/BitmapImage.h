// CBitmapImage: one device-independent bitmap in memory (header block with
// colour table or masks, top-down pixel rows), optionally moved into a DIB
// section; loads packed DIBs, BMP file images and bitmap resources, saves BMP
// files and draws itself.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

class CBitmapImage {
public:
    CBitmapImage() = default;
    CBitmapImage(const CBitmapImage&) = delete;
    CBitmapImage& operator=(const CBitmapImage&) = delete;

    virtual void SetMasks(DWORD red, DWORD green, DWORD blue);
    virtual BOOL Create(int width, int height, int bpp);
    virtual ~CBitmapImage();
    virtual BOOL LoadFromFile(const std::string& path);
    // A whole BMP file image of `size` bytes.
    virtual BOOL LoadFromMemory(const void* data, size_t size);
    // A packed DIB from a trusted source: header block, then the pixel rows.
    virtual BOOL LoadPacked(const BITMAPINFOHEADER* header, const BYTE* pixels);
    virtual BOOL CreateWithBuffer(int width, int height, int bpp);
    virtual BOOL LoadFromResource(HMODULE module, const char* name);
    virtual BOOL SaveToFile(const std::string& path);
    virtual void Free();
    virtual BOOL SetPaletteEntry(int index, RGBQUAD value);
    virtual HBITMAP MakeSection();
    virtual BOOL Clear();
    virtual BOOL SetPixelRGB(int x, int y, DWORD colour);
    virtual int GetPixelRGB(int x, int y);
    virtual BOOL SetPixelIndex(int x, int y, int index);
    virtual int GetWidth() { return m_nWidth; }
    virtual int GetHeight() { return m_nHeight; }
    virtual int GetBitCount() { return m_nBitCount; }
    virtual int GetStride() { return m_nStride; }
    virtual BYTE* GetPixels() { return m_pPixels; }
    virtual BITMAPINFO* GetInfo() { return m_pInfo; }
    virtual HBITMAP GetSection() { return m_hSection; }
    virtual int ReplaceColor(DWORD from, DWORD to);
    virtual int DrawStretched(HDC hdc, int x, int y, int width, int height);
    virtual int DrawAt(HDC hdc, int x, int y);

private:
    // Loads a packed DIB whose header block has `headerSize` bytes available
    // and whose rows have `pixelSize` bytes available.
    BOOL LoadPackedChecked(const BYTE* header, size_t headerSize, const BYTE* pixels,
                           size_t pixelSize);
    BYTE* PixelAddress(int x, int y);

    int m_nInfoSize = 0;
    BITMAPINFO* m_pInfo = nullptr;
    BITMAPINFOHEADER* m_pHeader = nullptr;
    RGBQUAD* m_pColors = nullptr;
    DWORD* m_pMasks = nullptr;
    HBITMAP m_hSection = nullptr;
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nBitCount = 0;
    int m_nColors = 0;
    int m_nStride = 0;
    BYTE* m_pPixels = nullptr;
};
