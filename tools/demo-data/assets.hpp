// Every binary asset of the demo's data folder.
#pragma once

#include <string>
#include <vector>

namespace demodata {

// The cast: folder "chara/<name>/" holds "<name>.qdm", "<name>.arm" and
// "<name>.png".
extern const std::vector<std::string> CAST;

// Writes every asset under root (folders made as needed); the paths
// written, relative to root, in the order written.
std::vector<std::string> writeDemoData(const std::string& root);

}  // namespace demodata
