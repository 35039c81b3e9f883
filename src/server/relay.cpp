#include "relay.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace {

constexpr size_t RECEIVE_CHUNK = size_t(64) << 10;
// Each send has the one-second budget of the socket layer; a queue longer
// than this (a large greeting, a burst from many senders) has it per slice.
constexpr size_t SEND_SLICE = size_t(64) << 10;
constexpr auto SEND_BUDGET = std::chrono::seconds(1);
// Store blocks: mails are packed into blocks of this size (a larger mail
// gets a block of its own); blocks beyond STORE_KEPT are freed after a round.
constexpr size_t STORE_BLOCK = size_t(256) << 10;
constexpr size_t STORE_KEPT = 8;
constexpr int PAUSE_MS = 100;
constexpr auto LOOK_INTERVAL = std::chrono::milliseconds(100);

MailHeader headerMail(MailHeader::Type type, uint32_t from) { return MailHeader{12, type, from}; }

int32_t readI32(const unsigned char* m, size_t offset) {
    int32_t v;
    std::memcpy(&v, m + offset, sizeof v);
    return v;
}

// An accept that failed for want of descriptors or memory.
bool outOfRoom(int error) { return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM; }

void stamp(unsigned char* mail, uint32_t from) { std::memcpy(mail + offsetof(MailHeader, from), &from, sizeof from); }

}  // namespace

Clients::Item::Item(int descriptor, uint32_t i) : TCPRequest(descriptor), id(i), lastTaken(Clock::now()) {
    limitSendBuffer(SEND_BUFFER);
}

Clients::Clients(TCPServer& l) : listener(l), chunk(RECEIVE_CHUNK) {}

Clients::~Clients() = default;

// ---- queueing -------------------------------------------------------------

const unsigned char* Clients::stored(const void* mail, size_t size, uint32_t from) {
    if (storeUsed == 0 || store[storeUsed - 1].capacity() - store[storeUsed - 1].size() < size) {
        if (storeUsed == store.size()) store.emplace_back();
        Bytes& block = store[storeUsed++];
        block.clear();
        block.reserve(std::max(size, STORE_BLOCK));
    }
    Bytes& block = store[storeUsed - 1];
    const unsigned char* p = static_cast<const unsigned char*>(mail);
    block.insert(block.end(), p, p + size);  // within capacity: no reallocation
    unsigned char* copy = block.data() + block.size() - size;
    stamp(copy, from);
    return copy;
}

void Clients::post(Item& to, const unsigned char* mail, size_t size) {
    if (to.removed || !to.isOpen()) return;
    if (to.holding || !to.backlog.empty()) {
        hold(to, mail, size);
        return;
    }
    auto& out = to.outbox;
    // Consecutive mails of one sender lie side by side in the store.
    if (!out.empty() && static_cast<const unsigned char*>(out.back().data) + out.back().size == mail)
        out.back().size += size;
    else
        out.push_back(Socket::Piece{mail, size});
}

void Clients::hold(Item& to, const unsigned char* mail, size_t size) {
    Bytes& b = to.backlog;
    if (b.size() - to.backlogSent + size > HELD_LIMIT) {
        to.cutOff = true;
        to.close();  // departFailedSends says it has left
        return;
    }
    // What was sent goes once it outweighs the rest, so appending stays linear.
    if (to.backlogSent > 0 && to.backlogSent >= b.size() - to.backlogSent) {
        b.erase(b.begin(), b.begin() + std::ptrdiff_t(to.backlogSent));
        to.backlogSent = 0;
    }
    b.insert(b.end(), mail, mail + size);
}

// ---- sending --------------------------------------------------------------

void Clients::sendAll(Item& to, const unsigned char* data, size_t size) {
    // A failed send closes the socket; departFailedSends takes it out.
    for (size_t done = 0; done < size && to.isOpen(); done += SEND_SLICE)
        to.send(data + done, std::min(SEND_SLICE, size - done));
}

void Clients::flush() {
    do {
        sendBacklogs();
        sendOutboxes();
    } while (departFailedSends());
}

void Clients::sendBacklogs() {
    const auto now = Clock::now();
    for (auto& item : items) {
        Item& c = *item;
        if (c.holding && now >= c.holdEnd) c.holding = false;
        if (c.holding || c.backlog.empty() || !c.isOpen()) continue;
        // Without waiting: the rest goes when the loop wakes again.
        c.backlogSent += c.sendNow(c.backlog.data() + c.backlogSent, c.backlog.size() - c.backlogSent);
        if (c.backlogSent < c.backlog.size()) {
            anyWaiting = true;
        } else {
            Bytes().swap(c.backlog);
            c.backlogSent = 0;
        }
    }
}

void Clients::sendOutboxes() {
    // Every recipient is written in turn as far as its socket takes bytes,
    // so one slow reader does not hold the others back. Each slice of
    // SEND_SLICE bytes has the one-second budget of a send; a recipient
    // that does not take it in time is closed.
    using Clock = std::chrono::steady_clock;
    struct Pending {
        Item* item;
        size_t piece;   // first piece not wholly sent
        size_t offset;  // bytes of it already sent
        size_t done;    // bytes sent in all
        Clock::time_point deadline;
    };
    std::vector<Pending> pending;
    const auto start = Clock::now();
    for (auto& item : items)
        if (!item->outbox.empty() && item->isOpen()) pending.push_back({item.get(), 0, 0, 0, start + SEND_BUDGET});
    // What is sent now is looked at next time, however quiet it gets.
    anyWaiting = anyWaiting || !pending.empty();
    std::vector<Socket*> sockets, ready;
    Socket::Piece pieces[Socket::MAX_PIECES];
    while (!pending.empty()) {
        const auto now = Clock::now();
        auto deadline = Clock::time_point::max();
        size_t left = 0;
        for (Pending& p : pending) {
            auto& out = p.item->outbox;
            size_t count = 0;
            for (size_t i = p.piece; i < out.size() && count < Socket::MAX_PIECES; ++i, ++count) pieces[count] = out[i];
            pieces[0].data = static_cast<const unsigned char*>(pieces[0].data) + p.offset;
            pieces[0].size -= p.offset;
            size_t sent = p.item->sendNow(pieces, count);
            if (!p.item->isOpen()) continue;
            size_t before = p.done;
            p.done += sent;
            for (sent += p.offset; p.piece < out.size() && sent >= out[p.piece].size; ++p.piece)
                sent -= out[p.piece].size;
            p.offset = sent;
            if (p.piece == out.size()) continue;
            if (p.done / SEND_SLICE != before / SEND_SLICE) p.deadline = now + SEND_BUDGET;
            if (now >= p.deadline) {
                p.item->cutOff = true;
                p.item->close();  // departFailedSends says it has left
                continue;
            }
            deadline = std::min(deadline, p.deadline);
            pending[left++] = p;
        }
        pending.resize(left);
        if (pending.empty()) break;
        sockets.clear();
        for (Pending& p : pending) sockets.push_back(p.item);
        ready.resize(sockets.size());
        auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        Socket::selectWritable(sockets.data(), sockets.size(), ready.data(), int(std::max<long long>(wait, 0)));
    }
    for (auto& item : items) item->outbox.clear();
    storeUsed = 0;
    if (store.size() > STORE_KEPT) store.resize(STORE_KEPT);
}

// ---- the loop -------------------------------------------------------------

void Clients::run() {
    while (!ended) {
        std::vector<ItemPtr> snapshot = items;
        std::vector<Socket*> watched;
        // With every id taken the listener is left alone, so a waiting
        // connection does not wake the loop until an id is free.
        bool watchListener = items.size() < MAX_CLIENTS && !listenerPaused;
        if (watchListener) watched.push_back(&listener);
        for (auto& item : snapshot) watched.push_back(item.get());
        int wait = waitLimit();
        if (listenerPaused && (wait < 0 || wait > PAUSE_MS)) wait = PAUSE_MS;
        listenerPaused = false;
        if (watched.empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(PAUSE_MS));
            continue;
        }
        std::vector<Socket*> ready = Socket::select(watched.data(), watched.size(), wait);
        for (Socket* s : ready) {
            if (ended) break;
            if (s == &listener) {
                accept();
            } else {
                for (auto& item : snapshot) {
                    if (item.get() == s) {
                        if (!item->removed && item->isOpen()) receive(item);
                        break;
                    }
                }
            }
        }
        flush();
        if (dropStalled()) flush();
    }
}

int Clients::waitLimit() const {
    auto until = anyWaiting ? nextLook : Clock::time_point::max();
    for (auto& item : items)
        if (item->holding) until = std::min(until, item->holdEnd);
    if (until == Clock::time_point::max()) return -1;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
    return int(std::max<long long>(left, 0));
}

bool Clients::dropStalled() {
    const auto now = Clock::now();
    if (now < nextLook) return false;
    nextLook = now + LOOK_INTERVAL;
    anyWaiting = false;
    bool dropped = false;
    for (auto& item : items) {
        anyWaiting = anyWaiting || (!item->holding && !item->backlog.empty());
        Socket::Delivery d;
        if (item->removed || !item->delivery(d)) continue;
        // The stall counts from the first look that found the window shut
        // and nothing taken since.
        const bool shut = d.windowShut();
        if (!shut || !item->shut || d.acknowledged != item->acknowledged) item->lastTaken = now;
        item->acknowledged = d.acknowledged;
        item->shut = shut;
        if (shut && now - item->lastTaken >= STALL_LIMIT) {
            item->cutOff = true;
            item->close();  // departFailedSends says it has left
            dropped = true;
        } else {
            anyWaiting = anyWaiting || d.waiting > 0;
        }
    }
    return dropped;
}

uint32_t Clients::freeId() const {
    uint32_t id = 0;
    for (; id < MAX_CLIENTS; ++id) {
        bool used = false;
        for (auto& item : items) used = used || item->id == id;
        if (!used) break;
    }
    return id;
}

void Clients::admitOwn(const Socket::End& from, bool seat) {
    // The connection is made by now: it waits among the first few, unless a
    // crowd came first.
    const auto deadline = Clock::now() + std::chrono::milliseconds(SILENCE_LIMIT_MS);
    std::vector<int> before;
    int own = -1;
    while (own < 0) {
        int error = 0;
        const int descriptor = listener.acceptNow(&error);
        if (descriptor >= 0) {
            Socket::End peer;
            if (Socket::peerEndOf(descriptor, peer) && peer == from)
                own = descriptor;
            else if (before.size() < MAX_CLIENTS)
                before.push_back(descriptor);
            else
                ::close(descriptor);  // no id would be left for it
            continue;
        }
        const bool passes = acceptFailurePasses(error), late = Clock::now() >= deadline;
        if (!passes || late) {
            for (int d : before) ::close(d);
            if (!passes) throw AcceptError(error);
            throw std::runtime_error("zarv-server: the host's game's connection did not come in");
        }
        if (outOfRoom(error)) {
            // A waiting connection keeps the listener ready: rest instead.
            std::this_thread::sleep_for(std::chrono::milliseconds(PAUSE_MS));
            continue;
        }
        Socket* l = &listener;
        Socket* ready = nullptr;
        Socket::select(&l, 1, &ready, PAUSE_MS);
    }
    if (seat)
        admit(own, 0, true);
    else
        ::close(own);
    for (int d : before) {
        const uint32_t id = freeId();
        if (id < MAX_CLIENTS)
            admit(d, id);
        else
            ::close(d);
    }
    flush();
}

void Clients::accept() {
    const uint32_t id = freeId();
    if (id == MAX_CLIENTS) return;

    int error = 0;
    int descriptor = listener.acceptNow(&error);
    if (descriptor < 0) {
        if (!acceptFailurePasses(error)) throw AcceptError(error);
        // The connection stays waiting: rest a moment instead of spinning
        // on the listener.
        if (outOfRoom(error)) listenerPaused = true;
        return;
    }
    admit(descriptor, id);
}

void Clients::admit(int descriptor, uint32_t id, bool holds) {
    ItemPtr c = std::make_shared<Item>(descriptor, id);
    c->holding = holds;
    c->holdEnd = Clock::now() + HOLD_LIMIT;
    // The log lines ("new client", "bye client", "enemy load(...)", "enemy
    // unload(...)") are read by hosts' scripts: keep their form.
    std::printf("new client %d\n", int(id));
    greet(*c);
    items.push_back(c);
}

void Clients::greet(Item& c) {
    // The newcomer is not in the list yet, so nothing else is queued for it:
    // its greeting goes out at once, in slices.
    Bytes batch;
    auto add = [&](const void* data, size_t size) {
        const unsigned char* p = static_cast<const unsigned char*>(data);
        batch.insert(batch.end(), p, p + size);
        if (batch.size() >= SEND_SLICE) {
            sendAll(c, batch.data(), batch.size());
            batch.clear();
        }
    };
    MailHeader connect = headerMail(MailHeader::CONNECT, c.id);
    add(&connect, sizeof connect);
    for (auto& e : items) {
        MailHeader enterNew = headerMail(MailHeader::ENTER, c.id);
        post(*e, stored(&enterNew, sizeof enterNew, c.id), sizeof enterNew);
        MailHeader enterOld = headerMail(MailHeader::ENTER, e->id);
        add(&enterOld, sizeof enterOld);
        add(e->handleName.data(), e->handleName.size());
        add(e->location.data(), e->location.size());
        add(e->player.data(), e->player.size());
    }
    for (auto& kept : enemies) add(kept.mail.data(), kept.mail.size());
    sendAll(c, batch.data(), batch.size());
    anyWaiting = true;
}

namespace {

// A game that closes its connection with mails of ours unread resets it:
// that is its own end too. Any other error (a silence bound passed, the
// network unreachable) cut it off.
Clients::End endOf(int error) {
    return error == ECONNRESET || error == EPIPE ? Clients::End::LEFT : Clients::End::CUT_OFF;
}

}  // namespace

void Clients::receive(const ItemPtr& c) {
    size_t n = 0;
    int error = 0;
    try {
        n = c->receive(chunk.data(), chunk.size());
    } catch (const std::out_of_range&) {
        error = errno;
    }
    if (error != 0 || n == 0) {
        depart(c, error == 0 ? End::LEFT : endOf(error));
        return;
    }
    // It has spoken: it reads, so what was held for it may go.
    c->holding = false;
    c->buffer.add(chunk.data(), n);
    while (const MailHeader* m = c->buffer.get()) {
        // A mail that would pass the kept limit cuts the sender off like a
        // broken stream: what it sent before has been relayed.
        if (!relay(*c, *m)) {
            depart(c, End::CUT_OFF);
            return;
        }
        c->buffer.pop();
    }
    // A size below a header or above the limit: the stream cannot be
    // followed any further, so the connection goes.
    if (c->buffer.broken()) depart(c, End::CUT_OFF);
}

// ---- relaying and keeping ---------------------------------------------------

bool Clients::keep(Bytes& slot, const unsigned char* mail, size_t size) {
    size_t after = keptBytes - slot.size() + size;
    if (after > KEPT_LIMIT) return false;
    slot.assign(mail, mail + size);
    keptBytes = after;
    return true;
}

bool Clients::relay(Item& c, const MailHeader& m) {
    const size_t size = m.size;
    uint32_t type = m.type;
    if (type == MailHeader::CONNECT || type == MailHeader::ENTER || type == MailHeader::LEAVE)
        return true;  // only the server speaks these

    // Checked before anything is queued, so a refused mail goes nowhere.
    if (type == MailHeader::LOAD_ENEMY && keptBytes + size > KEPT_LIMIT) return false;
    const unsigned char* mail = stored(&m, size, c.id);

    switch (type) {
    case MailHeader::ATTACK:
        post(*items.front(), mail, size);
        return true;
    case MailHeader::CHANGE_LOCATION:
        if (!keep(c.location, mail, size)) return false;
        break;
    case MailHeader::LOAD_PLAYER:
        if (!keep(c.player, mail, size)) return false;
        break;
    case MailHeader::UNLOAD_PLAYER:
        keptBytes -= c.player.size();
        c.player.clear();
        break;
    case MailHeader::HANDLE_NAME:
        if (!keep(c.handleName, mail, size)) return false;
        break;
    case MailHeader::LOAD_ENEMY: {
        KeptEnemy kept{Bytes(mail, mail + size), size >= sizeof(EnemyMail), -1};
        if (kept.hasId) kept.id = readI32(mail, offsetof(EnemyMail, enemyID));
        keptBytes += size;
        enemies.push_back(std::move(kept));
        std::printf("enemy load(id = %d, count = %d)\n", int(enemies.back().id), int(enemies.size()));
        break;
    }
    case MailHeader::UNLOAD_ENEMY:
        if (size >= sizeof(EnemyMail)) {
            int32_t id = readI32(mail, offsetof(EnemyMail, enemyID));
            auto gone = std::remove_if(enemies.begin(), enemies.end(),
                                       [id](const KeptEnemy& kept) { return kept.hasId && kept.id == id; });
            for (auto it = gone; it != enemies.end(); ++it) keptBytes -= it->mail.size();
            enemies.erase(gone, enemies.end());
            std::printf("enemy unload(id = %d, count = %d)\n", int(id), int(enemies.size()));
        }
        break;
    default:
        break;
    }
    for (auto& e : items)
        if (e.get() != &c) post(*e, mail, size);
    return true;
}

// ---- departures -------------------------------------------------------------

void Clients::depart(const ItemPtr& c, End how) {
    if (c->removed) return;
    std::printf("bye client %d\n", int(c->id));
    c->removed = true;
    c->close();
    keptBytes -= c->handleName.size() + c->location.size() + c->player.size();
    c->handleName.clear();
    c->location.clear();
    c->player.clear();
    c->outbox.clear();
    Bytes().swap(c->backlog);
    for (auto it = items.begin(); it != items.end(); ++it) {
        if (*it == c) {
            items.erase(it);
            break;
        }
    }
    if (c->id == 0 || items.empty()) ended = true;
    // The host cut off: the session ends without her leave, as a lost
    // connection for every game.
    if (c->id == 0 && how == End::CUT_OFF) return;
    MailHeader leave = headerMail(MailHeader::LEAVE, c->id);
    const unsigned char* mail = stored(&leave, sizeof leave, c->id);
    for (auto& e : items) post(*e, mail, sizeof leave);
}

bool Clients::departFailedSends() {
    // A connection whose send failed or timed out is closed: it has left.
    bool any = false;
    for (bool found = true; found && !ended;) {
        found = false;
        for (auto& item : items) {
            if (!item->isOpen()) {
                ItemPtr gone = item;
                depart(gone, gone->cutOff ? End::CUT_OFF : endOf(gone->failureCode()));
                found = any = true;
                break;
            }
        }
    }
    return any;
}
