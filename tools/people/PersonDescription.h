#pragma once
// The parametric description of one person, read from JSON. Lengths in metres, colours as
// "#RRGGBB" sRGB (stored linear), shape factors 0–1 with 0.5 as the average.
#include <optional>
#include <string>

#include <glm/glm.hpp>

namespace people {

struct HairDescription {
  /// "short", "crop", "bob", "bun" or "ponytail".
  std::string style = "short";
  glm::vec3 color{0.05f};
  /// Thickness over the skull, in metres.
  float volume = 0.008f;
  /// How far the hairline has receded, 0–1.
  float recession = 0.0f;
};

struct TopDescription {
  /// "crew", "vneck" or "collar".
  std::string neckline = "crew";
  /// "long" or "short".
  std::string sleeves = "long";
  glm::vec3 color{0.5f};
};

struct PersonDescription {
  std::string name;
  float height = 1.70f;
  /// Outer width across the shoulders, the hips, the waist, the chest; chest front-to-back depth.
  float shoulderWidth = 0.40f;
  float hipWidth = 0.34f;
  float waistWidth = 0.27f;
  float chestWidth = 0.31f;
  float chestDepth = 0.21f;
  /// 0 flat to 1 full.
  float bust = 0.0f;
  float belly = 0.0f;
  /// Scales the radii of arms and legs, and of the neck.
  float limbs = 1.0f;
  float neck = 1.0f;

  // Face shape, 0–1.
  float faceWidth = 0.5f;
  float jawWidth = 0.5f;
  float chin = 0.5f;
  float noseLength = 0.5f;
  float noseWidth = 0.5f;
  float lips = 0.5f;
  float browRidge = 0.5f;
  float cheekbones = 0.5f;

  glm::vec3 skin{0.6f, 0.4f, 0.3f};
  glm::vec3 lipColor{0.5f, 0.2f, 0.2f};
  glm::vec3 iris{0.1f, 0.06f, 0.03f};
  glm::vec3 brows{0.05f};
  std::optional<glm::vec3> stubble;

  HairDescription hair;
  TopDescription top;
  std::optional<glm::vec3> jacket;
  glm::vec3 trousers{0.1f};
  glm::vec3 shoes{0.03f};
};

/// Reads a description; on failure returns nullopt and sets `error` to "FILE: /pointer: what".
std::optional<PersonDescription> ReadDescription(const std::string& path, std::string& error);

}  // namespace people
