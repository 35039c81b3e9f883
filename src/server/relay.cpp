#include "relay.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

constexpr size_t RECEIVE_CHUNK = 1024;
constexpr int PAUSE_MS = 100;

MailHeader headerMail(MailHeader::Type type, uint32_t from) { return MailHeader{12, type, from}; }

int32_t readI32(const std::vector<unsigned char>& m, size_t offset) {
    int32_t v;
    std::memcpy(&v, m.data() + offset, sizeof v);
    return v;
}

}  // namespace

Clients::Item::Item(int descriptor, uint32_t i) : TCPRequest(descriptor), id(i) {}

Clients::Clients(TCPServer& l) : listener(l) {}

Clients::~Clients() = default;

void Clients::sendTo(Item& to, const void* data, size_t size) {
    // A failed send closes the socket; departFailedSends takes it out.
    to.send(data, size);
}

void Clients::sendTo(Item& to, const Bytes& mail) {
    if (!mail.empty()) sendTo(to, mail.data(), mail.size());
}

void Clients::run() {
    while (!ended) {
        std::vector<ItemPtr> snapshot = items;
        std::vector<Socket*> watched;
        // With every id taken the listener is left alone, so a waiting
        // connection does not wake the loop until an id is free.
        bool watchListener = items.size() < MAX_CLIENTS && !listenerPaused;
        if (watchListener) watched.push_back(&listener);
        for (auto& item : snapshot) watched.push_back(item.get());
        int wait = listenerPaused ? PAUSE_MS : -1;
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
            if (!ended) departFailedSends();
        }
    }
}

void Clients::accept() {
    uint32_t id = 0;
    for (; id < MAX_CLIENTS; ++id) {
        bool used = false;
        for (auto& item : items) used = used || item->id == id;
        if (!used) break;
    }
    if (id == MAX_CLIENTS) return;

    int error = 0;
    int descriptor = listener.acceptNow(&error);
    if (descriptor < 0) {
        if (!acceptFailurePasses(error)) throw AcceptError(error);
        // Out of descriptors or memory: the connection stays waiting, so rest
        // a moment instead of spinning on the listener.
        if (error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM) listenerPaused = true;
        return;
    }
    ItemPtr c = std::make_shared<Item>(descriptor, id);
    std::printf("new client %d\n", int(id));

    MailHeader connect = headerMail(MailHeader::CONNECT, id);
    sendTo(*c, &connect, sizeof connect);
    for (auto& e : items) {
        MailHeader enterNew = headerMail(MailHeader::ENTER, id);
        sendTo(*e, &enterNew, sizeof enterNew);
        MailHeader enterOld = headerMail(MailHeader::ENTER, e->id);
        sendTo(*c, &enterOld, sizeof enterOld);
        sendTo(*c, e->handleName);
        sendTo(*c, e->location);
        sendTo(*c, e->player);
    }
    for (auto& kept : enemies) sendTo(*c, kept.mail);
    items.push_back(c);
}

void Clients::receive(const ItemPtr& c) {
    unsigned char chunk[RECEIVE_CHUNK];
    size_t n = 0;
    bool failed = false;
    try {
        n = c->receive(chunk, sizeof chunk);
    } catch (const std::out_of_range&) {
        failed = true;
    }
    if (failed || n == 0) {
        depart(c);
        return;
    }
    c->buffer.add(chunk, n);
    while (const MailHeader* m = c->buffer.get()) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(m);
        Bytes mail(p, p + m->size);
        c->buffer.pop();
        relay(*c, std::move(mail));
        if (ended || c->removed) return;
    }
    // A size below a header or above the limit: the stream cannot be
    // followed any further, so the connection goes.
    if (c->buffer.broken()) depart(c);
}

void Clients::relay(Item& c, Bytes mail) {
    std::memcpy(mail.data() + offsetof(MailHeader, from), &c.id, sizeof c.id);
    uint32_t type;
    std::memcpy(&type, mail.data() + offsetof(MailHeader, type), sizeof type);

    switch (type) {
    case MailHeader::CONNECT:
    case MailHeader::ENTER:
    case MailHeader::LEAVE:
        return;  // only the server speaks these
    case MailHeader::ATTACK:
        sendTo(*items.front(), mail);
        return;
    case MailHeader::CHANGE_LOCATION:
        c.location = mail;
        break;
    case MailHeader::LOAD_PLAYER:
        c.player = mail;
        break;
    case MailHeader::UNLOAD_PLAYER:
        c.player.clear();
        break;
    case MailHeader::HANDLE_NAME:
        c.handleName = mail;
        break;
    case MailHeader::LOAD_ENEMY: {
        KeptEnemy kept{mail, mail.size() >= sizeof(EnemyMail), -1};
        if (kept.hasId) kept.id = readI32(mail, offsetof(EnemyMail, enemyID));
        enemies.push_back(std::move(kept));
        std::printf("enemy load(id = %d, count = %d)\n", int(enemies.back().id), int(enemies.size()));
        break;
    }
    case MailHeader::UNLOAD_ENEMY:
        if (mail.size() >= sizeof(EnemyMail)) {
            int32_t id = readI32(mail, offsetof(EnemyMail, enemyID));
            enemies.erase(std::remove_if(enemies.begin(), enemies.end(),
                                         [id](const KeptEnemy& kept) { return kept.hasId && kept.id == id; }),
                          enemies.end());
            std::printf("enemy unload(id = %d, count = %d)\n", int(id), int(enemies.size()));
        }
        break;
    default:
        break;
    }
    for (auto& e : items)
        if (e.get() != &c) sendTo(*e, mail);
}

void Clients::depart(const ItemPtr& c) {
    if (c->removed) return;
    std::printf("bye client %d\n", int(c->id));
    c->removed = true;
    c->close();
    for (auto it = items.begin(); it != items.end(); ++it) {
        if (*it == c) {
            items.erase(it);
            break;
        }
    }
    MailHeader leave = headerMail(MailHeader::LEAVE, c->id);
    for (auto& e : items) sendTo(*e, &leave, sizeof leave);
    if (c->id == 0 || items.empty()) ended = true;
}

void Clients::departFailedSends() {
    // A connection whose send failed or timed out is closed: it has left.
    for (bool found = true; found && !ended;) {
        found = false;
        for (auto& item : items) {
            if (!item->isOpen()) {
                ItemPtr gone = item;
                depart(gone);
                found = true;
                break;
            }
        }
    }
}
