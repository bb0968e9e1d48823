// velmora-people: builds the skinned humanoids of the content from their descriptions.
//   velmora-people --out DIR DESCRIPTION.json...
// writes DIR/<name in lower case>.glb for each description; exit code 1 on any problem.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "Builder.h"
#include "GltfWriter.h"

// Reads each description, builds the person and writes it as a .glb into the output directory. A
// failed description is reported and skipped, so the remaining ones are still built, but the exit
// code stays 1.
int main(int argc, char** argv) {
  std::string out;
  std::vector<std::string> inputs;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the next argument as the directory, and a later --out replaces an earlier one. As the
    // last argument, --out has no value and is kept as an input.
    if (arg == "--out" && i + 1 < argc) out = argv[++i];
    else inputs.push_back(arg);
  }
  if (out.empty() || inputs.empty()) {
    std::cerr << "usage: velmora-people --out DIR DESCRIPTION.json...\n";
    return 1;
  }
  std::error_code ec;
  std::filesystem::create_directories(out, ec);
  int status = 0;
  for (const std::string& input : inputs) {
    std::string error;
    auto description = people::ReadDescription(input, error);
    if (!description) {
      std::cerr << error << "\n";
      status = 1;
      continue;
    }
    std::string file = description->name;
    // The unsigned char parameter keeps negative char values away from tolower, where they would
    // be undefined behaviour.
    std::transform(file.begin(), file.end(), file.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    const people::Person person = people::BuildPerson(*description);
    if (!people::WriteGlb(person, out + "/" + file + ".glb", error)) {
      std::cerr << error << "\n";
      status = 1;
      continue;
    }
    // Body and eyes are separate meshes, so their counts are summed; three indices make one
    // triangle.
    std::cout << out << "/" << file << ".glb: " << person.body.vertices.size() + person.eyes.vertices.size()
              << " vertices, " << (person.body.indices.size() + person.eyes.indices.size()) / 3 << " triangles, "
              << person.skeleton.bones.size() << " bones\n";
  }
  return status;
}
