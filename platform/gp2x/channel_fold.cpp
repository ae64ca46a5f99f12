// Folding a sound file's channels to the mixer's by where each one plays.
#include "platform/gp2x/channel_fold.h"

#include <algorithm>
#include <cmath>

namespace {

// -3 dB: a channel shared by both sides keeps its power.
constexpr float kShared = 0.70710678f;

// The usual order of each count from 1 to 8 channels (the order of WAV files without a mask).
constexpr int kMostUsual = 8;
// Row count - 1 gives the places of a file with count channels, in channel order; entries past
// count are zero-filled and are not read, because callers pass a channel below count.
constexpr int kUsualOrder[kMostUsual][kMostUsual] = {
    {SF_CHANNEL_MAP_MONO},
    {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT},
    {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_CENTER},
    {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_REAR_LEFT, SF_CHANNEL_MAP_REAR_RIGHT},
    {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_CENTER, SF_CHANNEL_MAP_REAR_LEFT,
     SF_CHANNEL_MAP_REAR_RIGHT},
    {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_CENTER, SF_CHANNEL_MAP_LFE, SF_CHANNEL_MAP_REAR_LEFT,
     SF_CHANNEL_MAP_REAR_RIGHT},
    {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_CENTER, SF_CHANNEL_MAP_LFE, SF_CHANNEL_MAP_REAR_CENTER,
     SF_CHANNEL_MAP_SIDE_LEFT, SF_CHANNEL_MAP_SIDE_RIGHT},
    {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_CENTER, SF_CHANNEL_MAP_LFE, SF_CHANNEL_MAP_REAR_LEFT,
     SF_CHANNEL_MAP_REAR_RIGHT, SF_CHANNEL_MAP_SIDE_LEFT, SF_CHANNEL_MAP_SIDE_RIGHT},
};

// Count must be at least 1. Past 8 channels, the parity of the index picks the side: channel 9 of
// 10 is odd, so it plays right.
int UsualPlace(int channel, int count) {
  if (count > kMostUsual) return channel % 2 == 0 ? SF_CHANNEL_MAP_LEFT : SF_CHANNEL_MAP_RIGHT;
  return kUsualOrder[count - 1][channel];
}

struct Sides {
  float left, right;
};

// What a channel at `place` gives each side before scaling; false for a place this code does not know.
bool SidesOf(int place, Sides* sides) {
  switch (place) {
    case SF_CHANNEL_MAP_LEFT:
    case SF_CHANNEL_MAP_FRONT_LEFT:
    case SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER:
    case SF_CHANNEL_MAP_SIDE_LEFT:
    case SF_CHANNEL_MAP_REAR_LEFT:
    case SF_CHANNEL_MAP_TOP_FRONT_LEFT:
    case SF_CHANNEL_MAP_TOP_REAR_LEFT:
      *sides = {1.0f, 0.0f};
      return true;
    case SF_CHANNEL_MAP_RIGHT:
    case SF_CHANNEL_MAP_FRONT_RIGHT:
    case SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER:
    case SF_CHANNEL_MAP_SIDE_RIGHT:
    case SF_CHANNEL_MAP_REAR_RIGHT:
    case SF_CHANNEL_MAP_TOP_FRONT_RIGHT:
    case SF_CHANNEL_MAP_TOP_REAR_RIGHT:
      *sides = {0.0f, 1.0f};
      return true;
    // A mono channel among others plays in the middle, as a centre does.
    case SF_CHANNEL_MAP_MONO:
    case SF_CHANNEL_MAP_CENTER:
    case SF_CHANNEL_MAP_FRONT_CENTER:
    case SF_CHANNEL_MAP_REAR_CENTER:
    case SF_CHANNEL_MAP_TOP_CENTER:
    case SF_CHANNEL_MAP_TOP_FRONT_CENTER:
    case SF_CHANNEL_MAP_TOP_REAR_CENTER:
    case SF_CHANNEL_MAP_AMBISONIC_B_W:
      *sides = {kShared, kShared};
      return true;
    // Half of Y goes to the left and half is subtracted from the right. Its negative weight still
    // adds to the right side's absolute sum below.
    case SF_CHANNEL_MAP_AMBISONIC_B_Y:
      *sides = {0.5f, -0.5f};
      return true;
    // These places are known but contribute nothing. Returning true keeps them silent instead of
    // letting the usual order give them a place.
    case SF_CHANNEL_MAP_LFE:
    case SF_CHANNEL_MAP_AMBISONIC_B_X:
    case SF_CHANNEL_MAP_AMBISONIC_B_Z:
      *sides = {0.0f, 0.0f};
      return true;
    // The constructor then takes the place the usual order gives this index.
    default:
      return false;
  }
}

}  // namespace

ChannelFold::ChannelFold(const std::vector<int>& layout, int in, int out)
    : in_(in), out_(out), weights_(static_cast<size_t>(in) * static_cast<size_t>(out)) {
  // The vector starts all zero, so only the diagonal is set. With 6 in and 6 out, weights_[c * 6 +
  // c] is 1 and the channel map is ignored.
  if (out > 2 && in == out) {
    for (int c = 0; c < out; ++c) weights_[static_cast<size_t>(c) * static_cast<size_t>(in) + c] = 1.0f;
    return;
  }
  std::vector<Sides> sides(static_cast<size_t>(in));
  float leftSum = 0.0f, rightSum = 0.0f;
  for (int i = 0; i < in; ++i) {
    Sides& s = sides[static_cast<size_t>(i)];
    if (in == 1)
      s = {1.0f, 1.0f};
    else if (static_cast<size_t>(i) >= layout.size() || !SidesOf(layout[static_cast<size_t>(i)], &s))
      SidesOf(UsualPlace(i, in), &s);
    // The sums are absolute so that a negative weight such as Y's -0.5 still counts toward the
    // limit.
    leftSum += std::fabs(s.left);
    rightSum += std::fabs(s.right);
  }
  // One factor for both sides: a side scaled apart would pull the centre over to the other.
  const float scale = 1.0f / std::max({1.0f, leftSum, rightSum});
  for (int i = 0; i < in; ++i) {
    const float left = sides[static_cast<size_t>(i)].left * scale;
    const float right = sides[static_cast<size_t>(i)].right * scale;
    // With 2 in and 3 out, outputs 0 and 2 carry left and output 1 carries right.
    for (int o = 0; o < out; ++o)
      weights_[static_cast<size_t>(o) * static_cast<size_t>(in) + static_cast<size_t>(i)] =
          out == 1 ? 0.5f * (left + right) : o % 2 == 0 ? left : right;
  }
}

ChannelFold ChannelFold::ForFile(SNDFILE* file, int in, int out) {
  std::vector<int> layout(static_cast<size_t>(in));
  // The size is given in bytes. Without a map, the layout is emptied so that every channel takes
  // its usual place.
  if (sf_command(file, SFC_GET_CHANNEL_MAP_INFO, layout.data(), in * static_cast<int>(sizeof(int))) != SF_TRUE)
    layout.clear();
  return ChannelFold(layout, in, out);
}

void ChannelFold::Apply(const float* from, float* to, long frames) const {
  // from and to advance one interleaved frame per pass. w walks row o of the weights, in_ floats
  // per output.
  for (long f = 0; f < frames; ++f, from += in_, to += out_) {
    const float* w = weights_.data();
    for (int o = 0; o < out_; ++o, w += in_) {
      float sum = 0.0f;
      for (int i = 0; i < in_; ++i) sum += w[i] * from[i];
      to[o] = sum;
    }
  }
}

bool ChannelFold::PassesThrough() const {
  if (in_ != out_) return false;
  for (int o = 0; o < out_; ++o)
    for (int i = 0; i < in_; ++i)
      if (weights_[static_cast<size_t>(o) * static_cast<size_t>(in_) + static_cast<size_t>(i)] != (o == i ? 1.0f : 0.0f))
        return false;
  return true;
}
