#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vx/math/vector.hpp"

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "mail records are laid out for a little-endian host"
#endif

// The 12 bytes at the start of every mail; all fields little-endian.
struct MailHeader {
    enum Type : uint32_t {
        CONNECT = 0,
        ENTER = 1,
        LEAVE = 2,
        CHANGE_LOCATION = 3,
        ATTACK = 4,
        LOAD_PLAYER = 5,
        UNLOAD_PLAYER = 6,
        UPDATE_PLAYER = 7,
        LOAD_ENEMY = 8,
        UNLOAD_ENEMY = 9,
        UPDATE_ENEMY = 10,
        HANDLE_NAME = 11,
        DROP = 12,
    };

    uint32_t size;  // whole mail, header included
    Type type;
    uint32_t from;  // sender's client id, stamped by the relay server
};
static_assert(sizeof(MailHeader) == 12, "MailHeader is 12 bytes on the wire");

// A mail about one enemy node (the whole of UNLOAD_ENEMY).
struct EnemyMail {
    MailHeader super;
    int32_t enemyID;  // -1 for a node without id
};
static_assert(sizeof(EnemyMail) == 16, "EnemyMail is 16 bytes on the wire");

// One hit, as carried by an attack mail.
struct AttackMailContent {
    int32_t damage;
    Vector3 point;
    float angle;
    float velocity;
    float pause;
};
static_assert(sizeof(AttackMailContent) == 28, "AttackMailContent is 28 bytes on the wire");

// Cuts a received byte stream into whole mails. A front mail whose size is
// below MIN_SIZE or above MAX_SIZE cannot be a mail of this protocol: the
// stream is broken from then on (get returns null, added bytes are dropped)
// and its owner closes the connection.
class MailBuffer {
public:
    static constexpr uint32_t MIN_SIZE = sizeof(MailHeader);
    static constexpr uint32_t MAX_SIZE = 65536;

    MailBuffer() = default;

    void add(const void* data, size_t count);
    // The front mail when all of it is buffered, or null. The header is
    // followed in memory by the rest of the mail (size bytes in all).
    const MailHeader* get() const;
    // Removes the front mail when get returns one.
    void pop();

    bool broken() const { return isBroken; }
    // Bytes buffered and not yet popped.
    size_t buffered() const { return buffer.size() - offset; }

private:
    std::vector<unsigned char> buffer;
    size_t offset = 0;  // start of the front mail in buffer
    bool isBroken = false;
    // An aligned copy of the front mail when it starts at an odd offset.
    mutable std::vector<uint32_t> front;
    mutable size_t frontOffset = SIZE_MAX;

    void checkFront();
};
