// The main window object: owns every variable of the game (grouped in the state records it derives
// from) and the six drawing surfaces, and runs the title, menu and race loops. Its member functions are
// defined in the folder of the subsystem they belong to (LoadCourse in data/, RaceLoop in race/, ...).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/game_state.h"
#include "platform/surface.h"
#include "platform/system.h"

namespace quirvane {

using platform::Surface;

// What a loop hands over to; the dispatcher in Form_Load runs them in turn, so the call depth does not
// grow with the number of races.
enum class Screen { Title, Menu, Race, Quit };

class Form1 : public SettingsState,
              public CourseState,
              public RaceState,
              public FrameState,
              public DrawBuffers,
              public SoundBuffers {
 public:
  explicit Form1(platform::System& system);

  platform::System& Sys;  // the platform the window runs on

  // The six drawing surfaces; only PicBack is shown.
  Surface PicBack, PicStr, PicAtt, PicMeter, PicExp, PicCSel;

  std::string TextBuf;  // scratch for formatted numbers

  // When nonzero, start-up runs one race on this course instead of the title and menu and ends after it
  // (the headless runner's --race).
  uint8_t DirectRaceCourse = 0;
  // True once the window has been unloaded (the unload steps ran and the window is gone).
  bool Unloaded = false;
  // True when start-up failed before the game could run (a missing bitmap): nothing is saved.
  bool StartupFailed = false;

  // ---- app/: start-up, shutdown, pacing, wipe, helpers ----
  void Form_Load();
  void Form_QueryUnload();
  void Form_Unload();
  // Unloading the window: close request, unload, window destroyed; does nothing the second time.
  void UnloadWindow();
  void WaitFrame(int32_t ms);
  // The pacing step's steps 1 and 2: the frame wait, then the quit test. False when quitting.
  bool WaitNextFrame();
  // The pacing step's steps 3 and 4: frame-skip counter and rhythm.
  void AdvanceFrameCounters();
  // The frames-per-second bookkeeping (call only when SkipCounter is 0).
  void UpdateFps();
  // The whole pacing step (steps 1 to 5) as the title and the wipe use it. False when quitting.
  bool PacingStep();
  void DrawWipe(int16_t w);
  void WipeTransition();
  void BlitMasked(Surface& dest, int dx, int dy, int w, int h, const Surface& src, int mx, int my, int ix,
                  int iy);
  static void DrawText(Surface& surface, std::string_view text, int16_t x, int16_t y, uint32_t color,
                       uint8_t size);
  // Effect sound from memory, asynchronously (one zero byte = silent).
  void PlayEffect(const SoundBuffer& buffer);
  void Mci(std::string_view command);
  // The game's one pseudo-random generator: Randomize seeds it, Rnd gives [0, 1).
  void Randomize(uint32_t seed);
  double Rnd();
  // Loads a bitmap file into a surface; on failure shows a message naming the file and returns false.
  bool LoadPicture(Surface& surface, const char* path);

  // ---- data/: course, replay and record files, settings ----
  void LoadCourse();
  void LoadReplay(uint8_t CarSlot, std::string_view NamePart, uint8_t FileKind);
  void SaveReplay(uint8_t CarSlot, std::string_view NamePart, uint8_t FileKind);
  void SaveSettings();
  void LoadSettings();
  std::string EncodeSetting(int32_t value, uint8_t digits);
  static int32_t DecodeSetting(std::string_view text, uint8_t digits);

  // ---- sound/ ----
  void SetupSound(uint8_t mode);
  void UpdateEngineSound();

  // ---- title/ ----
  Screen TitleLoop();

  // ---- menu/ ----
  Screen MenuLoop();
  // Draws and presents one menu frame (the menu loop's drawing step).
  void DrawMenuScreen(int32_t Scroll, int16_t WipeWidth);
  // Menu atlases: loaded at every menu entry, released before every race. False when a file is missing.
  bool PrepareMenuAtlases();
  void ReleaseMenuAtlases();

  // ---- race/: loop and logic ----
  Screen RaceLoop();
  void SetUpRace();
  void CarStep(int K);
  void MoveParticles();
  void UpdateStandings();
  // Set-up: the ghost cars of GhostMode and, in replay mode, the best run in car 0.
  void LoadGhosts();
  // The player's finish: the next course may open, the run may become a record, settings are saved.
  void PlayerFinished();

  // ---- race/: picture ----
  void DrawRaceScene();
  void DrawBackdrop();
  void DrawTrack();
  void DrawObjectPassA(int I);
  void DrawObjectPassB(int I);
  void DrawObjectPassC();
  void DrawObjectFrame(int J);
  void DrawGhosts();
  void DrawParticles();
  void DrawBanners();
  void DrawHudStripes();
  void DrawHud();

 private:
  uint64_t random_state_ = 0;
};

}  // namespace quirvane
