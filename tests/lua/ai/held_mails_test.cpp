// What a game keeps of the mails that come while it waits: all of them in
// order, but of each character's updates only the latest, within a bound.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lua/ai/held_mails.hpp"
#include "support/mail_builder.hpp"

namespace {

namespace mail = testsupport::mail;
using libai::HeldMails;

// The mail held as bytes; mails are 4-byte aligned as a buffer keeps them.
bool hold(HeldMails& held, const std::string& m) {
    std::vector<uint32_t> aligned((m.size() + 3) / 4);
    std::memcpy(aligned.data(), m.data(), m.size());
    return held.add(*reinterpret_cast<const MailHeader*>(aligned.data()));
}

mail::RemoteState at(float x) {
    mail::RemoteState s;
    s.position[0] = x;
    return s;
}

// Each held mail, taken in order, as "type/from" with the x of an update
// or the text of a text mail.
std::string takeAll(HeldMails& held) {
    std::string out;
    std::vector<unsigned char> m;
    while (held.take(m)) {
        const std::string bytes(m.begin(), m.end());
        out += (out.empty() ? "" : " ") + std::to_string(mail::typeOf(bytes)) + "/" +
               std::to_string(mail::fromOf(bytes));
        const bool update = mail::typeOf(bytes) == mail::UPDATE_PLAYER || mail::typeOf(bytes) == mail::UPDATE_ENEMY;
        if (update && bytes.size() == 72)
            out += "@" + std::to_string(int(mail::getF32(bytes, 16)));
        else if (bytes.size() > 12)
            out += ":" + mail::textOf(bytes);
    }
    return out;
}

TEST(HeldMails, KeepEveryMailInOrderButOnlyTheLatestUpdateOfEachCharacter) {
    HeldMails held;
    const std::string mails[] = {
        mail::bare(mail::CONNECT, 1),
        mail::playerUpdate(at(1), 2),
        mail::enemyUpdate(7, at(10), 0),
        mail::text(mail::LOAD_PLAYER, "hero", 3),
        mail::playerUpdate(at(2), 2),      // replaces player 2's first
        mail::enemyUpdate(8, at(20), 0),   // another enemy
        mail::enemyUpdate(7, at(30), 3),   // the same id from another game
        mail::playerUpdate(at(3), 3),
        mail::enemyUpdate(7, at(11), 0),   // replaces enemy 7's of game 0
        mail::raw(71, mail::UPDATE_PLAYER, 2, std::string(59, '\0')),  // no update: kept as it is
        mail::bare(mail::LEAVE, 2),
        mail::playerUpdate(at(4), 2),      // moves behind the leave
    };
    for (const std::string& m : mails) ASSERT_TRUE(hold(held, m));
    EXPECT_EQ(takeAll(held), "0/1 5/3:hero 10/0@20 10/3@30 7/3@3 10/0@11 7/2: 2/2 7/2@4");
    EXPECT_TRUE(held.empty());
    EXPECT_EQ(held.bytes(), 0u);

    // Once taken, an update is no longer replaced by the next one.
    ASSERT_TRUE(hold(held, mail::playerUpdate(at(5), 2)));
    std::vector<unsigned char> m;
    ASSERT_TRUE(held.take(m));
    ASSERT_TRUE(hold(held, mail::playerUpdate(at(6), 2)));
    ASSERT_TRUE(hold(held, mail::text(mail::DROP, "x")));
    EXPECT_EQ(takeAll(held), "7/2@6 12/0:x");
}

// An hour's pause with three other players sending 30 updates a second
// keeps three of them; other mails count against the bound, and a mail
// that would pass it is refused, leaving what is held as it was.
TEST(HeldMails, AreBounded) {
    HeldMails held;
    for (int i = 0; i < 3600 * 30; ++i)
        for (uint32_t from = 1; from <= 3; ++from) ASSERT_TRUE(hold(held, mail::playerUpdate(at(float(i)), from)));
    EXPECT_EQ(held.count(), 3u);
    EXPECT_EQ(held.bytes(), 3u * 72u);

    const std::string big = mail::text(mail::DROP, std::string(65536 - 13, 'x'));
    while (held.bytes() + big.size() <= HeldMails::LIMIT) ASSERT_TRUE(hold(held, big));
    const size_t count = held.count(), bytes = held.bytes();
    EXPECT_FALSE(hold(held, big));
    EXPECT_EQ(held.count(), count);
    EXPECT_EQ(held.bytes(), bytes);
    // A replacing update still fits: it frees what it replaces.
    while (held.bytes() + 12 <= HeldMails::LIMIT) ASSERT_TRUE(hold(held, mail::bare(mail::ENTER, 4)));
    EXPECT_FALSE(hold(held, mail::playerUpdate(at(1), 9)));
    EXPECT_TRUE(hold(held, mail::playerUpdate(at(1), 1)));
}

}  // namespace
