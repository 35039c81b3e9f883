// The connection shared by the receivers: reading it, holding what comes
// while the frame loop waits, the greeting's limit, and the session.
#include "lua/ai/link.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <utility>

#include "lua/ai/connection.hpp"
#include "vx/net/socket.hpp"

namespace {

constexpr size_t RECEIVE_CHUNK = 4096;
const char* const BROKEN_STREAM = "a mail with a size below 12 or above 65536 bytes";

// Changed only by setGreetingLimitForTesting.
std::chrono::milliseconds greetingLimit = libai::Link::GREETING_LIMIT;

bool isReadable(Socket& socket) {
    Socket* s = &socket;
    Socket* ready = nullptr;
    // True only when the one socket passed in is reported ready.
    return Socket::select(&s, 1, &ready, 0) == 1;
}

}  // namespace

namespace libai {

// ---- Session ----------------------------------------------------------------

void Session::note(uint32_t type, uint32_t from) {
    // The id is compared as int64_t so that own, while still -1, never matches; a repeated enter
    // is not added twice.
    auto present = std::find(others.begin(), others.end(), from);
    if (type == MailHeader::CONNECT) {
        own = from;
    } else if (type == MailHeader::ENTER) {
        if (present == others.end() && int64_t(from) != own) others.push_back(from);
    } else if (type == MailHeader::LEAVE) {
        if (present != others.end()) others.erase(present);
    }
}

std::vector<int64_t> Session::end() {
    std::vector<int64_t> ids;
    // Every call after the first returns nothing; the first lists own first, even when it is -1.
    if (ended) return ids;
    ended = true;
    ids.push_back(own);
    ids.insert(ids.end(), others.begin(), others.end());
    others.clear();
    return ids;
}

// ---- Link -------------------------------------------------------------------

std::shared_ptr<Link> Link::of(const std::shared_ptr<Socket>& socket, const std::shared_ptr<MailBuffer>& buffer) {
    // An attachment that is a Link for this same socket is reused; anything else is replaced.
    if (auto link = std::dynamic_pointer_cast<Link>(buffer->attachment))
        if (link->socket == socket) return link;
    // A buffer taken over for another connection starts afresh with it.
    std::shared_ptr<Link> link(new Link(socket, buffer));
    // The buffer holds the link through its attachment, while the link keeps only a weak pointer
    // back to it.
    buffer->attachment = link;
    return link;
}

Link::Link(std::shared_ptr<Socket> s, const std::shared_ptr<MailBuffer>& b)
    : socket(std::move(s)),
      buffer(b),
      since(Clock::now()),
      lastRead(since),
      hook([this] { readWhileWaiting(); }) {}

Link::~Link() = default;

std::string Link::readAtMost(MailBuffer& into, size_t limit) {
    // Stamped on each read, including receivers' calls to read(), so readWhileWaiting stays idle
    // until READ_GAP has passed since then.
    lastRead = Clock::now();
    unsigned char chunk[RECEIVE_CHUNK];
    // The limit is checked before each chunk, so a read may pass it by up to one chunk.
    for (size_t total = 0; total < limit && socket->isOpen() && isReadable(*socket);) {
        size_t n;
        try {
            n = socket->receive(chunk, sizeof chunk);
        } catch (const std::exception& e) {
            // errno is taken first thing in the handler; when it is 0, the exception's text is
            // used instead.
            const int error = errno;
            return error ? std::strerror(error) : e.what();
        }
        // A receive of zero bytes is the peer's orderly close.
        if (n == 0) return "closed by the relay server";
        into.add(chunk, n);
        total += n;
        // A full chunk may leave more behind; a shorter one took all there was.
        if (n < sizeof chunk) break;
    }
    return "";
}

std::string Link::read() {
    const std::shared_ptr<MailBuffer> into = buffer.lock();
    // With the buffer gone, nothing is read and the connection goes on.
    return into ? readAtMost(*into, SIZE_MAX) : "";
}

std::string Link::endAfter(std::string lost) const {
    // A read failure takes precedence, then a broken stream, then an overdue greeting.
    if (!lost.empty()) return lost;
    const std::shared_ptr<MailBuffer> b = buffer.lock();
    if (b && b->broken()) return BROKEN_STREAM;
    // A connect mail held while waiting counts as greeted even before a receiver notes it in the
    // session.
    const bool greeted = greetingHeld || session.own >= 0;
    if (!greeted && Clock::now() - since >= greetingLimit) {
        char text[80];
        std::snprintf(text, sizeof text, "no greeting from the relay server within %g s",
                      double(greetingLimit.count()) / 1000.0);
        return text;
    }
    return "";
}

void Link::readWhileWaiting() {
    if (!socket->isOpen() || Clock::now() - lastRead < READ_GAP) return;
    const std::shared_ptr<MailBuffer> into = buffer.lock();
    if (!into) return;
    std::string lost;
    try {
        lost = readAtMost(*into, WAIT_READ);
        // Whole mails are held; a part of one stays in the buffer.
        while (const MailHeader* m = into->get()) {
            // Once holding fails, the rest stays in the buffer and the connection is ended below.
            if (!held.add(*m)) {
                char text[96];
                std::snprintf(text, sizeof text,
                              "more than %zu MiB of mails came while the game was not handing them out",
                              HeldMails::LIMIT >> 20);
                lost = text;
                break;
            }
            if (m->type == MailHeader::CONNECT) greetingHeld = true;
            // The mail is popped only after it has been held.
            into->pop();
        }
    } catch (const std::exception& e) {
        lost = e.what();  // out of memory
    }
    // The mails held so far are still handed out; the leaves follow them.
    lost = endAfter(lost);
    if (!lost.empty()) endConnection(*socket, lost);
}

std::chrono::milliseconds Link::setGreetingLimitForTesting(std::chrono::milliseconds limit) {
    // Any non-positive limit restores GREETING_LIMIT; the previous limit is returned.
    return std::exchange(greetingLimit, limit.count() > 0 ? limit : GREETING_LIMIT);
}

}  // namespace libai
