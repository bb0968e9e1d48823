/*
 * Registers the four texts of a criterion as named content fields, under the same names as the
 * struct's members.
 */
#include "feedback/FeedbackCriterion.h"

#include "platform/content/Registry.h"

namespace quillfern::velmora {

VELMORA_REGISTER_ROOT(FeedbackCriterion) {
  type.Field("congratulation", &FeedbackCriterion::congratulation)
      .Field("tip", &FeedbackCriterion::tip)
      .Field("popupTitle", &FeedbackCriterion::popupTitle)
      .Field("popupBody", &FeedbackCriterion::popupBody);
}

}  // namespace quillfern::velmora
