// A small PNG decoder for checking pictures in tests: non-interlaced
// greyscale, RGB, RGBA and palette images, with its own inflate.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> rgb;  // 0xRRGGBB, row by row
  uint32_t At(int x, int y) const { return rgb[static_cast<size_t>(y) * width + x]; }
};

// False with a reason in `error` when the file is no PNG this reader knows.
bool ReadPng(const std::string& path, Picture& picture, std::string& error);
