// The D-Bus codec alone: requests and replies built into messages, sealed
// as sending would seal them, and parsed back, in this process and without
// a peer.
#include <gtest/gtest.h>

#include <systemd/sd-bus.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/automation/SdBusCodec.h"

using sdbus_codec::MessagePtr;

namespace {

// A bus that can make messages: started over one end of a socket pair (it
// never finishes authenticating, which building messages does not need).
class ACodec : public ::testing::Test {
protected:
    // Keeping the far end in m_other open until TearDown gives the bus a live peer; pair[0] serves
    // as both the bus's input and its output.
    void SetUp() override {
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        m_other = pair[1];
        // Any failed step aborts SetUp through ASSERT, so a test body never runs on a half-made
        // bus.
        ASSERT_GE(sd_bus_new(&m_bus), 0);
        ASSERT_GE(sd_bus_set_fd(m_bus, pair[0], pair[0]), 0);
        ASSERT_GE(sd_bus_start(m_bus), 0);
    }
    void TearDown() override {
        sd_bus_close_unref(m_bus);
        ::close(m_other);
    }

    // Seals `m` as sending does and rewinds it for reading.
    void Seal(sd_bus_message* m) {
        // The pre-increment makes the first cookie 1 and gives each later message a distinct
        // cookie; rewinding with 1 goes back to the start of the whole body, so parsing reads from
        // the first argument.
        ASSERT_GE(sd_bus_message_seal(m, ++m_cookie, 0), 0);
        ASSERT_GE(sd_bus_message_rewind(m, 1), 0);
    }

    // `request` through a message; the message stays for a reply to it.
    CWireRequest RoundTrip(const CWireRequest& request, MessagePtr& message) {
        // Stays default-constructed if building fails, so the caller's field checks fail instead
        // of reading an unparsed message.
        CWireRequest parsed;
        // The built message is kept in the caller's MessagePtr so that a reply can later be built
        // against it.
        EXPECT_EQ(sdbus_codec::BuildRequest(m_bus, request, message), 0);
        if (!message)
            return parsed;
        Seal(message.get());
        EXPECT_GE(sdbus_codec::ParseRequest(message.get(), parsed), 0);
        return parsed;
    }

    // `call` must already be sealed; `op` tells the parser which form of answer to expect, since a
    // reply alone does not say which request it answers.
    CWireReply RoundTrip(sd_bus_message* call, WireOp op, const CWireReply& reply) {
        CWireReply parsed;
        MessagePtr answer;
        EXPECT_EQ(sdbus_codec::BuildReply(call, op, reply, answer), 0);
        if (!answer)
            return parsed;
        Seal(answer.get());
        EXPECT_GE(sdbus_codec::ParseReply(answer.get(), op, parsed), 0);
        return parsed;
    }

    sd_bus* m_bus = nullptr;
    int m_other = -1;
    // Shared by every Seal call on this fixture, so cookies keep rising across requests and
    // replies.
    std::uint64_t m_cookie = 0;
};

// `bits` holds the raw value whatever the type, so VT_I4 with 0xFFFFFFFF stands for -1.
CWireValue Number(VARTYPE vt, std::uint64_t bits) {
    CWireValue v;
    v.vt = vt;
    v.bits = bits;
    return v;
}

CWireValue Text(std::u16string text) {
    CWireValue v;
    v.vt = VT_BSTR;
    v.text = std::move(text);
    return v;
}

// A value as text, deep, for comparing what went in with what came out.
std::string Describe(const CWireValue& v) {
    // Each UTF-16 unit is written as a number, so an embedded null or a lone surrogate compares
    // exactly instead of being cut off or replaced.
    std::string s = std::to_string(v.vt) + ":" + std::to_string(v.bits) + ":" +
                    std::to_string(v.text.size()) + ":";
    for (char16_t c : v.text)
        s += std::to_string(unsigned(c)) + ",";
    for (const SAFEARRAYBOUND& b : v.bounds)
        s += "[" + std::to_string(b.lLbound) + "+" + std::to_string(b.cElements) + "]";
    for (std::uint8_t byte : v.raw)
        s += std::to_string(unsigned(byte)) + ".";
    s += "{";
    // Nested items recurse inside braces, so a variant array compares element by element at any
    // depth.
    for (const CWireValue& item : v.items)
        s += Describe(item) + ";";
    return s + "}";
}

} // namespace

TEST_F(ACodec, CarriesAnInvokeAndItsAnswerUnchanged) {
    CWireValue numbers;
    numbers.vt = VT_ARRAY | VT_R8;
    numbers.bounds = {SAFEARRAYBOUND{2, 1}};
    // -0.0 differs from 0.0 only in its sign bit, which survives only if the raw bytes are carried
    // unchanged.
    const double values[] = {1.5, -0.0};
    numbers.raw.assign(reinterpret_cast<const std::uint8_t*>(values),
                       reinterpret_cast<const std::uint8_t*>(values) + sizeof values);
    CWireValue mixed;
    mixed.vt = VT_ARRAY | VT_VARIANT;
    mixed.bounds = {SAFEARRAYBOUND{3, 0}};
    // A variant array mixing a non-ASCII text, an object id and VT_BOOL true as 0xFFFF, so each
    // element keeps its own type.
    mixed.items = {Text(u"前"), Number(VT_DISPATCH, 42), Number(VT_BOOL, 0xFFFF)};

    CWireRequest request;
    request.op = WireOp::invoke;
    request.object = 7;
    request.member = 12;
    request.flags = DISPATCH_METHOD | DISPATCH_PROPERTYGET;
    request.wantResult = true;
    request.named = {DISPID_PROPERTYPUT};
    // An I4 with every bit set; a text with an embedded null and a lone high surrogate 0xD800,
    // passed as a typed reference; the double array as a variant reference; the variant array by
    // value; and an object id of 0.
    request.args = {{Number(VT_I4, 0xFFFFFFFF), WireRef::none},
                    {Text(std::u16string(u"a\0b", 3) + char16_t(0xD800)), WireRef::typed},
                    {numbers, WireRef::variant},
                    {mixed, WireRef::none},
                    {Number(VT_DISPATCH, 0), WireRef::none}};
    MessagePtr call;
    const CWireRequest parsed = RoundTrip(request, call);
    // The reply round trips below answer this call, so there is no point going on without it.
    ASSERT_TRUE(call);
    EXPECT_EQ(parsed.op, WireOp::invoke);
    EXPECT_EQ(parsed.object, 7u);
    EXPECT_EQ(parsed.member, 12);
    EXPECT_EQ(parsed.flags, request.flags);
    EXPECT_TRUE(parsed.wantResult);
    EXPECT_EQ(parsed.named, request.named);
    ASSERT_EQ(parsed.args.size(), request.args.size());
    for (std::size_t i = 0; i < request.args.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Describe(parsed.args[i].value), Describe(request.args[i].value));
        EXPECT_EQ(parsed.args[i].ref, request.args[i].ref);
    }

    CWireReply reply;
    reply.result = mixed;
    // The reply carries the variant array as result plus two out values, one text and one double
    // array.
    reply.outs = {Text(u"back"), numbers};
    const CWireReply answer = RoundTrip(call.get(), WireOp::invoke, reply);
    EXPECT_EQ(answer.hr, S_OK);
    EXPECT_EQ(Describe(answer.result), Describe(mixed));
    ASSERT_EQ(answer.outs.size(), 2u);
    EXPECT_EQ(Describe(answer.outs[1]), Describe(numbers));

    // The same sealed call is answered a second time, now with an exception instead of a result.
    CWireReply failure;
    failure.hr = DISP_E_EXCEPTION;
    failure.exception = {5, 0, "Source", "Argument 2 is out of range.", "help.hlp", 11902};
    const CWireReply error = RoundTrip(call.get(), WireOp::invoke, failure);
    EXPECT_EQ(error.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(error.exception.code, 5);
    EXPECT_EQ(error.exception.description, "Argument 2 is out of range.");
    EXPECT_EQ(error.exception.source, "Source");
    EXPECT_EQ(error.exception.helpContext, 11902u);
}

TEST_F(ACodec, CarriesCreationNameLookupAndRelease) {
    CWireRequest create;
    create.op = WireOp::createObject;
    create.progId = "ElemCore.Element";
    MessagePtr call;
    // The created object's id 3 is used as the target of the name lookup that follows.
    EXPECT_EQ(RoundTrip(create, call).progId, "ElemCore.Element");
    CWireReply created;
    created.result = Number(VT_DISPATCH, 3);
    EXPECT_EQ(RoundTrip(call.get(), WireOp::createObject, created).result.bits, 3u);

    CWireRequest lookup;
    lookup.op = WireOp::getIDsOfNames;
    lookup.object = 3;
    lookup.names = {u"Value", u"band"};
    const CWireRequest parsed = RoundTrip(lookup, call);
    EXPECT_EQ(parsed.names, lookup.names);
    CWireReply ids;
    // -1 marks the unknown second name; the ids still travel alongside the failing
    // DISP_E_UNKNOWNNAME result.
    ids.ids = {4, -1};
    ids.hr = DISP_E_UNKNOWNNAME;
    const CWireReply answer = RoundTrip(call.get(), WireOp::getIDsOfNames, ids);
    EXPECT_EQ(answer.hr, DISP_E_UNKNOWNNAME);
    EXPECT_EQ(answer.ids, ids.ids);

    CWireRequest release;
    release.op = WireOp::release;
    release.object = 3;
    release.count = 9;
    EXPECT_EQ(RoundTrip(release, call).count, 9u);
    // A release is sent without asking for a reply, so there is no answer to build for it.
    EXPECT_EQ(sd_bus_message_get_expect_reply(call.get()), 0) << "a release has no answer";
}

// What the peer would refuse to read is refused before it is sent.
TEST_F(ACodec, RefusesARequestOrAnAnswerAboveTheMessageLimit) {
    // kMaxMessageBytes / 2 + 1 UTF-16 units come to kMaxMessageBytes + 2 bytes in UTF-16.
    CWireValue longText = Text(std::u16string(sdbus_codec::kMaxMessageBytes / 2 + 1, u'x'));
    CWireValue bigArray;
    bigArray.vt = VT_ARRAY | VT_UI1;
    bigArray.bounds = {SAFEARRAYBOUND{ULONG(sdbus_codec::kMaxMessageBytes + 1), 0}};
    bigArray.raw.resize(sdbus_codec::kMaxMessageBytes + 1);
    CWireValue manyTexts;
    manyTexts.vt = VT_ARRAY | VT_BSTR;
    manyTexts.bounds = {SAFEARRAYBOUND{4, 0}};
    // Four texts of kMaxMessageBytes / 8 units each, kMaxMessageBytes / 2 units in all, so the
    // limit can only be passed by the items together, not by any single text.
    manyTexts.items.assign(4, Text(std::u16string(sdbus_codec::kMaxMessageBytes / 8, u'y')));
    CWireValue* const cases[] = {&longText, &bigArray, &manyTexts};
    for (CWireValue* value : cases) {
        SCOPED_TRACE(value->vt);
        CWireRequest request;
        request.op = WireOp::invoke;
        request.object = 1;
        // The value is moved into the request here and later moved on into the reply, so each case
        // is checked in both directions.
        request.args.push_back({std::move(*value), WireRef::none});
        MessagePtr message;
        EXPECT_EQ(sdbus_codec::BuildRequest(m_bus, request, message), -E2BIG);
        EXPECT_FALSE(message);

        CWireRequest small;
        small.op = WireOp::invoke;
        small.object = 1;
        MessagePtr call;
        // An invoke with no arguments is built and sealed only so that there is a call to answer.
        RoundTrip(small, call);
        CWireReply reply;
        reply.result = std::move(request.args[0].value);
        MessagePtr answer;
        EXPECT_EQ(sdbus_codec::BuildReply(call.get(), WireOp::invoke, reply, answer), -E2BIG);
        EXPECT_FALSE(answer);
    }
}

// Each row differs from a well-formed call in its object path, in its body signature, or in both.
TEST_F(ACodec, RefusesMessagesOfTheWrongForm) {
    struct Case {
        const char* member;
        const char* path;
        const char* signature;
    } cases[] = {
        {"Invoke", "/obj/1", "s"},
        {"Invoke", "/obj/x", ""},
        {"Invoke", "/", ""},
        {"Release", "/obj/1", "s"},
        {"CreateObject", "/obj/1", "s"},
        {"GetIDsOfNames", "/obj/1", "u"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.member) + " " + c.path + " " + c.signature);
        sd_bus_message* raw = nullptr;
        ASSERT_GE(sd_bus_message_new_method_call(m_bus, &raw, nullptr, c.path,
                                                 sdbus_codec::kInterface, c.member),
                  0);
        MessagePtr m(raw);
        // Only "s" and "u" add a body; an empty signature leaves the body empty.
        if (std::strcmp(c.signature, "s") == 0) {
            ASSERT_GE(sd_bus_message_append_basic(m.get(), 's', "text"), 0);
        } else if (std::strcmp(c.signature, "u") == 0) {
            const std::uint32_t one = 1;
            ASSERT_GE(sd_bus_message_append_basic(m.get(), 'u', &one), 0);
        }
        Seal(m.get());
        CWireRequest parsed;
        EXPECT_LT(sdbus_codec::ParseRequest(m.get(), parsed), 0);
    }
    // An answer of another form than its request asks for.
    CWireRequest lookup;
    lookup.op = WireOp::getIDsOfNames;
    lookup.object = 1;
    lookup.names = {u"Name"};
    MessagePtr call;
    RoundTrip(lookup, call);
    CWireReply created;
    created.result = Number(VT_DISPATCH, 3);
    MessagePtr answer;
    // Building accepts an answer of the createObject form to a getIDsOfNames call; the mismatch is
    // caught only when the answer is parsed as an invoke.
    ASSERT_EQ(sdbus_codec::BuildReply(call.get(), WireOp::createObject, created, answer), 0);
    Seal(answer.get());
    CWireReply parsed;
    EXPECT_LT(sdbus_codec::ParseReply(answer.get(), WireOp::invoke, parsed), 0);
}
