// Every binary asset of the demo's data folder.
#pragma once

#include <string>
#include <vector>

namespace demodata {

// Writes every asset under root (folders made as needed); the paths
// written, relative to root, in the order written.
std::vector<std::string> writeDemoData(const std::string& root);

}  // namespace demodata
