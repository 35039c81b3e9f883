// The game's connection to the relay server as all its receivers share it:
// the session heard on it, the mails read while no receiver reads (the
// game paused, a scene being made: the relay server drops a game that
// stops reading), and the wait for the relay server's greeting. Kept with
// the mail buffer, which travels with the connection to every receiver.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lua/ai/held_mails.hpp"
#include "vx/system/wait_hooks.hpp"
#include "zarv/mail/mail.hpp"

class Socket;

namespace libai {

// What the receivers of one connection have heard of the session.
struct Session {
    int64_t own = -1;              // this game's client id, once greeted
    std::vector<uint32_t> others;  // the other games present, oldest first
    bool ended = false;            // the end has been told to a script

    // Notes a connect, enter or leave mail.
    void note(uint32_t type, uint32_t from);
    // The ids a script hears leave at the end: this game's own first (-1
    // when the connection ended before the greeting), then the others.
    // Empty once told.
    std::vector<int64_t> end();
};

class Link : public MailBuffer::Attachment {
public:
    using Clock = std::chrono::steady_clock;
    // How long the relay server's greeting (the connect mail) may take.
    static constexpr std::chrono::milliseconds GREETING_LIMIT{10000};
    // While no receiver has read for this long, the frame loop's waiting
    // work reads.
    static constexpr std::chrono::milliseconds READ_GAP{20};
    // Bytes read at most each time the waiting work runs.
    static constexpr size_t WAIT_READ = size_t(1) << 20;

    // The link of the buffer, made on the first call for this socket; from
    // then on it reads whenever the frame loop waits.
    static std::shared_ptr<Link> of(const std::shared_ptr<Socket>& socket, const std::shared_ptr<MailBuffer>& buffer);
    ~Link() override;

    // Reads what has come into the buffer, without waiting; "" or why the
    // connection has ended.
    std::string read();
    // Why the connection ends after a read that gave `lost` and the whole
    // mails of the buffer were handed out: `lost`, a broken stream, an
    // overdue greeting, or "" (it goes on).
    std::string endAfter(std::string lost) const;
    // Takes the oldest mail read while waiting off into `mail`; false when
    // none is held.
    bool takeHeld(std::vector<unsigned char>& mail) { return held.take(mail); }

    Session session;

    // Tests change the greeting's limit (0 restores GREETING_LIMIT); the
    // limit it had.
    static std::chrono::milliseconds setGreetingLimitForTesting(std::chrono::milliseconds limit);

private:
    Link(std::shared_ptr<Socket> socket, const std::shared_ptr<MailBuffer>& buffer);

    // The waiting work: reads and holds what has come, and ends the
    // connection when it has ended.
    void readWhileWaiting();
    std::string readAtMost(MailBuffer& into, size_t limit);

    std::shared_ptr<Socket> socket;
    std::weak_ptr<MailBuffer> buffer;
    HeldMails held;
    bool greetingHeld = false;
    Clock::time_point since, lastRead;
    VxWaitHook hook;  // last, so it goes first
};

}  // namespace libai
