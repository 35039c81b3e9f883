// Fuzzes the mail stream: the bytes after the first one are added in chunks
// whose sizes, and the number of mails taken after each, come from a
// generator seeded by the first byte. Every mail handed out must be the next
// whole mail of the stream, and the stream must break exactly at the first
// mail whose size is outside 12..65536.

#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_support.hpp"
#include "zarv/mail/mail.hpp"

namespace {

// A small linear congruential generator: the chunking is part of the input.
struct Generator {
    uint32_t state;
    uint32_t next(uint32_t bound) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % bound;
    }
};

uint32_t sizeAt(const std::string& s, size_t at) {
    uint32_t v;
    std::memcpy(&v, s.data() + at, 4);
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using fuzz::require;
    if (size == 0) return 0;
    Generator g{data[0]};
    MailBuffer mails;
    std::string added;  // every byte added, in order
    size_t taken = 0;   // bytes of the mails popped so far
    bool broken = false;
    for (size_t at = 1; at < size;) {
        // Mostly small chunks, now and then a large one.
        const size_t chunk = g.next(8) == 0 ? 1 + g.next(70000) : 1 + g.next(64);
        const size_t n = chunk < size - at ? chunk : size - at;
        mails.add(data + at, n);
        if (!broken) added.append(reinterpret_cast<const char*>(data + at), n);
        at += n;

        for (uint32_t pops = g.next(4) == 0 ? 0 : g.next(1000);; --pops) {
            const size_t left = added.size() - taken;
            const uint32_t front = left >= 4 ? sizeAt(added, taken) : 0;
            broken = broken || (left >= 4 && (front < MailBuffer::MIN_SIZE || front > MailBuffer::MAX_SIZE));
            require(mails.broken() == broken, "broken exactly at the first mail of a bad size");
            const MailHeader* m = mails.get();
            if (broken) {
                require(m == nullptr && mails.buffered() == 0, "a broken stream holds and hands out nothing");
                break;
            }
            require(mails.buffered() == left, "every byte not taken is buffered");
            require((m != nullptr) == (left >= MailBuffer::MIN_SIZE && front <= left), "whole mails handed out");
            if (m == nullptr || pops == 0) break;
            require(reinterpret_cast<uintptr_t>(m) % alignof(MailHeader) == 0, "mails aligned");
            require(m->size == front && std::memcmp(m, added.data() + taken, front) == 0,
                    "the mail is the next bytes of the stream");
            fuzz::touch(m, m->size);
            mails.pop();
            taken += front;
        }
    }
    return 0;
}
