// The faces the font model measures with, as tables that kvfonttable
// (tools/fonttable) writes at build time from the font files.
#pragma once

#include <cstddef>
#include <cstdint>

// Characters first .. first + count - 1 have the advances at offset.
struct PfFaceRange {
  uint32_t first;
  uint32_t count;
  uint32_t offset;
};

struct PfFaceData {
  const char* name;
  int32_t unitsPerEm;
  int32_t ascender;   // design units above the baseline
  int32_t descender;  // design units below it, positive
  int32_t lineGap;
  int32_t maxAdvance;
  const PfFaceRange* ranges;  // in ascending order of first
  size_t rangeCount;
  const uint16_t* advances;   // design units
  size_t glyphCount;
};

extern const PfFaceData kPfDejaVuSans;
extern const PfFaceData kPfDejaVuSansBold;
