// The check that keeps a hostile sound file from growing into far more sound than its bytes can
// hold; the open path calls it once libsndfile has read the header.
#pragma once

#include <sndfile.h>

#include <cstdint>

// Once the decoder has read the header: false, saying why, when an encoding that stores every
// sample whole claims more frames than `fileBytes` can hold, beyond a small allowance for a
// cut-short end. Compressed encodings pass; the bound on a load's samples keeps them.
bool CheckSoundLength(const SF_INFO& info, int64_t fileBytes);
