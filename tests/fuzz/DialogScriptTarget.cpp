// The conversation's script (dialog.json) as the dialog decodes it, on any text.
#include <string>

#include "dialog/InteractiveDialog.h"
#include "fuzz/FuzzTarget.h"

VELMORA_FUZZ_TARGET(DialogScript)(const std::uint8_t* data, std::size_t size) {
  std::string error;
  const auto parts = quillfern::velmora::InteractiveDialog::Decode(std::string(reinterpret_cast<const char*>(data), size), error);
  (void)parts;
}
