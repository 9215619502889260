// The Exif tags the system uses, copied out of a parsed TIFF structure into
// five tag sets (primary, Exif, interoperability, GPS, the maker's note).
#pragma once

#include <windows.h>

#include <array>
#include <span>

#include "module/exif/TagSet.h"

class CTiffStructure;

// Models of the maker's early cameras, whose compressed bits per pixel map to
// a quality class by exact ratios rather than thresholds. Empty: every model
// uses the thresholds.
inline constexpr std::array<const char*, 0> kLegacyQualityModels{};
// The list GetQualityClass consults; a build or a test may point it elsewhere.
extern std::span<const char* const> g_legacyQualityModels;

// The full store: every tag of the system's load lists. Load throws the
// readers' integers: -5001 for a damaged tag of a strict list, 0 for a maker
// note with the maker's signature whose directory cannot be read, -1 for
// exhausted memory, and stream codes as they come.
class CExifTagStore {
public:
    virtual ~CExifTagStore() = default;

    virtual void Load(CTiffStructure& tiff);
    void ClearAll();

    // 0 basic, 1 normal, 2 fine, 3 YCbCr, 4 RGB; -1 when unknown.
    int GetQualityClass() const;
    // Interoperability index "R03" (Adobe RGB, DCF option file).
    bool IsInteropR03() const;
    // The primary ICC profile describes "Adobe RGB (1998)".
    bool IsIccAdobeRgb() const;

    CTagSet m_tagsPrimary;
    CTagSet m_tagsExif;
    CTagSet m_tagsInterop;
    CTagSet m_tagsGps;
    CTagSet m_tagsMakerNote;

protected:
    enum class TagSetId { Primary, Exif, Interop, Gps, MakerNote };
    struct LoadPass {
        TagSetId set;
        bool strict;
        std::span<const WORD> tags; // empty in the end row
    };
    // Runs the passes of a table ended by a row with no tags.
    void RunPasses(CTiffStructure& tiff, const LoadPass* pPasses);

private:
    void RunPass(CTiffStructure& tiff, const LoadPass& pass);
    void LoadOneTag(CTagSet& set, TagSetId id, const TagTemplate* pTable, CIfd* pDir, WORD tag);
};

// Only what showing a picture needs.
class CMinimalExifTagStore : public CExifTagStore {
public:
    void Load(CTiffStructure& tiff) override;
};

// Whether an ICC profile's 'desc' tag reads "Adobe RGB (1998)".
bool IsAdobeRgbProfile(const BYTE* pProfile, size_t size);
