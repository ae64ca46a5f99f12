// What libsndfile is let to read of a chunked sound file: only the chunks playback uses.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <memory>
#include <vector>

// libsndfile's chunk walks follow lengths the file may make up, and some read a chunk otherwise
// than its length says (a fact chunk of 3 bytes is read as 4), so a list hidden behind such a
// chunk can hold them for ever. A RIFF, RIFX or RF64 WAVE file, an AIFF or AIFF-C file and an
// 8SVX or 16SV file are therefore opened on a view of the file that holds, in this order:
// - the container's header, its length that of the view (RF64: a ds64 chunk of 28 bytes, made
//   anew, giving the view's and the data's lengths and the file's sample count);
// - WAVE: the first fmt chunk, where its length holds what its encoding's format needs (16 bytes,
//   20 for IMA ADPCM and GSM 6.10, 30 for MPEG, 40 for the extensible format, 22 and 4 a
//   coefficient pair for MS ADPCM; any other encoding is refused), and the first fact chunk of 4
//   bytes or more, both before the first data chunk;
// - AIFF and AIFF-C: the first FVER chunk, the first COMM chunk of 18 bytes or more and the first
//   CHAN chunk, wherever they lie (libsndfile reads CHAN only where its 12 bytes are there);
// - 8SVX and 16SV: the first 20 bytes of the first VHDR chunk and the first 4 of the first CHAN
//   chunk, both before the data (libsndfile reads that many whatever their lengths say);
// - the first data (SSND, BODY) chunk, its length cut to what the file holds, and nothing after.
// Every other chunk (LIST, INFO, cue, smpl, bext, PEAK, JUNK, ...) is left out, and so is a header
// chunk of more than 4 KB or one the file does not hold whole. The walk over the file's chunks
// goes forward only (32-bit lengths, padded to even but in RF64, where the data's length is the
// ds64 chunk's) and ends at the data, at the file's end, at a length past it, or after 1024
// chunks. Its bytes are read by offset: the descriptor's own offset is neither used nor moved.
class SoundView {
 public:
  enum class Made {
    kView,        // libsndfile opens the view
    kNotChunked,  // none of those files: libsndfile opens the file itself
    kRefused,     // no format or no data chunk it can pass: SDL's error text says which
  };
  static Made Make(int fd, int64_t size, std::unique_ptr<SoundView>* view);

  // libsndfile's reader of the view; null as sf_open_fd's. The view outlives the handle.
  SNDFILE* Open(SF_INFO* info);

  // The view's bytes: the header built, then the data chunk's body read from the file.
  int64_t Size() const { return static_cast<int64_t>(header_.size()) + dataBytes_; }
  // Up to `bytes` from `at` (0 or more) into `to`: the bytes read, fewer past the end or on a
  // read error.
  int64_t Read(int64_t at, void* to, int64_t bytes) const;
  // Moves libsndfile's position by `offset` from the start, the position or the end (SEEK_SET,
  // SEEK_CUR, SEEK_END): the new position, or -1, the position kept, before the start or past
  // what 64 bits hold.
  int64_t SeekTo(int64_t offset, int whence);

 private:
  SoundView(int fd, std::vector<uint8_t> header, int64_t dataAt, int64_t dataBytes)
      : fd_(fd), header_(std::move(header)), dataAt_(dataAt), dataBytes_(dataBytes) {}

  static sf_count_t Length(void* view);
  static sf_count_t Seek(sf_count_t offset, int whence, void* view);
  static sf_count_t ReadNext(void* to, sf_count_t bytes, void* view);
  static sf_count_t Write(const void* from, sf_count_t bytes, void* view);
  static sf_count_t Tell(void* view);

  int fd_;
  std::vector<uint8_t> header_;
  int64_t dataAt_;     // where the data chunk's body starts in the file
  int64_t dataBytes_;  // of it in the view
  int64_t at_ = 0;     // libsndfile's position in the view
};
