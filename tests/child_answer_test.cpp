#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/child.h"
#include "platform/platform.h"

namespace {

constexpr uint64_t Bound = 4 << 20;

uint8_t Pattern(size_t i) { return static_cast<uint8_t>((i * 2654435761u) >> 24); }

struct Writer {
    size_t bytes = 0;
    enum Then { Exit, Die, Grow } then = Exit;
};

std::vector<uint8_t> Bytes(size_t n) {
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = Pattern(i);
    return out;
}

int Write(void* context) {
    const Writer& w = *static_cast<const Writer*>(context);
    const std::vector<uint8_t> bytes = Bytes(w.then == Writer::Die ? w.bytes / 2 : w.bytes);
    if (!platform::WriteExactly(1, bytes.data(), bytes.size())) return 1;
    if (w.then == Writer::Die) ::kill(::getpid(), SIGKILL);
    if (w.then == Writer::Grow && ::ftruncate(1, static_cast<off_t>(Bound + 1)) != 0) return 1;
    return 0;
}

}  // namespace

// The answer handed over in shared memory comes whole however large (a pipe
// holds far less), never past its bound, and a child that dies while
// writing is a crash, not a short answer.
TEST(SharedAnswer, IsTakenWholeOnceTheChildEndsAndNeverPastItsBound) {
    const struct {
        const char* name;
        Writer writer;
        platform::ChildState state;
        size_t kept;
    } cases[] = {
        {"nothing", {0, Writer::Exit}, platform::ChildState::Exited, 0},
        {"three pipes' worth", {3 << 20, Writer::Exit}, platform::ChildState::Exited, 3 << 20},
        {"exactly the bound", {Bound, Writer::Exit}, platform::ChildState::Exited, Bound},
        {"a byte past it", {Bound + 1, Writer::Exit}, platform::ChildState::TooMuchOutput, 0},
        {"grown past it", {16, Writer::Grow}, platform::ChildState::TooMuchOutput, 0},
        {"dies mid-write", {2 << 20, Writer::Die}, platform::ChildState::Signalled, 0},
    };
    for (const auto& c : cases) {
        Writer writer = c.writer;
        platform::Child child;
        std::string reason;
        ASSERT_TRUE(platform::ForkChild(Write, &writer, {0, 10, Bound}, child, reason)) << c.name << ": " << reason;
        const platform::ChildEnd end = platform::FinishChild(child, Bound);
        EXPECT_EQ(end.state, c.state) << c.name;
        EXPECT_EQ(end.signal, c.state == platform::ChildState::Signalled ? SIGKILL : 0) << c.name;
        EXPECT_EQ(end.exitCode, 0) << c.name;
        const std::span<const uint8_t> got = platform::ChildOutput(child);
        ASSERT_EQ(got.size(), c.kept) << c.name;
        const std::vector<uint8_t> expected = Bytes(c.kept);
        EXPECT_TRUE(std::equal(got.begin(), got.end(), expected.begin())) << c.name;
        EXPECT_EQ(child.pid, -1) << c.name;
        EXPECT_EQ(child.answer, -1) << c.name;
    }
}

namespace {

// Leaves a process behind that holds the answer and, once the parent has
// it, tries to cut it short and write over it.
int LeaveAWriter(void*) {
    const std::vector<uint8_t> bytes = Bytes(1 << 20);
    if (!platform::WriteExactly(1, bytes.data(), bytes.size())) return 1;
    if (::fork() == 0) {
        platform::SleepMilliseconds(200);
        (void)!::ftruncate(1, 0);
        (void)!::pwrite(1, "spoilt", 6, 0);
        ::_exit(0);
    }
    return 0;
}

}  // namespace

// What the parent reads cannot change under it: nothing the child left
// running can shrink the answer (which would fault the reader) or write it.
TEST(SharedAnswer, StaysAsTheChildLeftItWhileTheParentReads) {
    platform::Child child;
    std::string reason;
    ASSERT_TRUE(platform::ForkChild(LeaveAWriter, nullptr, {0, 10, Bound}, child, reason)) << reason;
    ASSERT_EQ(platform::FinishChild(child, Bound).state, platform::ChildState::Exited);
    platform::SleepMilliseconds(400);
    const std::span<const uint8_t> got = platform::ChildOutput(child);
    const std::vector<uint8_t> expected = Bytes(1 << 20);
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_TRUE(std::equal(got.begin(), got.end(), expected.begin()));
}

namespace {

enum class Telling { Whole, ThenWrites, WhileStillMapped };

// Says its answer is whole, then lingers: the parent need not wait.
int Tell(void* context) {
    const Telling way = *static_cast<const Telling*>(context);
    const std::vector<uint8_t> bytes = Bytes(1 << 20);
    if (way == Telling::WhileStillMapped) {
        if (::ftruncate(1, static_cast<off_t>(bytes.size())) != 0) return 1;
        void* map = ::mmap(nullptr, bytes.size(), PROT_READ | PROT_WRITE, MAP_SHARED, 1, 0);
        if (map == MAP_FAILED) return 1;
        auto* at = static_cast<uint8_t*>(map);
        std::memcpy(at, bytes.data(), bytes.size());
        platform::SayAnswerWhole();
        platform::SleepMilliseconds(300);
        at[0] ^= 0xFF;
        return ::munmap(map, bytes.size());
    }
    if (!platform::WriteExactly(1, bytes.data(), bytes.size())) return 1;
    platform::SayAnswerWhole();
    if (way == Telling::ThenWrites) {
        (void)!::write(1, "more", 4);
        (void)!::pwrite(1, "spoilt", 6, 0);
    }
    platform::SleepMilliseconds(5000);
    return 0;
}

}  // namespace

// A child that says its answer is whole has it taken at once, sealed, and
// is then ended without the parent waiting for it; one that said so while
// it could still write the answer is taken only at its end, as it left it.
TEST(SharedAnswer, IsTakenWhenTheChildSaysItIsWholeAndCanNoLongerChange) {
    std::vector<uint8_t> changed = Bytes(1 << 20);
    changed[0] ^= 0xFF;
    const struct {
        const char* name;
        Telling way;
        bool early;
        std::vector<uint8_t> kept;
    } cases[] = {
        {"whole", Telling::Whole, true, Bytes(1 << 20)},
        {"writes after saying so", Telling::ThenWrites, true, Bytes(1 << 20)},
        {"still mapped for writing", Telling::WhileStillMapped, false, changed},
    };
    for (const auto& c : cases) {
        Telling way = c.way;
        platform::Child child;
        std::string reason;
        ASSERT_TRUE(platform::ForkChild(Tell, &way, {0, 10, Bound}, child, reason)) << c.name << ": " << reason;
        const double start = platform::MonotonicSeconds();
        platform::ChildEnd end;
        while ((end = platform::PollChild(child, 100, Bound)).state == platform::ChildState::Running &&
               !child.answered) {
        }
        EXPECT_EQ(child.answered, c.early) << c.name;
        EXPECT_EQ(end.state, c.early ? platform::ChildState::Running : platform::ChildState::Exited) << c.name;
        const std::span<const uint8_t> got = platform::ChildOutput(child);
        EXPECT_TRUE(std::equal(got.begin(), got.end(), c.kept.begin(), c.kept.end())) << c.name;
        const int pid = child.pid;
        platform::EndChild(child);
        EXPECT_LT(platform::MonotonicSeconds() - start, 3.0) << c.name;
        EXPECT_EQ(child.pid, -1) << c.name;
        if (!c.early) continue;
        // Reaped aside: gone soon, no zombie left.
        bool gone = false;
        for (int i = 0; i < 200 && !gone; ++i, platform::SleepMilliseconds(10)) gone = ::kill(pid, 0) != 0;
        EXPECT_TRUE(gone) << c.name;
    }
}
