#include "platform/render/TextDrawer.h"

#include <epoxy/gl.h>

#include <algorithm>

#include "platform/log/Log.h"

namespace platform::render {
namespace {

// Where the layout puts the baseline inside a run's box, as a fraction of the font size.
constexpr float kBaselineRaise = 0.2f;

unsigned UploadCoverage(const FontAtlas& atlas) {
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, atlas.Width(), atlas.Height(), 0, GL_RED, GL_UNSIGNED_BYTE,
               atlas.Bitmap().data());
  // Labels are mostly drawn smaller than the bake size; mipmaps keep them from shimmering.
  glGenerateMipmap(GL_TEXTURE_2D);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return id;
}

Vec3 ToWorld(const Mat4& model, float x, float y) { return Vec3(model * Vec4(x, y, 0.0f, 1.0f)); }

// Where a line sits in the width it was given: 0 = left, 0.5 = centred, 1 = right.
float HorizontalAlign(TextAlignment alignment) {
  switch (alignment) {
    case TextAlignment::Top: case TextAlignment::Center: case TextAlignment::Bottom: return 0.5f;
    case TextAlignment::TopRight: case TextAlignment::Right: case TextAlignment::BottomRight: return 1.0f;
    default: return 0.0f;
  }
}

}  // namespace

TextDrawer::Face TextDrawer::LoadFace(const std::string& path) {
  Face face;
  std::string error;
  face.atlas = FontAtlas::Load(path, error);
  if (!face.atlas) {
    Log::Error("Font not loaded (" + error + "); text in this face is drawn without it");
    return face;
  }
  face.texture = UploadCoverage(*face.atlas);
  return face;
}

TextDrawer::TextDrawer(const std::string& regularPath, const std::string& boldPath)
    : regular_(LoadFace(regularPath)), bold_(LoadFace(boldPath)) {}

TextDrawer::~TextDrawer() {
  for (Face* face : {&regular_, &bold_})
    if (face->texture) glDeleteTextures(1, &face->texture);
}

float TextDrawer::RealWidth(const TextLine& line) const {
  float width = 0.0f;
  for (const TextRun& run : line.runs) width += FaceFor(run.style.bold).atlas->MeasureEms(run.text) * run.style.fontSize;
  return width;
}

void TextDrawer::Draw(const TextLayout& layout, const Rect& rect, TextAlignment alignment, const Mat4& model,
                      QuadBatch& batch) const {
  if (!HasFont()) return;
  const float align = HorizontalAlign(alignment);
  for (const TextLine& line : layout.Lines()) {
    // The layout placed the line with approximate advances; the font's own are kept, the line
    // re-aligned the same way, and squeezed only when it would leave the label's rectangle.
    const float real = RealWidth(line);
    const float squeeze = rect.width > 0.0f && real > rect.width ? rect.width / real : 1.0f;
    const float width = real * squeeze;
    float pen = line.box.x + (line.box.width - width) * align;
    if (rect.width > 0.0f) pen = std::clamp(pen, rect.x, rect.x + rect.width - width);
    for (const TextRun& run : line.runs) pen = DrawRun(run, pen, squeeze, model, batch);
  }
}

float TextDrawer::DrawRun(const TextRun& run, float pen, float squeeze, const Mat4& model, QuadBatch& batch) const {
  const Face& face = FaceFor(run.style.bold);
  const float scale = run.style.fontSize / FontAtlas::kBakeSize;
  const float baseline = run.box.y + kBaselineRaise * run.style.fontSize;
  for (char32_t c : DecodeUtf8(run.text)) {
    const Glyph& g = face.atlas->Find(c);
    const float x0 = pen + g.left * scale * squeeze, x1 = pen + g.right * scale * squeeze;
    const float y0 = baseline + g.bottom * scale, y1 = baseline + g.top * scale;
    if (x1 > x0 && y1 > y0)
      batch.Add({ToWorld(model, x0, y0), ToWorld(model, x0, y1), ToWorld(model, x1, y1), ToWorld(model, x1, y0)},
                {g.s0, g.t1}, {g.s1, g.t0}, run.style.color, face.texture, TextureMode::Coverage);
    pen += g.advance * scale * squeeze;
  }
  return pen;
}

}  // namespace platform::render
