// Start-up, the loop dispatcher and shutdown of the main window.
#include "app/form1.h"

namespace quirvane {

namespace {

// The five sound aliases, closed at start-up before anything is opened and again at unload.
void CloseAllAliases(Form1& form) {
  form.Mci("close BGM1");
  form.Mci("close BGM2");
  form.Mci("close Engine");
  form.Mci("close Engine_Air");
  form.Mci("close Accel_Off");
}

}  // namespace

void Form1::Form_Load() {
  // The six surfaces at their usable sizes; the four atlases receive their bitmaps. A bitmap that cannot
  // be read stops the game here, before anything is opened or saved.
  PicBack.Resize(640, 480);
  PicStr.Resize(330, 190);
  PicAtt.Resize(740, 620);
  PicMeter.Resize(300, 61);
  PicExp.Resize(430, 580);
  PicCSel.Resize(520, 100);
  if (!LoadPicture(PicStr, "img/logo.bmp") || !LoadPicture(PicAtt, "img/att.bmp") ||
      !LoadPicture(PicExp, "img/setlg.bmp") || !LoadPicture(PicCSel, "img/csel.bmp")) {
    StartupFailed = true;
    QuitFlag = 1;
    Unloaded = true;
    Sys.DestroyWindow();
    return;
  }

  Sys.TimeEndPeriod(1);
  Sys.TimeBeginPeriod(1);
  Sys.SetCaption("Quirvane");
  if (QuitFlag == 1) return;

  UnlockTimes[0] = 3270;
  UnlockTimes[1] = 4500;
  UnlockTimes[2] = 3780;
  UnlockTimes[3] = 5400;
  BgmOn = 1;
  SeMode = 2;
  SetupSound(1);
  CloseAllAliases(*this);
  CourseNo = 1;
  GhostMode = 1;
  GhostSet = 0;
  FrameSkip = 0;
  CoursesOpen = 1;
  Sys.ShowWindow();

  PicBack.FillBox(0, 0, 640, 480, platform::Rgb(200, 200, 200));
  DrawText(PicBack, "Wait a Moment...", 210, 200, platform::Rgb(60, 60, 60), 24);
  Sys.Present(PicBack);

  SetupSound(0);
  SetupSound(1);
  Mci("open snd/engine.wav alias Engine");
  Mci("open snd/engine_air.wav alias Engine_Air");
  Mci("open snd/acoff.wav alias Accel_Off");
  LoadSettings();

  // The loops hand over through this dispatcher, so the call depth stays the same however many races
  // are played. A direct race (headless runner) ends the game when the race hands over to the menu.
  Screen screen = Screen::Title;
  if (DirectRaceCourse != 0) {
    CourseNo = DirectRaceCourse;
    screen = Screen::Race;
  }
  while (screen != Screen::Quit) {
    switch (screen) {
      case Screen::Title:
        screen = TitleLoop();
        break;
      case Screen::Menu:
        if (DirectRaceCourse != 0) {
          UnloadWindow();
          screen = Screen::Quit;
        } else {
          screen = MenuLoop();
        }
        break;
      case Screen::Race:
        screen = RaceLoop();
        break;
      case Screen::Quit:
        break;
    }
  }
}

void Form1::Form_QueryUnload() { QuitFlag = 1; }

void Form1::Form_Unload() {
  Sys.Trace("unload");
  CloseAllAliases(*this);
  SaveSettings();
  Sys.TimeEndPeriod(1);
}

void Form1::UnloadWindow() {
  if (Unloaded) return;
  Unloaded = true;
  Form_QueryUnload();
  Form_Unload();
  Sys.DestroyWindow();
}

}  // namespace quirvane
