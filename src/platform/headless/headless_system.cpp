/*
 * Runs without a window, keyboard or sound device: keys come from a timeline by frame number, the
 * presented picture stays in memory, and sounds, messages and device commands become log lines.
 * FrameWaitBegins moves to the next frame and applies the timeline entries now due; PumpEvents
 * afterwards only reports a pending close. A requested shot is taken when its frame ends, which
 * for the last frame happens in Finish, so Finish has to run before Shot can return that one.
 */
#include "platform/headless/headless_system.h"

#include <cctype>
#include <sstream>

#include "platform/wave_image.h"

namespace platform {

namespace {

// Key words of a key script and their virtual-key codes.
struct KeyWord {
  const char* word;
  int vk;
};
constexpr KeyWord kKeyWords[] = {
    {"Z", 'Z'},        {"SPACE", VK_SPACE}, {"ESC", VK_ESCAPE}, {"LEFT", VK_LEFT}, {"UP", VK_UP},
    {"RIGHT", VK_RIGHT}, {"DOWN", VK_DOWN}, {"F", 'F'},         {"R", 'R'},        {"C", 'C'},
    {"G", 'G'},        {"B", 'B'},          {"S", 'S'},         {"N", 'N'},
};

// Fifteen digits always fit in 64 bits, so stoll cannot throw. Signs are refused, which keeps
// frame numbers from being negative.
bool ParseFrame(const std::string& word, int64_t* frame) {
  if (word.empty() || word.size() > 15) return false;
  for (char c : word)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  *frame = std::stoll(word);
  return true;
}

}  // namespace

// Each line gives the full set of keys held from its frame on: "12 LEFT Z" holds both, and "20 -"
// lets go of them. Entries collect in a local list, so *out changes only when the whole script is
// valid.
bool ParseKeyScript(const std::string& text, std::vector<KeyTimelineEntry>* out, std::string* error) {
  std::vector<KeyTimelineEntry> timeline;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  auto fail = [&](const std::string& why) {
    if (error) *error = "line " + std::to_string(number) + ": " + why + ": \"" + line + "\"";
    return false;
  };
  while (std::getline(in, line)) {
    ++number;
    // Drops the carriage return of a script saved with Windows line ends, which would otherwise
    // show up in error messages.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::string word;
    if (!(words >> word) || word[0] == '#') continue;
    KeyTimelineEntry entry;
    if (!ParseFrame(word, &entry.Frame)) return fail("expected a frame number");
    // ApplyTimeline walks the list once, forwards, so it must be sorted. Equal frames are allowed;
    // the later line then decides the keys.
    if (!timeline.empty() && entry.Frame < timeline.back().Frame) return fail("frames must not decrease");
    bool any = false, none = false;
    while (words >> word) {
      if (word[0] == '#') break;
      any = true;
      if (word == "-") {
        none = true;
        continue;
      }
      if (word == "CLOSE") {
        entry.Close = true;
        continue;
      }
      bool known = false;
      for (const KeyWord& k : kKeyWords) {
        if (word == k.word) {
          entry.Keys.push_back(k.vk);
          known = true;
        }
      }
      if (!known) return fail("unknown key \"" + word + "\"");
    }
    if (!any) return fail("expected keys or - after the frame");
    if (none && (!entry.Keys.empty() || entry.Close)) return fail("- cannot be combined with keys");
    timeline.push_back(std::move(entry));
  }
  *out = std::move(timeline);
  return true;
}

// Sends only the differences to the latch. With LEFT and Z held, a new set of Z and SPACE releases
// LEFT, presses SPACE and leaves Z alone, so a key held across entries is not pressed again.
void HeadlessSystem::SetHeld(const std::vector<int>& keys) {
  bool next[KeyLatch::kKeys] = {};
  for (int vk : keys)
    if (vk >= 0 && vk < KeyLatch::kKeys) next[vk] = true;
  for (int vk = 0; vk < KeyLatch::kKeys; ++vk) {
    if (next[vk] && !keys_.Held(vk)) keys_.Down(vk);
    if (!next[vk] && keys_.Held(vk)) keys_.Up(vk);
  }
}

void HeadlessSystem::HoldKeys(const std::vector<int>& keys) {
  override_keys_ = true;
  SetHeld(keys);
}

void HeadlessSystem::ApplyTimeline() {
  // Takes every entry due by now, not just one, since several may share a frame. While keys are
  // overridden, entries are still used up and their CLOSE still counts.
  while (timeline_next_ < timeline_.size() && timeline_[timeline_next_].Frame <= frame_) {
    const KeyTimelineEntry& entry = timeline_[timeline_next_++];
    if (entry.Close) close_pending_ = true;
    if (!override_keys_) SetHeld(entry.Keys);
  }
}

void HeadlessSystem::FrameWaitBegins() {
  // What was on screen during the frame that ends now.
  if (frame_ >= 0) {
    // A true value marks a shot still to be taken. This must come before the frame number moves
    // on, and it needs at least one presented picture.
    auto it = shot_requested_.find(frame_);
    if (it != shot_requested_.end() && it->second && present_count_ > 0) {
      shots_[frame_] = screen_;
      it->second = false;
    }
  }
  ++frame_;
  if (frame_ == close_at_frame_) close_pending_ = true;
  // This frame's key changes all arrive in its first pump.
  keys_.FrameWaitBegins();
  keys_.BeforePump();
  ApplyTimeline();
}

bool HeadlessSystem::PumpEvents() {
  clock_ += 1;
  if (close_pending_) {
    // Cleared before returning, so one close request is reported by one pump only.
    close_pending_ = false;
    return true;
  }
  return false;
}

int16_t HeadlessSystem::GetAsyncKeyState(int vk) { return keys_.State(vk); }

void HeadlessSystem::Present(const Surface& back) {
  // A frame that presents nothing keeps the earlier picture, so its shot shows what was still on
  // screen.
  screen_ = back;
  ++present_count_;
}

const Surface* HeadlessSystem::Shot(int64_t frame) const {
  auto requested = shot_requested_.find(frame);
  // Gives null both for a frame nobody asked for and for one whose shot is still pending.
  if (requested == shot_requested_.end() || requested->second) return nullptr;
  auto it = shots_.find(frame);
  return it == shots_.end() ? nullptr : &it->second;
}

void HeadlessSystem::Finish() {
  // A second call does nothing, so the log gets a single end line.
  if (finished_) return;
  finished_ = true;
  if (frame_ >= 0) {
    auto it = shot_requested_.find(frame_);
    if (it != shot_requested_.end() && it->second && present_count_ > 0) {
      shots_[frame_] = screen_;
      it->second = false;
    }
  }
  AddLog("end", "");
}

void HeadlessSystem::MessageBox(std::string_view utf8) { AddLog("msgbox", utf8); }

void HeadlessSystem::MciSendString(std::string_view command) { AddLog("mci", command); }

void HeadlessSystem::PlaySoundMemory(const uint8_t* bytes, size_t size, std::string_view tag) {
  // Only a wave image that every player would decode sounds; a one-zero-byte buffer (effects off) plays
  // nothing.
  if (!CheckWaveImage(bytes, size, nullptr)) return;
  AddLog("sound", tag);
}

void HeadlessSystem::Trace(std::string_view text) {
  // The first word becomes the kind of the log line and the rest its text.
  size_t space = text.find(' ');
  if (space == std::string_view::npos) {
    AddLog(std::string(text), "");
  } else {
    AddLog(std::string(text.substr(0, space)), text.substr(space + 1));
  }
}

void HeadlessSystem::AddLog(const std::string& kind, std::string_view text) {
  // Lines logged before the first frame are counted under frame 0. A line reads like "12 mci stop
  // A".
  std::string line = std::to_string(frame_ < 0 ? 0 : frame_);
  line += ' ';
  line += kind;
  if (!text.empty()) {
    line += ' ';
    line.append(text.data(), text.size());
  }
  // The sink has to see the line first, because keeping it moves the string away.
  if (sink_) sink_(line);
  if (keep_log_) log_.push_back(std::move(line));
}

}  // namespace platform
