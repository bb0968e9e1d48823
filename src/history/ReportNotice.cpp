/*
 * Asks RunHistory::Current() for the report path at each enabling only, so a page first written
 * while the component is already enabled appears the next time it is enabled.
 */
#include "history/ReportNotice.h"

#include "history/RunHistory.h"
#include "platform/content/Registry.h"
#include "platform/scene/Node.h"
#include "platform/ui/TextLabel.h"

namespace quillfern::persistence {

VELMORA_REGISTER_ROOT(ReportNotice) { type.Field("label", &ReportNotice::label); }

void ReportNotice::OnEnable() {
  if (!label) return;
  const RunHistory* history = RunHistory::Current();
  const bool page = history && !history->ReportPath().empty();
  if (page) label->text = "Your report of this session is in " + history->ReportPath();
  label->GetNode().SetActive(page);
}

}  // namespace quillfern::persistence
