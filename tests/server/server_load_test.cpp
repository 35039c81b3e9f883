/*
 * Connects 32 clients to a relay, the first as its host, and gives each a writer thread and a
 * reader thread. Each writer sends the scripted mails of its client in random chunks, and each
 * reader checks that every other client's mails arrive stamped with the sender's id, byte for byte
 * and in order. Readers record failures in their client's slot. The slots are checked only after
 * all threads join, and then closing every connection must end the relay with status 0.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "relay_fixture.hpp"
#include "support/mail_builder.hpp"

namespace {

using namespace relaytest;
using namespace testsupport;
namespace mail = testsupport::mail;

constexpr int CLIENTS = 32;
constexpr int UPDATES = 45;    // 1.5 s at 30 per second
constexpr int TEXT_EVERY = 9;  // a text mail after every ninth update

// Mail number seq of the sender with id `id`: 72-byte updates carrying the
// sequence number and id, and now and then a text mail of up to 3,000 bytes.
std::string scriptedMail(uint32_t id, int seq) {
    // One sequence number in ten carries a text mail: seqs 9, 19, 29, 39 and 49.
    if (seq % (TEXT_EVERY + 1) == TEXT_EVERY) {
        // The length is from 1 to 2980. For example, id 1 and seq 9 give (977 + 1179) % 2980 + 1 =
        // 2157 bytes.
        size_t length = size_t((id * 977 + uint32_t(seq) * 131) % 2980) + 1;
        std::string t = std::to_string(id) + ":" + std::to_string(seq) + ":";
        while (t.size() < length) t.push_back(char('a' + (t.size() + id) % 26));
        return mail::text(mail::DROP, t.substr(0, length));
    }
    mail::RemoteState s;
    s.index = seq;
    s.life = int32_t(id);
    s.position[0] = float(seq) * 0.5f;
    s.time = seq / 30.0;
    return mail::playerUpdate(s);
}

// This is 45 updates and 5 text mails, so 50 mails per client.
constexpr int MAILS = UPDATES + UPDATES / TEXT_EVERY;

TEST(RelayServerLoad, ThirtyTwoClientsReceiveEveryOtherClientsMailsInOrder) {
    RelayServer server;
    std::vector<Peer> peers;
    for (int i = 0; i < CLIENTS; ++i) {
        // Readers index nextSeq by sender id, so the ids must be 0..31 in join order.
        peers.push_back(i == 0 ? server.host() : join(server.port));
        ASSERT_EQ(peers.back().id, uint32_t(i));
    }

    std::vector<std::string> failures(CLIENTS);
    std::vector<std::thread> threads;
    for (int c = 0; c < CLIENTS; ++c) {
        // Writer: the scripted mails as one stream cut into random chunks,
        // paced at about 30 updates per second.
        threads.emplace_back([&, c] {
            std::mt19937 rng(uint32_t(c) * 7919u + 1);
            uint32_t id = peers[size_t(c)].id;
            std::string pending;
            for (int seq = 0; seq < MAILS; ++seq) {
                pending += scriptedMail(id, seq);
                while (!pending.empty()) {
                    size_t n = std::uniform_int_distribution<size_t>(1, 4000)(rng);
                    if (n > pending.size()) {
                        // When the chunk size is larger than what is pending, the rest is held
                        // back half the time, so mail boundaries fall inside later writes. The
                        // last mail is always written out.
                        if (seq + 1 < MAILS && rng() % 2) break;  // keep a part for the next chunk
                        n = pending.size();
                    }
                    if (!writeAll(peers[size_t(c)].fd.get(), pending.substr(0, n), 20000)) return;
                    pending.erase(0, n);
                }
                if (seq % (TEXT_EVERY + 1) != TEXT_EVERY) std::this_thread::sleep_for(std::chrono::milliseconds(33));
            }
            // A writer that fails a write returns early, and the readers then report the mails
            // that are missing.
            if (!pending.empty()) writeAll(peers[size_t(c)].fd.get(), pending, 20000);
        });
    }
    std::vector<std::thread> readers;
    for (int c = 0; c < CLIENTS; ++c) {
        readers.emplace_back([&, c] {
            Peer& p = peers[size_t(c)];
            std::vector<int> nextSeq(CLIENTS, 0);
            // Each reader expects 31 × 50 = 1550 mails. The guard leaves room for up to 32 ENTER
            // mails, which are skipped.
            int expected = (CLIENTS - 1) * MAILS, got = 0;
            for (int guard = 0; guard < expected + CLIENTS && got < expected; ++guard) {
                std::string m = p.next(60000);
                if (m.empty()) {
                    failures[size_t(c)] = "stream ended after " + std::to_string(got) + " mails";
                    return;
                }
                uint32_t type = mail::typeOf(m), from = mail::fromOf(m);
                if (type == mail::ENTER) continue;
                if (from == p.id || from >= uint32_t(CLIENTS)) {
                    failures[size_t(c)] = "mail stamped " + std::to_string(from);
                    return;
                }
                // The expected mail is rebuilt from the sender's next sequence number, so a mail
                // that is lost or reordered shows up as a mismatch.
                std::string want = mail::stamped(scriptedMail(from, nextSeq[from]), from);
                if (m != want) {
                    failures[size_t(c)] = "mail " + std::to_string(nextSeq[from]) + " of client " +
                                          std::to_string(from) + " differs";
                    return;
                }
                ++nextSeq[from];
                ++got;
            }
            if (got != expected) failures[size_t(c)] = "got " + std::to_string(got) + " mails";
        });
    }
    for (auto& t : threads) t.join();
    for (auto& t : readers) t.join();
    for (int c = 0; c < CLIENTS; ++c) EXPECT_EQ(failures[size_t(c)], "") << "client " << c;

    // Dropping the peers closes the host's connection too, which must end the relay.
    peers.clear();
    EXPECT_EQ(server.waitExit(), 0);
}

}  // namespace
