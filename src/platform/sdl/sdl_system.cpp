#include "platform/sdl/sdl_system.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "platform/sdl/renderer_choice.h"
#include "platform/surface.h"

namespace platform {

int VirtualKeyFromSdl(int32_t key) {
  if (key >= SDLK_a && key <= SDLK_z) return 'A' + (key - SDLK_a);
  if (key >= SDLK_0 && key <= SDLK_9) return '0' + (key - SDLK_0);
  if (key >= SDLK_F1 && key <= SDLK_F12) return 112 + (key - SDLK_F1);
  if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return 97 + (key - SDLK_KP_1);
  switch (key) {
    case SDLK_BACKSPACE: return 8;
    case SDLK_TAB: return 9;
    case SDLK_RETURN: return 13;
    case SDLK_KP_ENTER: return 13;
    case SDLK_LSHIFT: case SDLK_RSHIFT: return 16;
    case SDLK_LCTRL: case SDLK_RCTRL: return 17;
    case SDLK_LALT: case SDLK_RALT: return 18;
    case SDLK_PAUSE: return 19;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_PAGEUP: return 33;
    case SDLK_PAGEDOWN: return 34;
    case SDLK_END: return 35;
    case SDLK_HOME: return 36;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_UP: return VK_UP;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_INSERT: return 45;
    case SDLK_DELETE: return 46;
    case SDLK_KP_0: return 96;
    default: return 0;
  }
}

int VirtualKeyFromPadButton(int button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_A:
    case SDL_CONTROLLER_BUTTON_START: return 'Z';
    case SDL_CONTROLLER_BUTTON_B:
    case SDL_CONTROLLER_BUTTON_BACK: return VK_ESCAPE;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return VK_UP;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return VK_DOWN;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return VK_LEFT;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return VK_RIGHT;
    default: return 0;
  }
}

namespace {

// True for an OpenGL renderer whose driver is a software rasteriser (Mesa's llvmpipe, softpipe, swrast).
bool RendersOnTheProcessor(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0) return false;
  if (SDL_GL_GetCurrentContext() == nullptr) return false;
  using GetString = const unsigned char* (*)(unsigned int);
  auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (get_string == nullptr) return false;
  const unsigned char* name = get_string(0x1F01);  // GL_RENDERER
  if (name == nullptr) return false;
  std::string text(reinterpret_cast<const char*>(name));
  bool software = text.find("llvmpipe") != std::string::npos || text.find("softpipe") != std::string::npos ||
                  text.find("Software Rasterizer") != std::string::npos || text.find("swrast") != std::string::npos;
  return software;
}

}  // namespace

SdlSystem::SdlSystem() {
  // No waiting for the display's refresh: the game paces its own frames. The software renderer writes
  // straight into the window instead of going through an OpenGL texture.
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0)
    throw NoWindowError(std::string("cannot open the window: ") + SDL_GetError());
  window_ = SDL_CreateWindow(caption_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 480,
                             SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
  if (window_ != nullptr && PlanRenderer(GatherDisplayFacts(window_)) == RendererPlan::Default)
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (renderer_ != nullptr && SDL_GetHint(SDL_HINT_RENDER_DRIVER) == nullptr && RendersOnTheProcessor(renderer_)) {
    // An OpenGL driver that rasterises on the processor costs several times what SDL's own software
    // renderer, writing straight into the window, does for one scaled picture.
    SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
  }
  if (renderer_ == nullptr && window_ != nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (renderer_ == nullptr) {
    std::string error = std::string("cannot open the window: ") + SDL_GetError();
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    SDL_Quit();
    throw NoWindowError(error);
  }
  // Game controllers are a bonus: without them the keyboard plays alone. Those already plugged in
  // arrive as device-added events like the ones plugged in later.
  SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
  sound_ = std::make_unique<SdlSound>();
}

void SdlSystem::OpenController(int device_index) {
  if (!SDL_IsGameController(device_index)) return;
  const int32_t id = SDL_JoystickGetDeviceInstanceID(device_index);
  if (ControllerSource(id) >= 0) return;
  for (int source = 1; source < KeyLatch::kSources; ++source) {
    if (controllers_[source].handle != nullptr) continue;
    SDL_GameController* pad = SDL_GameControllerOpen(device_index);
    if (pad == nullptr) return;
    controllers_[source] = {pad, SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad))};
    return;
  }
}

int SdlSystem::ControllerSource(int32_t instance_id) const {
  for (int source = 1; source < KeyLatch::kSources; ++source)
    if (controllers_[source].handle != nullptr && controllers_[source].instance_id == instance_id) return source;
  return -1;
}

void SdlSystem::CloseController(int source) {
  keys_.ReleaseAll(source);
  SDL_GameControllerClose(controllers_[source].handle);
  controllers_[source] = {};
}

SdlSystem::~SdlSystem() {
  sound_.reset();
  for (int source = 1; source < KeyLatch::kSources; ++source)
    if (controllers_[source].handle != nullptr) CloseController(source);
  DestroyWindow();
  SDL_Quit();
}

int64_t SdlSystem::Now() const {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - clock_start_).count();
}

uint32_t SdlSystem::TimeGetTime() { return static_cast<uint32_t>(Now() / 1000000); }

void SdlSystem::FrameWaitBegins() {
  keys_.FrameWaitBegins();
  have_deadline_ = false;
}

void SdlSystem::FrameWaitEndsAt(uint32_t tick) {
  have_deadline_ = true;
  deadline_ = tick;
}

void SdlSystem::HandlePending() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) Handle(event);
}

bool SdlSystem::PumpEvents() {
  keys_.BeforePump();
  // How long until the tick reaches the frame's deadline (the wait is over once the tick has moved to
  // it, so any wake-up within that millisecond is on time).
  constexpr int64_t kMs = 1000000;
  int64_t left = -1;
  if (have_deadline_) {
    const int64_t now = Now();
    const int64_t ticks_left = static_cast<int32_t>(deadline_ - static_cast<uint32_t>(now / kMs));
    left = ticks_left * kMs - now % kMs;
    if (left <= 0) have_deadline_ = false;
  }
  // Far from the deadline: wait for events until shortly before it (a wait for events may end a
  // millisecond or so late). Close to it: short sleeps, each ending by the deadline. Without a
  // deadline: up to a millisecond, so that a caller that pumps until its time is up does not keep a
  // core busy.
  constexpr int64_t kMargin = 3 * kMs;
  constexpr int64_t kStep = kMs / 4;
  SDL_Event event;
  const int64_t wait_ms = (left - kMargin) / kMs;
  int64_t asked_end = -1;  // when a sleep of this pump was asked to end
  if (wait_ms >= 1) {
    asked_end = Now() + wait_ms * kMs;
    if (SDL_WaitEventTimeout(&event, static_cast<int>(wait_ms))) {
      asked_end = -1;  // woken by an event
      Handle(event);
      HandlePending();
    }
  } else if (left > 0) {
    HandlePending();
    const int64_t step = std::min(left, kStep);
    asked_end = Now() + step;
    std::this_thread::sleep_for(std::chrono::nanoseconds(step));
  } else if (SDL_WaitEventTimeout(&event, 1)) {
    Handle(event);
    HandlePending();
  }
  if (asked_end >= 0 && Now() - asked_end > kMs / 2) ++overslept_;
  bool close = close_requested_;
  close_requested_ = false;
  return close;
}

void SdlSystem::Handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      close_requested_ = true;
      break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          close_requested_ = true;
          break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
          Redraw();
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          // The key-up of a key or button held while the focus goes elsewhere never arrives.
          for (int source = 0; source < KeyLatch::kSources; ++source) keys_.ReleaseAll(source);
          break;
        default:
          break;
      }
      break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      // The picture held by the renderer is lost; the next frame brings a new one.
      have_picture_ = false;
      if (event.type == SDL_RENDER_DEVICE_RESET) DropTextures();
      Redraw();
      break;
    case SDL_KEYDOWN: {
      const SDL_Keysym& k = event.key.keysym;
      if (!event.key.repeat &&
          (k.sym == SDLK_F11 || ((k.sym == SDLK_RETURN || k.sym == SDLK_KP_ENTER) && (k.mod & KMOD_ALT) != 0))) {
        ToggleFullscreen();
        break;
      }
      int vk = VirtualKeyFromSdl(k.sym);
      if (vk != 0) keys_.Down(vk);
      break;
    }
    case SDL_CONTROLLERDEVICEADDED:
      OpenController(event.cdevice.which);
      break;
    case SDL_CONTROLLERDEVICEREMOVED: {
      const int source = ControllerSource(event.cdevice.which);
      if (source > 0) CloseController(source);
      break;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      const int source = ControllerSource(event.cbutton.which);
      const int vk = VirtualKeyFromPadButton(event.cbutton.button);
      if (source <= 0 || vk == 0) break;
      if (event.type == SDL_CONTROLLERBUTTONDOWN)
        keys_.Down(vk, source);
      else
        keys_.Up(vk, source);
      break;
    }
    case SDL_KEYUP: {
      int vk = VirtualKeyFromSdl(event.key.keysym.sym);
      if (vk != 0) keys_.Up(vk);
      break;
    }
    default:
      break;
  }
}

int16_t SdlSystem::GetAsyncKeyState(int vk) { return keys_.State(vk); }

void SdlSystem::SetCaption(std::string_view caption) {
  caption_ = std::string(caption);
  if (window_ != nullptr) SDL_SetWindowTitle(window_, caption_.c_str());
}

void SdlSystem::ShowWindow() {
  if (window_ == nullptr) return;
  SDL_ShowWindow(window_);
  SDL_RaiseWindow(window_);
  Redraw();
}

std::string SdlSystem::RendererName() const {
  SDL_RendererInfo info;
  if (renderer_ == nullptr || SDL_GetRendererInfo(renderer_, &info) != 0) return "";
  return info.name;
}

bool SdlSystem::Fullscreen() const {
  return window_ != nullptr && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
}

void SdlSystem::ToggleFullscreen() {
  if (window_ == nullptr) return;
  bool to_full = !Fullscreen();
  if (to_full) SDL_GetWindowSize(window_, &windowed_w_, &windowed_h_);
  if (SDL_SetWindowFullscreen(window_, to_full ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0)
    SDL_ShowCursor(to_full ? SDL_DISABLE : SDL_ENABLE);
  // Without a window manager nobody gives the window its own size back, and the renderer would go on
  // drawing for the full screen inside it: ask for that size again, which also tells the renderer.
  if (!to_full && windowed_w_ > 0 && windowed_h_ > 0) SDL_SetWindowSize(window_, windowed_w_, windowed_h_);
  Redraw();
}

void SdlSystem::Present(const Surface& back) {
  if (renderer_ == nullptr || back.width() <= 0 || back.height() <= 0) return;
  if (texture_ == nullptr || texture_w_ != back.width() || texture_h_ != back.height()) {
    DropTextures();
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, back.width(),
                                 back.height());
    if (texture_ == nullptr) return;
    texture_w_ = back.width();
    texture_h_ = back.height();
  }
  // The surface's 0x00RRGGBB words are the texture's format in memory.
  SDL_UpdateTexture(texture_, nullptr, back.data(), back.width() * 4);
  have_picture_ = true;
  Redraw();
}

void SdlSystem::SetFitMode(FitMode mode) {
  fit_mode_ = mode;
  Redraw();
}

SDL_Texture* SdlSystem::Prescaled(int multiple) {
  if (prescaled_ != nullptr && prescaled_multiple_ == multiple) return prescaled_;
  if (prescaled_ != nullptr) SDL_DestroyTexture(prescaled_);
  prescaled_ = nullptr;
  prescaled_multiple_ = 0;
  if (!SDL_RenderTargetSupported(renderer_)) return nullptr;
  prescaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, texture_w_ * multiple,
                                 texture_h_ * multiple);
  if (prescaled_ != nullptr) prescaled_multiple_ = multiple;
  return prescaled_;
}

void SdlSystem::Redraw() {
  if (renderer_ == nullptr) return;
  PictureFit f;
  SDL_Texture* source = texture_;
  if (have_picture_ && texture_ != nullptr) {
    int out_w = 0, out_h = 0;
    SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
    f = FitPicture(out_w, out_h, texture_w_, texture_h_, fit_mode_);
    SDL_SetTextureScaleMode(texture_, f.filter == ScaleFilter::Smooth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    if (f.filter == ScaleFilter::Sharp) {
      // Whole pixels first, then the last fraction of the scale smoothly: crisp squares, soft seams.
      SDL_Texture* big = Prescaled(f.prescale);
      if (big != nullptr && SDL_SetRenderTarget(renderer_, big) == 0) {
        SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
        SDL_SetRenderTarget(renderer_, nullptr);
        SDL_SetTextureScaleMode(big, SDL_ScaleModeLinear);
        source = big;
      }
    }
  }
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  if (f.w > 0 && f.h > 0) {
    SDL_Rect dst{f.x, f.y, f.w, f.h};
    SDL_RenderCopy(renderer_, source, nullptr, &dst);
  }
  SDL_RenderPresent(renderer_);
}

void SdlSystem::DropTextures() {
  if (prescaled_ != nullptr) SDL_DestroyTexture(prescaled_);
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  prescaled_ = nullptr;
  prescaled_multiple_ = 0;
  texture_ = nullptr;
}

void SdlSystem::DestroyWindow() {
  DropTextures();
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  renderer_ = nullptr;
  window_ = nullptr;
  have_picture_ = false;
}

void SdlSystem::MessageBox(std::string_view utf8) {
  std::string text(utf8);
  std::fprintf(stderr, "%s: %s\n", caption_.c_str(), text.c_str());
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, caption_.c_str(), text.c_str(), window_);
}

void SdlSystem::MciSendString(std::string_view command) { sound_->Command(command); }

void SdlSystem::PlaySoundMemory(const uint8_t* bytes, size_t size, std::string_view) {
  sound_->PlayMemory(bytes, size);
}

}  // namespace platform
