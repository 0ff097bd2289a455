#pragma once
// Font faces opened once and shared: each holds the FreeType face that draws
// glyphs and the HarfBuzz face that shapes text, both over the same file.
// `FaceCache` bounds how many faces stay open; a face a cached layout still
// uses stays alive through its shared pointer after the cache lets go.
// A face and the cache belong to one thread (the UI thread): FreeType faces
// are not safe to use from two threads at once.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <list>
#include <memory>
#include <utility>

#include "app/text/error.hpp"
#include "app/text/fontfind.hpp"

typedef struct FT_LibraryRec_* FT_Library;
typedef struct FT_FaceRec_* FT_Face;
typedef struct hb_face_t hb_face_t;
typedef struct hb_font_t hb_font_t;

namespace tov::text {

// Vertical metrics in pixels at one size; descent is positive below the baseline.
struct LineMetrics {
  float ascent = 0;
  float descent = 0;
  float line_height = 0;
};

class Face {
public:
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;
  ~Face();

  // Unique for the life of the process, so caches can key on it.
  std::uint32_t id() const { return id_; }
  const FontFile& file() const { return file_; }
  bool has_char(char32_t c) const;
  LineMetrics metrics(float size_px) const;

  FT_Face ft() const { return ft_; }
  hb_face_t* hb() const { return hb_face_; }

private:
  friend class FaceCache;
  Face(std::shared_ptr<FT_LibraryRec_> library, std::uint32_t id, FontFile file, FT_Face ft,
       hb_face_t* hb_face, hb_font_t* unscaled);

  std::shared_ptr<FT_LibraryRec_> library_; // outlives the face, even past its cache
  std::uint32_t id_;
  FontFile file_;
  FT_Face ft_;
  hb_face_t* hb_face_;
  hb_font_t* unscaled_; // answers coverage questions
};

class FaceCache {
public:
  explicit FaceCache(std::size_t capacity = 16);
  FaceCache(const FaceCache&) = delete;
  FaceCache& operator=(const FaceCache&) = delete;

  // The face of `file`, opened on first use; the least recently used face
  // leaves the cache when it is full.
  std::expected<std::shared_ptr<const Face>, TextError> load(const FontFile& file);

  std::size_t size() const { return faces_.size(); }

private:
  std::size_t capacity_;
  std::shared_ptr<FT_LibraryRec_> library_;
  std::list<std::shared_ptr<const Face>> faces_; // most recently used first
};

} // namespace tov::text
