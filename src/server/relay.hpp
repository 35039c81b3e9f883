#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "vx/net/socket.hpp"
#include "zarv/mail/mail.hpp"

// The relay: up to 32 connections with ids 0..31; every mail a connection
// sends is stamped with its id and forwarded to the others, and what a late
// joiner needs is kept and replayed to it.
//
// Mails are cut from large receives, stamped once into the round's store
// and queued per recipient as pieces of that store; at the end of each loop
// round every recipient gets its queue in one gathering send (or a few for
// a long queue), so the order of each sender's mails holds and a busy round
// costs one send per client and no copy per recipient.
//
// What may wait for one game is bounded: its socket's send buffer is fixed
// (SEND_BUFFER), a send that finds it full for a second cuts the game off,
// and so does a game whose machine keeps its receive window shut for
// STALL_LIMIT: a game that stops reading is dropped within seconds at game
// traffic, without holding the others back. Bytes lost on a silent network
// are not held against a game: the socket's silence bound ends a dead link.
//
// The host's own game is seated at once but may take long to start
// reading (its window, its sound and its first script come first): until
// it first speaks, nothing but its greeting goes out to it and what comes
// for it is held here (HELD_LIMIT bytes at most), so its small receive
// buffer does not fill and shut its window. Once it speaks, or HOLD_LIMIT
// after it was seated (a game that reads but never speaks), the held
// bytes go out as far as its socket takes them, what comes meanwhile
// behind them, and it is treated as any game.
//
// A game that ends its connection itself (it closes, or its machine resets
// the connection) is announced to the others with a LEAVE. When the host's
// game (id 0) is cut off instead (not reading, a dead link, a broken
// stream), no LEAVE of hers goes out: every connection just ends, so each
// game hears that its connection was lost rather than that the host left.
class Clients {
public:
    static constexpr uint32_t MAX_CLIENTS = 32;
    // What the relay keeps for late joiners (kept enemy loads and every
    // client's kept mails), in bytes. A mail that would pass it cuts its
    // sender off.
    static constexpr size_t KEPT_LIMIT = size_t(64) << 20;
    // The send buffer of every connection: large enough that a game behind
    // for a moment on a busy machine is not cut off by the one-second send
    // budget, small enough to bound what waits for a slow one (the system
    // counts its own bookkeeping in it and doubles the figure).
    static constexpr size_t SEND_BUFFER = size_t(512) << 10;
    static constexpr std::chrono::milliseconds STALL_LIMIT{2000};
    // What is held for the host's own game before it speaks, and how long
    // it is held at most.
    static constexpr size_t HELD_LIMIT = size_t(8) << 20;
    static constexpr std::chrono::seconds HOLD_LIMIT{60};

    // How a connection ended: the game ended it itself, or it was cut off.
    enum class End { LEFT, CUT_OFF };

    explicit Clients(TCPServer& listener);
    ~Clients();

    // Before run: accepts the relay's own connection for its host's game
    // (the peer at `from`) as id 0 when `seat` (the game started), else
    // closes it unseen; connections that came before it are greeted after
    // it, with the lowest free ids.
    void admitOwn(const Socket::End& from, bool seat);

    // Relays until the connection with id 0 or the last connection leaves.
    void run();

private:
    using Bytes = std::vector<unsigned char>;
    using Clock = std::chrono::steady_clock;

    struct Item : public TCPRequest {
        Item(int descriptor, uint32_t id);
        MailBuffer buffer;
        uint32_t id;
        Bytes handleName, location, player;  // latest kept mails, as relayed
        std::vector<Socket::Piece> outbox;    // mails for it from this round
        bool removed = false;
        // At the last look: what its machine had acknowledged, whether its
        // window was shut, and since when it has stayed shut with nothing
        // taken (the last look that found it otherwise).
        uint64_t acknowledged = 0;
        bool shut = false;
        Clock::time_point lastTaken;
        bool cutOff = false;  // the relay closed it (not reading, too slow)
        // The host's own game until it speaks or holdEnd passes: what comes
        // for it waits in the backlog. Once it hears, the backlog goes out
        // as far as its socket takes it, and every mail for it joins the
        // backlog's end until the backlog is all sent.
        bool holding = false;
        Clock::time_point holdEnd;
        Bytes backlog;
        size_t backlogSent = 0;  // bytes of the backlog already sent
    };
    using ItemPtr = std::shared_ptr<Item>;

    struct KeptEnemy {
        Bytes mail;
        bool hasId;  // false for a mail too short to hold an id
        int32_t id;
    };

    TCPServer& listener;
    std::vector<ItemPtr> items;  // oldest first
    std::vector<KeptEnemy> enemies;
    size_t keptBytes = 0;  // enemies plus every item's kept mails
    Bytes chunk;           // receive buffer
    // Every mail queued this round, stamped; blocks are filled up to their
    // capacity and never grow, so pieces pointing into them stay valid.
    std::vector<Bytes> store;
    size_t storeUsed = 0;  // blocks in use this round
    bool ended = false;
    bool listenerPaused = false;  // out of descriptors: rest a moment
    Clock::time_point nextLook;   // when dropStalled looks again
    // Bytes may wait for some game: they did at the last look, some were
    // sent since, or a backlog is not all sent.
    bool anyWaiting = false;

    // The lowest id no connection has; MAX_CLIENTS when all are taken.
    uint32_t freeId() const;
    void accept();
    // `holds`: the host's own game, held until it speaks.
    void admit(int descriptor, uint32_t id, bool holds = false);
    void greet(Item& c);
    void receive(const ItemPtr& c);
    // False when the mail would pass the kept limit (nothing is relayed).
    bool relay(Item& c, const MailHeader& m);
    bool keep(Bytes& slot, const unsigned char* mail, size_t size);
    void depart(const ItemPtr& c, End how);
    bool departFailedSends();
    // Closes every game whose window has stayed shut with nothing taken for
    // STALL_LIMIT (looking every LOOK_INTERVAL at most); whether any was.
    bool dropStalled();
    // How long the loop may wait for events: until the next look while
    // bytes may wait for some game, at most until a hold ends, else
    // without limit (-1).
    int waitLimit() const;
    void flush();
    void sendOutboxes();
    // Ends holds that are overdue and sends what the sockets take of the
    // backlogs of games that hear.
    void sendBacklogs();
    // A stamped copy of the mail in this round's store.
    const unsigned char* stored(const void* mail, size_t size, uint32_t from);
    static void post(Item& to, const unsigned char* stored, size_t size);
    // Adds a mail to the backlog; past HELD_LIMIT the game is cut off.
    static void hold(Item& to, const unsigned char* mail, size_t size);
    static void sendAll(Item& to, const unsigned char* data, size_t size);
};
