#pragma once
// Opens the links of a text label (<link=url>...</link>) when the user taps them or clicks them:
// a new touch, or a release of the mouse button, over a link opens its identifier with the
// desktop's URL opener. Only http and https links are opened; any other scheme is refused with a
// warning that names it.
#include <string>

#include "platform/core/Ref.h"
#include "platform/math/Math.h"
#include "platform/scene/Component.h"
#include "platform/ui/TextLabel.h"

namespace quillfern::velmora {

class TextLinkOpener : public platform::Component {
 public:
  /// The label on this node (taken at creation).
  platform::Ref<platform::TextLabel> textComponent;

  /// True when `url` has the scheme http or https (any letter case).
  static bool IsWebLink(const std::string& url);

 protected:
  void OnCreate() override;
  void OnFrame() override;

 private:
  void OpenLinkAt(platform::Vec2 screen);
};

}  // namespace quillfern::velmora
