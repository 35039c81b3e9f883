// The registered waiting work, in a list of the main thread's own.
#include "vx/system/wait_hooks.hpp"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

struct Entry {
    uint64_t id;
    std::function<void()> work;
};

std::vector<Entry>& entries() {
    static std::vector<Entry> list;
    return list;
}

// Ids only grow, so a hook made during runAll is not in its snapshot and first runs on the next
// call.
uint64_t nextId = 1;
bool running = false;

}  // namespace

VxWaitHook::VxWaitHook(std::function<void()> work) : id(nextId++) { entries().push_back({id, std::move(work)}); }

// Removes by id; running work is unaffected because runAll calls a copy.
VxWaitHook::~VxWaitHook() {
    auto& list = entries();
    list.erase(std::remove_if(list.begin(), list.end(), [this](const Entry& e) { return e.id == id; }), list.end());
}

void VxWaitHook::runAll() {
    // A call made from inside running work returns here.
    if (running || entries().empty()) return;
    struct Running {
        Running() { running = true; }
        ~Running() { running = false; }
    } guard;
    // The ids are taken first and each entry is looked up again, because the work may add or
    // remove hooks and reallocate the vector.
    std::vector<uint64_t> ids;
    for (const Entry& e : entries()) ids.push_back(e.id);
    for (uint64_t i : ids) {
        auto& list = entries();
        auto found = std::find_if(list.begin(), list.end(), [i](const Entry& e) { return e.id == i; });
        if (found == list.end()) continue;
        // A copy: the work may release its own hook.
        const std::function<void()> work = found->work;
        work();
    }
}

size_t VxWaitHook::count() { return entries().size(); }
