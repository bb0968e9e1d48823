#pragma once
// Writes a person as binary glTF 2.0 (.glb): the skeleton as a node tree with a skin, the body
// mesh with its morph targets and the eye mesh, both skinned, with vertex colours. glTF is
// right-handed with the model facing +Z, so x is mirrored on the way out. The same person
// always gives the same bytes.
#include <string>

#include "Builder.h"

namespace people {

/// Writes `person` to `path`; false (with `error` set) when the file cannot be written.
bool WriteGlb(const Person& person, const std::string& path, std::string& error);

}  // namespace people
