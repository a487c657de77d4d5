// Damaged and hostile JPEG files for the bad-input tests, made from synthetic photos.
#pragma once

#include <string>

#include "support/test_jpeg.h"

namespace zentavo::test::badinput {

// A 320x240 colour photo (4:2:0, with EXIF) with enough detail for a sizeable entropy segment;
// baseline or progressive.
Bytes Photo(bool progressive);
// A small valid photo as a string, for TempDir::WriteFile.
std::string PhotoString();
// A colour photo of random pixels at high quality: its copy is large even when barely reduced.
Bytes NoisyPhoto(int width, int height);

// A valid progressive grey photo with 1 + 63 * (acBits + 1) scans: a DC scan, then every AC
// coefficient in its own scan, sent in acBits + 1 successive-approximation passes.
Bytes ProgressiveWithScans(int acBits);

// The first `percent` % of `jpeg`.
Bytes CutAt(const Bytes& jpeg, int percent);
// `jpeg` up to the end of the entropy data of its first `scans` scans: cut exactly between two
// scans, with no damaged byte in what is left.
Bytes CutAfterScans(const Bytes& jpeg, int scans);
// `jpeg` without its final end-of-image marker (FF D9) and nothing else missing.
Bytes WithoutFinalEoi(Bytes jpeg);
// Overwrites 32 bytes in the middle of the first scan's entropy data with stuffed 0xFF bytes:
// a run of 1-bits that no Huffman table can decode.
Bytes OverwriteEntropy(Bytes jpeg);
// Puts a restart marker in the middle of the first scan of a file that declares no restarts.
Bytes ReplaceWithRestartMarker(Bytes jpeg);
// Rewrites the frame header to declare width x height and keeps only a few bytes of the first
// scan's data.
Bytes DeclareSize(Bytes jpeg, int width, int height);
// A valid 12-bit JPEG (extended sequential): one 8 x 8 grey block, all mid grey.
Bytes TwelveBitGrey();
// The signature and header chunk of a PNG file.
Bytes PngSignature();

}  // namespace zentavo::test::badinput
