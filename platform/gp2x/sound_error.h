// SDL's error text for the sound files' refusals, formatted here first.
#pragma once

// Formats like printf and sets the result as SDL's error text: SDL 1.2's own formatter knows no
// %lld nor %zu, and prints a bare "ld" for them.
void SetSoundError(const char* format, ...) __attribute__((format(printf, 1, 2)));
