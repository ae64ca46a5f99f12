// Music decoded and converted in the mixer's hook.
#include "platform/gp2x/music_stream.h"

#include <algorithm>

#include "platform/gp2x/rate_converter.h"

// What a playing piece keeps from call to call, all of it made when it opens.
struct MusicStream::State {
  State(std::unique_ptr<SoundFile> opened, SoundOutput output, PutSamples put, std::unique_ptr<SoundConverter> converter)
      : sound(std::move(opened)), output(output), put(put), converter(std::move(converter)),
        file(sound.get(), this->converter->ReadsShorts(), this->converter->BlockFrames(), true) {}

  std::unique_ptr<SoundFile> sound;
  SoundOutput output;
  PutSamples put;
  std::unique_ptr<SoundConverter> converter;
  FileSource file;
  std::unique_ptr<HeldSource> held;  // a piece that ended within its first block
  FrameSource* source = &file;
  const int16_t* ready = nullptr;  // frames to put out, in the output's channels
  long readyFrames = 0, readyAt = 0;
  bool ended = false;
};

MusicStream::MusicStream(std::unique_ptr<State> state) : state_(std::move(state)) {}

MusicStream::~MusicStream() = default;

uint64_t MusicStream::FramesDecoded() const { return state_->file.FramesRead(); }
uint64_t MusicStream::DecoderCalls() const { return state_->file.DecoderCalls(); }
uint64_t MusicStream::ConverterSamples() const { return state_->converter->SamplesTaken(); }
uint64_t MusicStream::ConverterReads() const { return state_->converter->SourceReads(); }

namespace {

// Reads the first block; a piece whose first pass ends in it is held.
template <typename Sample>
long ReadFirst(FileSource& file, int channels, long blockFrames, std::unique_ptr<HeldSource>* held) {
  const Sample* frames = nullptr;
  bool whole = false;
  const long got = file.First(&frames, &whole);
  if (whole && got > 0) *held = std::make_unique<HeldSource>(frames, got, channels, blockFrames);
  return got;
}

}  // namespace

SoundFileResult MusicStream::Open(const char* path, SoundOutput output, std::unique_ptr<MusicStream>* stream) {
  stream->reset();
  const PutSamples put = PutterFor(output.format);
  if (put == nullptr) return SoundFileResult::kRefused;
  auto sound = std::make_unique<SoundFile>();
  const SoundFileResult result = OpenSoundFile(path, sound.get());
  if (result != SoundFileResult::kDecoded) return result;
  const SF_INFO info = sound->info;
  std::unique_ptr<SoundConverter> converter = ConverterFor(*sound, output);
  if (converter == nullptr) return SoundFileResult::kRefused;
  auto state = std::make_unique<State>(std::move(sound), output, put, std::move(converter));
  State& s = *state;
  // The first block and no more: the rest is decoded as it plays.
  const long block = s.converter->BlockFrames();
  const long got = s.converter->ReadsShorts() ? ReadFirst<int16_t>(s.file, info.channels, block, &s.held)
                                              : ReadFirst<float>(s.file, info.channels, block, &s.held);
  // What the sample road refuses: a longer piece always makes a frame.
  if (!CheckHoldsSound(got, info.samplerate, output.rate)) return SoundFileResult::kRefused;
  if (s.held) s.source = s.held.get();
  stream->reset(new MusicStream(std::move(state)));
  return SoundFileResult::kDecoded;
}

void MusicStream::Fill(uint8_t* out, int bytes, int volume) {
  State& s = *state_;
  const int channels = s.output.channels;
  for (long frames = bytes / s.output.FrameBytes(); frames > 0;) {
    if (s.readyAt == s.readyFrames) {
      s.readyAt = 0;
      s.readyFrames = s.ended ? 0 : s.converter->Next(*s.source, &s.ready);
      if (s.readyFrames <= 0) {
        s.ended = true;
        s.readyFrames = 0;
        PutSilence(s.put, s.output, frames, out);
        return;
      }
    }
    const long n = std::min(frames, s.readyFrames - s.readyAt);
    s.put(s.ready + s.readyAt * channels, static_cast<size_t>(n * channels), volume, out);
    out += n * s.output.FrameBytes();
    frames -= n;
    s.readyAt += n;
  }
}
