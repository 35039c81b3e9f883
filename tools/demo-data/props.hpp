// The demo's level, props, head-up display models, effect models and
// textures.
#pragma once

#include <string>

namespace demodata {

// The level: a walled field 112 long in x (seven 16-unit cells) and 20
// wide in y, a path along y = 0, rocks, and a paved platform at its far
// end reached by a ramp as wide as the field. Sub-meshes "grass", "path",
// "stone" and "paving", textured by "grass.png", "path.png", "stone.png"
// and "paving.png" beside the model. The near
// wall (y = -10 .. -11, towards the camera) is drawn low, and grass runs on
// 60 units beyond every wall.
std::string writeFieldModel();
// The field's triangles that stand off the ground (a corner 0.1 or more
// from z = 0), as a terrain triangle file: every wall 2.5 high.
std::string writeFieldTriangles();

// Tileable textures of the field.
std::string writeGrassTexture();
std::string writePathTexture();
std::string writeStoneTexture();
std::string writePavingTexture();

// The gate at the level's end, facing -x: two pillars, a lintel and a
// glowing pane on a base, textured by the palette "gate.png". The gate and
// the potion are bound to bone 0 of the prop armature below.
std::string writeGateModel();
std::string writeGatePalette();

// A potion bottle about 0.4 tall centred on the origin, textured by the
// palette "potion.png".
std::string writePotionModel();

// The armature a still prop is drawn with: one bone at the origin and one
// animation, "stand", of two frames at rest.
std::string writePropArmature();
std::string writePotionPalette();

// A player's face for the life bar, 32 x 32, in a shirt and hair colour.
std::string writeFaceIcon(unsigned shirt, unsigned hair, unsigned skin);

// The life bar: sub-mesh "icon" (textured by "icon.png" beside it until a
// player's icon replaces it), a rim around the bar and a dark plate under
// the whole, drawn last, in screen units.
std::string writeLifeBarModel();
std::string writeLifeBarPlaceholder();
// The arrow towards an enemy out of view, pointing along +x.
std::string writeEnemyArrowModel();
// A red potion in a glass flask with a cork, 0.1 across and centred on the
// origin, in screen units: cells of colour that never overlap (on the
// screen layer the first face drawn at a pixel stays).
std::string writeFirstAidKitModel();
// The aim marker: four yellow arrowheads with dark rims around the middle,
// in vertex colours.
std::string writeCursorModel();
// The hero's marker: a blue arrowhead pointing down, its tip at the
// origin, 0.35 across and 0.45 tall, in vertex colours.
std::string writeHeroMarkerModel();

// A small untextured octahedron of radius 0.5: particles take the colour
// their curves give.
std::string writeSparkModel();
// A soft white stroke, opaque in the middle and clear at the edges, for
// line particles.
std::string writeTrailTexture();

}  // namespace demodata
