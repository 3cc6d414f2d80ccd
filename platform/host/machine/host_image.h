// The machine image's file and mark, for the backend's other pieces.
#pragma once

#include <stdint.h>

// The mark of a machine image (in its ROM area): written when an image is
// made or first accepted; an unmarked file is taken only when its BIOS data
// area is one a PC could have.
void HostMarkImage(uint8_t* image);
bool HostImageMarked(const uint8_t* image);
bool HostImageCouldBePc(const uint8_t* image);

// True when the machine's image file no longer is the one this program
// opened (removed, replaced or cut to another size). False for an
// anonymous image.
bool HostImageFileGone();
// The mapping of the image, null before one is made; whether it is
// anonymous memory rather than a file.
uint8_t* HostMappedImage();
bool HostImageIsAnonymous();
// A file image booted afresh: written out, and its pages left to be read
// back one by one as programs use them.
void HostImageBooted();
// Device and inode of the image file in use (false for an anonymous image).
bool HostImageFileId(uint64_t* dev, uint64_t* ino);
