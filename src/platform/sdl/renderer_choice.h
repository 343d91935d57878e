// Which SDL renderer the window asks for first. An OpenGL renderer is only worth opening where a real
// graphics processor will draw: on a machine without one, Mesa rasterises on the processor, and merely
// opening it costs tens of milliseconds and most of the game's memory (the driver libraries stay
// loaded), while SDL's own software renderer draws the one scaled picture for a fraction of that.
// Where this can be known beforehand, no OpenGL library is loaded at all.
#pragma once

#include <string>

struct SDL_Window;

namespace platform {

struct DisplayFacts {
  bool renderer_chosen = false;  // the player named a renderer (SDL_RENDER_DRIVER): SDL's choice holds
  std::string video_driver;      // "x11", "wayland", ...
  bool render_node = false;      // a GPU render node (/dev/dri/renderD*) that this user may open
  bool x_direct_rendering = false;  // x11: the X server offers DRI3 or DRI2
};

enum class RendererPlan {
  Default,   // SDL's first choice (accelerated where it can), checked afterwards for a software driver
  Software,  // SDL's software renderer straight away
};

// The pure rule.
RendererPlan PlanRenderer(const DisplayFacts& facts);

// The facts of this process's display, for a window that is open.
DisplayFacts GatherDisplayFacts(SDL_Window* window);

}  // namespace platform
