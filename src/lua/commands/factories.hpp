// The factory list: one group node (NodeAnimatorList) per request, made of
// one node from each of its factories, with an optional sound.
#pragma once

#include <memory>
#include <vector>

#include "zarv/animator.hpp"

class VxSoundBuffer;

namespace libcommands {

class AnimatorFactoryList : public AnimatorFactory {
public:
    AnimatorFactoryList();
    ~AnimatorFactoryList() override;

    // A new NodeAnimatorList holding one new node of each factory, in order.
    // A factory that makes nothing is a std::out_of_range.
    std::shared_ptr<NodeAnimator> create() override;

    // Appends f. A list never makes its own nodes through itself (also not
    // through nested lists or pools): such an addition is refused and
    // answers false.
    bool addFactory(const std::shared_ptr<AnimatorFactory>& f);
    // Whether f is this list or is reached from it through lists and pools.
    bool contains(const AnimatorFactory* f) const;
    // The sound each group plays when it enters (loaded through the cache),
    // in place of any earlier one.
    void addSound(const char* path);

    const std::vector<std::shared_ptr<AnimatorFactory>>& getItems() const { return items; }

private:
    std::vector<std::shared_ptr<AnimatorFactory>> items;
    std::shared_ptr<VxSoundBuffer> sound;
};

}  // namespace libcommands
