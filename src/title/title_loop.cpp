// The title screen: a random open course's backdrop as seen from the start line, with the three title
// pictures over it, until Z or Space (on to the menu) or Esc (quit).
#include <algorithm>
#include <cmath>

#include "app/form1.h"

namespace quirvane {

namespace {

// A title picture: its size, where it goes on the back buffer, and its mask and image cells in PicAtt.
struct TitlePicture {
  int W, H, DestX, DestY, MaskX, MaskY, ImageX, ImageY;
};

constexpr TitlePicture kTitlePictures[] = {
    {410, 70, 112, 50, 0, 310, 0, 240},     // upper picture
    {60, 25, 200, 300, 410, 145, 410, 120},  // lower-left picture
    {146, 25, 270, 300, 410, 195, 410, 170},  // lower-right picture
};

}  // namespace

Screen Form1::TitleLoop() {
  // Keys still held from start-up must be released before anything is accepted.
  Pedal[0] = 1;
  Randomize(Sys.TimeGetTime());
  LoadSettings();
  // One of the selectable courses, each equally likely. Five open courses still means four courses
  // (the fifth step only offers night mode), so the draw never names a course file that does not exist.
  int selectable = std::clamp<int>(CoursesOpen, 1, 4);
  CourseNo = static_cast<uint8_t>(std::floor(Rnd() * selectable) + 1);
  LoadCourse();
  // The backdrop fills with the current fill style and only sets it solid at its end; set it here so
  // the first title frame is filled like every later one instead of outlined only.
  PicBack.fill_solid = true;

  for (;;) {
    if (!PacingStep()) break;

    const bool z = Sys.GetAsyncKeyState('Z') != 0;
    const bool space = Sys.GetAsyncKeyState(platform::VK_SPACE) != 0;
    const bool esc = Sys.GetAsyncKeyState(platform::VK_ESCAPE) != 0;
    if (!z && !space && !esc && Pedal[0] == 1) Pedal[0] = 0;

    // The keys are read again for each test, so a press that arrives between the reads still counts.
    const bool start =
        (Sys.GetAsyncKeyState('Z') != 0) | (Sys.GetAsyncKeyState(platform::VK_SPACE) != 0);
    if (start && Pedal[0] == 0) {
      Pedal[0] = 1;  // the start key must be released before the menu accepts it
      PlayEffect(SndSpUp);
      WipeTransition();
      CourseNo = 1;  // the menu always opens on course 1
      return Screen::Menu;
    }
    const bool quit = Sys.GetAsyncKeyState(platform::VK_ESCAPE) != 0;
    if (Pedal[0] == 0 && quit) QuitFlag = 1;  // the frame is still drawn; the next wait leaves

    // The title is drawn on every frame, whatever the frame-skip setting.
    DrawBackdrop();
    for (const TitlePicture& p : kTitlePictures)
      BlitMasked(PicBack, p.DestX, p.DestY, p.W, p.H, PicAtt, p.MaskX, p.MaskY, p.ImageX, p.ImageY);
    Sys.Present(PicBack);
  }

  UnloadWindow();
  return Screen::Quit;
}

}  // namespace quirvane
