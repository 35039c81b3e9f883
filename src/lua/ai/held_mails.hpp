// Mails read from the game's connection while no receiver hands them out
// (the game paused, a scene being made), kept for when one does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <tuple>
#include <vector>

#include "zarv/mail/mail.hpp"

namespace libai {

// Held mails, oldest first. A character's update is a state that the next
// one replaces: of the updates of one character (a player by the game
// that sends it, an enemy by that game and its id) only the latest is
// kept, at the place of the latest in the order. Every other mail is kept
// as it came. So a pause of any length costs what the others did
// meanwhile, not every state they sent, and play resumes from their
// latest states.
class HeldMails {
public:
    // At most this many bytes are held in all.
    static constexpr size_t LIMIT = size_t(8) << 20;

    // Holds a copy of the whole mail (m.size bytes); false, holding
    // nothing, when that would pass LIMIT.
    bool add(const MailHeader& m);
    // Takes the oldest mail off into `mail`; false when none is held.
    bool take(std::vector<unsigned char>& mail);

    bool empty() const { return mails.empty(); }
    size_t count() const { return mails.size(); }
    size_t bytes() const { return total; }

private:
    using Mail = std::vector<unsigned char>;
    // An update's character: type, sending game, enemy id (0 for a player).
    using Key = std::tuple<uint32_t, uint32_t, int32_t>;

    std::list<Mail> mails;
    std::map<Key, std::list<Mail>::iterator> latest;
    size_t total = 0;

    // Whether the mail is an update of the right size, and its character.
    static bool updateKey(const unsigned char* mail, Key& key);
};

}  // namespace libai
