#include "gui_loop.hpp"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#define GLFW_INCLUDE_NONE
#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_freetype.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include "artwork.hpp"
#include "frame_times.hpp"
#include "korv/exit_wait.hpp"
#include "platform/termination.hpp"
#include "ui_trace.hpp"
#include "vantry/events.hpp"
#include "vantry/glfw_frame.hpp"
#include "vantry/kit_fonts.hpp"

namespace korvel {
namespace {

std::string last_glfw_error;

void on_glfw_error(int code, const char* description) {
  last_glfw_error = description != nullptr ? description : "GLFW error " + std::to_string(code);
}

std::string glfw_failure(const char* fallback) {
  return last_glfw_error.empty() ? std::string(fallback) : last_glfw_error;
}

// Frames still to draw: input and window changes ask for a few, so the GUI settles (hover
// states, layouts that need a second pass); with none the loop sleeps in the event wait.
constexpr int frames_after_event = 3;
std::atomic<int> frames_wanted{0};
// The window gained the input focus since the last frame.
std::atomic<bool> focus_gained{false};

void want_frames() { frames_wanted.store(frames_after_event); }

void install_repaint_callbacks(GLFWwindow* window) {
  // Set before the GUI backend installs its own, which call these after theirs.
  glfwSetWindowRefreshCallback(window, [](GLFWwindow*) { want_frames(); });
  glfwSetWindowSizeCallback(window, [](GLFWwindow*, int, int) { want_frames(); });
  glfwSetFramebufferSizeCallback(window, [](GLFWwindow*, int, int) { want_frames(); });
  glfwSetWindowContentScaleCallback(window, [](GLFWwindow*, float, float) { want_frames(); });
  glfwSetWindowMaximizeCallback(window, [](GLFWwindow*, int) { want_frames(); });
  glfwSetWindowIconifyCallback(window, [](GLFWwindow*, int) { want_frames(); });
  glfwSetWindowFocusCallback(window, [](GLFWwindow*, int focused) {
    if (focused == GLFW_TRUE) focus_gained.store(true);
    want_frames();
  });
  glfwSetCursorEnterCallback(window, [](GLFWwindow*, int) { want_frames(); });
  glfwSetCursorPosCallback(window, [](GLFWwindow*, double, double) { want_frames(); });
  glfwSetMouseButtonCallback(window, [](GLFWwindow*, int, int, int) { want_frames(); });
  glfwSetScrollCallback(window, [](GLFWwindow*, double, double) { want_frames(); });
  glfwSetKeyCallback(window, [](GLFWwindow*, int, int, int, int) { want_frames(); });
  glfwSetCharCallback(window, [](GLFWwindow*, unsigned int) { want_frames(); });
}

GLFWwindow* current_window = nullptr;

struct ContextVersion {
  int major;
  int minor;
  bool core;
  const char* glsl;
};
// 3.3 core first; 3.0 where a driver offers no core profile.
constexpr ContextVersion context_versions[] = {
    {3, 3, true, "#version 330 core"},
    {3, 0, false, "#version 130"},
};

GLFWwindow* create_window(const WindowOptions& options, const ContextVersion& version) {
  glfwDefaultWindowHints();
  glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_API);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, version.major);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, version.minor);
  if (version.core) {
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
  }
  glfwWindowHint(GLFW_MAXIMIZED, options.maximized ? GLFW_TRUE : GLFW_FALSE);
  glfwWindowHintString(GLFW_X11_CLASS_NAME, options.app_id.c_str());
  glfwWindowHintString(GLFW_X11_INSTANCE_NAME, options.app_id.c_str());
  return glfwCreateWindow(options.width, options.height, options.title.c_str(), nullptr, nullptr);
}

#if defined(__SANITIZE_ADDRESS__)
// The leak checker runs at exit, after glfwTerminate has closed the display and the graphics
// driver has been unloaded; its reports then name no library and the suppressions for the
// driver's own leaks cannot match. Sanitizer builds keep every library loaded at this point
// until the process ends.
void keep_libraries_loaded() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0')
          dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        return 0;
      },
      nullptr);
}
#else
void keep_libraries_loaded() {}
#endif

}  // namespace

void request_repaint() {
  want_frames();
  glfwPostEmptyEvent();
}

void close_gui_app(std::unique_ptr<GuiApp>& app) {
  if (app) app->on_exit();
  app.reset();
  if (korv::threads_left_at_exit()) {
    std::fflush(nullptr);
    _exit(0);
  }
}

std::optional<WindowReport> gui_window_report() {
  if (current_window == nullptr) return std::nullopt;
  WindowReport report;
  report.maximized = glfwGetWindowAttrib(current_window, GLFW_MAXIMIZED) == GLFW_TRUE;
  glfwGetWindowSize(current_window, &report.width, &report.height);
  return report;
}

std::expected<void, std::string> run_gui_loop(const WindowOptions& options, AppCreator create) {
  last_glfw_error.clear();
  glfwSetErrorCallback(on_glfw_error);
  if (glfwInit() != GLFW_TRUE) return std::unexpected(glfw_failure("the windowing system could not be initialised"));

  GLFWwindow* window = nullptr;
  const char* glsl = nullptr;
  for (const auto& version : context_versions) {
    window = create_window(options, version);
    if (window != nullptr) {
      glsl = version.glsl;
      break;
    }
  }
  if (window == nullptr) {
    std::string error = glfw_failure("the window could not be created");
    glfwTerminate();
    return std::unexpected(error);
  }

  std::vector<unsigned char> icon_pixels(std::begin(artwork::icon_rgba), std::end(artwork::icon_rgba));
  GLFWimage icon{artwork::icon_size, artwork::icon_size, icon_pixels.data()};
  glfwSetWindowIcon(window, 1, &icon);
  glfwSetWindowSizeLimits(window, options.min_width, options.min_height, GLFW_DONT_CARE, GLFW_DONT_CARE);
  glfwMakeContextCurrent(window);
  glfwSwapInterval(1);
  keep_libraries_loaded();

  IMGUI_CHECKVERSION();
  ImGuiContext* context = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  io.Fonts->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  install_repaint_callbacks(window);
  if (!ImGui_ImplGlfw_InitForOpenGL(window, false) || !ImGui_ImplOpenGL3_Init(glsl)) {
    ImGui::DestroyContext(context);
    glfwDestroyWindow(window);
    glfwTerminate();
    return std::unexpected(std::string("the OpenGL renderer could not be initialised"));
  }
  // The kit records this frame's events, so shortcuts are taken before any widget sees them.
  vantry::kit_install_glfw_callbacks(window);
  current_window = window;

  // SIGTERM and SIGINT close the window like its close button, so the exit hook runs.
  auto watch = platform::TerminationWatch::start([window](int) {
    glfwSetWindowShouldClose(window, GLFW_TRUE);
    glfwPostEmptyEvent();
  });

  float scale_x = 1.0f, scale_y = 1.0f;
  glfwGetWindowContentScale(window, &scale_x, &scale_y);
  vantry::kit_fonts_set_content_scale(scale_x);
  std::unique_ptr<GuiApp> app = create(context);
  // KORVEL_UI_TRACE: the texts of the latest frame for GUI tests; unset, none of it exists.
  std::unique_ptr<UiTrace> trace = UiTrace::from_env(std::getenv(ui_trace_variable));
  // KORVEL_FRAME_TIMES: each frame's GUI-thread CPU and wall time for benchmarks; unset, none.
  std::unique_ptr<FrameTimes> frame_times = FrameTimes::from_env(std::getenv(frame_times_variable));
  want_frames();  // the first frame is drawn at once
  glfwPollEvents();
  while (!glfwWindowShouldClose(window)) {
    if (frame_times) frame_times->frame_begins();
    vantry::kit_glfw_new_frame(window);
    if (trace) trace->frame_begins();
    if (app && focus_gained.exchange(false)) app->window_focused();
    if (app) app->update();
    if (trace) trace->frame_ended(io.DisplayFramebufferScale.x);
    ImGui::Render();

    int width = 0;
    int height = 0;
    glfwGetFramebufferSize(window, &width, &height);
    if (width > 0 && height > 0) {
      auto clear = app ? app->clear_color() : std::array<float, 4>{0.0f, 0.0f, 0.0f, 1.0f};
      glViewport(0, 0, width, height);
      glClearColor(clear[0], clear[1], clear[2], clear[3]);
      glClear(GL_COLOR_BUFFER_BIT);
      ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
      glfwSwapBuffers(window);
    }
    vantry::kit_end_frame();
    if (app) app->frame_presented();
    if (frame_times) frame_times->frame_ended();

    // A few frames after input let the GUI settle; then the loop sleeps until input, a
    // repaint request from any thread, or the earliest repaint deadline of the kit.
    if (frames_wanted.load() > 0) {
      frames_wanted.fetch_sub(1);
      glfwPollEvents();
      continue;
    }
    while (!glfwWindowShouldClose(window) && frames_wanted.load() <= 0) {
      if (vantry::kit_glfw_wait_events()) break;
    }
  }

  close_gui_app(app);
  watch = std::unexpected(std::string());
  current_window = nullptr;
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplGlfw_Shutdown();
  ImGui::DestroyContext(context);
  glfwDestroyWindow(window);
  glfwTerminate();
  return {};
}

}  // namespace korvel
