// The packed resource archive and the decoder of its entries.
#pragma once

#include <cstdint>
#include <cstdio>

#include "runtime/files/file_lookup.h"

// Unpacks one archive entry (LZO1X with a size header) or an LZSS stream; also packs
// both forms, for tools and tests.
class PackedDecoder {
 public:
  enum Mode : int32_t { kModeLzss = 0, kModeLzo = 1 };

  explicit PackedDecoder(int32_t mode = kModeLzo);
  ~PackedDecoder();
  PackedDecoder(const PackedDecoder&) = delete;
  PackedDecoder& operator=(const PackedDecoder&) = delete;

  // Frees the output; outLength 0, ringPos 0.
  void Reset();
  void PutByte(uint8_t b);
  // Bytes produced, or 0 when an LZO entry fails to unpack (the partial output stays).
  int32_t Decode(const uint8_t* src, int32_t count);
  // After Decode of an LZO entry: it unpacked without error to exactly its stored size.
  bool DecodedWhole() const { return whole_; }
  // Packed form of the bytes into the output: the entry form in LZO mode, else LZSS.
  int32_t Encode(const uint8_t* src, int32_t count);

  const uint8_t* Output() const { return out_; }
  int32_t OutputLength() const { return outLength_; }
  int32_t GetMode() const { return mode_; }
  void SetMode(int32_t mode) { mode_ = mode; }

 private:
  static constexpr int kRingSize = 2048;
  static constexpr int kHashBuckets = 4096;
  static constexpr int kHashWays = 16;

  void EncodeLzss(const uint8_t* src, int32_t count);
  void EncodeLzo(const uint8_t* src, int32_t count);

  int32_t (*hash_)[kHashWays];  // encoder's match candidates, allocated on first use
  uint8_t* out_ = nullptr;
  int32_t outLength_ = 0;
  int32_t outCapacity_ = 0;
  uint8_t ring_[kRingSize] = {};
  uint16_t ringPos_ = 0;
  int32_t mode_;
  bool whole_ = false;
};

enum class ArchiveOutcome { kNotAnArchive, kNoEntry, kFound };

// The archive road of the resolver: looks the last component of `name` up in the open
// archive, unpacks the entry into the context's temporary file and closes `archive`.
// On kFound the temporary path is in the context's tempPath and in `out`.
ArchiveOutcome ExtractArchiveEntry(ResourceLookup& context, const char* name, FILE* archive, PathBuffer& out);
