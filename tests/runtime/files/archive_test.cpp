// The resource archive road and the packed-data decoder, on archives built here.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include <lzo/lzo1x.h>

#include "runtime/files/archive.h"
#include "runtime/files/file_lookup.h"
#include "tests/runtime/files/file_test_support.h"

namespace {

using Bytes = std::string;

Bytes Le32(int32_t v) {
  Bytes b(4, '\0');
  for (int i = 0; i < 4; ++i) b[static_cast<size_t>(i)] = static_cast<char>(static_cast<uint32_t>(v) >> (8 * i));
  return b;
}

// An entry as liblzo2 packs it: the unpacked size, then the LZO1X-1 stream.
Bytes PackWithLzo(const Bytes& data) {
  EXPECT_EQ(lzo_init(), LZO_E_OK);
  std::vector<unsigned char> out(data.size() + data.size() / 16 + 67);
  std::vector<unsigned char> work(LZO1X_1_MEM_COMPRESS);
  lzo_uint length = out.size();
  EXPECT_EQ(lzo1x_1_compress(reinterpret_cast<const unsigned char*>(data.data()), data.size(), out.data(), &length,
                             work.data()),
            LZO_E_OK);
  return Le32(static_cast<int32_t>(data.size())) + Bytes(reinterpret_cast<const char*>(out.data()), length);
}

Bytes PackWithDecoder(const Bytes& data, int32_t mode) {
  PackedDecoder packer(mode);
  packer.Encode(reinterpret_cast<const uint8_t*>(data.data()), static_cast<int32_t>(data.size()));
  return Bytes(reinterpret_cast<const char*>(packer.Output()), static_cast<size_t>(packer.OutputLength()));
}

Bytes Unpack(const Bytes& packed, int32_t mode, int32_t* result = nullptr) {
  PackedDecoder decoder(mode);
  const int32_t n = decoder.Decode(reinterpret_cast<const uint8_t*>(packed.data()), static_cast<int32_t>(packed.size()));
  if (result != nullptr) *result = n;
  return Bytes(reinterpret_cast<const char*>(decoder.Output()), static_cast<size_t>(decoder.OutputLength()));
}

struct Entry {
  Bytes name;
  Bytes packed;
};

// Data blocks, then the directory, then the trailer. With `fromEnd` every offset counts
// back from the end of the file, and junk is put in front to show it is not needed.
Bytes BuildArchive(const std::vector<Entry>& entries, bool fromEnd, const Bytes& rawEntries = Bytes()) {
  Bytes body = fromEnd ? Bytes("junk in front of the archive") : Bytes("HMP0");
  std::vector<int32_t> starts;
  for (const Entry& e : entries) {
    starts.push_back(static_cast<int32_t>(body.size()));
    body += e.packed;
  }
  const int32_t directoryStart = static_cast<int32_t>(body.size());
  Bytes directory;
  for (size_t i = 0; i < entries.size(); ++i) {
    directory += static_cast<char>(entries[i].name.size());
    directory += entries[i].name;
    directory += Le32(starts[i]);  // patched below for offsets from the end
    directory += Le32(static_cast<int32_t>(entries[i].packed.size()));
  }
  directory += rawEntries;
  directory += '\0';
  const int32_t total = static_cast<int32_t>(body.size() + directory.size() + 7);
  if (fromEnd) {
    size_t at = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
      at += 1 + entries[i].name.size();
      directory.replace(at, 4, Le32(starts[i] - total));
      at += 8;
    }
  }
  return body + directory + "hmQ" + Le32(fromEnd ? directoryStart - total : directoryStart);
}

class ArchiveTest : public ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    CreateResourceLookups(BasicString("game.hmq"));
  }

  // Resolves through the data context; returns the path served, empty on a miss.
  std::string Resolve(const char* name, std::string* trace = nullptr) {
    PathBuffer out = {};
    int result = 0;
    const std::string printed = Captured([&] { result = ResolveReadPath(gDataLookup, name, out); });
    if (trace != nullptr) *trace = printed;
    return result ? std::string(out) : std::string();
  }
};

TEST(PackedDecoderTest, LzssStreams) {
  // Flag 0x40: a literal A, then a match of distance 1 and count 5 that overlaps itself.
  EXPECT_EQ(Unpack(Bytes("\x40" "A" "\x03\x01", 4), PackedDecoder::kModeLzss), "AAAAAA");
  // The end token stops the stream; so does the end of the input.
  EXPECT_EQ(Unpack(Bytes("\x20" "ab" "\x00" "cd", 6), PackedDecoder::kModeLzss), "ab");
  EXPECT_EQ(Unpack(Bytes("\x00" "xyz", 4), PackedDecoder::kModeLzss), "xyz");

  std::mt19937 random(7);
  Bytes data;
  for (int i = 0; i < 20000; ++i) {
    data += static_cast<char>(i % 3000 < 1500 ? 'a' + random() % 4 : data[static_cast<size_t>(i) - 1500]);
  }
  for (const Bytes& sample : {Bytes(), Bytes("ab"), Bytes("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"), data}) {
    const Bytes packed = PackWithDecoder(sample, PackedDecoder::kModeLzss);
    EXPECT_EQ(Unpack(packed, PackedDecoder::kModeLzss), sample);
    if (sample.size() > 1000) {
      EXPECT_LT(packed.size(), sample.size() * 3 / 4);
    }
  }
}

TEST(PackedDecoderTest, LzoEntries) {
  const Bytes data = Bytes(5000, 'q') + "tail";
  int32_t result = 0;
  EXPECT_EQ(Unpack(PackWithLzo(data), PackedDecoder::kModeLzo, &result), data);
  EXPECT_EQ(result, static_cast<int32_t>(data.size()));
  EXPECT_EQ(Unpack(PackWithDecoder(data, PackedDecoder::kModeLzo), PackedDecoder::kModeLzo), data);

  // A stored size below the real data: the safe decoder stops at it with an error.
  Bytes small = PackWithLzo(data);
  small.replace(0, 4, Le32(100));
  PackedDecoder decoder(PackedDecoder::kModeLzo);
  EXPECT_EQ(decoder.Decode(reinterpret_cast<const uint8_t*>(small.data()), static_cast<int32_t>(small.size())), 0);
  EXPECT_LE(decoder.OutputLength(), 100);
  EXPECT_FALSE(decoder.DecodedWhole());

  // A claim past what the packed bytes can make reserves nothing; a real entry of the
  // highest ratio liblzo2 reaches still unpacks.
  for (uint32_t claim : {0x7FFFFFFFu, 0xFFFFFFFFu, 100000u}) {
    Bytes lie = PackWithLzo("tiny");
    lie.replace(0, 4, Le32(static_cast<int32_t>(claim)));
    PackedDecoder liar(PackedDecoder::kModeLzo);
    EXPECT_EQ(liar.Decode(reinterpret_cast<const uint8_t*>(lie.data()), static_cast<int32_t>(lie.size())), 0) << claim;
    EXPECT_EQ(liar.Output(), nullptr) << claim;
    EXPECT_FALSE(liar.DecodedWhole()) << claim;
  }
  const Bytes zeros(1 << 20, '\0');
  EXPECT_EQ(Unpack(PackWithLzo(zeros), PackedDecoder::kModeLzo), zeros);
}

TEST_F(ArchiveTest, ServesMissingFilesThroughTemporaryFiles) {
  const Bytes tiles = Bytes(3000, 't') + "end of tiles";
  const Bytes song = "a song that is packed by the decoder's own packer";
  for (bool fromEnd : {false, true}) {
    SCOPED_TRACE(fromEnd ? "directory from the end" : "directory from the start");
    WriteFile("game.hmq", BuildArchive({{"data/x.png", PackWithLzo("never")},
                                        {"tiles.png", PackWithLzo(tiles)},
                                        {"Song.ogg", PackWithDecoder(song, PackedDecoder::kModeLzo)}},
                                       fromEnd));

    const std::string first = Resolve("gfx\\Tiles.PNG");
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.rfind(ConsoleRoot() + "/mnt/sd/hmq", 0), 0u) << first;
    EXPECT_EQ(ReadFile(first), tiles);
    EXPECT_STREQ(gDataLookup->tempPath, first.c_str());

    // The next lookup on the context removes the last temporary file first.
    const std::string second = Resolve("music/song.OGG");
    ASSERT_FALSE(second.empty());
    EXPECT_FALSE(Exists(first));
    EXPECT_EQ(ReadFile(second), song);

    std::string trace;
    EXPECT_EQ(Resolve("x.png", &trace), "");  // names are compared whole
    EXPECT_NE(trace.find("can't open(3): x.png\n"), std::string::npos);
    EXPECT_FALSE(Exists(second));
    EXPECT_EQ(gDataLookup->enabled, 1);
  }
}

TEST_F(ArchiveTest, TemporaryNameAndRemovalAtShutdown) {
  // Offset 300 and a packed size whose low byte is 1000's modulo 26 give the letters S and Y.
  std::mt19937 random(3);
  Bytes data, packed;
  while (packed.empty() || (packed.size() & 0xFF) % 26 != (1000 & 0xFF) % 26) {
    data += static_cast<char>(random());
    packed = PackWithLzo(data);
  }
  Bytes archive = Bytes(300, '.') + packed;
  // No end marker: the directory ends with the file.
  archive += Bytes("\x05") + "a.txt" + Le32(300) + Le32(static_cast<int32_t>(packed.size()));
  archive += "hmQ" + Le32(static_cast<int32_t>(300 + packed.size()));
  WriteFile("game.hmq", archive);

  const std::string path = Resolve("A.TXT");
  EXPECT_EQ(path, ConsoleRoot() + "/mnt/sd/hmqSYa.txt");
  EXPECT_EQ(ReadFile(path), data);
  EXPECT_EQ(Resolve("b.txt"), "");
  EXPECT_FALSE(Exists(path));

  ASSERT_EQ(Resolve("a.txt"), path);
  ReleaseResourceLookups();
  EXPECT_EQ(gDataLookup, nullptr);
  EXPECT_FALSE(Exists(path));
}

TEST_F(ArchiveTest, BrokenEntriesAreNotServed) {
  const Bytes data = Bytes(4000, 'd');
  Bytes wrongSize = PackWithLzo(data);
  wrongSize.replace(0, 4, Le32(10));
  Bytes longSize = PackWithLzo(data);
  longSize.replace(0, 4, Le32(8000));
  Bytes corrupt = PackWithLzo(data);
  corrupt.resize(corrupt.size() - 3);
  Bytes huge = PackWithLzo(data);
  huge.replace(0, 4, Le32(0x7FFFFFF0));
  // The last entry's data runs far past the end of the archive.
  WriteFile("game.hmq", BuildArchive({{"small.bin", wrongSize},
                                      {"short.bin", longSize},
                                      {"cut.bin", corrupt},
                                      {"huge.bin", huge},
                                      {Bytes("evil.bin\0/../../../escaped.bin", 30), PackWithLzo("evil")}},
                                     false, Bytes("\x07") + "far.bin" + Le32(10) + Le32(1 << 30)));

  for (const char* name : {"small.bin", "short.bin", "cut.bin", "huge.bin"}) {
    SCOPED_TRACE(name);
    std::string trace;
    EXPECT_EQ(Resolve(name, &trace), "");
    EXPECT_NE(trace.find(std::string("can't open(3): ") + name), std::string::npos);
  }
  EXPECT_TRUE(Resolve("far.bin").empty());

  // Only the stored name's last component becomes the temporary name.
  const std::string evil = Resolve("evil.bin");
  EXPECT_EQ(evil.rfind(ConsoleRoot() + "/mnt/sd/hmq", 0), 0u);
  EXPECT_EQ(ReadFile(evil), "evil");
  EXPECT_FALSE(Exists(Dir() + "/escaped.bin"));
  EXPECT_FALSE(Exists("/tmp/escaped.bin"));
}

}  // namespace
