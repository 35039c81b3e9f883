// The demo's characters: skinned box figures and their armatures.
#pragma once

#include <string>
#include <vector>

#include "shapes.hpp"

namespace demodata {

// What sets one figure apart: its size, build, colours and what it holds.
struct FigureLook {
    std::string name;           // file names "<name>.qdm", "<name>.arm", "<name>.png"
    float scale = 1.0f;         // 1: 1.8 tall
    float bulk = 1.0f;          // widens the trunk and limbs
    enum Weapon { SWORD, CLAWS, FISTS, STAFF } weapon = SWORD;
    std::vector<Rgba> palette;  // cells: see figures.cpp
};

// The animations every figure has, in file order, under the names the AI
// controllers look up ("stand", "run", "knockback", and the partner's
// "avoid", a quick hop aside); "lie" holds the last pose of "down".
extern const std::vector<std::string> FIGURE_ANIMATIONS;

// The bone that carries the weapon (a sword trail follows it).
extern const char* const WEAPON_BONE;

// Height of a figure: its model spans -height / 2 .. height / 2 in z, the
// character body's centre at the origin, facing +y.
float figureHeight(const FigureLook& look);

// The model (one sub-mesh, bone-weighted, textured by "<name>.png").
std::string writeFigureModel(const FigureLook& look);
// The armature with FIGURE_ANIMATIONS.
std::string writeFigureArmature(const FigureLook& look);

// The looks of the demo's cast: hero, mira (the partner), imp, golem,
// elder. Folder "chara/<name>/" holds "<name>.qdm", "<name>.arm" and
// "<name>.png".
const std::vector<FigureLook>& castLooks();

}  // namespace demodata
