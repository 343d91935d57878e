/*
 * Compiles a text score into the bytes of a format 1 MIDI file. The compiler splits the text into
 * tokens line by line and then makes one forward pass: tracks and patterns are stored as they are
 * met, and each section turns its patterns into notes with absolute ticks. A section can therefore
 * use just the tracks and patterns defined above it. When the pass is over, the gathered notes and
 * markers are sorted and written out as MIDI tracks. An error in the score is thrown as a
 * ScoreError from wherever it is found and becomes a message with a line number at the entry
 * point.
 */
#include "content/music/score.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

namespace content::music {

namespace {

// Divides evenly by the lengths the score can name: a 32nd is 60 ticks and an eighth triplet 160.
constexpr int kTicksPerQuarter = 480;
// The longest piece: far beyond any race, and short enough that every MIDI delta time fits the four
// bytes a MIDI file allows (2^28 ticks is 139,810 bars).
constexpr int kMaxBars = 10000;
constexpr int64_t kBar = 4 * kTicksPerQuarter;  // always 4/4
constexpr int64_t kStep = kBar / 16;           // drum grid
// Half a step, 60 ticks, so a drum struck on neighbouring steps is released before it is struck
// again.
constexpr int64_t kDrumLength = kStep / 2;

// A failure at a line of the score.
struct ScoreError {
  // Counted from 1; 0 marks a fault of the whole piece, such as a missing tempo.
  int line;
  std::string message;
};

// Being noreturn, it lets functions with a result end in a failure without a return statement.
[[noreturn]] void Fail(int line, const std::string& message) { throw ScoreError{line, message}; }

// The defaults hold for settings that a track line leaves out. Channel and program are kept as the
// score writes them, from 1, and are lowered by one when the MIDI bytes are made.
struct Track {
  std::string name;
  int channel = 1;  // 1..16
  int program = 1;  // General MIDI 1..128
  int volume = 100, pan = 64, reverb = 40, chorus = 0, velocity = 96;
  // The part of a written length that sounds: at 0.9 a quarter of 480 ticks is held for 432.
  double gate = 0.9;
  // Lowest key at which a groove may place a chord's root; phrases ignore it.
  int low = 36;
};

// One chord tone reference of a groove.
struct Degree {
  char what = 'R';  // R 3 5 7 8 9 P C
  int octave = 0;
};

// Times are in ticks from the start of the pattern. A rest has neither keys nor degrees, but its
// length still moves the notes after it.
struct PatternEvent {
  int64_t start = 0, length = 0;
  bool rest = false;
  std::vector<int> keys;       // phrase: MIDI notes
  std::vector<Degree> degrees; // groove: chord tones
  int accent = 0;              // +1 accented, -1 soft
};

struct DrumHit {
  int64_t start;
  int key;
  int velocity;
};

enum class Kind { Phrase, Groove, Beat };

// Phrases and grooves fill events, beats fill hits. The length must be above zero once the pattern
// is stored, because the loop that fills a section advances by it.
struct Pattern {
  Kind kind = Kind::Phrase;
  int64_t length = 0;  // whole bars
  std::vector<PatternEvent> events;
  std::vector<DrumHit> hits;
};

struct Chord {
  int root = 0;  // pitch class
  int bass = 0;  // pitch class of the bass (the root unless written as a slash chord)
  // Semitones above the root, starting with 0; an added ninth is 14.
  std::vector<int> intervals;
};

struct TimedChord {
  int64_t start;  // ticks within the section
  Chord chord;
};

// Ticks count from the start of the piece, with transposition, gate and the section's end already
// applied.
struct Note {
  int64_t on, off;
  int key, velocity;
};

// ---- text ----

std::string StripComment(const std::string& line) {
  // A # begins a comment at the start of a line or after white space. Elsewhere it is a sharp, so
  // "f#5" and "F#m" come through whole.
  for (size_t i = 0; i < line.size(); ++i)
    if (line[i] == '#' && (i == 0 || std::isspace(static_cast<unsigned char>(line[i - 1]))))
      return line.substr(0, i);
  return line;
}

// Splits on white space; a bracketed group [..] stays one token, a bar line | is always its own.
std::vector<std::string> Tokens(const std::string& line) {
  std::vector<std::string> out;
  std::string current;
  int depth = 0;
  auto flush = [&] {
    if (!current.empty()) out.push_back(current);
    current.clear();
  };
  // Inside brackets spaces and bar lines are ordinary characters, so "[c4 e4 g4]:2" stays one
  // token and its notes are split later by a second call on the inside.
  for (char c : line) {
    if (c == '[') ++depth;
    if (c == ']') --depth;
    if (depth == 0 && std::isspace(static_cast<unsigned char>(c))) {
      flush();
    } else if (depth == 0 && c == '|') {
      flush();
      out.push_back("|");
    } else {
      current += c;
    }
  }
  flush();
  return out;
}

// Every number of a score is at most this large; the callers check their own ranges within it.
constexpr long kLargestNumber = 1000000;

int ParseInt(const std::string& text, int line, const char* what) {
  char* end = nullptr;
  errno = 0;
  // errno has to be cleared beforehand, as strtol sets it on overflow but does not reset it on
  // success. A leading sign is accepted, which transpositions such as "+2" rely on.
  const long v = std::strtol(text.c_str(), &end, 10);
  // Empty text needs its own test: strtol stops at once on the terminator, which would look like a
  // complete number.
  if (text.empty() || *end != '\0') Fail(line, std::string("bad ") + what + " '" + text + "'");
  // The limit keeps the cast to int exact and leaves room for the sums callers do, such as 12 *
  // (octave + 1).
  if (errno == ERANGE || v < -kLargestNumber || v > kLargestNumber)
    Fail(line, std::string(what) + " out of range '" + text + "'");
  return static_cast<int>(v);
}

// "4", "8.", "8t", "2+8": a duration in ticks.
int64_t ParseDuration(const std::string& text, int line) {
  // Parts joined by + are added up: "2+8" is 960 + 240 = 1200 ticks.
  int64_t total = 0;
  std::stringstream parts(text);
  std::string part;
  while (std::getline(parts, part, '+')) {
    size_t i = 0;
    while (i < part.size() && std::isdigit(static_cast<unsigned char>(part[i]))) ++i;
    if (i == 0 || i > 2) Fail(line, "bad duration '" + text + "'");
    const int base = std::atoi(part.substr(0, i).c_str());
    if (base != 1 && base != 2 && base != 4 && base != 8 && base != 16 && base != 32)
      Fail(line, "bad duration '" + text + "'");
    // add holds the last amount added and each dot halves it: "8." is 240 + 120 = 360 and "8.." is
    // 420.
    int64_t ticks = kBar / base, add = ticks;
    for (; i < part.size(); ++i) {
      if (part[i] == '.') {
        add /= 2;
        ticks += add;
      } else if (part[i] == 't') {
        // A triplet takes two thirds, so "8t" is 160; add is reset so that a dot after the t works
        // from the shortened value.
        ticks = ticks * 2 / 3;
        add = ticks;
      } else {
        Fail(line, "bad duration '" + text + "'");
      }
    }
    total += ticks;
  }
  // Empty text yields no parts at all and is caught here.
  if (total <= 0) Fail(line, "bad duration '" + text + "'");
  return total;
}

// The letter must be a to g in either case; callers check this first, since it indexes the table
// directly.
int PitchClass(char letter) {
  static const int kClasses[7] = {9, 11, 0, 2, 4, 5, 7};  // a b c d e f g
  return kClasses[std::tolower(static_cast<unsigned char>(letter)) - 'a'];
}

// "c4" (60), "f#5", "bb3".
int ParseNote(const std::string& text, int line) {
  if (text.empty() || std::tolower(static_cast<unsigned char>(text[0])) < 'a' ||
      std::tolower(static_cast<unsigned char>(text[0])) > 'g')
    Fail(line, "bad note '" + text + "'");
  // The pitch class may leave 0..11 through accidentals, and that is intended: the octave belongs
  // to the letter, so "cb4" is 60 - 1 = 59.
  int pc = PitchClass(text[0]);
  size_t i = 1;
  while (i < text.size() && (text[i] == '#' || text[i] == 'b')) pc += text[i++] == '#' ? 1 : -1;
  if (i == text.size()) Fail(line, "note without octave '" + text + "'");
  const int octave = ParseInt(text.substr(i), line, "octave");
  const int key = 12 * (octave + 1) + pc;
  if (key < 0 || key > 127) Fail(line, "note out of range '" + text + "'");
  return key;
}

// "Am", "F", "G/B", "E7", "Dsus4".
Chord ParseChord(const std::string& text, int line) {
  // Whatever follows the root must match one of these names exactly; the empty name is the major
  // triad.
  static const std::map<std::string, std::vector<int>> kQualities = {
      {"", {0, 4, 7}},          {"m", {0, 3, 7}},        {"7", {0, 4, 7, 10}},
      {"m7", {0, 3, 7, 10}},    {"maj7", {0, 4, 7, 11}}, {"sus4", {0, 5, 7}},
      {"sus2", {0, 2, 7}},      {"5", {0, 7}},           {"dim", {0, 3, 6}},
      {"add9", {0, 4, 7, 14}},  {"madd9", {0, 3, 7, 14}}, {"6", {0, 4, 7, 9}}};
  auto root_of = [&](const std::string& s, size_t* used) {
    if (s.empty() || s[0] < 'A' || s[0] > 'G') Fail(line, "bad chord '" + text + "'");
    int pc = PitchClass(s[0]);
    size_t i = 1;
    // One accidental at most belongs to the root, and the rest is the quality: "Bbm7" gives root
    // 10 and "m7".
    if (i < s.size() && (s[i] == '#' || s[i] == 'b')) pc += s[i++] == '#' ? 1 : -1;
    *used = i;
    // Wraps both ways, so "Cb" goes from -1 to 11.
    return ((pc % 12) + 12) % 12;
  };
  Chord chord;
  const size_t slash = text.find('/');
  const std::string main = text.substr(0, slash);
  size_t used = 0;
  chord.root = root_of(main, &used);
  const auto quality = kQualities.find(main.substr(used));
  if (quality == kQualities.end()) Fail(line, "unknown chord '" + text + "'");
  chord.intervals = quality->second;
  chord.bass = chord.root;
  if (slash != std::string::npos) {
    chord.bass = root_of(text.substr(slash + 1), &used);
    // The bass must be a bare root, so "G/Bm" is refused.
    if (used != text.size() - slash - 1) Fail(line, "bad chord '" + text + "'");
  }
  return chord;
}

// Splits "a4:8!" into its head ("a4"), duration ticks and accent.
void SplitTimed(const std::string& token, int line, std::string* head, int64_t* ticks, int* accent) {
  const size_t colon = token.rfind(':');
  if (colon == std::string::npos) Fail(line, "missing duration in '" + token + "'");
  *head = token.substr(0, colon);
  std::string duration = token.substr(colon + 1);
  *accent = 0;
  // Marks are peeled off from the back before the duration is parsed; with several, the one
  // nearest the duration wins.
  while (!duration.empty() && (duration.back() == '!' || duration.back() == '?')) {
    *accent = duration.back() == '!' ? 1 : -1;
    duration.pop_back();
  }
  *ticks = ParseDuration(duration, line);
}

// ---- the score ----

class Compiler {
 public:
  // Blank and comment lines are kept as empty token lists, so an index plus one is still the line
  // number in the score.
  explicit Compiler(const std::string& text) {
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines_.push_back(Tokens(StripComment(line)));
  }

  void Run(CompiledSong* out) {
    // The block readers leave line_ on their "end", and this loop steps past it.
    for (line_ = 0; line_ < lines_.size(); ++line_) {
      const std::vector<std::string>& t = lines_[line_];
      if (t.empty()) continue;
      const std::string& word = t[0];
      if (word == "title") {
        ReadTitle();
      } else if (word == "tempo") {
        if (t.size() != 2) Fail(Line(), "tempo takes one number");
        tempo_ = ParseInt(t[1], Line(), "tempo");
        if (tempo_ < 40 || tempo_ > 300) Fail(Line(), "tempo out of range");
      } else if (word == "track") {
        ReadTrack();
      } else if (word == "phrase" || word == "groove" || word == "beat") {
        ReadPattern();
      } else if (word == "section") {
        ReadSection();
      } else {
        Fail(Line(), "unknown word '" + word + "'");
      }
    }
    // Zero can stand for "not given" because a tempo below 40 is refused.
    if (tempo_ == 0) Fail(0, "no tempo");
    if (song_ticks_ == 0) Fail(0, "no sections");
    Write(out);
  }

 private:
  int Line() const { return static_cast<int>(line_) + 1; }

  void ReadTitle() {
    // The title is the rest of the raw line between quotes; tokens split on spaces, so rejoin them.
    std::string joined;
    // Each gap becomes one space, whatever its width in the score.
    for (size_t i = 1; i < lines_[line_].size(); ++i) joined += (i > 1 ? " " : "") + lines_[line_][i];
    if (joined.size() < 2 || joined.front() != '"' || joined.back() != '"')
      Fail(Line(), "title must be in double quotes");
    title_ = joined.substr(1, joined.size() - 2);
  }

  void ReadTrack() {
    const std::vector<std::string>& t = lines_[line_];
    // The word, the name and the pairs make an even count.
    if (t.size() < 2 || t.size() % 2 != 0) Fail(Line(), "track NAME followed by KEY VALUE pairs");
    Track track;
    track.name = t[1];
    for (const Track& other : tracks_)
      if (other.name == track.name) Fail(Line(), "track '" + track.name + "' defined twice");
    for (size_t i = 2; i + 1 < t.size(); i += 2) {
      const std::string& key = t[i];
      // Handled ahead of the integer settings because it has a fraction. atof gives 0 for text
      // that is no number, which the range test refuses, and the negated form of that test refuses
      // a NaN too.
      if (key == "gate") {
        track.gate = std::atof(t[i + 1].c_str());
        if (!(track.gate > 0.05 && track.gate <= 1.0)) Fail(Line(), "gate must be in (0.05, 1]");
        continue;
      }
      const int v = ParseInt(t[i + 1], Line(), key.c_str());
      auto check = [&](int lo, int hi) {
        if (v < lo || v > hi) Fail(Line(), key + " out of range");
        return v;
      };
      if (key == "channel") track.channel = check(1, 16);
      else if (key == "program") track.program = check(1, 128);
      else if (key == "volume") track.volume = check(0, 127);
      else if (key == "pan") track.pan = check(0, 127);
      else if (key == "reverb") track.reverb = check(0, 127);
      else if (key == "chorus") track.chorus = check(0, 127);
      else if (key == "velocity") track.velocity = check(1, 127);
      else if (key == "low") track.low = check(0, 115);
      else Fail(Line(), "unknown track setting '" + key + "'");
    }
    tracks_.push_back(track);
    // notes_ grows in step with tracks_, so one index serves both.
    notes_.emplace_back();
  }

  // Body lines of a block up to its "end"; line_ is left on the "end".
  std::vector<size_t> BlockBody() {
    // Collects line indexes rather than tokens, so that the readers can name the right line in an
    // error. If no "end" comes, line_ goes back to the heading and the error points there.
    std::vector<size_t> body;
    const size_t head = line_;
    for (++line_; line_ < lines_.size(); ++line_) {
      if (!lines_[line_].empty() && lines_[line_][0] == "end") return body;
      body.push_back(line_);
    }
    line_ = head;
    Fail(Line(), "block without end");
  }

  void ReadPattern() {
    const std::vector<std::string>& head = lines_[line_];
    if (head.size() != 2) Fail(Line(), head[0] + " takes one name");
    const std::string name = head[1];
    if (patterns_.count(name)) Fail(Line(), "pattern '" + name + "' defined twice");
    Pattern p;
    p.kind = head[0] == "phrase" ? Kind::Phrase : head[0] == "groove" ? Kind::Groove : Kind::Beat;
    // Taken before BlockBody moves line_ to the end of the block.
    const int head_line = Line();
    const std::vector<size_t> body = BlockBody();
    if (p.kind == Kind::Beat) ReadBeat(body, &p);
    else ReadNotes(body, &p);
    // A pattern of no length would never advance the cursor in PlaceLayer, and its loop would not
    // end.
    if (p.length == 0) Fail(head_line, "empty pattern '" + name + "'");
    patterns_[name] = std::move(p);
  }

  void ReadNotes(const std::vector<size_t>& body, Pattern* p) {
    int64_t cursor = 0, bar_start = 0;
    int last_line = 0;
    // A bar must hold exactly 1920 ticks when it is closed, so a stray bar line at the start fails
    // with 0 ticks.
    auto close_bar = [&](int line) {
      if (cursor - bar_start != kBar)
        Fail(line, "bar holds " + std::to_string(cursor - bar_start) + " ticks instead of " +
                       std::to_string(kBar));
      bar_start = cursor;
    };
    for (size_t index : body) {
      const int line = static_cast<int>(index) + 1;
      last_line = line;
      // The cursor runs on from line to line, so a bar may be spread over several lines of the
      // score.
      for (const std::string& token : lines_[index]) {
        if (token == "|") {
          close_bar(line);
          continue;
        }
        PatternEvent e;
        std::string what;
        SplitTimed(token, line, &what, &e.length, &e.accent);
        e.start = cursor;
        cursor += e.length;
        // Caught at the note itself, so the message names the token that is too long instead of
        // the next bar line.
        if (cursor - bar_start > kBar) Fail(line, "note '" + token + "' runs over the bar line");
        if (what == "r") {
          e.rest = true;
        } else if (p->kind == Kind::Phrase) {
          if (what.size() > 2 && what.front() == '[' && what.back() == ']') {
            for (const std::string& n : Tokens(what.substr(1, what.size() - 2)))
              e.keys.push_back(ParseNote(n, line));
            if (e.keys.empty()) Fail(line, "empty chord in '" + token + "'");
          } else {
            e.keys.push_back(ParseNote(what, line));
          }
        } else {
          // A groove note is one chord tone followed by octave marks: "R'" is an octave up and
          // "5," an octave down.
          Degree d;
          d.what = what.empty() ? '?' : what[0];
          if (std::string("R3579PC8").find(d.what) == std::string::npos)
            Fail(line, "bad chord tone '" + token + "'");
          for (size_t i = 1; i < what.size(); ++i) {
            if (what[i] == '\'') ++d.octave;
            else if (what[i] == ',') --d.octave;
            else Fail(line, "bad chord tone '" + token + "'");
          }
          e.degrees.push_back(d);
        }
        p->events.push_back(e);
      }
    }
    // The last bar line may be left out; the bar is then checked here, and the pattern still comes
    // out in whole bars.
    if (cursor != bar_start) close_bar(last_line);
    p->length = cursor;
  }

  void ReadBeat(const std::vector<size_t>& body, Pattern* p) {
    // Percussion keys of General MIDI.
    static const std::map<std::string, int> kDrums = {
        {"kick", 36},   {"rim", 37},     {"snare", 38},  {"clap", 39},   {"floor", 43},
        {"hat", 42},    {"pedal", 44},   {"ohat", 46},   {"tomlo", 45},  {"tommid", 47},
        {"tomhi", 50},  {"crash", 49},   {"ride", 51},   {"china", 52},  {"bell", 53},
        {"tamb", 54},   {"splash", 55},  {"cowbell", 56}, {"crash2", 57}, {"shaker", 70}};
    // -1 means that no drum line has set the length yet.
    int64_t length = -1;
    for (size_t index : body) {
      const int line = static_cast<int>(index) + 1;
      const std::vector<std::string>& t = lines_[index];
      if (t.empty()) continue;
      const auto drum = kDrums.find(t[0]);
      if (drum == kDrums.end()) Fail(line, "unknown drum '" + t[0] + "'");
      // Bar lines and gaps are there for the reader alone and drop out: two groups of 16 steps
      // make a grid of 32, which is 3840 ticks.
      std::string grid;
      for (size_t i = 1; i < t.size(); ++i)
        if (t[i] != "|") grid += t[i];
      if (grid.empty() || grid.size() % 16 != 0) Fail(line, "a drum line is whole bars of 16 steps");
      if (length >= 0 && static_cast<int64_t>(grid.size()) * kStep != length)
        Fail(line, "drum lines of one beat must be equally long");
      length = static_cast<int64_t>(grid.size()) * kStep;
      for (size_t s = 0; s < grid.size(); ++s) {
        const char c = grid[s];
        if (c == '.') continue;
        // These velocities are final: the track's own velocity and the metric accents are not
        // applied to beats.
        const int velocity = c == 'X' ? 120 : c == 'x' ? 96 : c == 'o' ? 62 : -1;
        if (velocity < 0) Fail(line, std::string("bad drum step '") + c + "'");
        p->hits.push_back({static_cast<int64_t>(s) * kStep, drum->second, velocity});
      }
    }
    p->length = length < 0 ? 0 : length;
  }

  // Hands back the index as well, for reaching the track's list in notes_.
  const Track* FindTrack(const std::string& name, size_t* index) const {
    for (size_t i = 0; i < tracks_.size(); ++i)
      if (tracks_[i].name == name) {
        *index = i;
        return &tracks_[i];
      }
    return nullptr;
  }

  void ReadSection() {
    const std::vector<std::string>& head = lines_[line_];
    if (head.size() != 3) Fail(Line(), "section NAME BARS");
    const std::string name = head[1];
    const int bars = ParseInt(head[2], Line(), "bar count");
    if (bars < 1) Fail(Line(), "a section has at least one bar");
    // bars_ counts the sections before this one, so the limit covers the piece as a whole.
    if (bars > kMaxBars - bars_)
      Fail(Line(), "the piece would be longer than " + std::to_string(kMaxBars) + " bars");
    const int64_t start = song_ticks_, length = bars * kBar;
    markers_.push_back({start, name});
    const std::vector<size_t> body = BlockBody();

    // Settings of the section first, so that the order of lines does not matter.
    int transpose = 0;
    std::vector<TimedChord> chords;
    for (size_t index : body) {
      const std::vector<std::string>& t = lines_[index];
      const int line = static_cast<int>(index) + 1;
      if (t.empty()) continue;
      if (t[0] == "transpose") {
        if (t.size() != 2) Fail(line, "transpose takes one number");
        transpose = ParseInt(t[1], line, "transposition");
      } else if (t[0] == "chords") {
        // Starts with one bar and opens another at each bar line: "Am | F G" is two bars, and a
        // bar line at the end would add an empty one, which is refused.
        std::vector<std::vector<Chord>> bar_chords(1);
        for (size_t i = 1; i < t.size(); ++i) {
          if (t[i] == "|") bar_chords.emplace_back();
          else bar_chords.back().push_back(ParseChord(t[i], line));
        }
        if (static_cast<int>(bar_chords.size()) != bars)
          Fail(line, "section '" + name + "' has " + std::to_string(bars) + " bars but " +
                         std::to_string(bar_chords.size()) + " bars of chords");
        for (size_t b = 0; b < bar_chords.size(); ++b) {
          const size_t n = bar_chords[b].size();
          if (n == 0 || kBar % static_cast<int64_t>(n) != 0) Fail(line, "a bar of chords holds 1, 2 or 4");
          // The chords of a bar share it equally: with two, the second starts 960 ticks in.
          for (size_t k = 0; k < n; ++k)
            chords.push_back({static_cast<int64_t>(b) * kBar + static_cast<int64_t>(k) * kBar /
                                                                   static_cast<int64_t>(n),
                              bar_chords[b][k]});
        }
      }
    }
    // Done after the whole body is read, so a transpose line may also stand below the chords. Only
    // pitch classes are shifted: C moved by -2 becomes 10.
    for (TimedChord& c : chords) {
      c.chord.root = ((c.chord.root + transpose) % 12 + 12) % 12;
      c.chord.bass = ((c.chord.bass + transpose) % 12 + 12) % 12;
    }

    // Second pass, over the track lines. Each starts again at the section's beginning, so two
    // lines for one track sound together.
    for (size_t index : body) {
      const std::vector<std::string>& t = lines_[index];
      const int line = static_cast<int>(index) + 1;
      if (t.empty() || t[0] == "transpose" || t[0] == "chords") continue;
      size_t track_index = 0;
      const Track* track = FindTrack(t[0], &track_index);
      if (track == nullptr) Fail(line, "unknown track '" + t[0] + "'");
      if (t.size() < 2) Fail(line, "no patterns for track '" + t[0] + "'");
      PlaceLayer(t, line, *track, notes_[track_index], start, length, transpose, chords);
    }
    // Moved on after the layers are placed, as it is also the start of the next section.
    song_ticks_ += length;
    bars_ += bars;
  }

  // Plays the items of one section line in turn, from the section's start to its end.
  void PlaceLayer(const std::vector<std::string>& t, int line, const Track& track, std::vector<Note>& out,
                  int64_t section_start, int64_t section_length, int transpose,
                  const std::vector<TimedChord>& chords) {
    struct Item {
      const Pattern* pattern;  // null = a bar of rest
      int transpose;
      int repeat;
    };
    std::vector<Item> items;
    for (size_t i = 1; i < t.size(); ++i) {
      std::string text = t[i];
      Item item{nullptr, 0, 1};
      // The repeat count is cut off first and the shift after it, so "riff+2*3" is riff, two
      // semitones up, three times. The first + or - begins the shift, so a pattern's name has to
      // do without them.
      const size_t star = text.find('*');
      if (star != std::string::npos) {
        item.repeat = ParseInt(text.substr(star + 1), line, "repeat count");
        if (item.repeat < 1) Fail(line, "repeat count below 1");
        text = text.substr(0, star);
      }
      // A lone "-" is a bar of rest; with the count already removed, "-*2" rests for two.
      if (text != "-") {
        const size_t sign = text.find_first_of("+-");
        if (sign != std::string::npos) {
          item.transpose = ParseInt(text.substr(sign), line, "transposition");
          text = text.substr(0, sign);
        }
        const auto found = patterns_.find(text);
        if (found == patterns_.end()) Fail(line, "unknown pattern '" + text + "'");
        item.pattern = &found->second;
        const bool drums = track.channel == 10;
        // One comparison refuses both mistakes: a beat on a melodic track, and a phrase or groove
        // on the drum channel.
        if (drums != (item.pattern->kind == Kind::Beat))
          Fail(line, drums ? "only beats play on the drum channel" : "beats play only on the drum channel");
        // ChordAt takes the first chord without asking whether there is one, so this check must
        // come before any groove is placed.
        if (item.pattern->kind == Kind::Groove && chords.empty())
          Fail(line, "groove '" + text + "' in a section without chords");
      }
      items.push_back(item);
    }
    int64_t cursor = 0;
    // The list starts over until the section is full: "a*2 b" with patterns of one bar fills 8
    // bars as a a b a a b a a. The loop ends because each item has a repeat of at least 1 and
    // moves the cursor by at least a bar.
    for (size_t k = 0; cursor < section_length; k = (k + 1) % items.size()) {
      const Item& item = items[k];
      for (int r = 0; r < item.repeat && cursor < section_length; ++r) {
        if (item.pattern == nullptr) {
          cursor += kBar;
          continue;
        }
        PlacePattern(*item.pattern, track, out, section_start, cursor, section_length, transpose,
                     item.transpose, chords, line);
        cursor += item.pattern->length;
      }
    }
  }

  static const Chord& ChordAt(const std::vector<TimedChord>& chords, int64_t at) {
    // The tick counts from the section's start. The last entry that has begun wins, so with chords
    // at 0 and 960, tick 959 still gets the first.
    const TimedChord* found = &chords.front();
    for (const TimedChord& c : chords)
      if (c.start <= at) found = &c;
    return found->chord;
  }

  // The lowest key of the pitch class that is not below low, so the result lies in low..low + 11:
  // class 9 over 36 gives 45. Adding 12 before the second remainder keeps the distance from going
  // negative.
  static int Place(int pitch_class, int low) { return low + ((pitch_class - low) % 12 + 12) % 12; }

  // The notes of a chord tone reference over a chord, for a track whose chord roots start at low.
  static std::vector<int> Resolve(const Degree& d, const Chord& chord, int low) {
    // Thirds, fifths, sevenths and ninths count from the chord's root, while R and 8 take the
    // bass. Over G/B, R plays B but 5 is still the fifth of G.
    const int root = Place(chord.root, low);
    // Returns the first of the chord's own intervals that is wanted, so one groove follows major
    // and minor chords alike.
    auto find = [&](std::initializer_list<int> wanted, int fallback) {
      for (int i : chord.intervals)
        for (int w : wanted)
          if (i == w) return i;
      return fallback;
    };
    std::vector<int> keys;
    switch (d.what) {
      case 'R': keys = {Place(chord.bass, low)}; break;
      case '8': keys = {Place(chord.bass, low) + 12}; break;
      // Chords without a third give their second tone instead: 5 semitones for sus4.
      case '3': keys = {root + find({3, 4}, chord.intervals.size() > 1 ? chord.intervals[1] : 4)}; break;
      case '5': keys = {root + find({7, 6, 8}, 7)}; break;
      // A plain triad has no seventh and gets 10, the minor one.
      case '7': keys = {root + find({10, 11, 9}, 10)}; break;
      case '9': keys = {root + 14}; break;
      case 'P': keys = {root, root + 7, root + 12}; break;
      case 'C': {
        // The inversion whose notes lie closest around a fifth above the lowest root: smooth pads.
        const size_t n = chord.intervals.size();
        double best_distance = 1e9;
        // Each inversion starts on another chord tone, and every further tone is lifted above the
        // one before. For C over low 36 the aim is 46: the means are 39.67, 43.67 and 47.67, so
        // the third, G C E, is taken.
        for (size_t inv = 0; inv < n; ++inv) {
          std::vector<int> voicing;
          int previous = -1;
          for (size_t j = 0; j < n; ++j) {
            // The remainder folds a ninth of 14 into the octave, so it is voiced like the other
            // tones.
            int key = Place((chord.root + chord.intervals[(inv + j) % n]) % 12, low);
            while (key <= previous) key += 12;
            voicing.push_back(key);
            previous = key;
          }
          double mean = 0;
          for (int key : voicing) mean += key;
          mean /= static_cast<double>(n);
          const double distance = std::fabs(mean - (low + 10));
          // On a tie the earlier inversion stays.
          if (distance < best_distance) {
            best_distance = distance;
            keys = voicing;
          }
        }
        break;
      }
      default: break;
    }
    for (int& key : keys) key += 12 * d.octave;
    return keys;
  }

  void PlacePattern(const Pattern& p, const Track& track, std::vector<Note>& out, int64_t section_start,
                    int64_t offset, int64_t section_length, int section_transpose, int item_transpose,
                    const std::vector<TimedChord>& chords, int line) {
    const int64_t section_end = section_start + section_length;
    auto add = [&](int64_t at, int64_t length, int key, int velocity) {
      // Tested before the cut at the section's end, so a key out of range fails even where the
      // note would have been dropped.
      if (key < 0 || key > 127) Fail(line, "a note falls outside the MIDI range");
      const int64_t on = section_start + at;
      // A pattern longer than the time left is cut here: later notes are dropped, and one that
      // hangs over ends with the section.
      if (on >= section_end) return;
      // Velocity must not reach 0, because MIDI reads a note on with velocity 0 as a note off.
      out.push_back({on, std::min(on + length, section_end), key, std::clamp(velocity, 1, 127)});
    };
    if (p.kind == Kind::Beat) {
      for (const DrumHit& h : p.hits) add(offset + h.start, kDrumLength, h.key, h.velocity);
      return;
    }
    for (const PatternEvent& e : p.events) {
      if (e.rest) continue;
      const int64_t at = offset + e.start;
      // Patterns and sections are whole bars, so the remainder is the true place in the bar.
      const int64_t in_bar = at % kBar;
      // The first beat gets 8 more, the other quarters 4, the eighths between them nothing, and
      // finer positions 4 less.
      const int metric = in_bar == 0 ? 8 : in_bar % kTicksPerQuarter == 0 ? 4 : in_bar % (kTicksPerQuarter / 2) == 0 ? 0 : -4;
      // With a track velocity of 96, an accented first beat comes to 96 + 8 + 16 = 120, and a soft
      // note on an odd sixteenth to 96 - 4 - 22 = 70.
      const int velocity = track.velocity + metric + (e.accent > 0 ? 16 : e.accent < 0 ? -22 : 0);
      // The floor of 30 ticks keeps very short notes from vanishing under a small gate.
      const int64_t length = std::max<int64_t>(30, static_cast<int64_t>(std::llround(e.length * track.gate)));
      std::vector<int> keys = e.keys;
      if (p.kind == Kind::Groove) {
        keys.clear();
        for (const Degree& d : e.degrees) {
          // The chord is looked up where the note starts, so a note held across a chord change
          // keeps its pitch.
          const std::vector<int> more = Resolve(d, ChordAt(chords, at), track.low);
          keys.insert(keys.end(), more.begin(), more.end());
        }
        // The section's key is already in its chords; the item's own shift moves the groove.
        for (int& key : keys) key += item_transpose;
      } else {
        // Phrases hold fixed keys, so they need the section's shift here as well as the item's
        // own.
        for (int& key : keys) key += section_transpose + item_transpose;
      }
      for (int key : keys) add(at, length, key, velocity);
    }
  }

  // ---- the MIDI file ----

  struct MidiEvent {
    int64_t tick;
    int order;  // 0 set-up, 1 note off, 2 note on, 3 end
    // Place in the list before sorting. std::sort may swap equal elements, and this keeps set-up
    // events in the order they were added.
    size_t sequence;
    std::vector<uint8_t> bytes;
  };

  // Seven bits to a byte, highest group first, with the top bit set on all but the last byte. The
  // groups come out lowest first, hence the buffer: 480 becomes 0x83 0x60.
  static void PutVarLen(std::vector<uint8_t>& out, uint64_t value) {
    uint8_t buffer[10];
    int n = 0;
    buffer[n++] = value & 0x7F;
    while ((value >>= 7) != 0) buffer[n++] = static_cast<uint8_t>(0x80 | (value & 0x7F));
    while (n > 0) out.push_back(buffer[--n]);
  }

  static std::vector<uint8_t> Meta(uint8_t type, const std::string& text) {
    std::vector<uint8_t> bytes = {0xFF, type};
    PutVarLen(bytes, text.size());
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
  }

  // id must have at least four characters. The length is written high byte first, as MIDI files
  // require.
  static void PutChunk(std::vector<uint8_t>& out, const char* id, const std::vector<uint8_t>& body) {
    out.insert(out.end(), id, id + 4);
    const uint32_t n = static_cast<uint32_t>(body.size());
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(n >> shift));
    out.insert(out.end(), body.begin(), body.end());
  }

  // Puts the events in playing order and turns absolute ticks into the gaps between them. The end
  // mark sits at the end of the piece, or later if an event does, so tracks that fall silent early
  // still last as long as the others.
  static std::vector<uint8_t> TrackChunk(std::vector<MidiEvent> events, int64_t end_tick) {
    int64_t last = end_tick;
    for (const MidiEvent& e : events) last = std::max(last, e.tick);
    events.push_back({last, 3, events.size(), {0xFF, 0x2F, 0x00}});
    std::sort(events.begin(), events.end(), [](const MidiEvent& a, const MidiEvent& b) {
      if (a.tick != b.tick) return a.tick < b.tick;
      // A note off goes before a note on of the same tick; otherwise the end of one note would
      // silence a repeat of the same key.
      if (a.order != b.order) return a.order < b.order;
      return a.sequence < b.sequence;
    });
    std::vector<uint8_t> body;
    int64_t now = 0;
    for (const MidiEvent& e : events) {
      PutVarLen(body, static_cast<uint64_t>(e.tick - now));
      now = e.tick;
      body.insert(body.end(), e.bytes.begin(), e.bytes.end());
    }
    return body;
  }

  void Write(CompiledSong* out) {
    std::vector<uint8_t>& midi = out->midi;
    midi.clear();
    std::vector<uint8_t> header = {0x00, 0x01};  // format 1
    // The conductor track is counted too.
    const size_t track_count = tracks_.size() + 1;
    header.push_back(static_cast<uint8_t>(track_count >> 8));
    header.push_back(static_cast<uint8_t>(track_count));
    header.push_back(static_cast<uint8_t>(kTicksPerQuarter >> 8));
    header.push_back(static_cast<uint8_t>(kTicksPerQuarter & 0xFF));
    PutChunk(midi, "MThd", header);

    // Conductor track: name, General MIDI on, tempo, metre, section markers.
    std::vector<MidiEvent> conductor;
    auto add0 = [&](int64_t tick, std::vector<uint8_t> bytes) {
      conductor.push_back({tick, 0, conductor.size(), std::move(bytes)});
    };
    add0(0, Meta(0x03, title_));
    add0(0, {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7});
    // Microseconds for a quarter: tempo 120 gives 500000. Even the slowest tempo, 40, gives
    // 1500000, which fits the three bytes.
    const uint32_t micros = static_cast<uint32_t>(60000000 / tempo_);
    add0(0, {0xFF, 0x51, 0x03, static_cast<uint8_t>(micros >> 16), static_cast<uint8_t>(micros >> 8),
             static_cast<uint8_t>(micros)});
    // Four beats, the beat unit as a power of two (2 for quarters), 24 MIDI clocks to a click and
    // eight 32nds to a quarter.
    add0(0, {0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08});
    for (const auto& [tick, name] : markers_) add0(tick, Meta(0x06, name));
    PutChunk(midi, "MTrk", TrackChunk(conductor, song_ticks_));

    for (size_t i = 0; i < tracks_.size(); ++i) {
      const Track& track = tracks_[i];
      // Channels are 0..15 in the status byte.
      const uint8_t ch = static_cast<uint8_t>(track.channel - 1);
      std::vector<MidiEvent> events;
      auto add = [&](int64_t tick, int order, std::vector<uint8_t> bytes) {
        events.push_back({tick, order, events.size(), std::move(bytes)});
      };
      add(0, 0, Meta(0x03, track.name));
      add(0, 0, {static_cast<uint8_t>(0xC0 | ch), static_cast<uint8_t>(track.program - 1)});
      // Controllers 7, 10, 91 and 93 are volume, pan, reverb and chorus.
      add(0, 0, {static_cast<uint8_t>(0xB0 | ch), 7, static_cast<uint8_t>(track.volume)});
      add(0, 0, {static_cast<uint8_t>(0xB0 | ch), 10, static_cast<uint8_t>(track.pan)});
      add(0, 0, {static_cast<uint8_t>(0xB0 | ch), 91, static_cast<uint8_t>(track.reverb)});
      add(0, 0, {static_cast<uint8_t>(0xB0 | ch), 93, static_cast<uint8_t>(track.chorus)});
      std::vector<Note> notes = notes_[i];
      // Notes were gathered line by line, so layers of one section overlap in time; the stable
      // sort keeps their order where they start together.
      std::stable_sort(notes.begin(), notes.end(), [](const Note& a, const Note& b) { return a.on < b.on; });
      for (const Note& n : notes) {
        add(n.on, 2, {static_cast<uint8_t>(0x90 | ch), static_cast<uint8_t>(n.key), static_cast<uint8_t>(n.velocity)});
        add(n.off, 1, {static_cast<uint8_t>(0x80 | ch), static_cast<uint8_t>(n.key), 0x40});
      }
      PutChunk(midi, "MTrk", TrackChunk(events, song_ticks_));
    }
    out->bars = bars_;
    // Eight bars at tempo 120 are 15360 ticks, or 32 quarters, which last 16 s.
    out->seconds = static_cast<double>(song_ticks_) / kTicksPerQuarter * 60.0 / tempo_;
  }

  std::vector<std::vector<std::string>> lines_;
  // Index of the line being read, from 0.
  size_t line_ = 0;
  std::string title_;
  int tempo_ = 0;
  std::vector<Track> tracks_;
  std::vector<std::vector<Note>> notes_;
  std::map<std::string, Pattern> patterns_;
  std::vector<std::pair<int64_t, std::string>> markers_;
  // Length of the sections read so far, in ticks.
  int64_t song_ticks_ = 0;
  int bars_ = 0;
};

}  // namespace

bool CompileScore(const std::string& text, CompiledSong* out, std::string* error) {
  // The checks that can fail all run before writing starts, so a faulty score leaves *out as it
  // was.
  try {
    Compiler compiler(text);
    compiler.Run(out);
    return true;
  } catch (const ScoreError& e) {
    *error = "line " + std::to_string(e.line) + ": " + e.message;
    return false;
  }
}

}  // namespace content::music
