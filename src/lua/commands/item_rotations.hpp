// The two indicators that an item rotation adds to its rotation command.
#pragma once

#include <memory>

#include "lua/commands/zrotation.hpp"

namespace libcommands {

// The blue marker spinning around an item in view, and the blue arrow at
// the screen's edge towards an item out of view.
class ItemIcons {
public:
    ItemIcons() : iconIn(std::make_shared<InFrameIcon>()),
                  iconOut(std::make_shared<OutOfFrameIcon>("$LIB/action/icon/enemy.qdm")) {}
    virtual ~ItemIcons() = default;

    std::shared_ptr<InFrameIcon> iconIn;
    std::shared_ptr<OutOfFrameIcon> iconOut;
};

}  // namespace libcommands
