// The waiting strategy of both ends, and how a server program is asked to serve.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "platform/automation/LocalServer.h"
#include "platform/automation/SpinWait.h"

TEST(AnAdaptiveSpin, ShrinksWhileAnswersComeLateAndRecoversAtOnce) {
    CAdaptiveSpin spin(40'000);
    EXPECT_EQ(spin.GetBudgetNs(), 40'000u);
    spin.Record(1'000'000);
    EXPECT_EQ(spin.GetBudgetNs(), 20'000u);
    for (int i = 0; i < 10; ++i)
        spin.Record(1'000'000);
    EXPECT_EQ(spin.GetBudgetNs(), CAdaptiveSpin::kMinNs) << "never below the floor";
    spin.Record(40'000);
    EXPECT_EQ(spin.GetBudgetNs(), 40'000u) << "an answer the longest spin would have caught";

    CAdaptiveSpin off(0);
    off.Record(1'000'000);
    EXPECT_EQ(off.GetBudgetNs(), 0u);
    off.Record(0);
    EXPECT_EQ(off.GetBudgetNs(), 0u);
}

TEST(SpinThenBlock, PollsUntilTheEventThenReportsIt) {
    CAdaptiveSpin spin(60'000'000'000); // so long that a busy machine cannot end it early
    int polls = 0, blocks = 0;
    int r = SpinThenBlock(
        spin, UINT64_MAX, [&] { return ++polls == 3 ? 7 : 0; },
        [&](std::uint64_t) {
            ++blocks;
            return 0;
        });
    EXPECT_EQ(r, 7);
    EXPECT_EQ(polls, 3);
    EXPECT_EQ(blocks, 0) << "an early event is caught while spinning";
}

TEST(SpinThenBlock, BlocksWithoutSpinningWhenTurnedOffAndStopsAtFailuresAndTheDeadline) {
    CAdaptiveSpin off(0);
    int polls = 0, blocks = 0;
    int r = SpinThenBlock(
        off, UINT64_MAX, [&] { return ++polls == 2 ? 1 : 0; },
        [&](std::uint64_t) {
            ++blocks;
            return 0;
        });
    EXPECT_EQ(r, 1);
    EXPECT_EQ(polls, 2);
    EXPECT_EQ(blocks, 1) << "one poll, then block, then the poll that finds the event";

    r = SpinThenBlock(
        off, UINT64_MAX, [] { return 0; }, [](std::uint64_t) { return -5; });
    EXPECT_EQ(r, -5);

    r = SpinThenBlock(
        off, MonotonicNs(), [] { return 0; }, [](std::uint64_t) { return 0; });
    EXPECT_EQ(r, 0) << "the deadline passed";
}

TEST(AServerProgram, ServesOnlyWhenAskedAndRefusesWhatItCannotServe) {
    std::string name = "server";
    char* plain[] = {name.data(), nullptr};
    EXPECT_EQ(AfxRunLocalServer(1, plain), -1);

    std::string noSocket = "--automation-fd=0",
                anyClass = "--automation-class=TransportTest.Calculator";
    char* notASocket[] = {name.data(), noSocket.data(), anyClass.data(), nullptr};
    EXPECT_EQ(AfxRunLocalServer(3, notASocket), 2);

    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    std::string fd = "--automation-fd=" + std::to_string(pair[1]);
    std::string unknown = "--automation-class=No.Such.Class";
    char* unknownClass[] = {name.data(), fd.data(), unknown.data(), nullptr};
    EXPECT_EQ(AfxRunLocalServer(3, unknownClass), 3);
    char byte;
    EXPECT_EQ(recv(pair[0], &byte, 1, MSG_DONTWAIT), 0)
        << "the client sees the connection closed before the ready byte";
    ::close(pair[0]);
}
