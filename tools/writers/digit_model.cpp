#include "writers/digit_model.hpp"

#include <vector>

#include "writers/cell_mesh.hpp"
#include "writers/qdm.hpp"

namespace writers {

std::string writeDigitModel() {
    // Five cells by seven, a cell a sixth of the one-unit advance: strokes
    // two pixels thick where a unit is twelve, and a cell between glyphs.
    static const std::vector<std::string> glyphs[11] = {
        {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."},
        {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."},
        {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"},
        {".###.", "#...#", "....#", "..##.", "....#", "#...#", ".###."},
        {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."},
        {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."},
        {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."},
        {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."},
        {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."},
        {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."},
        {"....#", "....#", "...#.", "..#..", ".#...", "#....", "#...."},
    };
    std::vector<QdmSubMesh> meshes;
    for (int d = 0; d <= 10; ++d)
        meshes.push_back(makeCellMesh(d < 10 ? std::string(1, char('0' + d)) : std::string("slash"),
                                      glyphs[d], 1.0f / 6.0f));
    return writeQdm(meshes);
}

}  // namespace writers
