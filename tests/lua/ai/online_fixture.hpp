// What the online-play tests of "libai" share: a remote character built as
// the scripts build one, and a game connection with a plain peer on the
// other end.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "lua/ai/remote.hpp"
#include "lua/host/host.hpp"
#include "lua/machine/machine.hpp"
#include "support/loopback.hpp"
#include "vx/net/socket.hpp"
#include "zarv/mail/mail.hpp"

namespace onlinetest {

// A machine with an id and a character status, as characters are.
class Character : public libmachine::Machine {
public:
    explicit Character(int i) : id(i) {}
    int getID() const override { return id; }
    const CharacterStatus* getCharacterStatus() const override { return withStatus ? &status : nullptr; }

    int id;
    bool withStatus = true;
    CharacterStatus status{};
};

// The character's body: angle, animations (four of them) and what it hears.
class Body : public luahost::Recorder {
public:
    Body() {
        answer(ANGLE);
        answer(ANIMATION);
    }
    int countAnimations() const override { return 4; }
    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type == Event::REMOTE_RECEIVE) hits.push_back(*event.remoteReceive);
        return Recorder::executeCommand(node, event);
    }
    std::vector<AttackMailContent> hits;
};

// A remote character: remote timer, remote controller and body in one
// command list, as a script puts them together.
struct Remote {
    std::shared_ptr<Character> node;
    std::shared_ptr<libai::RemoteTimer> timer;
    std::shared_ptr<libai::RemoteController> controller;
    std::shared_ptr<Body> body;

    Vector3d position() const { return node->getPosition(); }
    const Timer& clock() const { return node->getTimer(); }
};
Remote makeRemote(int id);

// ENTER down the host's scene, whose camera (which needs a window) is
// taken out first.
void enterScene(luahost::Host& host);

// A state whose position x tells which one it is.
RemoteState state(float x, Timer::Event event = Timer::LOOP, int index = 1);

// While it lives, the relay server's greeting may take `ms` at most.
class GreetingLimit {
public:
    explicit GreetingLimit(int ms);
    ~GreetingLimit();
    GreetingLimit(const GreetingLimit&) = delete;
    GreetingLimit& operator=(const GreetingLimit&) = delete;

private:
    std::chrono::milliseconds old;
};

// The Lua host with a game connection: the globals `client` (a TCPClient
// connected to `peer`) and `buffer` (an empty MailBuffer). The peer need
// not greet: the greeting may take ten minutes unless a test says less.
class Online {
public:
    Online();
    luahost::Host host;
    std::shared_ptr<TCPClient> client;
    std::shared_ptr<MailBuffer> buffer;
    testsupport::Fd peer;
    GreetingLimit slowGreeting{600000};

    // Bytes from the peer; they are readable at the client when it returns.
    void send(const std::string& bytes);
    // Exactly n bytes that reached the peer ("" when they do not come).
    std::string read(size_t n);
    // Whether anything (bytes or the end) reaches the peer within ms.
    bool peerReadable(int ms = 100);
};

}  // namespace onlinetest
