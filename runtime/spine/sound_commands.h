// Sound effect, music and movie commands of the BASIC dialect.
#pragma once

#include "runtime/core/basic_string.h"

// Sound effects use slots 0 to 127; larger numbers are taken as 127.
constexpr int kLastSoundCommandSlot = 127;

// Resolves `name` in place (the caller's text receives the path to open) and loads it
// into the slot. The buffer count is not used.
void LoadSound(BasicString& name, double soundNumber, double bufferCount);
// Plays once; returns the play code channel + 256 x sound number, or -1 when nothing plays.
double PlaySound(double soundNumber, double pan, double volume);
double IsSoundPlaying(double playCode);
void StopSounds();

// Loads the music and plays it in a loop at full volume, replacing any music loaded.
void PLAYMUSIC(BasicString& name);
void SetMusicVolume(double volume);
// Stops and frees the music; shutdown runs it too.
void StopMusic();

void PLAYMOVIE(BasicString& name);
void LOOPMOVIE(BasicString& name);
double QueryMovie();
