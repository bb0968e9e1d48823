/*
 * Borrows the disclaimer step's label and duration but shows a text of its own.
 */
#include "flow/DummySequence.h"

#include "platform/content/Registry.h"

namespace quillfern::velmora {

struct DummySequenceRegistration {
  static void Describe(platform::TypeBuilder<DummySequence>& type) { type.PrivateField("text", &DummySequence::text); }
};

VELMORA_REGISTER(DummySequence, DisclaimerSequence) { DummySequenceRegistration::Describe(type); }

void DummySequence::OnFirstFrame() {
  DisclaimerSequence::OnFirstFrame();
  // Must follow the base call, which writes the scenario's disclaimer into the same label.
  ShowText(text);
}

}  // namespace quillfern::velmora
