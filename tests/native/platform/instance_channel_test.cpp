/*
 * Walks one instance channel from start to end: the lock, the refused socket paths, then a
 * listener that exchanges a message and a reply with a second thread. The lock and the socket live
 * in a temporary folder.
 */
#include "platform/instance_channel.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

TEST(InstanceChannel, TheLockIsTakenOnceAndAMessageGoesOverTheSocket)
{
    test_support::TempDir tmp;
    fs::path root = tmp.path();
    namespace instance = platform::instance;

    EXPECT_EQ(*instance::take_lock(root / "app.lock"), instance::Lock::Taken);
    // flock belongs to the open file: a second open, as a second start makes, finds it held.
    EXPECT_EQ(*instance::take_lock(root / "app.lock"), instance::Lock::HeldByAnother);
    EXPECT_EQ(fs::status(root / "app.lock").permissions() & fs::perms::all,
        fs::perms::owner_read | fs::perms::owner_write);

    // A Unix socket address holds 108 bytes of path on Linux, so a name of 120 characters is too
    // long wherever the root lies.
    EXPECT_FALSE(instance::socket_path_fits(root / std::string(120, 's')));
    EXPECT_FALSE(instance::connect(root / "nobody.sock").ok());

    // A file already at the socket's path must not keep listen from succeeding.
    std::ofstream(root / "app.sock") << "left by a process that died";
    auto listener = instance::listen(root / "app.sock");
    ASSERT_TRUE(listener.ok()) << listener.error();
    EXPECT_EQ(fs::status(root / "app.sock").permissions() & (fs::perms::group_all | fs::perms::others_all),
        fs::perms::none);

    std::string message(300'000, 'm'); // more than a socket buffer holds at once
    // The sender needs its own thread: the message outgrows the socket buffer, so send_all can
    // finish only while the other side is reading.
    std::thread second([&] {
        auto channel = instance::connect(root / "app.sock");
        ASSERT_TRUE(channel.ok()) << channel.error();
        EXPECT_TRUE(channel->send_all(message, std::chrono::milliseconds(2000)));
        // Ends this direction only; the reply still comes back over the same channel.
        channel->end_sending();
        EXPECT_EQ(channel->receive(0, std::chrono::milliseconds(2000)), "k");
    });
    auto channel = listener->accept();
    ASSERT_TRUE(channel.ok()) << channel.error();
    EXPECT_TRUE(channel->peer_is_same_user());
    EXPECT_EQ(channel->receive(1 << 20, std::chrono::milliseconds(2000)), message);
    EXPECT_TRUE(channel->send_all("k", std::chrono::milliseconds(0)));
    second.join();
}
