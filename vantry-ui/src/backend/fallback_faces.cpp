/*
 * Maps a fixed list of system font files and answers two questions about them: which face has a
 * glyph for a code point, and what that glyph looks like at a pixel size. One process-wide Faces
 * object holds the mappings, the FreeType handles and a table of answers. A lookup tries the faces
 * in list order, opening them as it goes, and remembers the result; rendering then takes the index
 * the lookup gave. Both hold the same mutex throughout, since they share the FreeType library, the
 * faces and their glyph slots.
 */
#include "backend/fallback_faces.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <array>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

namespace vantry::detail {
namespace {

// A face of a Debian package: the file, and for a collection the family name of the face.
struct Candidate {
  // Points at a string literal, so the copy kept in FallbackFace stays valid.
  std::string_view file;
  std::string_view family;  // empty: the file's first face
};

// fonts-noto-core for the alphabets and abugidas, fonts-noto-cjk for Chinese, Japanese and
// Korean (the simplified Chinese face: one face serves the three), then the symbol faces and
// DejaVu Sans (fonts-dejavu-core) for what is left.
constexpr Candidate kCandidates[] = {
    {"/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf", {}},
    {"/usr/share/fonts/truetype/noto/NotoSansHebrew-Regular.ttf", {}},
    {"/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf", {}},
    {"/usr/share/fonts/truetype/noto/NotoSansThai-Regular.ttf", {}},
    {"/usr/share/fonts/truetype/noto/NotoSansDevanagari-Regular.ttf", {}},
    {"/usr/share/fonts/truetype/noto/NotoSansBengali-Regular.ttf", {}},
    {"/usr/share/fonts/truetype/noto/NotoSansTamil-Regular.ttf", {}},
    {"/usr/share/fonts/truetype/noto/NotoSansTelugu-Regular.ttf", {}},
    {"/usr/share/fonts/truetype/noto/NotoSansKannada-Regular.ttf", {}},
    {"/usr/share/fonts/truetype/noto/NotoSansMalayalam-Regular.ttf", {}},
    {"/usr/share/fonts/truetype/noto/NotoSansGujarati-Regular.ttf", {}},
    {"/usr/share/fonts/truetype/noto/NotoSansGurmukhi-Regular.ttf", {}},
    {"/usr/share/fonts/truetype/noto/NotoSansOriya-Regular.ttf", {}},
    {"/usr/share/fonts/truetype/noto/NotoSansSinhala-Regular.ttf", {}},
    {"/usr/share/fonts/truetype/noto/NotoSansKhmer-Regular.ttf", {}},
    {"/usr/share/fonts/truetype/noto/NotoSansLao-Regular.ttf", {}},
    {"/usr/share/fonts/truetype/noto/NotoSansMyanmar-Regular.ttf", {}},
    {"/usr/share/fonts/truetype/noto/NotoSansArmenian-Regular.ttf", {}},
    {"/usr/share/fonts/truetype/noto/NotoSansGeorgian-Regular.ttf", {}},
    {"/usr/share/fonts/truetype/noto/NotoSansEthiopic-Regular.ttf", {}},
    {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", "Noto Sans CJK SC"},
    {"/usr/share/fonts/truetype/noto/NotoSansSymbols-Regular.ttf", {}},
    {"/usr/share/fonts/truetype/noto/NotoSansSymbols2-Regular.ttf", {}},
    {"/usr/share/fonts/truetype/noto/NotoSansMath-Regular.ttf", {}},
    {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", {}},
};
// Answers are stored as index + 1: with at most 254 candidates the largest is 254, which leaves 0
// and 255 for the markers.
static_assert(std::size(kCandidates) < 255, "a face index and the two markers fit a byte");

// kUnknown has to be 0, because the answer table starts zero-initialised.
constexpr std::uint8_t kUnknown = 0, kNone = 0xFF;

// The whole file mapped read-only; empty when it cannot be read.
std::span<const unsigned char> map_file(std::string_view path) {
  // open() needs a terminated string, which a string_view does not promise.
  const std::string name(path);
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat st {};
  std::span<const unsigned char> out;
  // An empty file is turned away here, as mmap rejects a length of zero.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    void* p = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    // The mapping outlives the descriptor, so closing it below does not invalidate the span.
    if (p != MAP_FAILED) out = {static_cast<const unsigned char*>(p), static_cast<std::size_t>(st.st_size)};
  }
  ::close(fd);
  return out;
}

// The lock covers the library, opened, unusable and answer. The faces vector is filled in the
// constructor and not changed afterwards, so fallback_faces() can hand it out without locking.
struct Faces {
  std::mutex lock;
  FT_Library library = nullptr;
  std::vector<FallbackFace> faces;
  std::vector<FT_Face> opened;  // each face, opened when a code point is first looked up
  std::vector<bool> unusable;   // its file holds no such face, or FreeType refused it
  std::array<std::uint8_t, 0x10000> answer{};  // per BMP code point: kUnknown, kNone or index + 1

  Faces() {
    // Without a library the files are still listed, but face() opens none of them and lookups end
    // in kNone.
    if (FT_Init_FreeType(&library) != 0) library = nullptr;
    for (const Candidate& c : kCandidates) {
      auto bytes = map_file(c.file);
      // Indices count the faces found, not the rows of kCandidates: if the second file is missing,
      // the third candidate becomes face 1.
      if (!bytes.empty()) faces.push_back({c.file, bytes, c.family});
    }
    opened.assign(faces.size(), nullptr);
    unusable.assign(faces.size(), false);
  }
  Faces(const Faces&) = delete;
  Faces& operator=(const Faces&) = delete;

  // Finds a family inside a collection by opening its faces in turn and comparing names; -1 when
  // none matches or the file cannot be read as a font. FreeType's face index -1 opens just enough
  // to learn how many faces there are.
  int collection_index(std::span<const unsigned char> bytes, std::string_view family) const {
    if (library == nullptr) return -1;
    FT_Face probe = nullptr;
    if (FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), -1, &probe) != 0) return -1;
    const FT_Long count = probe->num_faces;
    FT_Done_Face(probe);
    for (FT_Long i = 0; i < count; ++i) {
      FT_Face f = nullptr;
      if (FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), i, &f) != 0) continue;
      const bool match = f->family_name != nullptr && family == f->family_name;
      FT_Done_Face(f);
      if (match) return static_cast<int>(i);
    }
    return -1;
  }

  // Opens a face on first use and remembers a failure in `unusable`, so a bad file is not parsed
  // again for later code points. The caller holds the lock. FreeType reads from the mapped bytes
  // for as long as the face is open and makes no copy of them.
  FT_Face face(std::size_t i) {
    if (opened[i] == nullptr && library != nullptr && !unusable[i]) {
      const auto& f = faces[i];
      const int index = f.family.empty() ? 0 : collection_index(f.bytes, f.family);
      FT_Face out = nullptr;
      if (index >= 0 && FT_New_Memory_Face(library, f.bytes.data(), static_cast<FT_Long>(f.bytes.size()), index, &out) == 0)
        opened[i] = out;
      else
        unusable[i] = true;
    }
    return opened[i];
  }

  // The first face with a glyph wins, so the order of kCandidates is the order of preference.
  // Glyph index 0 is FreeType's answer for a character the face lacks. A code point no face has
  // makes this open the whole list, which is why kNone is remembered as well.
  std::uint8_t find(char32_t c) {
    for (std::size_t i = 0; i < faces.size(); ++i) {
      FT_Face f = face(i);
      if (f != nullptr && FT_Get_Char_Index(f, c) != 0) return static_cast<std::uint8_t>(i + 1);
    }
    return kNone;
  }
};

Faces& all_faces() {
  // Initialisation of a function-local static is thread-safe, so simultaneous first calls still
  // map the files once.
  static Faces* faces = new Faces();  // never destroyed: atlases may use the bytes until exit
  return *faces;
}

}  // namespace

std::span<const FallbackFace> fallback_faces() { return all_faces().faces; }

std::optional<std::uint8_t> fallback_face_for(char32_t code_point) {
  // The upper bound also keeps the index inside the answer table; the lower one leaves out control
  // characters.
  if (code_point >= 0x10000 || code_point == 0xFFFD || code_point < 0x20) return std::nullopt;
  Faces& f = all_faces();
  std::lock_guard guard(f.lock);
  std::uint8_t& a = f.answer[code_point];
  if (a == kUnknown) a = f.find(code_point);
  if (a == kNone) return std::nullopt;
  // Undoes the offset of find(): a stored 2 means faces[1].
  return static_cast<std::uint8_t>(a - 1);
}

std::optional<RenderedGlyph> render_fallback_glyph(std::uint8_t face, char32_t code_point, float pixels) {
  Faces& f = all_faces();
  std::lock_guard guard(f.lock);
  // Written as a negation so that NaN is refused too.
  if (face >= f.faces.size() || !(pixels > 0)) return std::nullopt;
  FT_Face ft = f.face(face);
  if (ft == nullptr) return std::nullopt;
  FT_Size_RequestRec req{};
  req.type = FT_SIZE_REQUEST_TYPE_REAL_DIM;
  // FreeType takes sizes in 1/64 pixel: 19.5 pixels become 1248. REAL_DIM fits ascender minus
  // descender to that height, not the em square.
  req.height = static_cast<FT_Long>(std::floor(pixels * 64));
  if (FT_Request_Size(ft, &req) != 0) return std::nullopt;
  const FT_UInt index = FT_Get_Char_Index(ft, code_point);
  if (index == 0 || FT_Load_Glyph(ft, index, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL) != 0) return std::nullopt;
  FT_GlyphSlot slot = ft->glyph;
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return std::nullopt;
  const FT_Bitmap& bm = slot->bitmap;
  // A space renders to an empty bitmap and passes, because its advance is still needed. Negative
  // pitch means rows stored bottom up, which the copy below does not handle.
  if (bm.width != 0 && (bm.pixel_mode != FT_PIXEL_MODE_GRAY || bm.pitch < 0)) return std::nullopt;
  RenderedGlyph out;
  out.width = static_cast<int>(bm.width);
  out.height = static_cast<int>(bm.rows);
  out.left = slot->bitmap_left;
  out.top = slot->bitmap_top;
  // Rounds 1/64 pixels up to whole ones: 640 gives 10, 641 gives 11.
  out.advance = static_cast<float>((slot->advance.x + 63) >> 6);
  out.alpha.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
  // Row by row, because the pitch may be wider than the bitmap. The pixels have to be copied out
  // under the lock: the next glyph loaded into this face reuses the slot.
  for (int y = 0; y < out.height; ++y)
    std::memcpy(out.alpha.data() + static_cast<std::size_t>(y) * out.width, bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch,
                static_cast<std::size_t>(out.width));
  return out;
}

}  // namespace vantry::detail
