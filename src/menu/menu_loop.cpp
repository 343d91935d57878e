// The menu between the title and each race: course choice, side-view scrolling, the options kept in
// the settings file, start of a race and quitting.
#include <algorithm>
#include <cstdint>

#include "app/form1.h"
#include "app/numbers.h"
#include "menu/menu_rules.h"

namespace quirvane {

namespace {

// Every key the menu watches; while any of them is down the key latch stays set. G has no action of its
// own, holding it only keeps the latch.
constexpr int kWatchedKeys[] = {'Z',
                                platform::VK_SPACE,
                                platform::VK_LEFT,
                                platform::VK_UP,
                                platform::VK_ESCAPE,
                                platform::VK_RIGHT,
                                platform::VK_DOWN,
                                'F',
                                'R',
                                'C',
                                'G',
                                'B',
                                'S',
                                'N'};

constexpr uint8_t kRepeatFrames = 9;  // an auto-repeating key acts again after this many frames

}  // namespace

Screen Form1::MenuLoop() {
  // Entry: every time the menu is shown, after the title and after every race.
  if (!PrepareMenuAtlases()) {
    // The message naming the file has been shown; the unload saves the settings.
    QuitFlag = 1;
    UnloadWindow();
    return Screen::Quit;
  }
  SaveSettings();
  LoadCourse();
  Pedal[0] = 1;  // the key that ended the previous screen does nothing until released
  int32_t Scroll = 0;
  WaitFrame(500);
  int16_t WipeWidth = 640;
  uint8_t RepeatDelay = 0;
  Mci("stop BGM1 notify");
  Mci("stop BGM2 notify");
  Mci("stop Engine");
  Mci("stop Engine_Air");
  Mci("stop Accel_Off");

  auto down = [this](int vk) { return Sys.GetAsyncKeyState(vk) != 0; };
  auto accept = [&] {
    Pedal[0] = 1;
    RepeatDelay = kRepeatFrames;
  };
  auto beep = [this] { PlayEffect(SndDec); };
  auto changeCourse = [&](uint8_t course) {
    Scroll = 0;
    accept();
    CourseNo = course;
    LoadCourse();
    ApplyRecordCheck(*this, BestTimes[0]);
  };

  for (;;) {
    if (!WaitNextFrame()) break;
    AdvanceFrameCounters();
    // Both count every frame, drawn or not: the opening wipe takes 32 frames.
    RepeatDelay = static_cast<uint8_t>(std::max(RepeatDelay - 1, 0));
    WipeWidth = static_cast<int16_t>(std::max(WipeWidth - 20, 0));
    if (SkipCounter == 0) UpdateFps();

    // Every watched key is polled, so the latch is released only on a frame with none of them down.
    bool anyDown = false;
    for (int vk : kWatchedKeys) anyDown |= down(vk);
    if (!anyDown && Pedal[0] == 1) {
      Pedal[0] = 0;
      RepeatDelay = 0;
    }

    // The key tests in their fixed order; each polls its key afresh and several may act in one frame.
    // Accepting a key sets the repeat delay, so at most one of Up .. S acts per frame.
    if (down(platform::VK_ESCAPE) && Pedal[0] == 0) {
      SaveSettings();
      QuitFlag = 1;  // the latch stays free, so Z in the same frame still reaches Start race
    }
    const bool start = down('Z') | down(platform::VK_SPACE);
    if (start && Pedal[0] == 0 && RepeatDelay == 0) {
      SaveSettings();
      Pedal[0] = 1;
      if (QuitFlag) break;  // Esc in the same frame: the game ends, no race starts
      WipeTransition();
      // A close during the wipe: nothing more is drawn, and the race quits at its first frame.
      if (!QuitFlag) DrawWipe(640);
      ReleaseMenuAtlases();
      return Screen::Race;
    }
    if (down(platform::VK_LEFT)) {
      Pedal[0] = 1;
      Scroll = std::max(Scroll - 10, 0);
    }
    if (down(platform::VK_RIGHT)) {
      Pedal[0] = 1;
      Scroll = RoundToInt32(MinF(static_cast<float>(Scroll + 10), static_cast<float>(LapLength / 10.0)));
    }
    if (down(platform::VK_UP) && RepeatDelay == 0) changeCourse(PreviousCourse(CourseNo, CoursesOpen));
    if (down(platform::VK_DOWN) && RepeatDelay == 0) changeCourse(NextCourse(CourseNo, CoursesOpen));
    if (down('R') && HasRecord(BestTimes[0]) && Pedal[0] == 0 && RepeatDelay == 0) {
      beep();
      accept();
      ReplayMode = static_cast<uint8_t>((ReplayMode + 1) % 2);
    }
    if (down('N') && CoursesOpen == 5 && Pedal[0] == 0 && RepeatDelay == 0) {
      beep();
      accept();
      NightMode = static_cast<uint8_t>((NightMode + 1) % 2);
      LoadCourse();
    }
    if (down('F') && Pedal[0] == 0 && RepeatDelay == 0) {
      beep();
      accept();
      FrameSkip = static_cast<uint8_t>((FrameSkip + 1) % 4);
    }
    if (down('C') && RepeatDelay == 0) {
      accept();
      beep();
      StepGhostOption(GhostMode, GhostSet, HasRecord(BestTimes[0]));
    }
    if (down('B') && RepeatDelay == 0) {
      beep();
      accept();
      BgmOn = static_cast<uint8_t>((BgmOn + 1) % 2);
      SetupSound(0);
    }
    if (down('S') && RepeatDelay == 0) {
      beep();  // with the effect buffers as they were before the change
      accept();
      SeMode = static_cast<uint8_t>((SeMode + 1) % 3);
      SetupSound(1);
    }

    if (SkipCounter == 0) DrawMenuScreen(Scroll, WipeWidth);
  }

  UnloadWindow();
  return Screen::Quit;
}

}  // namespace quirvane
