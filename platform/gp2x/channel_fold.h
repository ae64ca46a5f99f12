// Folds a sound file's channels down to the mixer's (or spreads them out), by where each one plays.
#pragma once

#include <sndfile.h>

#include <vector>

// Output channel o of a frame is the sum over input channels i of weight(o, i) x input i, with the
// weights fixed at construction, so Apply allocates nothing and may run on the audio thread.
//
// Where each input channel plays comes from the file's channel map, or else from the usual order
// for its count (1 mono; 2 L R; 3 L R C; 4 L R Ls Rs; 5 L R C Ls Rs; 6 L R C LFE Ls Rs;
// 7 L R C LFE Cs Ls Rs; 8 L R C LFE Ls Rs Lside Rside); past 8 channels, which have no usual
// order, the channels are taken as stereo pairs: even ones left, odd ones right. A map entry
// naming no place (invalid, or a value this code does not know) plays where the usual order puts
// its index.
//
// To stereo: every left channel (front, side, back, top, left of centre) to the left, the right
// ones to the right, every centre (front, back, top) to both at -3 dB, the LFE dropped. An
// ambisonic B-format set folds as two virtual cardioids facing left and right: W to both at
// -3 dB, Y to the left at +1/2 and to the right at -1/2, X and Z (front-back, up-down) dropped.
// Both sides' weights are then scaled down by one factor, never up, until the larger absolute sum
// of a side is at most 1: no fold passes full scale, and a channel shared by both sides stays in
// the middle however many channels each side has. To mono: the mean of both sides. A file of one
// channel plays at full on every output whatever its map says. To more than two outputs: a file of
// that many channels passes through unchanged; any other takes the stereo fold, left on the even
// outputs and right on the odd ones.
class ChannelFold {
 public:
  // `layout`: the file's SF_CHANNEL_MAP_* value per channel, or empty when the file names none.
  ChannelFold(const std::vector<int>& layout, int in, int out);
  // The file's channel map where it has one (SFC_GET_CHANNEL_MAP_INFO), else the usual order.
  static ChannelFold ForFile(SNDFILE* file, int in, int out);

  // `frames` interleaved frames of `in` channels from `from` to `out` channels at `to`.
  void Apply(const float* from, float* to, long frames) const;
  // True when every output is its own input channel alone: the frames may be taken as they are.
  bool PassesThrough() const;

 private:
  int in_, out_;
  std::vector<float> weights_;  // out_ rows of in_, row o for output channel o
};
