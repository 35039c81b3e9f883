/*
 * Tests MailBuffer, which collects a byte stream and cuts it into whole mails. Each mail starts
 * with a 12-byte MailHeader whose size counts the whole mail, header included. get returns the
 * front mail once all its bytes are buffered, otherwise nullptr; pop drops that mail; buffered
 * reports the bytes still held. Once get meets an impossible size, broken stays set and further
 * bytes are discarded. Mails from the test-support builder are fed in every split, byte by byte,
 * malformed and at the largest size, and the record layouts mails are read with are checked.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/mail_builder.hpp"
#include "zarv/mail/mail.hpp"

namespace {

namespace mail = testsupport::mail;

void addString(MailBuffer& b, const std::string& s) { b.add(s.data(), s.size()); }

// Cuts every whole mail from the buffer.
std::vector<std::string> drain(MailBuffer& b) {
    std::vector<std::string> out;
    for (int guard = 0; guard < 100000; ++guard) {
        const MailHeader* h = b.get();
        if (!h) break;
        // Each mail is copied as h->size bytes from its header on, header included.
        out.emplace_back(reinterpret_cast<const char*>(h), h->size);
        b.pop();
    }
    return out;
}

// Example mails of every type from 0 through 14, then an empty-text DROP and an UPDATE_PLAYER. The
// tests concatenate them into one stream.
std::vector<std::string> mixedMails() {
    std::vector<std::string> mails;
    for (uint32_t t = 0; t <= 14; ++t) mails.push_back(mail::example(t, int(t) * 3 + 1));
    mails.push_back(mail::text(mail::DROP, ""));  // 13 bytes
    mails.push_back(mail::example(mail::UPDATE_PLAYER, 7));
    return mails;
}

TEST(MailRecords, Layout) {
    // These sizes and offsets are the byte layout that mails are read with, so a change here
    // changes what each mail's bytes mean.
    EXPECT_EQ(sizeof(MailHeader), 12u);
    EXPECT_EQ(sizeof(EnemyMail), 16u);
    EXPECT_EQ(sizeof(AttackMailContent), 28u);
    EXPECT_EQ(offsetof(MailHeader, type), 4u);
    EXPECT_EQ(offsetof(MailHeader, from), 8u);
    EXPECT_EQ(offsetof(EnemyMail, enemyID), 12u);
    EXPECT_EQ(offsetof(AttackMailContent, point), 4u);
    EXPECT_EQ(offsetof(AttackMailContent, angle), 16u);
    EXPECT_EQ(offsetof(AttackMailContent, pause), 24u);
    EXPECT_EQ(MailHeader::DROP, 12u);
    EXPECT_EQ(MailHeader::HANDLE_NAME, 11u);

    mail::Attack a;
    a.damage = -5;
    a.point[2] = 1.5f;
    a.pause = 3.0f;
    std::string m = mail::attack(42, a, 3);
    MailBuffer b;
    addString(b, m);
    const MailHeader* h = b.get();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->type, MailHeader::ATTACK);
    EXPECT_EQ(h->from, 3u);
    EnemyMail em;
    // EnemyMail covers the header plus enemyID at offset 12, 16 bytes in all, so the attack
    // content starts at byte 16.
    std::memcpy(&em, h, sizeof em);
    EXPECT_EQ(em.enemyID, 42);
    AttackMailContent c;
    std::memcpy(&c, reinterpret_cast<const char*>(h) + 16, sizeof c);
    EXPECT_EQ(c.damage, -5);
    EXPECT_EQ(c.point.z, 1.5f);
    EXPECT_EQ(c.pause, 3.0f);
}

TEST(MailBuffer, EverySplitPointGivesTheSameMails) {
    std::vector<std::string> mails = mixedMails();
    std::string stream;
    for (auto& m : mails) stream += m;
    // Every cut from 0 through the full size, both ends included, so at the extremes one of the
    // two adds is empty.
    for (size_t cut = 0; cut <= stream.size(); ++cut) {
        MailBuffer b;
        std::vector<std::string> got;
        b.add(stream.data(), cut);
        for (auto& m : drain(b)) got.push_back(m);
        b.add(stream.data() + cut, stream.size() - cut);
        for (auto& m : drain(b)) got.push_back(m);
        ASSERT_EQ(got, mails) << "cut at " << cut;
        // No split leaves bytes buffered or makes the stream look broken.
        EXPECT_EQ(b.buffered(), 0u);
        EXPECT_FALSE(b.broken());
    }
}

TEST(MailBuffer, ByteByByte) {
    std::vector<std::string> mails = mixedMails();
    std::string stream;
    for (auto& m : mails) stream += m;
    MailBuffer b;
    std::vector<std::string> got;
    for (char c : stream) {
        b.add(&c, 1);
        for (auto& m : drain(b)) got.push_back(m);
    }
    EXPECT_EQ(got, mails);
}

TEST(MailBuffer, PartialMailStaysAtTheFront) {
    std::string update = mail::example(mail::UPDATE_PLAYER, 1);
    MailBuffer b;
    // 40 of the update's 72 bytes.
    b.add(update.data(), 40);
    EXPECT_EQ(b.get(), nullptr);
    // pop with no whole mail at the front leaves the 40 bytes in place.
    b.pop();  // nothing to pop
    EXPECT_EQ(b.buffered(), 40u);
    // The remaining 32 bytes complete the 72-byte mail.
    b.add(update.data() + 40, 32);
    ASSERT_NE(b.get(), nullptr);
    EXPECT_EQ(b.get()->size, 72u);

    MailBuffer two;
    std::string a = mail::text(mail::HANDLE_NAME, "alice"), c = mail::text(mail::DROP, "bob");
    std::string chunk = a + c + update.substr(0, 30);
    addString(two, chunk);
    EXPECT_EQ(drain(two), (std::vector<std::string>{a, c}));
    EXPECT_EQ(two.buffered(), 30u);
    // 30 + 42 = 72 bytes complete the update.
    two.add(update.data() + 30, 42);
    EXPECT_EQ(drain(two), (std::vector<std::string>{update}));
}

TEST(MailBuffer, MalformedHeaders) {
    // Sizes below 12, the header's length, or above 65536 break the stream. The size is judged as
    // soon as it has arrived: 11 bytes with size 5 already break the stream, while 11 bytes with
    // size 72 just wait.
    struct Case {
        const char* name;
        std::string bytes;
        bool broken;
    } cases[] = {
        {"size 0", mail::raw(0, 7, 0, std::string(60, 'x')), true},
        {"size 5", mail::raw(5, 7, 0, std::string(60, 'x')), true},
        {"size 11", mail::raw(11, 7, 0, std::string(60, 'x')), true},
        {"size 0xFFFFFFFF", mail::raw(0xFFFFFFFFu, 7, 0, std::string(60, 'x')), true},
        {"size 65537", mail::raw(65537, 7, 0, std::string(60, 'x')), true},
        {"11 bytes buffered", mail::raw(72, 7, 0).substr(0, 11), false},
        {"11 bytes, size 5", mail::raw(5, 7, 0).substr(0, 11), true},
    };
    for (auto& c : cases) {
        MailBuffer b;
        addString(b, c.bytes);
        EXPECT_EQ(b.get(), nullptr) << c.name;
        // pop on a broken or incomplete front changes nothing that get would see.
        b.pop();
        EXPECT_EQ(b.get(), nullptr) << c.name;
        EXPECT_EQ(b.broken(), c.broken) << c.name;
        // A broken stream takes nothing more.
        addString(b, mail::bare(mail::ENTER));
        if (c.broken) {
            EXPECT_EQ(b.get(), nullptr) << c.name;
            EXPECT_EQ(b.buffered(), 0u) << c.name;
        }
    }

    // Mails before a broken header are still cut.
    MailBuffer b;
    std::string good = mail::text(mail::DROP, "ok");
    addString(b, good);
    addString(b, mail::raw(5, 1, 0));
    // The bad header is not judged when it is added. broken turns on when drain's get reaches it,
    // after the good mail has been cut.
    EXPECT_FALSE(b.broken());
    EXPECT_EQ(drain(b), (std::vector<std::string>{good}));
    EXPECT_TRUE(b.broken());
}

TEST(MailBuffer, LargestMailIsAccepted) {
    // 65536 bytes in all: the 12-byte header plus 65524 bytes of payload, the largest size that
    // does not break.
    std::string big = mail::raw(65536, mail::DROP, 0, std::string(65536 - 12, 'z'));
    MailBuffer b;
    addString(b, big);
    ASSERT_NE(b.get(), nullptr);
    EXPECT_EQ(b.get()->size, 65536u);
    EXPECT_FALSE(b.broken());
}

TEST(MailBuffer, ManySmallMailsFromOneChunk) {
    // Odd sizes put most headers at unaligned offsets.
    std::string chunk;
    std::vector<std::string> mails;
    for (int i = 0; i < 20000; ++i) {
        // Text lengths 0, 1 and 2 in turn give three different mail sizes.
        mails.push_back(mail::text(mail::DROP, std::string(size_t(i % 3), 'q')));
        chunk += mails.back();
    }
    MailBuffer b;
    addString(b, chunk);
    size_t n = 0;
    // get and pop alternate until get finds no whole mail. The first assert stops a runaway before
    // it indexes past the list.
    for (const MailHeader* h; (h = b.get()) != nullptr; b.pop(), ++n) {
        ASSERT_LT(n, mails.size());
        ASSERT_EQ(std::string(reinterpret_cast<const char*>(h), h->size), mails[n]);
    }
    EXPECT_EQ(n, mails.size());
    EXPECT_EQ(b.buffered(), 0u);
}

}  // namespace
