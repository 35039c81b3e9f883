// Mails of a script's own types (drop and every number above the known
// ones): passed on to every other game with the sender's id, never back to
// the sender, and kept for no game that joins later.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "relay_fixture.hpp"
#include "support/mail_builder.hpp"

namespace {

using namespace relaytest;
namespace mail = testsupport::mail;

TEST(RelayServer, OwnMailTypesArePassedOnAndNeverKept) {
    RelayServer server;
    Peer a = server.host();
    Peer b = join(server.port);
    Peer c = join(server.port);
    ASSERT_EQ(a.next(), mail::bare(mail::ENTER, 1));
    ASSERT_EQ(a.next(), mail::bare(mail::ENTER, 2));
    ASSERT_EQ(b.next(), mail::bare(mail::ENTER, 0));
    ASSERT_EQ(b.next(), mail::bare(mail::ENTER, 2));

    std::vector<std::string> own;
    for (uint32_t type : {uint32_t(mail::DROP), 13u, 100u, 4294967295u})
        own.push_back(mail::text(type, "own " + std::to_string(type)));
    for (const std::string& m : own) ASSERT_TRUE(a.send(m));
    for (const std::string& m : own) {
        EXPECT_EQ(b.next(), mail::stamped(m, 0));
        EXPECT_EQ(c.nextNotEnter(), mail::stamped(m, 0));
    }

    // A newcomer's greeting holds its connect and the others' enters only:
    // the next mail it gets is one passed on live.
    Peer d = join(server.port);
    EXPECT_EQ(d.next(), mail::bare(mail::ENTER, 0));
    EXPECT_EQ(d.next(), mail::bare(mail::ENTER, 1));
    EXPECT_EQ(d.next(), mail::bare(mail::ENTER, 2));
    const std::string live = mail::text(100, "live");
    ASSERT_TRUE(b.send(live));
    EXPECT_EQ(d.next(), mail::stamped(live, 1));
    // Nothing of its own came back to the sender before it.
    EXPECT_EQ(a.nextNotEnter(), mail::stamped(live, 1));
}

}  // namespace
