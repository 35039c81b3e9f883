/*
 * Builds the shared pieces of the online tests: remote characters wired into one command list,
 * entering a scene once its first camera is terminated, numbered states, a scoped greeting limit,
 * and the `Online` fixture. The fixture connects a `TCPClient` to a loopback listener, accepts
 * that connection as `peer`, and publishes `client` and `buffer` as Lua globals. `send` writes
 * from the peer and polls until the client can read it all.
 */
#include "online_fixture.hpp"

#include <poll.h>
#include <sys/ioctl.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "lua/ai/link.hpp"
#include "lua/commands/lists.hpp"
#include "zarv/camera_node.hpp"

namespace onlinetest {

using namespace testsupport;

Remote makeRemote(int id) {
    Remote r;
    r.node = std::make_shared<Character>(id);
    r.timer = std::make_shared<libai::RemoteTimer>();
    r.controller = std::make_shared<libai::RemoteController>(1.0, 2.0);
    r.body = std::make_shared<Body>();
    // Timer, controller and body join one list in that order, and the list becomes the node's
    // command.
    auto list = std::make_shared<libcommands::CommandList>();
    list->add(r.timer);
    list->add(r.controller);
    list->add(r.body);
    r.node->setCommand(list);
    return r;
}

void enterScene(luahost::Host& host) {
    for (const std::shared_ptr<NodeAnimator>& child : host.scene->children) {
        if (dynamic_cast<Camera*>(child.get())) {
            // Only the first Camera child is terminated; the loop stops there.
            NodeAnimator::terminate(std::shared_ptr<NodeAnimator>(child));
            break;
        }
    }
    host.enter();
}

RemoteState state(float x, Timer::Event event, int index) {
    RemoteState s{};
    s.position = Vector3(x, 2.0f, 3.0f);
    s.angle = 0.5f;
    // x also sets the time and life, e.g. x = 1.5 gives time 15.0 and life 1, since int32_t
    // truncates.
    s.time = Timer::Item{x * 10.0, index, event};
    s.life = int32_t(x);
    return s;
}

GreetingLimit::GreetingLimit(int ms)
    : old(libai::Link::setGreetingLimitForTesting(std::chrono::milliseconds(ms))) {}

GreetingLimit::~GreetingLimit() { libai::Link::setGreetingLimitForTesting(old); }

Online::Online() {
    uint16_t port = 0;
    // Port 0 goes in and `listenLoopback` writes the bound port back.
    Fd listener = listenLoopback(&port);
    client = std::make_shared<TCPClient>("127.0.0.1", port);
    peer = acceptOne(listener.get(), 5000);
    if (!peer.valid()) throw std::runtime_error("no peer");
    buffer = std::make_shared<MailBuffer>();
    Lua& lua = host.lua;
    lua.push(client);
    lua_setglobal(host.L(), "client");
    lua.push(buffer);
    lua_setglobal(host.L(), "buffer");
}

void Online::send(const std::string& bytes) {
    if (!writeAll(peer.get(), bytes)) throw std::runtime_error("peer could not send");
    // Wait until all of it is readable at the client, so that one update of
    // a receiver sees all of it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        int pending = 0;
        ioctl(client->sock, FIONREAD, &pending);
        // A timeout returns as quietly as success; the caller sees no error.
        if (size_t(pending) >= bytes.size() || std::chrono::steady_clock::now() > deadline) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::string Online::read(size_t n) {
    std::string got;
    // Failure or the 5000 ms timeout yields an empty string.
    return readExactly(peer.get(), n, got, 5000) ? got : std::string();
}

bool Online::peerReadable(int ms) { return readable(peer.get(), ms); }

}  // namespace onlinetest
