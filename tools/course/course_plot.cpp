/*
 * Draws a course as a picture seen from the side and runs the command that saves it as a PNG.
 * PlotCourse first finds the range of heights and picks a vertical scale, then sizes the surface
 * and paints grid, objects, roads, run path and legend in that order, so later layers cover
 * earlier ones. PlotCommand reads and parses the files, has TracePath turn a replay into points,
 * and passes everything on.
 */
#include "tools/course/course_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "data/file_io.h"
#include "data/replay_file.h"
#include "platform/font.h"
#include "platform/png.h"

namespace course_tool {

using namespace quirvane;
using platform::Rgb;
using platform::Surface;

namespace {

constexpr const char* kSystemFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The left margin holds the height labels, the top one the heading and legend, the bottom one the
// distance labels.
constexpr int kMarginLeft = 64, kMarginRight = 24, kMarginTop = 44, kMarginBottom = 30;
constexpr int kMaxPlotHeight = 420;

constexpr uint32_t kBackground = Rgb(250, 250, 246);
constexpr uint32_t kGrid = Rgb(226, 226, 220);
constexpr uint32_t kLabel = Rgb(90, 90, 90);
constexpr uint32_t kRoad = Rgb(70, 70, 70);
constexpr uint32_t kLine = Rgb(200, 30, 30);
constexpr uint32_t kSpeedUp = Rgb(235, 160, 0);
constexpr uint32_t kSlowDown = Rgb(40, 90, 230);
constexpr uint32_t kNoEffect = Rgb(160, 160, 160);
constexpr uint32_t kLapColors[3] = {Rgb(220, 40, 40), Rgb(20, 150, 60), Rgb(150, 50, 210)};

struct TextInk {
  Surface* picture;
  uint32_t color;
};

// Called back by RenderText for the pixels of the text. Each colour channel is mixed by alpha,
// where 0 keeps the pixel below and 255 gives the full ink: 250 under an ink of 90 at alpha 128
// becomes (250 * 127 + 90 * 128) / 255 = 169.
void BlendGlyph(void* context, int x, int y, uint8_t alpha) {
  auto* ink = static_cast<TextInk*>(context);
  const uint32_t under = ink->picture->Pixel(x, y);
  auto mix = [&](int shift) {
    const int a = (under >> shift) & 255, b = (ink->color >> shift) & 255;
    return (a * (255 - alpha) + b * alpha) / 255;
  };
  ink->picture->SetPixel(x, y, Rgb(mix(16), mix(8), mix(0)));
}

void Label(Surface* picture, int x, int y, const std::string& text, uint32_t color, int size = 11) {
  TextInk ink{picture, color};
  platform::RenderText(text, x, y, size, BlendGlyph, &ink);
}

int TextWidth(const std::string& text, int size = 11) {
  int w = 0, h = 0;
  platform::MeasureText(text, size, &w, &h);
  return w;
}

// %g drops trailing zeros, so an effect of 0.50 is labelled 0.5.
std::string Number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// Height of the road at its far end, worked out in double: base 200 with slope -0.5 over length
// 1000 ends at -300.
double SegmentEnd(const CourseSegment& s) { return double(s.Slope) * s.Length + s.BaseHeight; }

}  // namespace

// The font path is set before any text is measured or drawn. The returned scale lets a caller
// convert between picture positions and course units.
PlotScale PlotCourse(const CourseData& course, const std::vector<PathPoint>* path, Surface* picture,
                     int distance_per_pixel) {
  platform::SetFontPath(kSystemFont);
  PlotScale scale;
  // Keeps the divisions by this value below from dividing by zero.
  scale.distance_per_pixel = std::max(1, distance_per_pixel);
  // Starting both at 0 keeps height 0 in the picture and gives a course without segments a valid
  // range.
  double lo = 0, hi = 0;
  for (const CourseSegment& s : course.Segments) {
    lo = std::min({lo, double(s.BaseHeight), SegmentEnd(s)});
    hi = std::max({hi, double(s.BaseHeight), SegmentEnd(s)});
  }
  for (const CourseObject& o : course.Objects) {
    // A negative reach counts as 0, here and when the bar is drawn.
    lo = std::min(lo, double(o.Height) - std::max<int>(o.Reach, 0));
    hi = std::max(hi, double(o.Height) + std::max<int>(o.Reach, 0));
  }
  if (path != nullptr) {
    // The path's flights above the roads are shown; a fall below them only down to a margin.
    for (const PathPoint& p : *path) hi = std::max(hi, double(p.height));
  }
  const double span = hi - lo;
  const int steps[] = {1, 2, 5, 10, 20, 25, 50, 100, 200};
  scale.height_per_pixel = steps[sizeof steps / sizeof steps[0] - 1];
  for (int s : steps) {
    // Takes the finest step at which the range plus 40 pixels above and below fits in
    // kMaxPlotHeight, that is span <= 340 * s. A span of 3000 fails at 5 (1700) and passes at 10
    // (3400). Beyond 68000 the step stays at 200 and the picture grows taller instead.
    if ((span + 2.0 * 40 * s) / s <= kMaxPlotHeight) {
      scale.height_per_pixel = s;
      break;
    }
  }
  const int hpp = scale.height_per_pixel;
  // Both limits are rounded outwards to whole pixels and given 30 pixels of room, so their
  // difference divides evenly by hpp. With hi 1234 and hpp 10 the top is 1240 + 300 = 1540.
  scale.highest = static_cast<int>(std::ceil(hi / hpp) * hpp) + 30 * hpp;
  const int lowest = static_cast<int>(std::floor(lo / hpp) * hpp) - 30 * hpp;
  // The extra column lets distance 0 and the lap end both have one: a lap of 20000 at 10 units a
  // pixel needs 2001.
  const int plot_w = course.LapLength / scale.distance_per_pixel + 1;
  const int plot_h = (scale.highest - lowest) / hpp + 1;
  scale.left = kMarginLeft;
  scale.top = kMarginTop;
  picture->Resize(kMarginLeft + plot_w + kMarginRight, kMarginTop + plot_h + kMarginBottom, kBackground);

  auto X = [&](double p) { return static_cast<int>(std::lround(kMarginLeft + p / scale.distance_per_pixel)); };
  // Picture rows grow downwards, so the height is subtracted from the highest one.
  auto Y = [&](double h) { return static_cast<int>(std::lround(kMarginTop + (scale.highest - h) / hpp)); };
  const int bottom = kMarginTop + plot_h - 1;

  // Grid: distances every 1000 (labelled every 5000), heights at a round step.
  for (int p = 0; p <= course.LapLength; p += 1000) {
    picture->Line(X(p), kMarginTop, X(p), bottom + 1, kGrid);
    if (p % 5000 == 0) {
      const std::string t = Number(p);
      Label(picture, X(p) - TextWidth(t) / 2, bottom + 6, t, kLabel);
    }
  }
  int hstep = 10000;
  for (int s : {50, 100, 200, 250, 500, 1000, 2000, 2500, 5000}) {
    // Picks the smallest step that divides the range at most eight times: a range of 3600 gives 14
    // at 250 and 7 at 500, so 500 is used.
    if ((scale.highest - lowest) / s <= 8) {
      hstep = s;
      break;
    }
  }
  // Lowest is always negative here and the division rounds towards 0, so one more step down is
  // taken to start at or below it. With lowest -700 and step 500 the loop starts at -1000, skips
  // it and draws from -500. Every line is a multiple of the step, so 0 gets its own.
  for (int h = (lowest / hstep) * hstep - hstep; h <= scale.highest; h += hstep) {
    if (h < lowest) continue;
    picture->Line(kMarginLeft, Y(h), kMarginLeft + plot_w, Y(h), h == 0 ? Rgb(200, 200, 190) : kGrid);
    const std::string t = Number(h);
    Label(picture, kMarginLeft - 6 - TextWidth(t), Y(h) - 7, t, kLabel);
  }

  // Start and finish line.
  picture->Line(X(0), kMarginTop, X(0), bottom + 1, kLine);
  picture->Line(X(course.LapLength), kMarginTop, X(course.LapLength), bottom + 1, kLine);

  // Objects: a bar over the heights at which they are hit, with their effect above it.
  for (const CourseObject& o : course.Objects) {
    const uint32_t color = o.Effect > 0 ? kSpeedUp : (o.Effect < 0 ? kSlowDown : kNoEffect);
    const int reach = std::max<int>(o.Reach, 0);
    int y1 = Y(double(o.Height) + reach), y2 = Y(double(o.Height) - reach);
    // A small reach would leave a bar too thin to see, so it is widened to 6 pixels about its
    // middle: rows 100 to 102 become 98 to 104.
    if (y2 - y1 < 6) {
      const int mid = (y1 + y2) / 2;
      y1 = mid - 3;
      y2 = mid + 3;
    }
    picture->FillBox(X(o.Pos) - 2, y1, X(o.Pos) + 2, y2, color);
    std::string t = Number(o.Effect);
    if (o.Effect > 0) t.insert(t.begin(), '+');
    Label(picture, X(o.Pos) - TextWidth(t, 10) / 2, y1 - 14, t, color, 10);
  }

  // Road segments, three pixels thick.
  picture->draw_width = 1;
  for (const CourseSegment& s : course.Segments) {
    // The end is added up in double because start plus length can exceed the int range.
    const int x1 = X(s.Start), x2 = X(double(s.Start) + s.Length);
    const int y1 = Y(s.BaseHeight), y2 = Y(SegmentEnd(s));
    for (int d = -1; d <= 1; ++d) picture->Line(x1, y1 + d, x2 + 1, y2 + d, kRoad);
  }

  // The run's path: a line while the pedal is held, dots while it is released.
  if (path != nullptr) {
    for (size_t i = 1; i < path->size(); ++i) {
      const PathPoint& a = (*path)[i - 1];
      const PathPoint& b = (*path)[i];
      // Points of different laps are not joined, as that would draw a line back across the whole
      // picture. The limit on lap also keeps the index within kLapColors.
      if (a.lap != b.lap || b.lap > 2) continue;
      if (b.height < lowest) continue;
      const uint32_t color = kLapColors[b.lap];
      // The pedal state of the later point decides how the step between the two is drawn.
      if (b.pedal) {
        picture->Line(X(a.pos), Y(a.height), X(b.pos), Y(b.height), color);
      } else {
        picture->SetPixel(X(b.pos), Y(b.height), color);
      }
    }
  }

  // Heading and legend.
  char head[160];
  std::snprintf(head, sizeof head, "lap %d, %zu segments, %zu objects; across %d units a pixel, up %d", course.LapLength,
                course.Segments.size(), course.Objects.size(), scale.distance_per_pixel, hpp);
  Label(picture, 8, 6, head, Rgb(40, 40, 40), 13);
  int x = 8;
  const int y = 25;
  // Each entry moves x past its own swatch, text and a gap of 16 pixels, so entries appear in the
  // order of the calls.
  auto legend = [&](uint32_t color, const std::string& text, bool bar) {
    if (bar)
      picture->FillBox(x, y + 2, x + 4, y + 11, color);
    else
      picture->FillBox(x, y + 6, x + 14, y + 8, color);
    x += bar ? 8 : 18;
    Label(picture, x, y, text, kLabel);
    x += TextWidth(text) + 16;
  };
  legend(kRoad, "road", false);
  legend(kSpeedUp, "speed-up", true);
  legend(kSlowDown, "slow-down", true);
  legend(kLine, "start / finish", true);
  if (path != nullptr) {
    for (int lap = 0; lap < 3; ++lap) legend(kLapColors[lap], "lap " + std::to_string(lap + 1), false);
    Label(picture, x, y, "(dotted: pedal released)", kLabel);
  }
  return scale;
}

// Options may stand before, between or after the two paths, since the paths are taken in order
// from whatever is not an option.
int PlotCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string course_path, png_path, run_path;
  int across = 10;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--run" && i + 1 < args.size()) {
      run_path = args[++i];
    } else if (args[i] == "--across" && i + 1 < args.size()) {
      across = std::atoi(args[++i].c_str());
      // Values below 1, and text that atoi reads as 0, lead to the usage message.
      if (across < 1) across = 0;
    } else if (course_path.empty()) {
      course_path = args[i];
    } else if (png_path.empty()) {
      png_path = args[i];
    } else {
      // A third path empties png_path so that the test below prints the usage.
      png_path.clear();
      break;
    }
  }
  if (course_path.empty() || png_path.empty() || across < 1) {
    err << "usage: quirvane-course plot FILE.csd OUT.png [--run RUN.rpl] [--across UNITS]\n";
    return 2;
  }
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(course_path, &bytes)) {
    err << course_path << ": cannot read the file\n";
    return 1;
  }
  const CourseParseResult parsed = ParseCourseFile(bytes);
  if (parsed.Error != CourseFileError::None) {
    err << course_path << ": invalid course file: " << DescribeCourseFileError(parsed, bytes.size()) << "\n";
    return 1;
  }
  std::vector<PathPoint> path;
  if (!run_path.empty()) {
    std::vector<uint8_t> run;
    int32_t list[kMaxEvents];
    int32_t time = 0;
    if (!ReadWholeFile(run_path, &run) || !ParseReplayFile(run, list, &time)) {
      err << run_path << ": not a replay file (4004 bytes)\n";
      return 1;
    }
    path = TracePath(parsed.Data, list, time);
  }
  Surface picture;
  // A null path, unlike an empty one, also leaves the lap entries out of the legend.
  PlotCourse(parsed.Data, run_path.empty() ? nullptr : &path, &picture, across);
  if (!platform::SavePng(png_path, picture)) {
    err << png_path << ": cannot write the picture\n";
    return 1;
  }
  out << png_path << ": " << picture.width() << " x " << picture.height() << "\n";
  return 0;
}

}  // namespace course_tool
