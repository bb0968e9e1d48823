/*
 * Measures each authored option against the reference and logs one line per option in list order;
 * an identical option gives 0 and an empty list logs nothing.
 */
#include "voice/TextSimilarity.h"

#include "core/TextUtils.h"
#include "platform/content/Registry.h"
#include "platform/log/Log.h"

VELMORA_REGISTER_ROOT(TextSimilarity) {
  type.Field("reference", &TextSimilarity::reference).Field("options", &TextSimilarity::options);
}

void TextSimilarity::OnFirstFrame() {
  for (const std::string& option : options) {
    const int distance = quillfern::util::TextUtils::DamerauLevenshteinDistance(reference, option);
    platform::Log::Info(option + ": " + std::to_string(distance));
  }
}
