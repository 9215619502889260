// Pictures held in an Exif structure or a JPEG stream, decoded into 24-bit
// top-down DIBs; failures are thrown as the readers' integers.
#pragma once

#include <windows.h>

class CByteStream;
class CDibBuffer;
class CIfd;
class CJpegMarkerParser;
class CStripReader;
class CTiffStructure;

// The strip table checks of an uncompressed 8-bit RGB picture: the tags,
// compression 1, BitsPerSample 8, 8, 8 and one strip per RowsPerStrip rows
// (of each plane, for planar data). `pwPlanar` receives PlanarConfiguration.
void CheckRgbStrips(CStripReader& reader, const CIfd& ifd, WORD* pwPlanar);
// The uncompressed RGB strips of a directory. Each strip holds exactly its
// rows; chunky rows are copied, planar planes interleaved.
void ReadRgbStripPicture(CIfd& ifd, CDibBuffer& dib);
// The YCbCr strips of a directory, converted to RGB.
void ReadYCbCrStripPicture(CIfd& ifd, CDibBuffer& dib);

// The thumbnail of an Exif structure: uncompressed RGB or YCbCr strips, or a
// JPEG stream; nothing without a thumbnail directory.
void DecodeStructureThumbnail(CTiffStructure& tiff, CDibBuffer& dib);
// Throws what DecodeStructureThumbnail would; a JPEG thumbnail's entropy-coded
// data is decoded, but no pixels are made from it.
void CheckStructureThumbnail(CTiffStructure& tiff);

// A whole baseline JPEG stream, read from its start.
void DecodeJpegStream(CByteStream& stream, CDibBuffer& dib);

// The picture of a stream whose header the parser has read.
void DecodeParsedJpeg(CJpegMarkerParser& parser, CDibBuffer& dib);
