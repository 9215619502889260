// The host's image processor behind ITRVImageProc.
#pragma once

#include <string>

#include "hostapp/QVLTAdjust/PictureCodecs.h"
#include "module/host/TRVImageProc.h"
#include "module/runtime/DibBuffer.h"

class CTRVImageProc : public ITRVImageProc {
public:
    enum Format { FormatNone, FormatJpeg, FormatTiff, FormatBmp, FormatKrw };

    CTRVImageProc();
    ~CTRVImageProc() override;

    BOOL Open(const CString& strPathName) override;
    BOOL RotateLeft(int nMode) override;
    BOOL RotateRight(int nMode) override;
    CDibBuffer* GetImage(int nKind) override;
    BOOL WriteComment(CString* pComment) override;
    BOOL ReadDateAndComment(SYSTEMTIME* pDate, CString* pComment) override;
    BOOL IsLoaded() override;
    BOOL IsDrawable() override;
    void SetError(int nError) override;
    int GetError() override;

    // The Exif orientation of the opened file and its format.
    int GetOrientation() const { return m_nOrientation; }
    Format GetFormat() const { return m_format; }

private:
    bool Load(const std::string& path, const std::string& data);
    // A JPEG (or a raw file's JPEG preview): its orientation, its pixels.
    bool LoadJpeg(const std::string& jpeg);
    BOOL Rotate(int nTurn);
    // The checks every write makes first; 0 or an error code.
    int CheckWritable() const;
    BOOL Fail(int nError);

    std::string m_strPath; // native path of the opened file
    Format m_format = FormatNone;
    int m_nOrientation = 1;
    qvlt::host::BgrPicture m_stored; // as stored in the file (pixels kept for a BMP only)
    CDibBuffer m_dib;                // as seen: orientation applied
    bool m_bLoaded = false;
    int m_nError = 0;
};
