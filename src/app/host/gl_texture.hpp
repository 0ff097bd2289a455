#pragma once
// Small pieces of the windows' texture uploads: keeping the texture that was
// bound, and a new texture set up for pictures drawn at the size they were
// made for.
//
// Threads: the UI thread, with a context of the windows' share group current.

#include <GLFW/glfw3.h>

namespace tov::viewport {

// Puts back the 2D texture that was bound when it was made.
struct KeepBinding {
  KeepBinding() { glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound); }
  ~KeepBinding() { glBindTexture(GL_TEXTURE_2D, GLuint(bound)); }
  KeepBinding(const KeepBinding&) = delete;
  KeepBinding& operator=(const KeepBinding&) = delete;
  GLint bound = 0;
};

// A new texture, bound, sampled nearest (its texels land on whole pixels),
// clamped at its edges, with tightly packed rows to upload.
inline GLuint new_pixel_texture() {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  return texture;
}

} // namespace tov::viewport
