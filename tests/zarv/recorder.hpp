#pragma once

#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "zarv/animator.hpp"

// A node that writes "name:EVENT" into a shared log and runs an optional
// handler per event type (the handler's result is the node's answer).
class Recorder : public NodeAnimator {
public:
    using Handler = std::function<ExecuteResult(Recorder&, const Event&)>;

    Recorder(std::string n, std::vector<std::string>* l) : name(std::move(n)), log(l) {}

    ExecuteResult execute(const Event& e) override {
        static const char* const names[] = {"ENTER",  "LEAVE",   "UPDATE", "RENDER",
                                            "ATTACK", "RECEIVE", "TALK",   "REMOTE_RECEIVE"};
        std::string entry = name + ":" + names[e.type];
        if (e.type == Event::ENTER && e.update.td != 0.0) {
            std::ostringstream td;
            td << e.update.td;
            entry += "(" + td.str() + ")";
        }
        log->push_back(entry);
        auto h = handlers.find(e.type);
        if (h != handlers.end()) return h->second(*this, e);
        return CONTINUE;
    }

    const char* getName() const override { return name.c_str(); }

    std::string name;
    std::vector<std::string>* log;
    std::map<int, Handler> handlers;
};

// Builds trees of recorders. Nodes are held by the tree only (the registry
// keeps weak references), so the sanitizers see a node freed too early.
struct RecorderTree {
    std::vector<std::string> log;
    std::map<std::string, std::weak_ptr<Recorder>> nodes;

    std::shared_ptr<Recorder> make(const std::string& name) {
        auto r = std::make_shared<Recorder>(name, &log);
        nodes[name] = r;
        return r;
    }

    Recorder& operator[](const std::string& name) {
        auto p = nodes.at(name).lock();
        if (!p) throw std::logic_error(name + " is gone");
        return *p;
    }

    bool alive(const std::string& name) const { return !nodes.at(name).expired(); }

    // Children of a node by name, in list order.
    std::string childrenOf(const std::string& name) {
        std::string s;
        for (auto& c : (*this)[name].children) {
            if (!s.empty()) s += " ";
            s += static_cast<Recorder&>(*c).name;
        }
        return s;
    }

    std::string joined() const {
        std::string s;
        for (auto& e : log) {
            if (!s.empty()) s += " ";
            s += e;
        }
        return s;
    }
};
