// Pictures held in an Exif structure or a JPEG stream, decoded into 24-bit
// top-down DIBs; failures are thrown as the readers' integers.
#pragma once

class CByteStream;
class CDibBuffer;
class CJpegMarkerParser;
class CTiffStructure;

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
