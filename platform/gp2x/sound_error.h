// The sound road's refusals: its last message kept whole, and SDL's error text.
#pragma once

// Formats like printf, keeps the text whole as the sound road's last message (SoundError) and sets
// it as SDL's error text too. SDL 1.2 keeps at most 127 characters of a %s argument (its copy of a
// message naming a long path is cut), and its own formatter knows no %lld nor %zu.
void SetSoundError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The sound road's last message on this thread, whole: why the last load or open that failed did.
const char* SoundError();
