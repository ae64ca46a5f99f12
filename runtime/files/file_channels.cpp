// The eight numbered file channels: byte layouts, text lines and the line reader.
#include "runtime/files/file_channels.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/core/convert.h"
#include "runtime/core/error_location.h"
#include "runtime/files/file_lookup.h"

namespace {

// ReadTextLine asks fread for this many bytes at a time and seeks back over any bytes after the
// line's LF.
constexpr int kLinePiece = 64;

// The channel a command names; ends the program with error 7 outside 0 to 7.
FileChannel& Channel(double number) {
  // The negated test also rejects NaN. A fraction truncates, so 7.9 selects channel 7.
  if (!(number >= 0.0 && number < kChannelCount)) FailWithError(kErrorArgument);
  return gFileChannels[static_cast<int>(number)];
}

FileChannel& OpenChannel(double number) {
  FileChannel& channel = Channel(number);
  // Reading or writing a closed channel ends the program with the file error instead of handing
  // fread or fwrite a null FILE.
  if (channel.file == nullptr) FailWithError(kErrorFile);
  return channel;
}

void WriteBytes(double number, const void* bytes, size_t count) {
  FileChannel& channel = OpenChannel(number);
  if (std::fwrite(bytes, 1, count, channel.file) != count) FailWithError(kErrorFile);
}

void ReadBytes(double number, void* bytes, size_t count) {
  FileChannel& channel = OpenChannel(number);
  if (std::fread(bytes, 1, count, channel.file) != count) FailWithError(kErrorFile);
  // Position grows only after a full read, since a short read has already ended the program.
  // Writes never move it.
  channel.position += static_cast<int32_t>(count);
}

// Little-endian, low byte first: the console's byte order whatever this machine's.
void WriteLittle(double number, uint32_t value, int bytes) {
  uint8_t b[4];
  for (int i = 0; i < bytes; ++i) b[i] = static_cast<uint8_t>(value >> (8 * i));
  WriteBytes(number, b, static_cast<size_t>(bytes));
}

uint32_t ReadLittle(double number, int bytes) {
  uint8_t b[4];
  ReadBytes(number, b, static_cast<size_t>(bytes));
  uint32_t value = 0;
  // Assembles from the highest byte down: the word bytes 34 12 give 0x1234.
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | b[i];
  return value;
}

}  // namespace

int FileChannel::OpenForRead(const char* name) {
  Close();
  file = OpenNoCaseForReading(name);
  if (file == nullptr) return 0;
  // A failed ftell (-1) counts as an empty file, so ChannelAtEnd reports the end at once.
  std::fseek(file, 0, SEEK_END);
  const long size = std::ftell(file);
  std::fseek(file, 0, SEEK_SET);
  length = static_cast<int32_t>(size < 0 ? 0 : size);
  position = 0;
  return 1;
}

bool FileChannel::Close() {
  // The C library writes the buffered tail here: a full card shows only now.
  const bool closed = file == nullptr || std::fclose(file) == 0;
  // The record is cleared even when fclose fails, so the channel ends up closed either way.
  file = nullptr;
  length = 0;
  position = 0;
  return closed;
}

// For the file "ab\r\ncd", the first call reads 6 bytes and finds the LF at 3. It seeks back 2, so
// position is 4, drops the CR and returns "ab" with kNewline. The next call gets "cd" and ends at
// the marker it placed itself, returning kFileEnd. A third call reads nothing and returns
// kEndOfFile.
LineEnd ReadTextLine(FILE* file, char* buffer, int32_t& position) {
  int total = 0;
  while (total < kMaxLineLength) {
    const int asked = kLinePiece < kMaxLineLength - total ? kLinePiece : kMaxLineLength - total;
    char* piece = buffer + total;
    const int got = static_cast<int>(std::fread(piece, 1, static_cast<size_t>(asked), file));
    position += got;
    if (got == 0) {
      buffer[total] = 0;
      return total == 0 ? LineEnd::kEndOfFile : LineEnd::kFileEnd;
    }
    // A short piece ends the file: a LF after it stops the search there.
    if (got < asked) piece[got] = '\n';
    // The scan covers the marker only when it was written. The marker fits because the piece never
    // passes kMaxLineLength, inside the buffer's extra byte.
    const int scan = got < asked ? got + 1 : got;
    const char* lf = static_cast<const char*>(std::memchr(piece, '\n', static_cast<size_t>(scan)));
    if (lf == nullptr) {
      total += got;
      continue;
    }
    const int at = static_cast<int>(lf - piece);
    const int after = got - at - 1;
    // When the LF found is the marker, after is -1 and no seek is needed.
    if (after > 0) {
      std::fseek(file, -static_cast<long>(after), SEEK_CUR);
      position -= after;
    }
    const int end = total + at;
    buffer[end] = 0;
    if (end > 0 && buffer[end - 1] == '\r') buffer[end - 1] = 0;
    // If at equals got, the LF found was the marker, not a byte of the file.
    return at < got ? LineEnd::kNewline : LineEnd::kFileEnd;
  }
  // Exactly 1024 bytes came without a LF. If the LF is the next byte, the following call returns
  // an empty line with kNewline.
  buffer[kMaxLineLength] = 0;
  return LineEnd::kCapped;
}

LineEnd ReadSlotLine(FILE* file, char* slot, int slotLength, int32_t& position) {
  char buffer[kLineBufferSize];
  // The value returned is for the first piece, so an over-long line still reports kCapped even
  // though its rest was skipped. The slot needs slotLength plus one bytes.
  const LineEnd end = ReadTextLine(file, buffer, position);
  if (end == LineEnd::kCapped) {
    char rest[kLineBufferSize];
    while (ReadTextLine(file, rest, position) == LineEnd::kCapped) {
    }
  }
  const size_t n = std::strlen(buffer);
  const size_t kept = n < static_cast<size_t>(slotLength) ? n : static_cast<size_t>(slotLength);
  std::memcpy(slot, buffer, kept);
  slot[kept] = 0;
  return end;
}

double OpenChannelFile(double channel, const BasicString& name, double mode) {
  FileChannel& record = Channel(channel);
  if (!record.Close()) FailWithError(kErrorFile);
  // A nonzero mode opens for reading and measures the length. Zero opens for writing, and length
  // stays 0 from Close. A failed open returns 0.0 and leaves the channel closed instead of ending
  // the program.
  if (mode != 0.0) {
    record.OpenForRead(name.CStr());
  } else {
    record.file = OpenWriteFile(name.CStr());
  }
  return record.file != nullptr ? 1.0 : 0.0;
}

void CloseChannel(double channel) {
  if (!Channel(channel).Close()) FailWithError(kErrorFile);
}

void CloseAllChannels() {
  // Already at exit: ending here would skip the line file's write-back, so only record it.
  for (int i = kChannelCount - 1; i >= 0; --i) {
    if (!gFileChannels[i].Close()) SetErrorCode(kErrorFile);
  }
}

double ChannelAtEnd(double channel) {
  // No record outside 0 to 7: nothing there can be read.
  if (!(channel >= 0.0 && channel < kChannelCount)) return 1.0;
  const FileChannel& record = gFileChannels[static_cast<int>(channel)];
  // A write channel has length 0, so it always reads as at its end.
  return static_cast<uint32_t>(record.position) >= static_cast<uint32_t>(record.length) ? 1.0 : 0.0;
}

// WriteLittle keeps only the low 1, 2 or 4 bytes of the converted value.
void WriteChannelByte(double channel, double value) { WriteLittle(channel, ToUint32Sat(value), 1); }
void WriteChannelWord(double channel, double value) { WriteLittle(channel, ToUint32Sat(value), 2); }
void WriteChannelLong(double channel, double value) { WriteLittle(channel, ToUint32Sat(value), 4); }

// For example, 1.0 (bits 0x3FF0000000000000) is written as 00 00 F0 3F 00 00 00 00.
void WriteChannelDouble(double channel, double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  // High word first, each word little-endian.
  uint8_t b[8];
  for (int i = 0; i < 4; ++i) {
    b[i] = static_cast<uint8_t>(bits >> (32 + 8 * i));
    b[4 + i] = static_cast<uint8_t>(bits >> (8 * i));
  }
  WriteBytes(channel, b, sizeof b);
}

void WriteChannelText(double channel, const BasicString& text) {
  FileChannel& record = OpenChannel(channel);
  const size_t n = static_cast<size_t>(text.Length());
  // Empty text skips the write but still requires an open channel.
  if (n > 0 && std::fwrite(text.CStr(), 1, n, record.file) != n) FailWithError(kErrorFile);
}

void WriteChannelLine(double channel, const BasicString& text) {
  // The channel is checked before the copy is built. The CR LF added here is what ReadTextLine
  // strips off again.
  OpenChannel(channel);
  std::vector<char> line(text.CStr(), text.CStr() + text.Length());
  line.push_back('\r');
  line.push_back('\n');
  WriteBytes(channel, line.data(), line.size());
}

void WriteChannelNumberLine(double channel, double value) {
  BasicString text;
  WriteChannelLine(channel, text.AssignNumber(value));
}

double ReadChannelByte(double channel) { return ReadLittle(channel, 1); }
double ReadChannelWord(double channel) { return ReadLittle(channel, 2); }
double ReadChannelLong(double channel) { return ReadLittle(channel, 4); }

double ReadChannelDouble(double channel) {
  uint8_t b[8];
  ReadBytes(channel, b, sizeof b);
  uint64_t bits = 0;
  for (int i = 0; i < 4; ++i) {
    bits |= static_cast<uint64_t>(b[i]) << (32 + 8 * i);
    bits |= static_cast<uint64_t>(b[4 + i]) << (8 * i);
  }
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

BasicString ReadChannelLine(double channel) {
  FileChannel& record = OpenChannel(channel);
  char buffer[kLineBufferSize] = {};
  // Only a read at the file's end is an error. A capped line returns its first 1024 bytes, and the
  // rest comes on later calls.
  if (ReadTextLine(record.file, buffer, record.position) == LineEnd::kEndOfFile) FailWithError(kErrorFile);
  return BasicString(buffer);
}

double ReadChannelNumberLine(double channel) {
  const BasicString line = ReadChannelLine(channel);
  // Text with no leading number gives 0.
  return std::strtod(line.CStr(), nullptr);
}

BasicString ReadChannelBytes(double channel, double count) {
  const int32_t n = ToInt32Sat(count);
  // A count of 0 or less returns empty text without checking the channel, so a closed channel is
  // no error here.
  if (n <= 0) return BasicString();
  // The extra zero byte ends the buffer that is passed on as text.
  std::vector<char> bytes(static_cast<size_t>(n) + 1, 0);
  ReadBytes(channel, bytes.data(), static_cast<size_t>(n));
  return BasicString(bytes.data());
}
