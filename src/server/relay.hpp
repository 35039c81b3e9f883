#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "vx/net/socket.hpp"
#include "zarv/mail.hpp"

// The relay: up to 32 connections with ids 0..31; every mail a connection
// sends is stamped with its id and forwarded to the others, and what a late
// joiner needs is kept and replayed to it.
class Clients {
public:
    static constexpr uint32_t MAX_CLIENTS = 32;

    explicit Clients(TCPServer& listener);
    ~Clients();

    // Relays until the connection with id 0 or the last connection leaves.
    void run();

private:
    using Bytes = std::vector<unsigned char>;

    struct Item : public TCPRequest {
        Item(int descriptor, uint32_t id);
        MailBuffer buffer;
        uint32_t id;
        Bytes handleName, location, player;  // latest kept mails, as relayed
        bool removed = false;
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
    bool ended = false;
    bool listenerPaused = false;  // out of descriptors: rest a moment

    void accept();
    void receive(const ItemPtr& c);
    void relay(Item& c, Bytes mail);
    void depart(const ItemPtr& c);
    void departFailedSends();
    static void sendTo(Item& to, const Bytes& mail);
    static void sendTo(Item& to, const void* data, size_t size);
};
