// Mails as little-endian byte strings for tests, and their fields read back.
#include "support/mail_builder.hpp"

#include <cstring>
#include <stdexcept>

namespace testsupport::mail {

// Appends the four bytes lowest first, so 0x01020304 becomes 04 03 02 01.
void putU32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(char((v >> (8 * i)) & 0xff));
}
void putI32(std::string& s, int32_t v) { putU32(s, uint32_t(v)); }
// The float's bit pattern is copied through memcpy into an integer, then written in the same
// little-endian order as putU32.
void putF32(std::string& s, float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    putU32(s, u);
}
// The low 32 bits go first and the high 32 bits second, so all eight bytes come out little-endian,
// the order getF64 reads back.
void putF64(std::string& s, double v) {
    uint64_t u;
    std::memcpy(&u, &v, 8);
    putU32(s, uint32_t(u));
    putU32(s, uint32_t(u >> 32));
}

uint32_t getU32(const std::string& s, size_t offset) {
    // Throws std::out_of_range when the four bytes would run past the end of the string.
    if (offset + 4 > s.size()) throw std::out_of_range("mail field beyond the mail");
    uint32_t v = 0;
    // Walks from the highest byte down, shifting left each time, so the bytes 04 03 02 01 give
    // 0x01020304 again.
    for (int i = 3; i >= 0; --i) v = (v << 8) | uint8_t(s[offset + size_t(i)]);
    return v;
}
int32_t getI32(const std::string& s, size_t offset) { return int32_t(getU32(s, offset)); }
float getF32(const std::string& s, size_t offset) {
    uint32_t u = getU32(s, offset);
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}
double getF64(const std::string& s, size_t offset) {
    // The low word is read at offset and the high word at offset + 4, mirroring putF64.
    uint64_t u = uint64_t(getU32(s, offset)) | (uint64_t(getU32(s, offset + 4)) << 32);
    double d;
    std::memcpy(&d, &u, 8);
    return d;
}

// The size field is written exactly as given and never compared with the payload, so tests can
// build mails whose size disagrees with their bytes.
std::string raw(uint32_t size, uint32_t type, uint32_t from, const std::string& payload) {
    std::string m;
    putU32(m, size);
    putU32(m, type);
    putU32(m, from);
    return m + payload;
}

// 12 bytes are the header alone: size, type and from, four bytes each.
std::string bare(uint32_t type, uint32_t from) { return raw(12, type, from); }

std::string text(uint32_t type, const std::string& t, uint32_t from) {
    // The size counts the header, the text and its zero byte, so "ab" gives 12 + 2 + 1 = 15.
    return raw(uint32_t(12 + t.size() + 1), type, from, t + std::string(1, '\0'));
}

std::string enemy(uint32_t type, int32_t enemyID, uint32_t from) {
    std::string p;
    putI32(p, enemyID);
    // 16 is the 12-byte header plus the 4-byte enemy id.
    return raw(16, type, from, p);
}

std::string loadEnemy(int32_t enemyID, const std::string& t, uint32_t from) {
    std::string p;
    putI32(p, enemyID);
    p += t;
    p.push_back('\0');
    // The size is 12 plus the 4-byte id plus the text and its zero byte, so "enemy/3" gives 12 + 4
    // + 7 + 1 = 24.
    return raw(uint32_t(12 + p.size()), LOAD_ENEMY, from, p);
}

namespace {

// Builds a 56-byte state: position 12, angle 4, time 8, index, event and life 12, axis 12, buttons
// 4, and a closing zero word 4.
std::string statePayload(const RemoteState& s) {
    std::string p;
    for (float f : s.position) putF32(p, f);
    putF32(p, s.angle);
    putF64(p, s.time);
    putI32(p, s.index);
    putI32(p, s.event);
    putI32(p, s.life);
    for (float f : s.axis) putF32(p, f);
    putU32(p, s.buttons);
    putU32(p, 0);
    return p;
}

}  // namespace

std::string playerUpdate(const RemoteState& state, uint32_t from) {
    std::string p;
    // A zero word takes the place of the enemy id, so player and enemy updates share one layout:
    // 12 + 4 + 56 = 72 bytes.
    putU32(p, 0);
    return raw(72, UPDATE_PLAYER, from, p + statePayload(state));
}

std::string enemyUpdate(int32_t enemyID, const RemoteState& state, uint32_t from) {
    std::string p;
    putI32(p, enemyID);
    return raw(72, UPDATE_ENEMY, from, p + statePayload(state));
}

// The payload is id 4 + damage 4 + point 12 + angle, velocity and pause 12, which is 32 bytes,
// giving 12 + 32 = 44.
std::string attack(int32_t enemyID, const Attack& hit, uint32_t from) {
    std::string p;
    putI32(p, enemyID);
    putI32(p, hit.damage);
    for (float f : hit.point) putF32(p, f);
    putF32(p, hit.angle);
    putF32(p, hit.velocity);
    putF32(p, hit.pause);
    return raw(44, ATTACK, from, p);
}

std::string example(uint32_t type, int n) {
    RemoteState s;
    s.position[0] = float(n);
    s.time = n * 0.5;
    s.index = n;
    s.life = 100 - n;
    switch (type) {
    case CONNECT:
    case ENTER:
    case LEAVE:
        // from keeps only the low five bits of n, so it is always 0 to 31.
        return bare(type, uint32_t(n) & 31);
    case ATTACK: {
        Attack a;
        a.damage = n;
        a.point[1] = 2.5f;
        return attack(n, a);
    }
    case UPDATE_PLAYER:
        return playerUpdate(s);
    case UPDATE_ENEMY:
        return enemyUpdate(n, s);
    case UNLOAD_ENEMY:
        return enemy(UNLOAD_ENEMY, n);
    case LOAD_ENEMY:
        return loadEnemy(n, "enemy/" + std::to_string(n));
    default:
        // The text is "text " plus n % 40 copies of the letter 'a' + n % 26; for n = 27 that is 27
        // copies of 'b'.
        return text(type, "text " + std::string(size_t(n % 40), 'a' + char(n % 26)));
    }
}

std::string textOf(const std::string& m) {
    size_t size = sizeOf(m);
    // Returns an empty string when the size leaves no room past the header or claims more bytes
    // than the string holds. sizeOf throws when the string is shorter than four bytes.
    if (size <= 12 || size > m.size()) return "";
    size_t end = m.find('\0', 12);
    // Without a zero byte inside the stated size, the text runs up to that size.
    if (end == std::string::npos || end > size) end = size;
    return m.substr(12, end - 12);
}

std::string stamped(std::string m, uint32_t from) {
    std::string f;
    putU32(f, from);
    // Overwrites bytes 8 to 11, the from field. m is taken by value, so the caller's string keeps
    // its old sender.
    m.replace(8, 4, f);
    return m;
}

}  // namespace testsupport::mail
