// The demo's sound effects, voice and music, as 16-bit mono samples.
#pragma once

#include <cstdint>
#include <vector>

namespace demodata {

constexpr int SOUND_RATE = 22050;

// A sword swing: a burst of noise sweeping down.
std::vector<int16_t> slashSound();
// A blow landing: a low thump under a short crack.
std::vector<int16_t> hitSound();
// A blow stopped by a guard: a ringing clang.
std::vector<int16_t> guardSound();
// A character falling: a long low thud.
std::vector<int16_t> downSound();
// An item taken: two rising notes.
std::vector<int16_t> pickSound();
// The hero's shout at a special move: a vowel gliding up.
std::vector<int16_t> shoutVoice();

// Music that loops from its start: notes of `beat` seconds, one after the
// other, with a bass note held under every `barNotes` of them.
std::vector<int16_t> arpeggio(const std::vector<double>& notes, double beat, int barNotes, double bassRatio);
std::vector<int16_t> titleMusic();
std::vector<int16_t> fieldMusic();

}  // namespace demodata
