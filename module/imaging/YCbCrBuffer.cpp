/*
 * Keeps the planes of a YCbCr picture in one block, recycles that block through a pool shared by
 * all pictures, and converts the picture to RGB through a converter. Allocate gets a block from
 * the pool or the heap and derives the plane pointers from it; Release hands it back and zeroes
 * the sizes. The pool is guarded by a mutex, while a single buffer has no lock of its own.
 */
#include "module/imaging/YCbCrBuffer.h"

#include "module/imaging/YCbCrConverter.h"
#include "module/toolkit/RgbBuffer.h"

#include <memory>
#include <mutex>
#include <new>
#include <utility>

namespace {

constexpr int kStatusOk = 0;
constexpr int kStatusBadArgument = 1000;
constexpr int kStatusNoMemory = 1002;
constexpr int kStatusUnsupported = 1003;
constexpr int kStatusBadCoefficient = 1004;

// The block last released, kept for the next picture of the same size: a
// large block is mapped afresh by every allocation, and faulting in its pages
// costs about as much as decoding into them when one steps through photos.
class CBlockPool {
public:
    // Only an exact size match is served; a kept block of another size stays in the pool. The
    // caller owns the block it gets.
    BYTE* Take(size_t nBytes) {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_pBlock == nullptr || m_nBytes != nBytes) return nullptr;
        m_nBytes = 0;
        return std::exchange(m_pBlock, nullptr);
    }
    void Keep(BYTE* pBlock, size_t nBytes) {
        BYTE* pOld;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            pOld = std::exchange(m_pBlock, pBlock);
            m_nBytes = nBytes;
        }
        // The old block is freed after the lock is dropped, so other threads do not wait for the
        // heap.
        delete[] pOld;
    }

private:
    std::mutex m_lock;
    BYTE* m_pBlock = nullptr;
    size_t m_nBytes = 0;
};

// Never destroyed, so that buffers released during exit still find it.
CBlockPool& BlockPool() {
    static CBlockPool* const pPool = new CBlockPool;
    return *pPool;
}

} // namespace

CYCbCrBuffer::CYCbCrBuffer(WORD wHorzFactor, WORD wVertFactor)
    : m_wHorzFactor(wHorzFactor == 0 ? 1 : wHorzFactor),
      m_wVertFactor(wVertFactor == 0 ? 1 : wVertFactor) {}

CYCbCrBuffer::~CYCbCrBuffer() {
    Release();
}

int CYCbCrBuffer::SetCoefficients(YCbCrRational red, YCbCrRational green, YCbCrRational blue) {
    if (red.dwDenominator == 0 || green.dwDenominator == 0 || blue.dwDenominator == 0)
        return kStatusBadCoefficient;
    m_aCoefficients[0] = red;
    m_aCoefficients[1] = green;
    m_aCoefficients[2] = blue;
    return kStatusOk;
}

int CYCbCrBuffer::Allocate(LONG nWidth, LONG nHeight) {
    if (m_wHorzFactor > 2 || m_wVertFactor > 2) return kStatusUnsupported;
    if (nWidth <= 0 || nHeight <= 0 || nWidth % m_wHorzFactor != 0 || nHeight % m_wVertFactor != 0)
        return kStatusBadArgument;
    // Done after the checks, so a refused size leaves the old picture intact, while a lack of
    // memory leaves the buffer empty. Releasing before Take lets a repeated size reuse this
    // buffer's own block.
    Release();
    const size_t nLuma = static_cast<size_t>(nWidth) * static_cast<size_t>(nHeight);
    const size_t nChromaWidth = static_cast<size_t>(nWidth / m_wHorzFactor);
    const size_t nChroma = nChromaWidth * static_cast<size_t>(nHeight / m_wVertFactor);
    // For 4 x 2 pixels with both factors 2 this is 8 + 2 * 2 = 12 bytes, with Cb at offset 8 and
    // Cr at 10.
    const size_t nBytes = nLuma + 2 * nChroma;
    BYTE* pBlock = BlockPool().Take(nBytes);
    if (pBlock == nullptr) pBlock = new (std::nothrow) BYTE[nBytes];
    if (pBlock == nullptr) return kStatusNoMemory;
    m_pBlock = pBlock;
    m_nBlockBytes = nBytes;
    m_pCb = pBlock + nLuma;
    m_pCr = m_pCb + nChroma;
    m_nWidth = nWidth;
    m_nHeight = nHeight;
    m_nChromaWidth = static_cast<LONG>(nChromaWidth);
    return kStatusOk;
}

void CYCbCrBuffer::Release() {
    // The block is not freed here, so one block stays in memory even after the last picture is
    // gone.
    if (m_pBlock != nullptr) BlockPool().Keep(m_pBlock, m_nBlockBytes);
    m_nBlockBytes = 0;
    m_pBlock = m_pCb = m_pCr = nullptr;
    m_nWidth = m_nHeight = m_nChromaWidth = 0;
}

CRgbBuffer* CYCbCrBuffer::ToRgbBuffer() const {
    if (m_pBlock == nullptr) return nullptr;
    std::unique_ptr<CRgbBuffer> spRgb(new (std::nothrow) CRgbBuffer());
    if (!spRgb || spRgb->Allocate(m_nWidth, m_nHeight, 0) != kStatusOk) return nullptr;
    std::unique_ptr<CYCbCrConverter> spConverter(MakeRgbConverter(m_aCoefficients));
    // The target takes the whole height in a single band, so no row is left held back.
    if (!spConverter || spConverter->SetTarget(spRgb.get(), 0, 0, m_nWidth, m_nHeight) != 0 ||
        spConverter->Convert(this, 0, 0) != 0)
        return nullptr;
    return spRgb.release();
}
