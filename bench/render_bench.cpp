// The race picture on a busy frame: 40 short road segments (two stacked levels) in view, 24 objects,
// eight ghosts ahead, twenty particles, the banners in turn and the full head-up display. Scene and
// display are measured apart and together, and each layer alone to see where the time goes.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "tests/render_support.h"

// Every allocation of this program is counted, so the benchmark can tell that drawing allocates none.
namespace {
std::atomic<int64_t> g_allocations{0};
}  // namespace
// Kept out of line, so the compiler does not pair the malloc and free inside them with a new-expression.
__attribute__((noinline)) void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using render_test::RenderRig;

// The banner rows in turn: countdown, time over, start, lap with its digit, finish with the record
// label, fall.
void SetBannerState(quirvane::Form1& f, int which) {
  quirvane::CarRecord& me = f.Cars[0];
  f.StartCounter = 120;
  f.RaceClock = 2400;
  me.Finished = 0;
  me.Lap = 1;
  me.LapFrames[0] = 2000;
  me.LapFrames[1] = 400;
  me.LapFrames[2] = 0;
  me.Height = 40;
  me.FinishTime = 300000;
  f.BestTimes[0] = 999999;
  switch (which) {
    case 0: f.StartCounter = 60, f.RaceClock = 0; break;
    case 1: f.RaceClock = 5999; break;
    case 2: f.RaceClock = 30; break;
    case 3: me.LapFrames[1] = 10; break;
    case 4: me.Finished = 1, me.Lap = 3, me.LapFrames[2] = 900, me.FinishTime = f.BestTimes[0] = 5205; break;
    default: me.Height = -12000; break;
  }
}
constexpr int kBannerStates = 6;

struct BusyFrame {
  RenderRig rig;
  quirvane::Form1& f = rig.form;

  explicit BusyFrame(int objects = 24, int particles = 20) {
    f.LapLength = 6000;
    rig.SetColorA(90, 110, 160);
    rig.SetColorB(40, 60, 30);
    // 30 segments of 40 units climbing from the eye onwards, and 10 longer ones on a lower level.
    for (int k = 0; k < 30; ++k) rig.AddSegment(960 + 40 * k, 8 * k, 0.2f, 40);
    for (int k = 0; k < 10; ++k) rig.AddSegment(900 + 120 * k, -300 - 20 * k, -0.15f, 120);
    for (int j = 0; j < objects; ++j)
      rig.AddObject(1000 + 40 * j, 100 + 8 * j, 120, j % 3 == 0 ? -2.0f : 2.5f, static_cast<uint8_t>(j));
    quirvane::CarRecord& me = f.Cars[0];
    me.Pos = 1000;
    me.Height = 40;
    me.Speed = 14.3f;
    me.Place = 3;
    for (int c = 1; c <= 8; ++c) {
      f.Cars[c].Pos = 1000 + 110.0f * c;
      f.Cars[c].Height = 20.0f * c;
      f.Cars[c].RecordTime = 3000 + c;
      for (int k = 0; k < 3; ++k) f.CarColors[c][k] = static_cast<uint8_t>(40 + 25 * c + 30 * k);
    }
    for (int i = 0; i < particles; ++i)
      f.Particles[i] = {30 + 45 * i, (i % 5) * 60 - 100, i % 3 == 0 ? -2.0f : 3.0f};
    f.Entrants = 9;
    f.FpsCounter[3] = 60;
    SetBannerState(f, 3);
    f.DrawRaceScene();  // builds the stripe buffer at the start of lap 2
    SetBannerState(f, 4);
  }
};

void BM_Scene(benchmark::State& state) {
  BusyFrame frame;
  int banner = 0;
  for (auto _ : state) {
    SetBannerState(frame.f, banner);
    banner = (banner + 1) % kBannerStates;
    frame.f.DrawRaceScene();
    benchmark::DoNotOptimize(frame.f.PicBack.data());
  }
}
BENCHMARK(BM_Scene);

void BM_Hud(benchmark::State& state) {
  BusyFrame frame;
  for (auto _ : state) {
    frame.f.DrawHud();
    benchmark::DoNotOptimize(frame.f.PicBack.data());
  }
}
BENCHMARK(BM_Hud);

// Arguments: objects in view, particles (the busy frame is 24 and 20).
void BM_WholeFrame(benchmark::State& state) {
  BusyFrame frame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  frame.f.DrawHud();  // first use of every buffer
  int banner = 0;
  const int64_t allocations_before = g_allocations.load();
  for (auto _ : state) {
    SetBannerState(frame.f, banner);
    banner = (banner + 1) % kBannerStates;
    frame.f.DrawRaceScene();
    frame.f.DrawHud();
    benchmark::DoNotOptimize(frame.f.PicBack.data());
  }
  const int64_t allocations = g_allocations.load() - allocations_before;
  state.counters["allocations"] = static_cast<double>(allocations);
  if (allocations != 0) state.SkipWithError("drawing a frame allocated memory");
}
BENCHMARK(BM_WholeFrame)->Args({24, 20})->Args({6, 3});

// The layers alone, on the state the whole scene leaves.
template <void (quirvane::Form1::*Layer)()>
void BM_Layer(benchmark::State& state) {
  BusyFrame frame;
  frame.f.DrawRaceScene();
  for (auto _ : state) {
    (frame.f.*Layer)();
    benchmark::DoNotOptimize(frame.f.PicBack.data());
  }
}
BENCHMARK(BM_Layer<&quirvane::Form1::DrawBackdrop>)->Name("Layer/Backdrop");
BENCHMARK(BM_Layer<&quirvane::Form1::DrawParticles>)->Name("Layer/Particles");
BENCHMARK(BM_Layer<&quirvane::Form1::DrawTrack>)->Name("Layer/TrackAndObjects");
BENCHMARK(BM_Layer<&quirvane::Form1::DrawGhosts>)->Name("Layer/Ghosts");
BENCHMARK(BM_Layer<&quirvane::Form1::DrawBanners>)->Name("Layer/Banners");
BENCHMARK(BM_Layer<&quirvane::Form1::DrawHudStripes>)->Name("Layer/Stripes");

}  // namespace
