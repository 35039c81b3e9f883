#pragma once

// Saves the current back buffer as "$HOME/%03d.png", the lowest free
// number at or above the process-wide counter. std::runtime_error when the
// file cannot be written.
void takeScreenShot();

// The counter the next search starts from (never reset).
int VxScreenShot_counter();
