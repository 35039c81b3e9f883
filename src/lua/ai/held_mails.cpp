// Held mails: a list in arrival order, and the place of each character's
// latest update in it.
#include "lua/ai/held_mails.hpp"

#include <cstring>

namespace libai {

// The header is copied out by memcpy rather than read in place. Only mails exactly the size of a
// PlayerUpdateMail count as updates; an update of any other size is held like an ordinary mail.
bool HeldMails::updateKey(const unsigned char* mail, Key& key) {
    MailHeader h;
    std::memcpy(&h, mail, sizeof h);
    if (h.size != sizeof(PlayerUpdateMail)) return false;
    if (h.type == MailHeader::UPDATE_PLAYER) {
        key = Key(h.type, h.from, 0);
        return true;
    }
    if (h.type == MailHeader::UPDATE_ENEMY) {
        EnemyMail e;
        std::memcpy(&e, mail, sizeof e);
        key = Key(h.type, h.from, e.enemyID);
        return true;
    }
    return false;
}

bool HeldMails::add(const MailHeader& m) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&m);
    const size_t size = m.size;
    Key key;
    const bool update = updateKey(bytes, key);
    auto replaced = update ? latest.find(key) : latest.end();
    const size_t freed = replaced != latest.end() ? replaced->second->size() : 0;
    // The bytes of the update being replaced are subtracted first, so a same-size replacement
    // still fits at the limit; on failure nothing has changed.
    if (total - freed + size > LIMIT) return false;
    if (replaced != latest.end()) {
        // The old update is removed rather than overwritten, so the new one takes the latest place
        // in the order.
        mails.erase(replaced->second);
        total -= freed;
    }
    mails.emplace_back(bytes, bytes + size);
    total += size;
    if (update) latest[key] = std::prev(mails.end());
    return true;
}

bool HeldMails::take(std::vector<unsigned char>& mail) {
    if (mails.empty()) return false;
    Key key;
    // A held update is always its key's latest, so its map entry goes with it; the swap hands the
    // bytes over without copying them.
    if (updateKey(mails.front().data(), key)) latest.erase(key);
    mail.swap(mails.front());
    mails.pop_front();
    total -= mail.size();
    return true;
}

}  // namespace libai
