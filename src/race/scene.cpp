// One race frame on PicBack, layer by layer, farthest first. The head-up display follows separately.
#include "app/form1.h"

namespace quirvane {

void Form1::DrawRaceScene() {
  DrawBackdrop();
  DrawParticles();
  // The particles are drawn under the nearest side ground: the backdrop's last quad (still in the
  // buffer with its fill colour; the pen is the floor-line colour) is painted once more over them.
  PicBack.fill_solid = true;
  PicBack.draw_width = 1;
  PicBack.Polygon(PolyPoints, 4);
  DrawTrack();
  DrawGhosts();
  DrawBanners();
  DrawHudStripes();
}

}  // namespace quirvane
