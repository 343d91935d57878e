// The race loop of the main window: set-up, one iteration per frame until the race is over, and the
// window's answers to the race logic (keyboard, sounds, the player's finish).
#include "app/form1.h"
#include "race/race_logic.h"
#include "sound/sound_commands.h"

namespace quirvane {

namespace {

// The race logic's side effects as the window performs them.
class WindowRaceHooks final : public RaceHooks {
 public:
  explicit WindowRaceHooks(Form1& form) : form_(form) {}

  bool AcceleratorDown(int) override {
    // Both keys are asked every time, so a short tap of either is seen once.
    const bool z = form_.Sys.GetAsyncKeyState('Z') != 0;
    const bool space = form_.Sys.GetAsyncKeyState(platform::VK_SPACE) != 0;
    return z || space;
  }
  bool EscapeDown() override { return form_.Sys.GetAsyncKeyState(platform::VK_ESCAPE) != 0; }
  void PlaySound(RaceSound sound) override {
    switch (sound) {
      case RaceSound::Start:
        form_.PlayEffect(form_.SndStart);
        break;
      case RaceSound::SpeedUp:
        form_.PlayEffect(form_.SndSpUp);
        break;
      case RaceSound::SlowDown:
        form_.PlayEffect(form_.SndSpDn);
        break;
      case RaceSound::Lap:
        form_.PlayEffect(form_.SndLap);
        break;
      case RaceSound::Goal:
        form_.PlayEffect(form_.SndGoal);
        break;
    }
  }
  void StopEngineSound() override {
    form_.Mci("stop Engine");
    form_.Mci("stop Engine_Air");
    form_.Mci("stop Accel_Off");
  }
  void UpdateEngineSound() override { form_.UpdateEngineSound(); }
  void PlayerFinished() override { form_.PlayerFinished(); }
  void Trace(std::string_view text) override { form_.Sys.Trace(text); }

 private:
  Form1& form_;
};

}  // namespace

void Form1::SetUpRace() {
  PicBack.fill_solid = true;
  LoadCourse();
  for (int32_t& frames : Cars[0].LapFrames) frames = 0;
  Entrants = 1;
  Finishers = 0;
  Cars[0].Playback = ReplayMode;
  LoadGhosts();
  ResetRaceCars(*this);
  Mci(MusicPlayCommand(CourseNo));
}

Screen Form1::RaceLoop() {
  SetUpRace();
  int16_t WipeWidth = 640;
  WindowRaceHooks hooks(*this);
  RaceContext context{*this, *this, hooks};
  for (;;) {
    if (!WaitNextFrame()) {
      UnloadWindow();
      return Screen::Quit;
    }
    AdvanceFrameCounters();
    if (RaceOver(*this)) {
      DrawWipe(640);
      return Screen::Menu;
    }
    if (SkipCounter == 0) UpdateFps();
    RaceFrameLogic(context, WipeWidth, 9);
    if (SkipCounter != 0) continue;
    DrawRaceScene();
    DrawHud();
    if (WipeWidth != 0) {
      DrawWipe(WipeWidth);
    } else {
      Sys.Present(PicBack);
    }
  }
}

void Form1::CarStep(int K) {
  WindowRaceHooks hooks(*this);
  RaceContext context{*this, *this, hooks};
  quirvane::CarStep(context, K);
}

void Form1::MoveParticles() { quirvane::MoveParticles(*this); }

void Form1::UpdateStandings() { quirvane::UpdateStandings(*this, *this); }

}  // namespace quirvane
