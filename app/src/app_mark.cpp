/*
 * Paints the mark as a textured image through ImGui, uploading its pixels to OpenGL once per GUI
 * context and finding the texture again by the context's pointer. The pixels are premultiplied
 * before the upload, so draw callbacks switch the blending for this image. The first draw in a
 * context and the release make OpenGL calls, so both need its OpenGL context current.
 */
#include "app_mark.hpp"

#include <cstdint>
#include <unordered_map>

#include <GL/gl.h>

#include "artwork.hpp"

namespace korvel {
namespace {

// One texture per GUI context ("korvel-mark"), made on first use.
std::unordered_map<ImGuiContext*, GLuint>& mark_textures() {
  static std::unordered_map<ImGuiContext*, GLuint> textures;
  return textures;
}

GLuint upload_mark() {
  std::vector<unsigned char> pixels = premultiplied_rgba(artwork::mark_rgba);
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  // Only level 0 is uploaded; OpenGL's default minifying filter wants mipmaps, without which the
  // texture would be incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, artwork::mark_size, artwork::mark_size, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               pixels.data());
  // The binding found on entry comes back, so an upload in the middle of a frame does not disturb
  // other drawing.
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  return texture;
}

// The texture holds premultiplied colour, so it is blended as such; the renderer's own
// state comes back after the image.
void premultiplied_blending(const ImDrawList*, const ImDrawCmd*) { glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA); }

}  // namespace

std::vector<unsigned char> premultiplied_rgba(std::span<const unsigned char> straight) {
  std::vector<unsigned char> out(straight.begin(), straight.end());
  for (std::size_t i = 0; i + 3 < out.size(); i += 4) {
    unsigned a = out[i + 3];
    if (a == 255) continue;
    // Adding 255 before dividing by 510 rounds to nearest: colour 3 at alpha 128 gives (768 + 255)
    // / 510 = 2, where 384 / 255 cut off would give 1.
    for (std::size_t c = 0; c < 3; ++c) out[i + c] = static_cast<unsigned char>((out[i + c] * a * 2 + 255) / 510);
  }
  return out;
}

void draw_app_mark(ImDrawList* draw_list, ImVec2 min, ImVec2 max) {
  auto& textures = mark_textures();
  ImGuiContext* context = ImGui::GetCurrentContext();
  auto found = textures.find(context);
  if (found == textures.end()) found = textures.emplace(context, upload_mark()).first;
  ImTextureID id = reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(found->second));
  // Callbacks are only recorded here and run in list order at rendering, so they must stand on
  // both sides of the image.
  draw_list->AddCallback(premultiplied_blending, nullptr);
  draw_list->AddImage(id, min, max, ImVec2(0, 0), ImVec2(1, 1), IM_COL32_WHITE);
  draw_list->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
}

void release_app_mark() {
  auto& textures = mark_textures();
  auto found = textures.find(ImGui::GetCurrentContext());
  if (found == textures.end()) return;
  glDeleteTextures(1, &found->second);
  // A later context could get the same address and would then find a deleted texture.
  textures.erase(found);
}

}  // namespace korvel
