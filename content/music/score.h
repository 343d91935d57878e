// The game's music is written as scores in a small text notation (content/music/*.score) and compiled
// here into standard MIDI files (format 1).
//
// A score holds, in any order before its sections:
//   title "Name"                   the piece's name (the name of the first MIDI track)
//   tempo BPM                      quarter notes per minute; the metre is always 4/4
//   track NAME channel C program P [volume V] [pan P] [reverb R] [chorus C] [velocity V] [gate G] [low L]
//                                  one instrument; channel 1..16 (10 = drums), program the General MIDI
//                                  number 1..128, gate the sounding fraction of each note, low the lowest
//                                  MIDI note of a chord root in grooves
//   phrase NAME ... end            explicit notes: c4:4 (middle C, a quarter), f#5:8. (dotted eighth),
//                                  bb4:8t (triplet eighth), a4:2+8 (tied), [d3 a3]:8 (notes together),
//                                  r:4 (rest); a trailing ! accents a note, ? softens it
//   groove NAME ... end            notes named by their place in the current chord: R root, 3 third,
//                                  5 fifth, 7 seventh, 8 octave, 9 ninth, P power chord (root, fifth,
//                                  octave), C the whole chord; ' raises by an octave, , lowers by one
//   beat NAME ... end              drum bars on a grid of sixteenths, one line per drum:
//                                  kick X...x...x...x... (X accent, x hit, o soft, . nothing)
//   section NAME BARS ... end      a part of the form, played in order:
//                                  chords Am | F | C G | E7   (one entry per bar; a bar may hold two)
//                                  transpose N                (semitones, for chords and notes)
//                                  TRACK item item ...        patterns in turn, repeated to fill the
//                                                             section; item = NAME, NAME*N, NAME+T,
//                                                             NAME-T, or - (a bar of rest), -*N
// In phrases and grooves | marks a bar line and every bar must be exactly full. # starts a comment
// (at the start of a line or after a space).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace content::music {

struct CompiledSong {
  std::vector<uint8_t> midi;  // the standard MIDI file
  double seconds = 0;         // length of the form
  int bars = 0;
};

// Compiles a score. On an error returns false with "line N: reason" in *error.
bool CompileScore(const std::string& text, CompiledSong* out, std::string* error);

}  // namespace content::music
