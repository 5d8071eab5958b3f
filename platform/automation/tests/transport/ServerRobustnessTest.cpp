// A server must survive whatever arrives on its connection: requests are
// written here with sd-bus by hand, malformed on purpose, and the server
// must answer each with an error and go on serving.
#include <gtest/gtest.h>

#include <systemd/sd-bus.h>

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "platform/automation/AutomationTypes.h"

namespace {

constexpr const char* kInterface = "org.trovchecker.Automation";

// Each test gets its own server process, started by SetUp on one end of a socket pair, and talks
// to it only with sd-bus messages built by hand.
class ARawClient : public ::testing::Test {
protected:
    void SetUp() override {
        int pair[2];
        // SOCK_CLOEXEC keeps both ends from leaking into the server through exec; the child's
        // working copy is made by dup2, and a descriptor made that way does not inherit the
        // close-on-exec flag.
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        m_server = fork();
        if (m_server == 0) {
            // Descriptor 3 is the number that the --automation-fd argument names, so the two must
            // change together.
            dup2(pair[1], 3);
            execl(TROV_TRANSPORT_TEST_SERVER, TROV_TRANSPORT_TEST_SERVER, "--automation-fd=3",
                  "--automation-class=TransportTest.Calculator", nullptr);
            // Reached only if exec fails; _exit skips the test framework's exit handlers in the
            // forked copy, and the parent then reads end-of-file instead of the ready byte.
            _exit(127);
        }
        ::close(pair[1]);
        // Blocks until the server writes one byte; because the parent has already closed its copy
        // of the server's end, a server that dies first makes read return 0, and the assertion
        // fails instead of hanging.
        char ready = 0;
        ASSERT_EQ(read(pair[0], &ready, 1), 1) << "the server never got ready";
        // The bus is built over the socket that is already connected rather than over a system or
        // session bus, and the one descriptor serves for both reading and writing.
        ASSERT_EQ(sd_bus_new(&m_bus), 0);
        ASSERT_EQ(sd_bus_set_fd(m_bus, pair[0], pair[0]), 0);
        ASSERT_EQ(sd_bus_start(m_bus), 0);

        sd_bus_message* reply = nullptr;
        sd_bus_error error = SD_BUS_ERROR_NULL;
        // CreateObject is sent to the root path with the class name and answers with the object
        // path that every later NewCall targets by default.
        ASSERT_GE(sd_bus_call_method(m_bus, nullptr, "/", kInterface, "CreateObject", &error,
                                     &reply, "s", "TransportTest.Calculator"),
                  0)
            << error.message;
        const char* path = nullptr;
        ASSERT_GE(sd_bus_message_read(reply, "o", &path), 0);
        // Copied into a std::string because the pointer read from the reply stays valid only until
        // the reply is unreferenced just below.
        m_object = path;
        sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
    }

    void TearDown() override {
        // Closing the connection is the server's signal to quit; waitpid then blocks until it has
        // quit, and a nonzero or signalled exit fails the test.
        sd_bus_flush_close_unref(m_bus);
        int status = -1;
        ASSERT_EQ(waitpid(m_server, &status, 0), m_server);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "the server ends cleanly when its client leaves";
    }

    sd_bus_message* NewCall(const char* member, const char* path = nullptr) {
        sd_bus_message* m = nullptr;
        // No destination is given: on this direct connection the peer at the other end of the
        // socket is the only receiver.
        EXPECT_GE(sd_bus_message_new_method_call(m_bus, &m, nullptr, path ? path : m_object.c_str(),
                                                 kInterface, member),
                  0);
        return m;
    }

    // Sends `m` (taken over); the error name of the answer, "" for a return.
    std::string Send(sd_bus_message* m, sd_bus_message** answer = nullptr) {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        // The timeout is in microseconds, so a hung server fails the call after five seconds; r is
        // negative both for an error reply and for a transport failure, and the latter may carry
        // no error name, hence "?".
        int r = sd_bus_call(m_bus, m, 5'000'000, &error, &reply);
        sd_bus_message_unref(m);
        std::string name = r < 0 ? std::string(error.name ? error.name : "?") : "";
        sd_bus_error_free(&error);
        // A caller that asks for the answer takes ownership of it and must unreference it; after
        // an error the answer is null.
        if (answer)
            *answer = reply;
        else
            sd_bus_message_unref(reply);
        return name;
    }

    // An Invoke of member 1 with one argument: its type word, its bits and,
    // unless `other` is null, one variant of the form `other` that `fill`
    // writes.
    template <class Fill>
    sd_bus_message* InvokeWith(std::uint32_t type, std::uint64_t bits, const char* other,
                               Fill fill) {
        sd_bus_message* m = NewCall("Invoke");
        // The body keeps Invoke's signature in every use of this helper, so the malformation lies
        // only in the values and the server has to check their content, not just the signature.
        sd_bus_message_append(m, "iqub", 1, DISPATCH_METHOD, 0, 1);
        sd_bus_message_append_array(m, 'i', nullptr, 0);
        // Exactly one type word and one 64-bit word, which describe the single argument.
        sd_bus_message_append_array(m, 'u', &type, sizeof type);
        sd_bus_message_append_array(m, 't', &bits, sizeof bits);
        // The variant array is always written, and left empty when other is null, so a missing
        // variant still yields a well-formed body.
        sd_bus_message_open_container(m, 'a', "v");
        if (other) {
            sd_bus_message_open_container(m, 'v', other);
            fill(m);
            sd_bus_message_close_container(m);
        }
        sd_bus_message_close_container(m);
        return m;
    }
    sd_bus_message* InvokeWith(std::uint32_t type, std::uint64_t bits) {
        return InvokeWith(type, bits, nullptr, [](sd_bus_message*) {});
    }

    // Owned by the fixture; TearDown flushes, closes and frees it.
    sd_bus* m_bus = nullptr;
    // The pid of the forked server, reaped in TearDown.
    pid_t m_server = -1;
    std::string m_object;
};

// Every malformed request below must come back with this error name, and not with a crash, a hang
// or a return.
constexpr const char* kException = "org.trovchecker.Automation.Exception";

} // namespace

// All cases share this fixture's single server, so a case that crashed or stalled it would make
// every later case, and the final Serial call, fail.
TEST_F(ARawClient, GetsAnErrorForEveryMalformedRequestAndTheServerGoesOn) {
    {
        SCOPED_TRACE("a body of another signature");
        sd_bus_message* m = NewCall("Invoke");
        // A single string where Invoke's full signature is expected.
        sd_bus_message_append(m, "s", "nonsense");
        EXPECT_EQ(Send(m), kException);
    }
    {
        SCOPED_TRACE("a string that holds a number");
        // The type word says string while the variant carries a 32-bit integer.
        sd_bus_message* m = InvokeWith(VT_BSTR, 0, "i",
                                       [](sd_bus_message* v) { sd_bus_message_append(v, "i", 5); });
        EXPECT_EQ(Send(m), kException);
    }
    {
        SCOPED_TRACE("a string whose text is missing");
        EXPECT_EQ(Send(InvokeWith(VT_BSTR, 0)), kException);
    }
    {
        SCOPED_TRACE("a 2-byte number with bits beyond 16");
        // 0x10000 needs 17 bits, one more than a 2-byte integer holds.
        EXPECT_EQ(Send(InvokeWith(VT_I2, 0x10000)), kException);
    }
    {
        SCOPED_TRACE("an array whose bounds promise more than it holds");
        // The bound entry claims 1'000'000'000 elements while the data array that follows holds
        // only two.
        sd_bus_message* m = InvokeWith(VT_ARRAY | VT_I4, 0, "(a(iu)ai)", [](sd_bus_message* v) {
            sd_bus_message_open_container(v, 'r', "a(iu)ai");
            sd_bus_message_open_container(v, 'a', "(iu)");
            sd_bus_message_append(v, "(iu)", 0, 1'000'000'000u);
            sd_bus_message_close_container(v);
            const std::int32_t two[] = {1, 2};
            sd_bus_message_append_array(v, 'i', two, sizeof two);
            sd_bus_message_close_container(v);
        });
        EXPECT_EQ(Send(m), kException);
    }
    {
        SCOPED_TRACE("an unknown kind of reference");
        // 9 sits in the upper half of the type word, above every bit a 16-bit VARTYPE can have.
        EXPECT_EQ(Send(InvokeWith(VT_I4 | (9u << 16), 5)), kException);
    }
    {
        SCOPED_TRACE("a type that does not exist");
        EXPECT_EQ(Send(InvokeWith(0x0FFF, 5)), kException);
    }
    {
        SCOPED_TRACE("an object the server never handed out");
        sd_bus_message* m = InvokeWith(VT_DISPATCH, 0, "o", [](sd_bus_message* v) {
            // A well-formed object path that CreateObject did not return on this connection.
            sd_bus_message_append(v, "o", "/obj/987654");
        });
        EXPECT_EQ(Send(m), kException);
    }
    {
        SCOPED_TRACE("a call on an object the server does not hold");
        sd_bus_message* m = NewCall("GetIDsOfNames", "/obj/987654");
        // An empty names array followed by a zero, so only the unknown path can make this call
        // fail.
        sd_bus_message_open_container(m, 'a', "aq");
        sd_bus_message_close_container(m);
        sd_bus_message_append(m, "u", 0);
        EXPECT_EQ(Send(m), kException);
    }
    {
        SCOPED_TRACE("a path that names no object");
        // A path that is not of the numbered form the server hands out.
        sd_bus_message* m = NewCall("Release", "/obj/x1");
        sd_bus_message_append(m, "u", 1);
        EXPECT_EQ(Send(m), kException);
    }
    {
        SCOPED_TRACE("a release of more references than were given, without reply");
        sd_bus_message* m = NewCall("Release", "/obj/987654");
        sd_bus_message_append(m, "u", 1000);
        // With no reply requested, the test can only check that sending worked; whether the server
        // survived the over-release shows in the final call, which comes after it on the same
        // connection.
        sd_bus_message_set_expect_reply(m, 0);
        EXPECT_GE(sd_bus_send(m_bus, m, nullptr), 0);
        sd_bus_message_unref(m);
    }

    // Still serving: "Serial" (member 10) of the object answers.
    sd_bus_message* m = NewCall("Invoke");
    // Member 10 as a property get, with empty type and bits arrays, that is, with no arguments.
    sd_bus_message_append(m, "iqub", 10, DISPATCH_PROPERTYGET, 0, 1);
    sd_bus_message_append_array(m, 'i', nullptr, 0);
    sd_bus_message_append_array(m, 'u', nullptr, 0);
    sd_bus_message_append_array(m, 't', nullptr, 0);
    sd_bus_message_open_container(m, 'a', "v");
    sd_bus_message_close_container(m);
    sd_bus_message* answer = nullptr;
    ASSERT_EQ(Send(m, &answer), "");
    std::int32_t hr = -1;
    const void* types = nullptr;
    const void* bits = nullptr;
    std::size_t typesSize = 0, bitsSize = 0;
    ASSERT_GE(sd_bus_message_read_basic(answer, 'i', &hr), 0);
    ASSERT_GE(sd_bus_message_read_array(answer, 'u', &types, &typesSize), 0);
    ASSERT_GE(sd_bus_message_read_array(answer, 't', &bits, &bitsSize), 0);
    EXPECT_EQ(hr, S_OK);
    // A successful reply lists the result's type first, and a single entry means that no
    // by-reference arguments were sent back.
    ASSERT_EQ(typesSize, sizeof(std::uint32_t)) << "the result alone";
    EXPECT_EQ(*static_cast<const std::uint32_t*>(types), VT_I4);
    // Serials start at 1, so the Serial of any live object is positive.
    EXPECT_GT(*static_cast<const std::uint64_t*>(bits), 0u);
    sd_bus_message_unref(answer);
}
