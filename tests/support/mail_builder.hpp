// Builds mails as little-endian byte strings (header + payload) for every
// mail type, independent of the game's own records.
#pragma once

#include <cstdint>
#include <string>

namespace testsupport::mail {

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

void putU32(std::string& s, uint32_t v);
void putI32(std::string& s, int32_t v);
void putF32(std::string& s, float v);
void putF64(std::string& s, double v);
uint32_t getU32(const std::string& s, size_t offset);
int32_t getI32(const std::string& s, size_t offset);
float getF32(const std::string& s, size_t offset);
double getF64(const std::string& s, size_t offset);

// A header with any size field (also malformed ones) followed by payload.
std::string raw(uint32_t size, uint32_t type, uint32_t from, const std::string& payload = "");
// A 12-byte mail (CONNECT, ENTER, LEAVE).
std::string bare(uint32_t type, uint32_t from = 0);
// A text mail: header, the text, one zero byte.
std::string text(uint32_t type, const std::string& text, uint32_t from = 0);
// A 16-byte enemy mail (UNLOAD_ENEMY).
std::string enemy(uint32_t type, int32_t enemyID, uint32_t from = 0);
// A LOAD_ENEMY whose first four text bytes hold the enemy id, then the text.
std::string loadEnemy(int32_t enemyID, const std::string& text, uint32_t from = 0);

struct RemoteState {
    float position[3] = {0, 0, 0};
    float angle = 0;
    double time = 0;
    int32_t index = 0;
    int32_t event = 0;
    int32_t life = 0;
    float axis[3] = {0, 0, 0};
    uint32_t buttons = 0;
};
// 72-byte update mails.
std::string playerUpdate(const RemoteState& state, uint32_t from = 0);
std::string enemyUpdate(int32_t enemyID, const RemoteState& state, uint32_t from = 0);

struct Attack {
    int32_t damage = 0;
    float point[3] = {0, 0, 0};
    float angle = 0, velocity = 0, pause = 0;
};
// The 44-byte ATTACK mail.
std::string attack(int32_t enemyID, const Attack& hit, uint32_t from = 0);

// A well-formed example mail of any type number (numbers above 12 give a
// text mail), its contents varied by n.
std::string example(uint32_t type, int n = 0);

// Header fields of a mail held as bytes.
inline uint32_t sizeOf(const std::string& m) { return getU32(m, 0); }
inline uint32_t typeOf(const std::string& m) { return getU32(m, 4); }
inline uint32_t fromOf(const std::string& m) { return getU32(m, 8); }
// The text of a text mail, up to its zero byte and within the mail.
std::string textOf(const std::string& m);
// The mail with its from field replaced.
std::string stamped(std::string m, uint32_t from);

}  // namespace testsupport::mail
