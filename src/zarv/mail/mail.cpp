/*
 * Cuts a byte stream into mails: add appends and checkFront checks the front size field, get
 * returns the front mail once complete, and pop steps offset past it. Consumed bytes stay before
 * offset until a reset or compaction. A front not aligned for MailHeader is copied into front,
 * cached by frontOffset. An impossible size drops all bytes and leaves the buffer broken for good.
 */
#include "zarv/mail/mail.hpp"

#include <cstring>

MailBuffer::Attachment::~Attachment() = default;

void MailBuffer::add(const void* data, size_t count) {
    if (isBroken || count == 0 || data == nullptr) return;
    if (offset == buffer.size()) {
        buffer.clear();
        offset = 0;
    } else if (offset > 0 && offset >= buffer.size() - offset) {
        // Compact only once the consumed front outweighs what is left, so
        // cutting many mails from one chunk stays linear.
        buffer.erase(buffer.begin(), buffer.begin() + std::ptrdiff_t(offset));
        offset = 0;
    }
    // offset may have just changed, so the cached copy keyed by it is forgotten.
    frontOffset = SIZE_MAX;
    const unsigned char* p = static_cast<const unsigned char*>(data);
    buffer.insert(buffer.end(), p, p + count);
    checkFront();
}

void MailBuffer::checkFront() {
    if (buffered() < sizeof(uint32_t)) return;
    uint32_t size;
    std::memcpy(&size, buffer.data() + offset, sizeof size);
    if (size < MIN_SIZE || size > MAX_SIZE) {
        isBroken = true;
        buffer.clear();
        buffer.shrink_to_fit();
        offset = 0;
    }
}

const MailHeader* MailBuffer::get() const {
    if (isBroken || buffered() < MIN_SIZE) return nullptr;
    uint32_t size;
    std::memcpy(&size, buffer.data() + offset, sizeof size);
    if (size < MIN_SIZE || size > MAX_SIZE || buffered() < size) return nullptr;
    const unsigned char* p = buffer.data() + offset;
    if (reinterpret_cast<uintptr_t>(p) % alignof(MailHeader) == 0) return reinterpret_cast<const MailHeader*>(p);
    if (frontOffset != offset) {
        // Rounded up to whole words: size 13 takes 4 words, 16 bytes.
        front.assign((size + 3) / 4, 0);
        std::memcpy(front.data(), p, size);
        frontOffset = offset;
    }
    return reinterpret_cast<const MailHeader*>(front.data());
}

void MailBuffer::pop() {
    const MailHeader* m = get();
    if (m == nullptr) return;
    offset += m->size;
    frontOffset = SIZE_MAX;
    if (offset == buffer.size()) {
        buffer.clear();
        offset = 0;
    }
    checkFront();
}
