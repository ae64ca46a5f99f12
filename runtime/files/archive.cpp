// The resource archive road and the packed-data decoder (LZO1X entries, LZSS streams).
#include "runtime/files/archive.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <strings.h>
#include <vector>

#include <lzo/lzo1x.h>

#include "platform/gp2x/hardware.h"

namespace {

constexpr char kArchiveMagic[3] = {'h', 'm', 'Q'};
constexpr long kTrailerSize = 7;
constexpr int kOutputStep = 1024;
constexpr int kOutputSpare = 8;
constexpr int kMinMatch = 2;
constexpr int kMaxMatch = 17;
constexpr int kMaxDistance = 2047;

// The most an LZO1X stream of `packed` bytes can produce: its longest match token, one
// byte, its run of zero bytes worth 255 each, a length byte and two offset bytes, copies at
// most 255 bytes per byte it spends; literals copy one byte per byte.
constexpr uint64_t kLzoMaxRatio = 255;
uint64_t MaxLzoOutput(int32_t packed) { return packed > 0 ? static_cast<uint64_t>(packed) * kLzoMaxRatio : 0; }

bool InitLzo() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] { ready = lzo_init() == LZO_E_OK; });
  return ready;
}

bool ReadInt32(FILE* f, int32_t& value) {
  uint8_t b[4];
  if (std::fread(b, 1, 4, f) != 4) return false;
  value = static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                               static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
  return true;
}

// The characters after the last '/' or '\'.
const char* LastComponent(const char* name) {
  const char* last = name;
  for (const char* p = name; *p; ++p) {
    if (*p == '/' || *p == '\\') last = p + 1;
  }
  return last;
}

bool SeekArchive(FILE* f, int32_t offset, bool fromEnd) {
  return std::fseek(f, offset, fromEnd ? SEEK_END : SEEK_SET) == 0;
}

// Finds the entry; on success the archive is positioned nowhere in particular and
// `offset`, `size` and `storedName` describe it.
ArchiveOutcome FindEntry(FILE* f, const char* wanted, int32_t& offset, int32_t& size, bool& fromEnd,
                         std::string& storedName) {
  char magic[3];
  if (std::fseek(f, -kTrailerSize, SEEK_END) != 0 || std::fread(magic, 1, 3, f) != 3) {
    return ArchiveOutcome::kNoEntry;
  }
  if (std::memcmp(magic, kArchiveMagic, 3) != 0) return ArchiveOutcome::kNotAnArchive;
  int32_t directory;
  if (!ReadInt32(f, directory)) return ArchiveOutcome::kNoEntry;
  fromEnd = directory < 0;
  if (!SeekArchive(f, directory, fromEnd)) return ArchiveOutcome::kNoEntry;

  for (;;) {
    const int length = std::fgetc(f);
    if (length == EOF || length == 0) return ArchiveOutcome::kNoEntry;
    char name[256];
    if (std::fread(name, 1, static_cast<size_t>(length), f) != static_cast<size_t>(length)) {
      return ArchiveOutcome::kNoEntry;
    }
    name[length] = 0;
    int32_t entryOffset, entrySize;
    if (!ReadInt32(f, entryOffset) || !ReadInt32(f, entrySize)) return ArchiveOutcome::kNoEntry;
    if (strcasecmp(name, wanted) == 0) {
      offset = entryOffset;
      size = entrySize;
      storedName = name;
      return ArchiveOutcome::kFound;
    }
  }
}

// "hmq__" with its last two letters taken from the entry's offset and size.
std::string TempPathFor(int32_t offset, int32_t size, const std::string& storedName) {
  std::string prefix = "hmq__";
  prefix[3] = static_cast<char>('A' + (static_cast<uint32_t>(offset) & 0xFF) % 26);
  prefix[4] = static_cast<char>('A' + (static_cast<uint32_t>(size) & 0xFF) % 26);
  // Only the stored name's last component: an entry never writes outside the folder.
  const std::string console = "/mnt/sd/" + prefix + LastComponent(storedName.c_str());
  return hw::ConsolePath(console.c_str());
}

}  // namespace

PackedDecoder::PackedDecoder(int32_t mode) : hash_(nullptr), mode_(mode) {}

PackedDecoder::~PackedDecoder() {
  Reset();
  delete[] hash_;
}

void PackedDecoder::Reset() {
  std::free(out_);
  out_ = nullptr;
  outLength_ = 0;
  outCapacity_ = 0;
  ringPos_ = 0;
}

void PackedDecoder::PutByte(uint8_t b) {
  if (outLength_ % kOutputStep == 0 && outLength_ + 1 > outCapacity_ - kOutputSpare) {
    const int32_t capacity = outLength_ / kOutputStep * kOutputStep + kOutputStep + kOutputSpare;
    uint8_t* grown = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(capacity)));
    if (grown == nullptr) throw std::bad_alloc();
    if (outLength_ > 0) std::memcpy(grown, out_, static_cast<size_t>(outLength_));
    std::free(out_);
    out_ = grown;
    outCapacity_ = capacity;
  }
  out_[outLength_++] = b;
  ring_[ringPos_] = b;
  ringPos_ = static_cast<uint16_t>((ringPos_ + 1) & (kRingSize - 1));
}

int32_t PackedDecoder::Decode(const uint8_t* src, int32_t count) {
  Reset();
  whole_ = false;
  // A stream that refers to bytes not yet produced reads zeros, never an older entry.
  std::memset(ring_, 0, sizeof ring_);
  if (mode_ == kModeLzo) {
    if (count < 4 || !InitLzo()) return 0;
    const uint32_t size = static_cast<uint32_t>(src[0]) | static_cast<uint32_t>(src[1]) << 8 |
                          static_cast<uint32_t>(src[2]) << 16 | static_cast<uint32_t>(src[3]) << 24;
    // A claim beyond what the packed bytes can make is false: refused before anything is
    // reserved, so a damaged entry cannot make every lookup allocate gigabytes.
    if (size > static_cast<uint32_t>(INT32_MAX) || size > MaxLzoOutput(count - 4)) return 0;
    // A corrupt size must not end the program: no memory is a failed unpack.
    out_ = static_cast<uint8_t*>(std::malloc(size > 0 ? size : 1));
    if (out_ == nullptr) return 0;
    outCapacity_ = static_cast<int32_t>(size);
    lzo_uint produced = size;
    const int status = lzo1x_decompress_safe(src + 4, static_cast<lzo_uint>(count - 4), out_, &produced, nullptr);
    outLength_ = static_cast<int32_t>(produced);
    whole_ = status == LZO_E_OK && produced == size;
    return status == LZO_E_OK ? outLength_ : 0;
  }

  int32_t at = 0;
  whole_ = true;
  while (at < count) {
    const uint8_t flags = src[at++];
    for (int bit = 7; bit >= 0; --bit) {
      if (at >= count) return outLength_;
      if ((flags >> bit & 1) == 0) {
        PutByte(src[at++]);
        continue;
      }
      const uint8_t e = src[at++];
      if (e == 0) return outLength_;
      if (at >= count) return outLength_;
      const uint8_t f = src[at++];
      const int distance = ((e & 0xF0) << 3) + f;
      const int length = (e & 0x0F) + kMinMatch;
      for (int i = 0; i < length; ++i) PutByte(ring_[(ringPos_ - distance) & (kRingSize - 1)]);
    }
  }
  return outLength_;
}

int32_t PackedDecoder::Encode(const uint8_t* src, int32_t count) {
  Reset();
  if (count < 0) count = 0;
  if (mode_ == kModeLzo) {
    EncodeLzo(src, count);
  } else {
    EncodeLzss(src, count);
  }
  return outLength_;
}

void PackedDecoder::EncodeLzo(const uint8_t* src, int32_t count) {
  if (!InitLzo()) return;
  // LZO's worst case grows the input by a sixteenth plus a little.
  const size_t bound = static_cast<size_t>(count) + static_cast<size_t>(count) / 16 + 64 + 3;
  std::vector<uint8_t> packed(bound);
  std::vector<uint8_t> work(LZO1X_1_MEM_COMPRESS);
  lzo_uint packedLength = bound;
  if (lzo1x_1_compress(src, static_cast<lzo_uint>(count), packed.data(), &packedLength, work.data()) != LZO_E_OK) {
    return;
  }
  const uint32_t size = static_cast<uint32_t>(count);
  for (int i = 0; i < 4; ++i) PutByte(static_cast<uint8_t>(size >> (8 * i)));
  for (lzo_uint i = 0; i < packedLength; ++i) PutByte(packed[i]);
}

void PackedDecoder::EncodeLzss(const uint8_t* src, int32_t count) {
  if (hash_ == nullptr) hash_ = new int32_t[kHashBuckets][kHashWays];
  for (int i = 0; i < kHashBuckets; ++i) {
    for (int w = 0; w < kHashWays; ++w) hash_[i][w] = -1;
  }
  auto hashAt = [&](int32_t i) { return (src[i] & 0x3F) << 6 | (src[i + 1] & 0x3F); };
  auto remember = [&](int32_t i) {
    if (i + 1 >= count) return;
    int32_t* ways = hash_[hashAt(i)];
    std::memmove(ways + 1, ways, sizeof(int32_t) * (kHashWays - 1));
    ways[0] = i;
  };

  // Tokens are gathered eight at a time behind their flag byte.
  uint8_t group[1 + 8 * 2];
  int groupLength = 1;
  int tokens = 0;
  group[0] = 0;
  auto flush = [&] {
    for (int i = 0; i < groupLength; ++i) PutByte(group[i]);
    groupLength = 1;
    tokens = 0;
    group[0] = 0;
  };

  int32_t at = 0;
  while (at < count) {
    int bestLength = 0;
    int bestDistance = 0;
    if (at + 1 < count) {
      for (int32_t candidate : hash_[hashAt(at)]) {
        if (candidate < 0 || at - candidate > kMaxDistance) continue;
        int length = 0;
        while (length < kMaxMatch && at + length < count && src[candidate + length] == src[at + length]) ++length;
        if (length > bestLength) {
          bestLength = length;
          bestDistance = at - candidate;
        }
      }
    }
    const uint8_t e = bestLength >= kMinMatch
                          ? static_cast<uint8_t>((bestDistance >> 7) << 4 | (bestLength - kMinMatch))
                          : 0;
    // e = 0 is the end token, so the shortest near match goes out as literals.
    if (e != 0) {
      group[0] = static_cast<uint8_t>(group[0] | 0x80 >> tokens);
      group[groupLength++] = e;
      group[groupLength++] = static_cast<uint8_t>(bestDistance & 0x7F);
      for (int i = 0; i < bestLength; ++i) remember(at + i);
      at += bestLength;
    } else {
      group[groupLength++] = src[at];
      remember(at);
      ++at;
    }
    if (++tokens == 8) flush();
  }
  group[0] = static_cast<uint8_t>(group[0] | 0x80 >> tokens);
  group[groupLength++] = 0;
  ++tokens;
  flush();
}

ArchiveOutcome ExtractArchiveEntry(ResourceLookup& context, const char* name, FILE* archive, PathBuffer& out) {
  int32_t offset = 0, size = 0;
  bool fromEnd = false;
  std::string storedName;
  const ArchiveOutcome outcome = FindEntry(archive, LastComponent(name), offset, size, fromEnd, storedName);
  if (outcome != ArchiveOutcome::kFound) {
    std::fclose(archive);
    return outcome;
  }
  std::vector<uint8_t> packed;
  // A size beyond the archive is a short read, found before anything is allocated.
  bool complete = size >= 0 && std::fseek(archive, 0, SEEK_END) == 0 && std::ftell(archive) >= size &&
                  SeekArchive(archive, offset, fromEnd);
  if (complete) {
    packed.resize(static_cast<size_t>(size));
    complete = std::fread(packed.data(), 1, packed.size(), archive) == packed.size();
  }
  std::fclose(archive);
  if (!complete) return ArchiveOutcome::kNoEntry;

  auto decoder = std::make_unique<PackedDecoder>(PackedDecoder::kModeLzo);
  decoder->Decode(packed.data(), size);
  packed.clear();
  packed.shrink_to_fit();
  // An entry that does not unpack whole is not served: a truncated file is no file.
  if (!decoder->DecodedWhole()) return ArchiveOutcome::kNoEntry;

  const std::string path = TempPathFor(offset, size, storedName);
  if (path.size() >= static_cast<size_t>(kPathBufferSize)) return ArchiveOutcome::kNoEntry;
  FILE* temp = OpenWriteFile(path.c_str());
  if (temp == nullptr) return ArchiveOutcome::kNoEntry;
  const size_t length = static_cast<size_t>(decoder->OutputLength());
  bool written = length == 0 || std::fwrite(decoder->Output(), 1, length, temp) == length;
  if (std::fclose(temp) != 0) written = false;
  decoder->Reset();
  if (!written) {
    std::remove(path.c_str());
    return ArchiveOutcome::kNoEntry;
  }
  std::memcpy(context.tempPath, path.c_str(), path.size() + 1);
  std::memcpy(out, path.c_str(), path.size() + 1);
  return ArchiveOutcome::kFound;
}
