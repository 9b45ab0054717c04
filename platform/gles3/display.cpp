// Contexts: EGL surfaceless for headless, SDL for windows (and as headless fallback).
#include "platform/display.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <SDL.h>
#include <dlfcn.h>
#include <link.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/gles3/gl_internal.h"
#include "platform/graphics.h"
#include "platform/log.h"

namespace platform {

struct Display::Impl {
  Mode mode = Mode::Headless;
  int width = 0;
  int height = 0;
  bool vsync = false;
  bool realDisplay = false;  // a window system shows the frames
  // EGL surfaceless
  EGLDisplay eglDisplay = EGL_NO_DISPLAY;
  EGLContext eglContext = EGL_NO_CONTEXT;
  GLuint framebuffer = 0;
  GLuint colorBuffer = 0;
  // SDL
  SDL_Window* window = nullptr;
  SDL_GLContext sdlContext = nullptr;
};

namespace {

bool g_open = false;

std::string EglError() {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%04X", static_cast<unsigned>(eglGetError()));
  return buffer;
}

// The surfaceless display is initialised once and never terminated: terminating unloads Mesa's
// driver, which leak checkers then report, and a process makes few displays.
EGLDisplay SurfacelessDisplay() {
  static EGLDisplay display = [] {
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) return EGL_NO_DISPLAY;
    EGLDisplay d = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (d == EGL_NO_DISPLAY) return EGL_NO_DISPLAY;
    EGLint major = 0;
    EGLint minor = 0;
    if (!eglInitialize(d, &major, &minor)) return EGL_NO_DISPLAY;
    return d;
  }();
  return display;
}

bool OpenSurfaceless(Display::Impl& impl, int width, int height) {
  EGLDisplay display = SurfacelessDisplay();
  if (display == EGL_NO_DISPLAY) {
    Log::Warning("platform", "EGL surfaceless display unavailable: " + EglError());
    return false;
  }
  if (!eglBindAPI(EGL_OPENGL_ES_API)) return false;
  // Rendering goes to framebuffer objects, so any ES 3 config serves; none at all where the
  // driver allows contexts without one.
  const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
                                     EGL_NONE};
  EGLConfig config = EGL_NO_CONFIG_KHR;
  EGLint count = 0;
  if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count < 1) {
    const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
    if (!extensions || !std::strstr(extensions, "EGL_KHR_no_config_context")) {
      Log::Warning("platform", "No EGL config for GL ES 3: " + EglError());
      return false;
    }
    config = EGL_NO_CONFIG_KHR;
  }
  const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
  EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
  if (context == EGL_NO_CONTEXT) {
    Log::Warning("platform", "Cannot create a GL ES 3 context: " + EglError());
    return false;
  }
  if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
    Log::Warning("platform", "Cannot make the GL ES 3 context current: " + EglError());
    eglDestroyContext(display, context);
    return false;
  }
  impl.eglDisplay = display;
  impl.eglContext = context;
  gles3::OnContextMade();
  glGenRenderbuffers(1, &impl.colorBuffer);
  glBindRenderbuffer(GL_RENDERBUFFER, impl.colorBuffer);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  glGenFramebuffers(1, &impl.framebuffer);
  gles3::BindFramebuffer(impl.framebuffer);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, impl.colorBuffer);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    Log::Warning("platform", "The offscreen screen framebuffer is incomplete");
    return false;
  }
  impl.width = width;
  impl.height = height;
  gles3::SetScreen(impl.framebuffer, width, height);
  return true;
}

// Mesa's EGL set-up keeps buffers of one-time initialisers for the life of the process; when SDL
// unloads the driver at exit, those buffers lose their last reference and look leaked. Keeping
// the loaded driver libraries mapped until exit keeps them reachable.
void PinGraphicsDrivers() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        const char* name = info->dlpi_name;
        if (!name || !*name) return 0;
        for (const char* driver : {"libEGL_mesa", "libGLX_mesa", "libgallium", "_dri.so"}) {
          if (std::strstr(name, driver)) {
            // NOLOAD: only a reference to what is already there; the handle is never closed.
            dlopen(name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
            break;
          }
        }
        return 0;
      },
      nullptr);
}

bool OpenSdl(Display::Impl& impl, const Display::Options& options, bool offscreen) {
  if (offscreen) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    Log::Warning("platform", std::string("Cannot start SDL video: ") + SDL_GetError());
    return false;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
  if (!offscreen) flags |= SDL_WINDOW_RESIZABLE;
  impl.window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                 options.width, options.height, flags);
  if (!impl.window) {
    Log::Warning("platform", std::string("Cannot open a window: ") + SDL_GetError());
    return false;
  }
  impl.sdlContext = SDL_GL_CreateContext(impl.window);
  if (!impl.sdlContext || SDL_GL_MakeCurrent(impl.window, impl.sdlContext) != 0) {
    Log::Warning("platform", std::string("Cannot create a GL ES 3 context: ") + SDL_GetError());
    return false;
  }
  gles3::OnContextMade();
  PinGraphicsDrivers();
  const char* driver = SDL_GetCurrentVideoDriver();
  impl.realDisplay = driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
  if (options.vSyncCount != 0 && impl.realDisplay && SDL_GL_SetSwapInterval(options.vSyncCount) == 0) {
    impl.vsync = true;
  } else {
    // No refresh to wait for (or it was refused): the frame loop's rate limiter paces instead.
    SDL_GL_SetSwapInterval(0);
  }
  SDL_GL_GetDrawableSize(impl.window, &impl.width, &impl.height);
  gles3::SetScreen(0, impl.width, impl.height);
  return true;
}

void Close(Display::Impl& impl) {
  if (impl.eglContext != EGL_NO_CONTEXT) {
    if (impl.framebuffer) glDeleteFramebuffers(1, &impl.framebuffer);
    if (impl.colorBuffer) glDeleteRenderbuffers(1, &impl.colorBuffer);
    gles3::OnContextGone();
    eglMakeCurrent(impl.eglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(impl.eglDisplay, impl.eglContext);
    impl.eglContext = EGL_NO_CONTEXT;
  }
  if (impl.sdlContext) {
    gles3::OnContextGone();
    SDL_GL_MakeCurrent(impl.window, nullptr);
    SDL_GL_DeleteContext(impl.sdlContext);
    impl.sdlContext = nullptr;
  }
  if (impl.window) {
    SDL_DestroyWindow(impl.window);
    impl.window = nullptr;
  }
  // SDL's video stays initialised: quitting it terminates EGL (see SurfacelessDisplay).
}

}  // namespace

bool Display::Available() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 && *x11) || (wayland && *wayland);
}

std::unique_ptr<Display> Display::Open(const Options& options) {
  if (g_open) {
    Log::Error("platform", "A display is already open");
    return nullptr;
  }
  if (options.width < 1 || options.height < 1 || options.width > 16384 || options.height > 16384) {
    Log::Error("platform", "Display size " + std::to_string(options.width) + "x" + std::to_string(options.height) +
                               " is outside 1..16384");
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->mode = options.mode;
  bool opened = false;
  if (options.mode == Mode::Headless) {
    opened = OpenSurfaceless(*impl, options.width, options.height);
    if (!opened) {
      Close(*impl);
      *impl = Impl{};
      impl->mode = options.mode;
      opened = OpenSdl(*impl, options, true);
    }
    // Scripted input arrives through the event queue even without a window.
    if (opened) SDL_InitSubSystem(SDL_INIT_EVENTS);
  } else {
    opened = OpenSdl(*impl, options, false);
  }
  if (!opened) {
    Close(*impl);
    Log::Error("platform", options.mode == Mode::Headless ? "Cannot render headless: no GL ES 3 context"
                                                         : "Cannot open a window with GL ES 3");
    return nullptr;
  }
  Screen::SetSize(impl->width, impl->height);
  g_open = true;
  if (gles3::Caps().renderer.find("llvmpipe") != std::string::npos ||
      gles3::Caps().renderer.find("softpipe") != std::string::npos) {
    // The software rasterizer takes and frees tens of megabytes of bin memory every frame. With
    // glibc's default trim threshold that memory goes back to the kernel at each frame's end and
    // is faulted in again at the next, which costs more main-thread time than the draws do.
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_TOP_PAD, 64 * 1024 * 1024);
  }
  Log::Info("platform", "Graphics: " + gles3::Caps().version + " on " + gles3::Caps().renderer + ", " +
                            std::to_string(impl->width) + "x" + std::to_string(impl->height) +
                            (options.mode == Mode::Headless ? " headless" : " window"));
  return std::unique_ptr<Display>(new Display(std::move(impl)));
}

Display::Display(std::unique_ptr<Impl> impl) : _impl(std::move(impl)) {}

Display::~Display() {
  Close(*_impl);
  Screen::SetSize(0, 0);
  g_open = false;
}

Display::Mode Display::GetMode() const { return _impl->mode; }
int Display::Width() const {
  // A window's drawable area follows its resizes.
  if (_impl->window) SDL_GL_GetDrawableSize(_impl->window, &_impl->width, &_impl->height);
  return _impl->width;
}

int Display::Height() const {
  if (_impl->window) SDL_GL_GetDrawableSize(_impl->window, &_impl->width, &_impl->height);
  return _impl->height;
}
bool Display::VSyncActive() const { return _impl->vsync; }

void Display::Present() {
  if (_impl->window) SDL_GL_SwapWindow(_impl->window);
  // Nothing waits for an offscreen frame; finish it here so that a frame costs what it costs and
  // work does not pile up.
  if (!_impl->realDisplay) glFinish();
}

std::vector<uint8_t> Display::ReadScreen() const {
  const auto w = static_cast<size_t>(Width());
  const auto h = static_cast<size_t>(Height());
  std::vector<uint8_t> bottomUp(w * h * 4);
  gles3::BindFramebuffer(gles3::ScreenFramebuffer());
  glReadPixels(0, 0, _impl->width, _impl->height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
  std::vector<uint8_t> topDown(bottomUp.size());
  for (size_t row = 0; row < h; ++row) {
    std::memcpy(topDown.data() + row * w * 4, bottomUp.data() + (h - 1 - row) * w * 4, w * 4);
  }
  // Blending leaves coverage in the alpha channel, but the screen is shown opaque; a capture
  // with it would look washed out wherever something translucent was drawn.
  for (size_t i = 3; i < topDown.size(); i += 4) topDown[i] = 255;
  return topDown;
}

}  // namespace platform
