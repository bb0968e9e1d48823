/*
 * Opens the web link under a tap or click on the node's text label. OnFrame picks the screen
 * position, OpenLinkAt turns it into a link index and then a URL, and IsWebLink decides whether
 * the URL goes to the opener. Links with another scheme end in a warning.
 */
#include "presentation/TextLinkOpener.h"

#include <algorithm>
#include <cctype>

#include "platform/camera/Camera.h"
#include "platform/content/Registry.h"
#include "platform/desktop/UrlOpener.h"
#include "platform/log/Log.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"
#include "platform/ui/Canvas.h"

namespace quillfern::velmora {

VELMORA_REGISTER_ROOT(TextLinkOpener) {}

namespace {
// The scheme of `url` in lower case ("" when it has none).
std::string SchemeOf(const std::string& url) {
  auto colon = url.find(':');
  // With no colon, or nothing before it, there is no scheme.
  if (colon == std::string::npos || colon == 0) return {};
  std::string scheme = url.substr(0, colon);
  // A scheme starts with a letter. The casts to unsigned char matter because these character
  // functions are undefined for negative values.
  bool valid = std::isalpha(static_cast<unsigned char>(scheme[0])) &&
               std::all_of(scheme.begin(), scheme.end(), [](unsigned char c) {
                 return std::isalnum(c) || c == '+' || c == '-' || c == '.';
               });
  if (!valid) return {};
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return scheme;
}
}  // namespace

bool TextLinkOpener::IsWebLink(const std::string& url) {
  std::string scheme = SchemeOf(url);
  if (scheme != "http" && scheme != "https") return false;
  // "https:evil" or "https:/x" name no host; only "scheme://host..." is a web address.
  return url.compare(scheme.size(), 3, "://") == 0 && url.size() > scheme.size() + 3;
}

void TextLinkOpener::OnCreate() {
  textComponent = GetNode().GetComponent<platform::TextLabel>();
  if (!textComponent) platform::Log::Warning("TextLinkOpener on '" + GetNode().Name() + "' has no text label");
}

void TextLinkOpener::OnFrame() {
  const platform::Input& input = platform::Engine::Current().GetInput();
  if (input.TouchCount() > 0) {
    // Acts on the first touch's starting frame only, so a finger held on the link does not open it
    // again.
    if (input.GetTouch(0).phase == platform::TouchPhase::Began) OpenLinkAt(input.GetTouch(0).position);
    // While there is a touch, the mouse is not read, so both cannot open a link in the same frame.
    return;
  }
  if (input.GetMouseButtonUp(0)) OpenLinkAt(input.MousePosition());
}

void TextLinkOpener::OpenLinkAt(platform::Vec2 screen) {
  if (!textComponent) return;
  // Overlay panels live in screen space; everything else is seen through the main camera.
  const platform::Canvas* canvas = platform::Canvas::Of(textComponent->GetNode());
  const bool overlay = canvas && canvas->renderMode == platform::RenderMode::ScreenSpaceOverlay;
  // The camera must match how the panel is drawn, or the position would be tested against the
  // wrong place; an overlay passes none.
  int index = textComponent->FindLinkAt(screen, overlay ? nullptr : platform::Camera::Main());
  // A negative index means that no link lies under the position.
  if (index < 0) return;
  std::string url = textComponent->LinkId(index);
  // The link text comes from the label's content, so it is checked before the only call that opens
  // it.
  if (!IsWebLink(url)) {
    std::string scheme = SchemeOf(url);
    platform::Log::Warning("Refusing to open link '" + url + "': scheme '" + scheme +
                           "' is not http or https");
    return;
  }
  platform::UrlOpener::Open(url);
}

}  // namespace quillfern::velmora
