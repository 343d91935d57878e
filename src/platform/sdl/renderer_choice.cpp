#include "platform/sdl/renderer_choice.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstring>

namespace platform {

RendererPlan PlanRenderer(const DisplayFacts& f) {
  if (f.renderer_chosen) return RendererPlan::Default;
  if (!f.render_node) return RendererPlan::Software;
  // An X server without direct rendering (a virtual frame buffer, most remote desktops) renders OpenGL
  // in software even on a machine with a graphics processor.
  if (f.video_driver == "x11" && !f.x_direct_rendering) return RendererPlan::Software;
  return RendererPlan::Default;
}

namespace {

bool HasRenderNode() {
  DIR* dir = opendir("/dev/dri");
  if (dir == nullptr) return false;
  bool found = false;
  while (dirent* e = readdir(dir)) {
    if (std::strncmp(e->d_name, "renderD", 7) != 0) continue;
    std::string path = std::string("/dev/dri/") + e->d_name;
    if (access(path.c_str(), R_OK | W_OK) == 0) {
      found = true;
      break;
    }
  }
  closedir(dir);
  return found;
}

// Asks the window's X server for DRI3 or DRI2 through the libX11 that SDL has already loaded.
bool XServerRendersDirectly(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (x11 == nullptr) return false;
  using QueryExtension = int (*)(void*, const char*, int*, int*, int*);
  auto query = reinterpret_cast<QueryExtension>(dlsym(x11, "XQueryExtension"));
  bool direct = false;
  if (query != nullptr) {
    int opcode = 0, event = 0, error = 0;
    direct = query(info.info.x11.display, "DRI3", &opcode, &event, &error) != 0 ||
             query(info.info.x11.display, "DRI2", &opcode, &event, &error) != 0;
  }
  dlclose(x11);
  return direct;
}

}  // namespace

DisplayFacts GatherDisplayFacts(SDL_Window* window) {
  DisplayFacts f;
  const char* chosen = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  f.renderer_chosen = chosen != nullptr && chosen[0] != '\0';
  const char* driver = SDL_GetCurrentVideoDriver();
  f.video_driver = driver != nullptr ? driver : "";
  f.render_node = HasRenderNode();
  if (f.video_driver == "x11" && f.render_node) f.x_direct_rendering = XServerRendersDirectly(window);
  return f;
}

}  // namespace platform
