#include "vantry/draw_layer.hpp"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <GLFW/glfw3.h>
#include <imgui_impl_opengl3.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace vantry {

namespace {

// The framebuffer, viewport, scissor and clear colour of the frame, put back after a layer
// is drawn (the renderer keeps the rest of its state itself).
struct SavedTarget {
  GLint framebuffer = 0;
  GLint viewport[4]{};
  GLint scissor_box[4]{};
  GLboolean scissor = GL_FALSE;
  GLfloat clear[4]{};
  SavedTarget() {
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_SCISSOR_BOX, scissor_box);
    scissor = glIsEnabled(GL_SCISSOR_TEST);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  }
  SavedTarget(const SavedTarget&) = delete;
  SavedTarget& operator=(const SavedTarget&) = delete;
  ~SavedTarget() {
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glScissor(scissor_box[0], scissor_box[1], scissor_box[2], scissor_box[3]);
    if (scissor) glEnable(GL_SCISSOR_TEST);
    else glDisable(GL_SCISSOR_TEST);
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
  }
};

}  // namespace

bool DrawLayer::available() {
  if (ImGui::GetCurrentContext() == nullptr) return false;
  const ImGuiIO& io = ImGui::GetIO();
  // The renderer first: without it GLFW may not be running, and asking it would be an error.
  return io.BackendRendererUserData != nullptr && io.BackendRendererName != nullptr &&
         std::strcmp(io.BackendRendererName, "imgui_impl_opengl3") == 0 && glfwGetCurrentContext() != nullptr;
}

namespace {
bool warmed = false;
std::uint64_t layer_vertices = 0;  // GUI thread only

// The textures of layers gone, kept for the next layers: a texture the driver makes is zeroed
// page by page on the GUI thread (a millisecond and more for a view of a large window), a kept
// one is not. The window's first frame puts one of the window's size here.
struct KeptTexture {
  GLuint texture = 0, framebuffer = 0;
  int width = 0, height = 0;
};
constexpr std::size_t textures_kept = 2;
std::vector<KeptTexture>& kept_textures() {
  static std::vector<KeptTexture>* const kept = new std::vector<KeptTexture>;
  return *kept;
}

// Every layer there is, GUI thread only.
std::vector<DrawLayer*>& live_layers() {
  static std::vector<DrawLayer*>* const live = new std::vector<DrawLayer*>;
  return *live;
}

// The smallest kept texture of at least `width` by `height` pixels, taken out of the kept ones.
std::optional<KeptTexture> take_kept_texture(int width, int height) {
  auto& kept = kept_textures();
  auto best = kept.end();
  for (auto it = kept.begin(); it != kept.end(); ++it)
    if (it->width >= width && it->height >= height &&
        (best == kept.end() || std::int64_t{it->width} * it->height < std::int64_t{best->width} * best->height))
      best = it;
  if (best == kept.end()) return std::nullopt;
  const KeptTexture taken = *best;
  kept.erase(best);
  return taken;
}

// `n`, or the next size that is not a power of two.
int not_a_power_of_two(int n) {
  n = std::max(n, 3);
  return std::has_single_bit(static_cast<unsigned>(n)) ? n + 1 : n;
}
}  // namespace

bool DrawLayer::warm() { return warmed && available(); }
std::uint64_t DrawLayer::vertices_drawn() { return layer_vertices; }

void DrawLayer::warm_up(ImDrawList* list) {
  if (warmed || list == nullptr || !available()) return;
  // Kept for the process: its image is drawn after this frame's update, and a later warm-up has
  // nothing to do.
  static DrawLayer* const layer = new DrawLayer;
  ImDrawList* into = layer->begin(ImVec2(0, 0), ImVec2(15, 15), palette_dark()[Role::window], true);
  if (into == nullptr) return;
  ImFont* font = ImGui::GetIO().Fonts->Fonts.empty() ? nullptr : ImGui::GetIO().Fonts->Fonts[0];
  if (font != nullptr) into->AddText(font, font->FontSize, ImVec2(1, 1), IM_COL32_WHITE, "0#");
  layer->end(0, false);
  {
    // A texture of the window's size, kept for the first view drawn through a layer.
    DrawLayer spare;
    if (spare.begin(ImVec2(0, 0), ImGui::GetIO().DisplaySize, palette_dark()[Role::window], true) != nullptr)
      spare.end(0, false);
  }
  // The image as show() draws it, at no opacity: what is under it stays as it is.
  const ImVec2 at = list->GetClipRectMin();
  list->PushTextureID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(layer->texture_)));
  list->PrimReserve(6, 4);
  list->PrimRectUV(at, ImVec2(at.x + 15, at.y + 15), ImVec2(0, 1), ImVec2(1, 0), IM_COL32(255, 255, 255, 0));
  list->PopTextureID();
  warmed = true;
}

// The texture of a layer not shown in this frame that holds a finished drawing (one drawn over
// several frames goes on into the texture it has), at least `width` by `height` pixels, the
// smallest such, taken from it: that layer then holds no drawing and gets a texture when it next
// draws.
struct LayerTextures {
  static std::optional<KeptTexture> take_unseen(const DrawLayer* taker, int width, int height) {
    const int frame = ImGui::GetFrameCount();
    DrawLayer* best = nullptr;
    for (DrawLayer* l : live_layers())
      if (l != taker && l->drawn_ && l->texture_ != 0 && l->framebuffer_ != 0 && l->shown_frame_ < frame &&
          l->texture_width_ >= width && l->texture_height_ >= height &&
          (best == nullptr || std::int64_t{l->texture_width_} * l->texture_height_ <
                                  std::int64_t{best->texture_width_} * best->texture_height_))
        best = l;
    if (best == nullptr) return std::nullopt;
    const KeptTexture taken{best->texture_, best->framebuffer_, best->texture_width_, best->texture_height_};
    best->texture_ = best->framebuffer_ = 0;
    best->width_ = best->height_ = best->texture_width_ = best->texture_height_ = 0;
    best->drawn_ = false;
    return taken;
  }
};

DrawLayer::DrawLayer() { live_layers().push_back(this); }

DrawLayer::~DrawLayer() {
  auto& live = live_layers();
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
  if ((framebuffer_ == 0 && texture_ == 0) || glfwGetCurrentContext() == nullptr) return;
  auto& kept = kept_textures();
  if (texture_ != 0 && framebuffer_ != 0 && texture_width_ > 0 && kept.size() < textures_kept) {
    kept.push_back({texture_, framebuffer_, texture_width_, texture_height_});
    return;
  }
  if (framebuffer_ != 0) glDeleteFramebuffers(1, &framebuffer_);
  if (texture_ != 0) glDeleteTextures(1, &texture_);
}

ImDrawList* DrawLayer::begin(ImVec2 min, ImVec2 max, Color ground, bool clear) {
  if (!available()) {
    drawn_ = false;
    return nullptr;
  }
  const ImVec2 scale = ImGui::GetIO().DisplayFramebufferScale;
  // In whole pixels as the renderer counts them for its viewport.
  const int width = static_cast<int>((max.x - min.x) * scale.x);
  const int height = static_cast<int>((max.y - min.y) * scale.y);
  if (width <= 0 || height <= 0) {
    drawn_ = false;
    return nullptr;
  }
  shown_frame_ = ImGui::GetFrameCount();
  if (texture_ == 0) {
    std::optional<KeptTexture> kept = take_kept_texture(width, height);
    if (!kept) kept = LayerTextures::take_unseen(this, width, height);
    if (kept) {
      texture_ = kept->texture;
      framebuffer_ = kept->framebuffer;
      texture_width_ = kept->width;
      texture_height_ = kept->height;
      width_ = height_ = 0;  // attached again below
    }
  }
  if (texture_ == 0 || width > texture_width_ || height > texture_height_ || width != width_ || height != height_) {
    GLint bound_texture = 0, bound_framebuffer = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound_texture);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound_framebuffer);
    if (texture_ == 0) glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Never a power of two, as the warm-up's is not: the driver's code for sampling a texture
    // depends on it.
    if (width > texture_width_ || height > texture_height_) {
      texture_width_ = std::max(texture_width_, not_a_power_of_two(width));
      texture_height_ = std::max(texture_height_, not_a_power_of_two(height));
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texture_width_, texture_height_, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
    if (framebuffer_ == 0) glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound_framebuffer));
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound_texture));
    width_ = complete ? width : 0;
    height_ = complete ? height : 0;
    if (!complete) texture_width_ = texture_height_ = 0;
    clear = true;  // a new texture holds nothing yet
    if (!complete) {
      drawn_ = false;
      return nullptr;
    }
  }
  if (!list_) list_ = std::make_unique<ImDrawList>(ImGui::GetDrawListSharedData());
  list_->_ResetForNewFrame();
  list_->PushClipRect(min, max);
  list_->PushTextureID(ImGui::GetIO().Fonts->TexID);
  min_ = min;
  max_ = max;
  ground_ = ground;
  clear_ = clear;
  drawn_ = false;
  return list_.get();
}

void DrawLayer::end(std::uint64_t key, bool done) {
  if (!list_ || width_ == 0) return;
  ImDrawList* lists[1] = {list_.get()};
  ImDrawData data;
  data.Valid = true;
  data.CmdLists = lists;
  data.CmdListsCount = 1;
  data.TotalVtxCount = list_->VtxBuffer.Size;
  data.TotalIdxCount = list_->IdxBuffer.Size;
  data.DisplayPos = min_;
  data.DisplaySize = ImVec2(max_.x - min_.x, max_.y - min_.y);
  data.FramebufferScale = ImGui::GetIO().DisplayFramebufferScale;
  {
    const SavedTarget saved;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glViewport(0, 0, width_, height_);
    if (clear_) {
      // The whole texture: a clear of a part of it is drawn, with code of its own to prepare.
      const ImVec4 c = to_straight_vec4(ground_);
      glDisable(GL_SCISSOR_TEST);
      glClearColor(c.x, c.y, c.z, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
    }
    if (data.TotalVtxCount > 0) ImGui_ImplOpenGL3_RenderDrawData(&data);
    layer_vertices += static_cast<std::uint64_t>(data.TotalVtxCount);
  }
  list_->_ResetForNewFrame();
  key_ = key;
  drawn_ = done;
}

void DrawLayer::show(ImDrawList* list) {
  shown_frame_ = ImGui::GetFrameCount();
  if (list == nullptr || texture_ == 0 || width_ == 0) return;
  // The drawing fills the texture's corner at its first row and column, its bottom row first.
  list->AddImage(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(texture_)), min_, max_,
                 ImVec2(0, static_cast<float>(height_) / static_cast<float>(texture_height_)),
                 ImVec2(static_cast<float>(width_) / static_cast<float>(texture_width_), 0));
}

}  // namespace vantry
