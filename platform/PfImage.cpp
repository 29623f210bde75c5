/*
 * Recognises PNG and JPEG data from their headers alone and wraps a copy of the bytes in a
 * reference-counted record. The Identify helpers fill an SPfImageInfo, Make copies the bytes and
 * registers the record, and Retain and Release move the count until the last Release deletes it.
 * Three pieces of shared state follow the records: a live count, a set of live records that
 * PfImageGetData consults before reading one, and a count of creations that only grows.
 */
#include "platform/PfImage.h"

#include <unordered_set>
#include <vector>

// Holds its own copy of the source bytes; refs starts at 1 in Make and the record is deleted when
// PfImageRelease brings it to 0.
struct PfImageRec {
  int32_t refs;
  SPfImageInfo info;
  std::vector<uint8_t> bytes;
};

namespace {

int32_t gLiveImages = 0;
// The images alive, so that a drawing recorder's identity can be checked.
std::unordered_set<const PfImageRec*> gLive;
int32_t gDecodes = 0;

uint32_t Be32(const uint8_t* p) { return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3]; }
uint32_t Be16(const uint8_t* p) { return ((uint32_t)p[0] << 8) | p[1]; }

bool IdentifyPNG(const uint8_t* b, size_t n, SPfImageInfo* info) {
  static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  // The 8-byte signature, the chunk's length and type (8 bytes) and the 13-byte IHDR body must all
  // be present, so 29 bytes at least.
  if (n < 8 + 8 + 13) return false;
  for (int i = 0; i < 8; ++i)
    if (b[i] != sig[i]) return false;
  // The first chunk must be IHDR of 13 bytes.
  if (Be32(b + 8) != 13 || b[12] != 'I' || b[13] != 'H' || b[14] != 'D' || b[15] != 'R') return false;
  uint32_t w = Be32(b + 16), h = Be32(b + 20);
  // The upper bound keeps each dimension representable as int32_t.
  if (w == 0 || h == 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF) return false;
  info->kind = kPfImagePNG;
  info->width = (int32_t)w;
  info->height = (int32_t)h;
  return true;
}

bool IdentifyJPEG(const uint8_t* b, size_t n, SPfImageInfo* info) {
  if (n < 4 || b[0] != 0xFF || b[1] != 0xD8) return false;
  size_t at = 2;
  // Four bytes are needed to read a marker and its length. A segment's length counts its own two
  // bytes, so the next marker sits at at + 2 + len.
  while (at + 4 <= n) {
    if (b[at] != 0xFF) return false;
    uint8_t marker = b[at + 1];
    if (marker == 0xFF) {  // fill bytes
      ++at;
      continue;
    }
    // These markers have no length field, so only the two marker bytes are skipped.
    if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) return false;  // no frame header before the data
    uint32_t len = Be16(b + at + 2);
    if (len < 2 || at + 2 + len > n) return false;
    bool sof = (marker >= 0xC0 && marker <= 0xCF) && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (sof) {
      if (len < 7) return false;
      // After the two length bytes come one byte, then the big-endian height and width; len of at
      // least 7 reaches the width's last byte. Example: FF C0 00 11 08 01 E0 02 80 gives height
      // 480 and width 640.
      uint32_t h = Be16(b + at + 5), w = Be16(b + at + 7);
      if (w == 0 || h == 0) return false;
      info->kind = kPfImageJPEG;
      info->width = (int32_t)w;
      info->height = (int32_t)h;
      return true;
    }
    at += 2 + len;
  }
  return false;
}

PfImageRef Make(const uint8_t* bytes, size_t size, const SPfImageInfo& info) {
  PfImageRef img = new PfImageRec;
  img->refs = 1;
  img->info = info;
  img->bytes.assign(bytes, bytes + size);
  ++gLiveImages;
  ++gDecodes;
  // gLive lets PfImageGetData tell a record still held from one already released.
  gLive.insert(img);
  return img;
}

}  // namespace

bool PfImageIdentify(const uint8_t* bytes, size_t size, SPfImageInfo* info) {
  SPfImageInfo tmp{kPfImageNone, 0, 0};
  // PNG is tried first; a null pointer fails before either parser reads.
  bool ok = bytes && (IdentifyPNG(bytes, size, &tmp) || IdentifyJPEG(bytes, size, &tmp));
  // On failure the caller's info is reset to no kind and zero size rather than left half-filled.
  if (info) *info = ok ? tmp : SPfImageInfo{kPfImageNone, 0, 0};
  return ok;
}

PfImageRef PfImageCreateWithPNGData(const uint8_t* bytes, size_t size) {
  SPfImageInfo info;
  // Only the header is checked; the bytes are then kept exactly as given.
  if (!bytes || !IdentifyPNG(bytes, size, &info)) return nullptr;
  return Make(bytes, size, info);
}

PfImageRef PfImageCreateWithJPEGData(const uint8_t* bytes, size_t size) {
  SPfImageInfo info;
  if (!bytes || !IdentifyJPEG(bytes, size, &info)) return nullptr;
  return Make(bytes, size, info);
}

PfImageRef PfImageRetain(PfImageRef image) {
  if (image) ++image->refs;
  return image;
}

void PfImageRelease(PfImageRef image) {
  if (image && --image->refs == 0) {
    --gLiveImages;
    // gDecodes is not lowered, so it counts creations over the process, not images alive.
    gLive.erase(image);
    delete image;
  }
}

EPfImageKind PfImageGetKind(PfImageRef image) { return image ? image->info.kind : kPfImageNone; }
int32_t PfImageGetWidth(PfImageRef image) { return image ? image->info.width : 0; }
int32_t PfImageGetHeight(PfImageRef image) { return image ? image->info.height : 0; }
int32_t PfImageLiveCount() { return gLiveImages; }

const uint8_t* PfImageGetData(PfImageRef image, size_t* size) {
  if (size) *size = 0;
  // The pointer is looked up in gLive before the record is read, so a released image gives null
  // and a size of 0.
  if (!image || !gLive.count(image)) return nullptr;
  if (size) *size = image->bytes.size();
  return image->bytes.data();
}
int32_t PfImageDecodeCount() { return gDecodes; }
