/*
 * Turns two shader sources into a linked program and sends uniform values to it by name. The
 * constructor stores the program in program_ only after both stages compiled and the link
 * succeeded, so zero marks a failure at any step. Each Set finds its uniform through Location,
 * which remembers earlier answers, and writes to whichever program is current, so Use has to come
 * first.
 */
#include "platform/render/GlProgram.h"

#include <epoxy/gl.h>

#include <glm/gtc/type_ptr.hpp>

#include "platform/log/Log.h"

namespace platform::render {
namespace {

std::string ShaderLog(GLuint shader) {
  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  // At least one byte is allocated, so a shader without a log (length 0) still gives a usable
  // buffer.
  std::string text(size_t(std::max(length, 1)), '\0');
  glGetShaderInfoLog(shader, length, nullptr, text.data());
  return text;
}

GLuint Compile(const std::string& name, GLenum kind, const char* source) {
  GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok == GL_TRUE) return shader;
  Log::Error("Shader \"" + name + "\" (" + (kind == GL_VERTEX_SHADER ? "vertex" : "fragment") +
             ") does not compile: " + ShaderLog(shader));
  glDeleteShader(shader);
  return 0;
}

}  // namespace

GlProgram::GlProgram(const std::string& name, const char* vertexSource, const char* fragmentSource) {
  GLuint vs = Compile(name, GL_VERTEX_SHADER, vertexSource);
  GLuint fs = Compile(name, GL_FRAGMENT_SHADER, fragmentSource);
  // Both stages were compiled before this test, so one run logs the errors of both. A stage that
  // did compile is released here.
  if (vs == 0 || fs == 0) {
    if (vs) glDeleteShader(vs);
    if (fs) glDeleteShader(fs);
    return;
  }
  GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  // The shaders are still attached, so GL only marks them for deletion and frees them together
  // with the program.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (ok != GL_TRUE) {
    char text[1024] = {};
    glGetProgramInfoLog(program, sizeof text, nullptr, text);
    Log::Error("Shader \"" + name + "\" does not link: " + text);
    glDeleteProgram(program);
    return;
  }
  program_ = program;
}

GlProgram::~GlProgram() {
  if (program_) glDeleteProgram(program_);
}

void GlProgram::Use() const { glUseProgram(program_); }

int GlProgram::Location(const char* uniform) {
  auto it = locations_.find(uniform);
  if (it != locations_.end()) return it->second;
  // GL answers -1 for a name that is not an active uniform, and the glUniform calls silently
  // ignore that location. It is cached like a real one, so an unknown name is looked up once.
  int location = program_ ? glGetUniformLocation(program_, uniform) : -1;
  locations_.emplace(uniform, location);
  return location;
}

void GlProgram::Set(const char* uniform, const Mat4& value) {
  glUniformMatrix4fv(Location(uniform), 1, GL_FALSE, glm::value_ptr(value));
}
void GlProgram::Set(const char* uniform, const Vec4& value) { glUniform4fv(Location(uniform), 1, glm::value_ptr(value)); }
void GlProgram::Set(const char* uniform, const Vec3& value) { glUniform3fv(Location(uniform), 1, glm::value_ptr(value)); }
void GlProgram::Set(const char* uniform, float value) { glUniform1f(Location(uniform), value); }
void GlProgram::Set(const char* uniform, int value) { glUniform1i(Location(uniform), value); }
// Needs at least one matrix, since front() is undefined on an empty vector.
void GlProgram::Set(const char* uniform, const std::vector<Mat4>& values) {
  glUniformMatrix4fv(Location(uniform), GLsizei(values.size()), GL_FALSE, glm::value_ptr(values.front()));
}
void GlProgram::Set(const char* uniform, const int* values, int count) { glUniform1iv(Location(uniform), count, values); }
void GlProgram::Set(const char* uniform, const float* values, int count) { glUniform1fv(Location(uniform), count, values); }

}  // namespace platform::render
