#pragma once
// A linked OpenGL shader program built from vertex and fragment source, with its uniforms looked
// up by name once. Needs a current GL context for its whole life.
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/math/Math.h"

namespace platform::render {

class GlProgram {
 public:
  /// Compiles and links; on failure logs the compiler's message under `name` and stays invalid.
  GlProgram(const std::string& name, const char* vertexSource, const char* fragmentSource);
  ~GlProgram();
  GlProgram(const GlProgram&) = delete;
  GlProgram& operator=(const GlProgram&) = delete;

  /// True when the program linked.
  bool Valid() const { return program_ != 0; }
  /// Makes the program current.
  void Use() const;
  /// Sets a uniform of the current program (unknown names are ignored).
  void Set(const char* uniform, const Mat4& value);
  void Set(const char* uniform, const Vec4& value);
  void Set(const char* uniform, const Vec3& value);
  void Set(const char* uniform, float value);
  void Set(const char* uniform, int value);
  /// Sets a uniform array from its first element.
  void Set(const char* uniform, const std::vector<Mat4>& values);
  void Set(const char* uniform, const int* values, int count);
  void Set(const char* uniform, const float* values, int count);

 private:
  int Location(const char* uniform);
  unsigned program_ = 0;
  std::unordered_map<std::string, int> locations_;
};

}  // namespace platform::render
