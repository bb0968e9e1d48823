/*
 * Reads a JSON file into a PersonDescription, checking each value as it is stored. ReadDescription
 * loads and parses the text, then Parse hands Members a table from member names to handlers, and
 * nested objects go through Members again with their own tables. A failed check throws a Failure
 * carrying the path of the value, which ReadDescription turns into the error text. Members left
 * out of the file keep the defaults of the struct, except the name, which is required.
 */
#include "PersonDescription.h"

#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

namespace people {
namespace {

using Json = nlohmann::json;

// Carries a failed check up to ReadDescription. The pointer is the path of the value, such as
// /hair/volume, and is empty for the root.
struct Failure {
  std::string pointer, message;
};

// The standard sRGB decoding curve, linear near black: an input of 0.502 gives about 0.216.
float SrgbToLinear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

glm::vec3 Colour(const Json& v, const std::string& at) {
  // A value that isn't a string becomes empty text, which the length check below rejects with the
  // same message.
  const std::string text = v.is_string() ? v.get<std::string>() : "";
  auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  if (text.size() != 7 || text[0] != '#' || !std::all_of(text.begin() + 1, text.end(), hex))
    throw Failure{at, "expected a colour \"#RRGGBB\", found " + v.dump()};
  glm::vec3 c;
  // Takes two digits per channel: for "#FF8000", green is the "80" at position 3, so 128 / 255 =
  // 0.502 before decoding.
  for (int i = 0; i < 3; ++i) c[i] = SrgbToLinear(float(std::stoi(text.substr(size_t(1 + 2 * i), 2), nullptr, 16)) / 255.0f);
  return c;
}

float Number(const Json& v, const std::string& at, float low, float high) {
  // Both limits are allowed. The type is tested first because get would otherwise throw the
  // library's own exception, which ReadDescription doesn't catch.
  if (!v.is_number() || v.get<float>() < low || v.get<float>() > high)
    throw Failure{at, "expected a number from " + std::to_string(low) + " to " + std::to_string(high) + ", found " + v.dump()};
  return v.get<float>();
}

std::string Choice(const Json& v, const std::string& at, std::initializer_list<const char*> allowed) {
  std::string list;
  for (const char* a : allowed) {
    // The match is exact, including case. The list for the message grows as words fail to match,
    // so it is complete when the throw is reached.
    if (v.is_string() && v.get<std::string>() == a) return a;
    list += std::string(list.empty() ? "" : ", ") + a;
  }
  throw Failure{at, "expected one of " + list + ", found " + v.dump()};
}

// Calls the handler of each member; a member without a handler is an error.
void Members(const Json& object, const std::string& at, const std::map<std::string, std::function<void(const Json&, const std::string&)>>& handlers) {
  if (!object.is_object()) throw Failure{at, "expected an object, found " + object.dump()};
  for (auto& [key, value] : object.items()) {
    auto h = handlers.find(key);
    if (h == handlers.end()) throw Failure{at + "/" + key, "unknown member"};
    // The path grows by one name per level, so a handler that calls Members again reports nested
    // errors with the full path.
    h->second(value, at + "/" + key);
  }
}

// The handlers write straight into d through references, so they must run before it is returned,
// as they do inside Members.
PersonDescription Parse(const Json& j) {
  PersonDescription d;
  auto length = [](float& out, float low, float high) {
    return [&out, low, high](const Json& v, const std::string& at) { out = Number(v, at, low, high); };
  };
  auto factor = [](float& out) { return [&out](const Json& v, const std::string& at) { out = Number(v, at, 0.0f, 1.0f); }; };
  auto colour = [](glm::vec3& out) { return [&out](const Json& v, const std::string& at) { out = Colour(v, at); }; };
  // A member left out keeps the optional empty; for stubble, the head's colouring then skips the
  // beard.
  auto optionalColour = [](std::optional<glm::vec3>& out) {
    return [&out](const Json& v, const std::string& at) { out = Colour(v, at); };
  };
  Members(j, "", {
      {"name", [&](const Json& v, const std::string& at) {
         if (!v.is_string() || v.get<std::string>().empty()) throw Failure{at, "expected a name"};
         d.name = v.get<std::string>();
       }},
      {"height", length(d.height, 1.3f, 2.2f)},
      {"shoulderWidth", length(d.shoulderWidth, 0.28f, 0.55f)},
      {"hipWidth", length(d.hipWidth, 0.26f, 0.5f)},
      {"waistWidth", length(d.waistWidth, 0.2f, 0.45f)},
      {"chestWidth", length(d.chestWidth, 0.24f, 0.45f)},
      {"chestDepth", length(d.chestDepth, 0.15f, 0.32f)},
      {"bust", factor(d.bust)}, {"belly", factor(d.belly)},
      {"limbs", length(d.limbs, 0.7f, 1.4f)}, {"neck", length(d.neck, 0.7f, 1.4f)},
      {"face", [&](const Json& v, const std::string& at) {
         Members(v, at, {{"width", factor(d.faceWidth)}, {"jaw", factor(d.jawWidth)}, {"chin", factor(d.chin)},
                         {"noseLength", factor(d.noseLength)}, {"noseWidth", factor(d.noseWidth)},
                         {"lips", factor(d.lips)}, {"browRidge", factor(d.browRidge)},
                         {"cheekbones", factor(d.cheekbones)}});
       }},
      {"skin", colour(d.skin)}, {"lipColor", colour(d.lipColor)}, {"iris", colour(d.iris)},
      {"brows", colour(d.brows)}, {"stubble", optionalColour(d.stubble)},
      {"hair", [&](const Json& v, const std::string& at) {
         Members(v, at, {{"style", [&](const Json& s, const std::string& p) {
                            d.hair.style = Choice(s, p, {"short", "crop", "bob", "bun", "ponytail"});
                          }},
                         {"color", colour(d.hair.color)},
                         {"volume", length(d.hair.volume, 0.0f, 0.04f)},
                         {"recession", factor(d.hair.recession)}});
       }},
      {"top", [&](const Json& v, const std::string& at) {
         Members(v, at, {{"neckline", [&](const Json& s, const std::string& p) {
                            d.top.neckline = Choice(s, p, {"crew", "vneck", "collar"});
                          }},
                         {"sleeves", [&](const Json& s, const std::string& p) {
                            d.top.sleeves = Choice(s, p, {"long", "short"});
                          }},
                         {"color", colour(d.top.color)}});
       }},
      {"jacket", optionalColour(d.jacket)},
      {"trousers", colour(d.trousers)},
      {"shoes", colour(d.shoes)},
  });
  // The handler refuses an empty name, so an empty one here means the member was absent.
  if (d.name.empty()) throw Failure{"/name", "missing"};
  return d;
}

}  // namespace

std::optional<PersonDescription> ReadDescription(const std::string& path, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = path + ": cannot be read";
    return std::nullopt;
  }
  std::stringstream text;
  text << in.rdbuf();
  // The last argument turns parse exceptions off; bad text yields a discarded value, tested next.
  Json j = Json::parse(text.str(), nullptr, false);
  if (j.is_discarded()) {
    error = path + ": not JSON";
    return std::nullopt;
  }
  try {
    return Parse(j);
  } catch (const Failure& f) {
    // A height of 3 reads "person.json: /height: expected a number from 1.300000 to 2.200000,
    // found 3". A root that isn't an object has an empty pointer and is shown as "/".
    error = path + ": " + (f.pointer.empty() ? "/" : f.pointer) + ": " + f.message;
    return std::nullopt;
  }
}

}  // namespace people
