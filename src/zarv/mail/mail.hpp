#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "vx/math/vector.hpp"
#include "zarv/timer.hpp"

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
static_assert(sizeof(MailHeader) == 12 && offsetof(MailHeader, type) == 4 && offsetof(MailHeader, from) == 8,
              "MailHeader layout");

// A mail about one enemy node (the whole of UNLOAD_ENEMY).
struct EnemyMail {
    MailHeader super;
    int32_t enemyID;  // -1 for a node without id
};
static_assert(sizeof(EnemyMail) == 16 && offsetof(EnemyMail, enemyID) == 12, "EnemyMail layout");

// One hit, as carried by an attack mail.
struct AttackMailContent {
    int32_t damage;
    Vector3 point;
    float angle;
    float velocity;
    float pause;
};
static_assert(sizeof(AttackMailContent) == 28, "AttackMailContent is 28 bytes on the wire");

// The state of one character in one update.
struct RemoteState {
    Vector3 position;
    float angle;      // heading, radians
    Timer::Item time;  // the current item of the character's timer
    int32_t life;
    Vector3 axis;      // the AXES_ACTION aim point of its input
    uint32_t buttons;  // bit i: Input::Buttons i pressed (senders set bits 0..2)
    uint32_t reserved;
};
static_assert(sizeof(Timer::Item) == 16, "Timer::Item is 16 bytes on the wire");
static_assert(sizeof(RemoteState) == 56, "RemoteState is 56 bytes on the wire");
static_assert(offsetof(RemoteState, angle) == 12 && offsetof(RemoteState, time) == 16 &&
                  offsetof(RemoteState, time) + offsetof(Timer::Item, index) == 24 &&
                  offsetof(RemoteState, time) + offsetof(Timer::Item, event) == 28 &&
                  offsetof(RemoteState, life) == 32 && offsetof(RemoteState, axis) == 36 &&
                  offsetof(RemoteState, buttons) == 48 && offsetof(RemoteState, reserved) == 52,
              "RemoteState layout");

// UPDATE_PLAYER: a player's state; the player is the mail's `from`.
struct PlayerUpdateMail {
    MailHeader super;
    uint32_t reserved;
    RemoteState state;
};
static_assert(sizeof(PlayerUpdateMail) == 72 && offsetof(PlayerUpdateMail, state) == 16, "PlayerUpdateMail layout");

// UPDATE_ENEMY: the state of the character with enemyID.
struct EnemyUpdateMail {
    EnemyMail super;
    RemoteState state;
};
static_assert(sizeof(EnemyUpdateMail) == 72 && offsetof(EnemyUpdateMail, state) == 16, "EnemyUpdateMail layout");

// ATTACK: a hit on the character with enemyID.
struct AttackMail {
    EnemyMail super;
    AttackMailContent event;
};
static_assert(sizeof(AttackMail) == 44 && offsetof(AttackMail, event) == 16, "AttackMail layout");
static_assert(offsetof(AttackMailContent, point) == 4 && offsetof(AttackMailContent, angle) == 16 &&
                  offsetof(AttackMailContent, velocity) == 20 && offsetof(AttackMailContent, pause) == 24,
              "AttackMailContent layout");

// LOAD_ENEMY: an EnemyMail (the loaded character's id) followed by a text
// and its zero byte, so sizeof(EnemyMail) + n + 1 bytes.
constexpr uint32_t LOAD_ENEMY_MIN_SIZE = sizeof(EnemyMail) + 1;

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

    // What a reader of the stream keeps with it, so that every reader of
    // the buffer finds it (the game keeps the session heard on its
    // connection here).
    struct Attachment {
        virtual ~Attachment();
    };
    std::shared_ptr<Attachment> attachment;

private:
    std::vector<unsigned char> buffer;
    size_t offset = 0;  // start of the front mail in buffer
    bool isBroken = false;
    // An aligned copy of the front mail when it starts at an odd offset.
    mutable std::vector<uint32_t> front;
    mutable size_t frontOffset = SIZE_MAX;

    void checkFront();
};
