// Checks that keep a hostile sound file from holding the decoder or from growing into far more
// sound than its bytes can hold; the open path calls the first before libsndfile reads the file
// and takes the second once it has read the header.
#pragma once

#include <sndfile.h>

#include <cstdint>

// Before the decoder reads `fd`, of `size` bytes (read by offset: the descriptor's own offset stays
// where it is):
// false, with SDL's error text saying why, for a RIFF, RIFX, RF64 or IFF file holding a 32-bit
// chunk length that libsndfile's header walks would take as a jump back over what they have just
// read, and so read the same bytes for ever. Any other file passes.
bool CheckSoundChunks(int fd, int64_t size);

// Once the decoder has read the header: the frames the file holds, taken as its length. For an
// encoding that stores every sample whole, the claimed frames or what `fileBytes` can hold,
// whichever is fewer (a file cut short holds less than it claims, and no decoder may make up the
// rest); for a compressed one, the claim (the bound on a load's samples keeps those).
sf_count_t FramesTheBytesHold(const SF_INFO& info, int64_t fileBytes);
