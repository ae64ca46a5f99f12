// The check that keeps a hostile sound file from growing into far more sound than its bytes can
// hold; the open path takes it once libsndfile has read the header.
#pragma once

#include <sndfile.h>

#include <cstdint>

// Once the decoder has read the header: the frames the file holds, taken as its length. For an
// encoding that stores every sample whole, the claimed frames or what `fileBytes` can hold,
// whichever is fewer (a file cut short holds less than it claims, and no decoder may make up the
// rest); for a compressed one, the claim (the bound on a load's samples keeps those).
sf_count_t FramesTheBytesHold(const SF_INFO& info, int64_t fileBytes);
