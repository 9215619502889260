// The host's image processor: opens a photo with its orientation applied,
// rotates it, reads and writes its date and comment, and deletes files.
// Results are the large view's error codes: -2 open failed, -3 read failed,
// -4 write failed, -5 read-only, -6 missing, -12 locked.
#pragma once

#include <windows.h>

#include <afxstr.h>

class CDibBuffer;

class ITRVImageProc {
public:
    virtual ~ITRVImageProc();

    // Non-zero when the file exists and may not be written.
    static BOOL IsReadOnly(const CString& strPathName);
    // Non-zero when another open handle of this process or a lock of another
    // process keeps the file from being written.
    static BOOL IsLocked(const CString& strPathName);
    // nFlags 0: moves the file to the desktop trash; 0 or an error code.
    static int Delete(const CString& strPathName, int nFlags);

    // TRUE when the picture was decoded.
    virtual BOOL Open(const CString& strPathName) = 0;
    // nMode 1: rotate the opened photo and its file by a quarter turn;
    // non-zero on success, else GetError tells why.
    virtual BOOL RotateLeft(int nMode) = 0;
    virtual BOOL RotateRight(int nMode) = 0;
    // nKind 2: the picture as a 24-bit top-down CDibBuffer owned by the
    // processor, or null.
    virtual CDibBuffer* GetImage(int nKind) = 0;
    virtual BOOL WriteComment(CString* pComment) = 0;
    // Shooting date (year 0 when the file has none) and comment.
    virtual BOOL ReadDateAndComment(SYSTEMTIME* pDate, CString* pComment) = 0;
    virtual BOOL IsLoaded() = 0;
    virtual BOOL IsDrawable() = 0;
    virtual void SetError(int nError) = 0;
    virtual int GetError() = 0;
};

class CTRVImageProcFactory {
public:
    static ITRVImageProc* CreateImageProcessor();
    // Frees the processor and clears the pointer; null is allowed.
    static void DeleteImageProcessor(ITRVImageProc** ppProc);
};
