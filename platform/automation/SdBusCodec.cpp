// The D-Bus form of the transport's requests and replies (the protocol is
// described in SdBusTransport.h): building and parsing messages, with no
// connection logic, so that it can be tested without a process.
#include "platform/automation/SdBusCodec.h"

#include <systemd/sd-bus.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/automation/Marshal.h"
#include "platform/automation/OleAuto.h"

namespace sdbus_codec {

// Drops the one reference that each message held by a MessagePtr owns.
void MessageDeleter::operator()(sd_bus_message* m) const {
    sd_bus_message_unref(m);
}

namespace {
// Exception errors carry the EXCEPINFO fields, and Failed errors carry an HRESULT and argErr;
// ParseReply answers any other error name with -EPROTO.
constexpr const char* kErrorException = "org.trovchecker.Automation.Exception";
constexpr const char* kErrorFailed = "org.trovchecker.Automation.Failed";
// Caps how deeply arrays of variants may nest inside one another; AppendList and ReadList check
// it, so a deeply nested value cannot recurse without limit.
constexpr int kMaxDepth = 32;
// The most bounds ReadArray accepts for one array; a 33rd is -EBADMSG.
constexpr std::size_t kMaxDims = 32;

// ---------------------------------------------------------------------------
// Values. A list of values — the arguments of a call, or a result followed by
// the by-reference values — is three fields in a row, "au types, at bits, av
// others" (kept in a struct only inside an array of variants): for each
// value its VARTYPE (the kind of reference in the upper 16 bits) and the bit
// pattern of a number (0 for the others); strings, objects, decimals and
// arrays follow, in order, as variants of their natural form. So numbers
// travel as two flat arrays, which keeps the common call cheap, and the
// VARTYPE keeps what D-Bus cannot tell apart (VT_I4 from VT_INT, VT_R8 from
// VT_DATE, VT_BOOL from VT_I2).

bool IsScalar(VARTYPE vt) {
    // Scalars are values carried entirely in the types and bits arrays: empty, null and every
    // fixed-width number except VT_DECIMAL, whose 16 bytes do not fit the 64-bit bits slot.
    return vt == VT_EMPTY || vt == VT_NULL || (vt != VT_DECIMAL && AfxFixedValueSize(vt) != 0);
}

bool IsValueType(VARTYPE vt) {
    // An array type may carry only VT_ARRAY plus an element type the wire allows, so VT_BYREF or
    // any other flag makes it invalid.
    if (vt & VT_ARRAY)
        return !(vt & ~(VT_ARRAY | VT_TYPEMASK)) && wire::IsWireElementType(vt & VT_TYPEMASK);
    return IsScalar(vt) || vt == VT_BSTR || vt == VT_DISPATCH || vt == VT_UNKNOWN ||
           vt == VT_DECIMAL;
}

// The D-Bus type of one element of an array of `vt` (not VT_VARIANT).
const char* ElementSignature(VARTYPE vt) {
    switch (vt) {
    case VT_I1:
    case VT_UI1:
        return "y";
    // VT_BOOL travels as its signed 16-bit value, so VARIANT_TRUE (-1) keeps its bit pattern.
    case VT_I2:
    case VT_BOOL:
        return "n";
    case VT_UI2:
        return "q";
    case VT_I4:
    case VT_INT:
    case VT_ERROR:
        return "i";
    case VT_UI4:
    case VT_UINT:
    case VT_R4: // its bit pattern: exact, NaN payloads included
        return "u";
    case VT_I8:
    case VT_CY:
        return "x";
    case VT_UI8:
        return "t";
    case VT_R8:
    case VT_DATE:
        return "d";
    case VT_BSTR:
        return "aq"; // UTF-16 units as they are: 0 units and lone surrogates included
    case VT_DISPATCH:
    case VT_UNKNOWN:
        return "o";
    case VT_DECIMAL:
        // The fields are wReserved, scale, sign, Hi32 and Lo64, in the order AppendDecimal writes
        // them.
        return "(qyyut)";
    default:
        return nullptr;
    }
}

// The form of a value that travels as a variant.
std::string OtherSignature(VARTYPE vt) {
    // An array is a struct of its bounds, "a(iu)", followed by its elements. Variant elements form
    // a nested value list; any other element type is an array of that type's signature. For
    // example, VT_ARRAY|VT_I4 gives "(a(iu)ai)" and VT_ARRAY|VT_BSTR gives "(a(iu)aaq)".
    if (vt & VT_ARRAY) {
        const VARTYPE element = vt & VT_TYPEMASK;
        if (element == VT_VARIANT)
            return "(a(iu)auatav)";
        return std::string("(a(iu)a") + ElementSignature(element) + ")";
    }
    return ElementSignature(vt);
}

std::string ObjectPath(std::uint64_t id) {
    // Id 0 is the root path, where CreateObject goes; any other id becomes kObjectPrefix, a slash
    // and its decimal digits, so 42 gives the prefix plus "/42".
    if (!id)
        return kRootPath;
    char buffer[32];
    // 32 bytes hold the 20 digits of the largest 64-bit id.
    auto end = std::to_chars(buffer, buffer + sizeof buffer, id).ptr;
    return std::string(kObjectPrefix) + "/" + std::string(buffer, end);
}

bool ParseObjectPath(const char* path, std::uint64_t& id) {
    if (!path)
        return false;
    if (std::strcmp(path, kRootPath) == 0) {
        id = 0;
        return true;
    }
    const std::size_t prefix = std::strlen(kObjectPrefix);
    if (std::strncmp(path, kObjectPrefix, prefix) != 0 || path[prefix] != '/')
        return false;
    const char* first = path + prefix + 1;
    const char* last = first + std::strlen(first);
    auto [end, ec] = std::from_chars(first, last, id);
    // The whole remainder must parse as digits. Empty text, trailing characters and values that
    // overflow are rejected, and so is "/0", because id 0 is only ever written as the root path.
    return ec == std::errc() && end == last && end != first && id != 0;
}

// ---------------------------------------------------------------------------
// Writing.

template <class At> int AppendList(sd_bus_message* m, std::size_t n, At at, int depth);

int AppendText(sd_bus_message* m, const std::u16string& text) {
    // The length is given in bytes, and the UTF-16 units go out as a raw uint16 array, so embedded
    // zero units survive.
    return sd_bus_message_append_array(m, 'q', text.data(), text.size() * sizeof(char16_t));
}

int AppendObject(sd_bus_message* m, std::uint64_t id) {
    return sd_bus_message_append_basic(m, 'o', ObjectPath(id).c_str());
}

int AppendDecimal(sd_bus_message* m, const DECIMAL& d) {
    // Lo64 is widened explicitly because the variadic append reads a 't' argument as 64 bits.
    return sd_bus_message_append(m, "(qyyut)", d.wReserved, d.scale, d.sign, d.Hi32,
                                 std::uint64_t(d.Lo64));
}

int AppendArray(sd_bus_message* m, const CWireValue& v, int depth) {
    const VARTYPE element = v.vt & VT_TYPEMASK;
    const std::string form = OtherSignature(v.vt);
    // OtherSignature returns "(...)", but opening an 'r' container takes only the contents, so the
    // outer parentheses are dropped: "(a(iu)ai)" becomes "a(iu)ai".
    int r = sd_bus_message_open_container(m, 'r', form.substr(1, form.size() - 2).c_str());
    if (r < 0 || (r = sd_bus_message_open_container(m, 'a', "(iu)")) < 0)
        return r;
    for (const SAFEARRAYBOUND& b : v.bounds)
        if ((r = sd_bus_message_append(m, "(iu)", b.lLbound, b.cElements)) < 0)
            return r;
    if ((r = sd_bus_message_close_container(m)) < 0)
        return r;
    // There are three element forms: variants become a nested list one level deeper, fixed-width
    // numbers go out as their packed bytes in a single call, and decimals, strings and objects are
    // written one by one.
    if (element == VT_VARIANT) {
        r = AppendList(
            m, v.items.size(), [&](std::size_t i) { return std::pair(&v.items[i], WireRef::none); },
            depth + 1);
    } else if (element != VT_DECIMAL && AfxFixedValueSize(element)) {
        // raw holds the packed element bytes and the call takes their length in bytes; every
        // fixed-width type has a one-letter signature, so its first character is the whole type.
        r = sd_bus_message_append_array(m, ElementSignature(element)[0], v.raw.data(),
                                        v.raw.size());
    } else {
        if ((r = sd_bus_message_open_container(m, 'a', ElementSignature(element))) < 0)
            return r;
        if (element == VT_DECIMAL) {
            // Decimals are packed in raw as whole DECIMAL structs; a trailing partial chunk is not
            // sent.
            for (std::size_t i = 0; r >= 0 && i + sizeof(DECIMAL) <= v.raw.size();
                 i += sizeof(DECIMAL)) {
                DECIMAL d;
                std::memcpy(&d, v.raw.data() + i, sizeof d);
                r = AppendDecimal(m, d);
            }
        } else {
            // Strings and objects come from items: the text for BSTR, and bits as the object id
            // for interfaces.
            for (std::size_t i = 0; r >= 0 && i < v.items.size(); ++i)
                r = element == VT_BSTR ? AppendText(m, v.items[i].text)
                                       : AppendObject(m, v.items[i].bits);
        }
        if (r >= 0)
            r = sd_bus_message_close_container(m);
    }
    if (r < 0)
        return r;
    return sd_bus_message_close_container(m);
}

// Writes the body of one non-scalar value into the variant container that AppendList opened with
// the matching OtherSignature.
int AppendOther(sd_bus_message* m, const CWireValue& v, int depth) {
    if (v.vt & VT_ARRAY)
        return AppendArray(m, v, depth);
    switch (v.vt) {
    case VT_BSTR:
        return AppendText(m, v.text);
    case VT_DISPATCH:
    case VT_UNKNOWN:
        return AppendObject(m, v.bits);
    case VT_DECIMAL:
        return AppendDecimal(m, v.decimal);
    default:
        return -EINVAL;
    }
}

// Appends the list of `n` values that at(i) gives as (value pointer, reference kind).
template <class At> int AppendList(sd_bus_message* m, std::size_t n, At at, int depth) {
    if (depth > kMaxDepth)
        return -EINVAL;
    std::vector<std::uint32_t> types(n);
    std::vector<std::uint64_t> bits(n);
    for (std::size_t i = 0; i < n; ++i) {
        auto [v, ref] = at(i);
        // Every value is validated in this first pass, before this list writes anything to the
        // message.
        if (!IsValueType(v->vt))
            return -EINVAL;
        // The VARTYPE goes in the low 16 bits and the reference kind in the high ones, so VT_I4
        // (3) with kind k becomes 3 | k << 16.
        types[i] = v->vt | (std::uint32_t(ref) << 16);
        // Strings, objects, decimals and arrays get 0 here because their content goes into the
        // variants; empty and null carry no payload.
        bits[i] = IsScalar(v->vt) && v->vt != VT_EMPTY && v->vt != VT_NULL ? v->bits : 0;
    }
    int r = sd_bus_message_append_array(m, 'u', types.data(), n * sizeof(std::uint32_t));
    if (r >= 0)
        r = sd_bus_message_append_array(m, 't', bits.data(), n * sizeof(std::uint64_t));
    if (r >= 0)
        r = sd_bus_message_open_container(m, 'a', "v");
    // The second pass runs in the same order, because the reader pairs the variants with the
    // non-scalar entries by position.
    for (std::size_t i = 0; r >= 0 && i < n; ++i) {
        const CWireValue* v = at(i).first;
        if (IsScalar(v->vt))
            continue;
        r = sd_bus_message_open_container(m, 'v', OtherSignature(v->vt).c_str());
        if (r >= 0)
            r = AppendOther(m, *v, depth);
        if (r >= 0)
            r = sd_bus_message_close_container(m);
    }
    // On error the "av" container is left open; the caller then drops the whole message.
    return r < 0 ? r : sd_bus_message_close_container(m);
}

// ---------------------------------------------------------------------------
// Reading. Every reader checks what arrives against the type it claims.

int ReadList(sd_bus_message* m, std::vector<CWireValue>& values, std::vector<WireRef>* refs,
             int depth);

int ReadText(sd_bus_message* m, std::u16string& text) {
    const void* data = nullptr;
    std::size_t size = 0;
    // The data points into the message, so it is copied out, and size / 2 gives the number of
    // UTF-16 units.
    int r = sd_bus_message_read_array(m, 'q', &data, &size);
    if (r < 0)
        return r;
    text.assign(static_cast<const char16_t*>(data), size / sizeof(char16_t));
    return 1;
}

int ReadObject(sd_bus_message* m, std::uint64_t& id) {
    const char* path = nullptr;
    int r = sd_bus_message_read_basic(m, 'o', &path);
    if (r < 0)
        return r;
    // A path that is not a valid object path becomes -EBADMSG.
    return ParseObjectPath(path, id) ? 1 : -EBADMSG;
}

// 0 at the end of an enclosing array.
int ReadDecimal(sd_bus_message* m, DECIMAL& d) {
    // A return of 0 means there is no struct left at the end of an enclosing array, which ends the
    // caller's loop; ReadOther treats 0 as an error for a lone decimal.
    int r = sd_bus_message_enter_container(m, 'r', "qyyut");
    if (r <= 0)
        return r;
    std::uint64_t low = 0;
    if ((r = sd_bus_message_read(m, "qyyut", &d.wReserved, &d.scale, &d.sign, &d.Hi32, &low)) < 0)
        return r;
    d.Lo64 = low;
    if ((r = sd_bus_message_exit_container(m)) < 0)
        return r;
    return 1;
}

int ReadArray(sd_bus_message* m, VARTYPE vt, CWireValue& out, int depth) {
    const VARTYPE element = vt & VT_TYPEMASK;
    const std::string form = OtherSignature(vt);
    // Entering with the exact signature makes a variant of any other shape fail here.
    int r = sd_bus_message_enter_container(m, 'r', form.substr(1, form.size() - 2).c_str());
    if (r <= 0)
        return r < 0 ? r : -EBADMSG;
    if ((r = sd_bus_message_enter_container(m, 'a', "(iu)")) <= 0)
        return r < 0 ? r : -EBADMSG;
    // Reads bound pairs until entering returns 0 at the end of the bounds array.
    while ((r = sd_bus_message_enter_container(m, 'r', "iu")) > 0) {
        std::int32_t lower = 0;
        std::uint32_t count = 0;
        if ((r = sd_bus_message_read_basic(m, 'i', &lower)) < 0 ||
            (r = sd_bus_message_read_basic(m, 'u', &count)) < 0 ||
            (r = sd_bus_message_exit_container(m)) < 0)
            return r;
        if (out.bounds.size() == kMaxDims)
            return -EBADMSG;
        out.bounds.push_back(SAFEARRAYBOUND{count, lower});
    }
    if (r < 0 || (r = sd_bus_message_exit_container(m)) < 0)
        return r;
    if (element == VT_VARIANT) {
        if ((r = ReadList(m, out.items, nullptr, depth + 1)) < 0)
            return r;
    } else if (element != VT_DECIMAL && AfxFixedValueSize(element)) {
        const void* data = nullptr;
        std::size_t size = 0;
        if ((r = sd_bus_message_read_array(m, ElementSignature(element)[0], &data, &size)) < 0)
            return r;
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        // The packed element bytes are copied as they came, size being counted in bytes.
        out.raw.assign(bytes, bytes + size);
    } else {
        if ((r = sd_bus_message_enter_container(m, 'a', ElementSignature(element))) <= 0)
            return r < 0 ? r : -EBADMSG;
        for (;;) {
            if (element == VT_DECIMAL) {
                DECIMAL d{};
                // The loop ends when ReadDecimal returns 0 at the end of the array, or on an
                // error.
                if ((r = ReadDecimal(m, d)) <= 0)
                    break;
                const auto* bytes = reinterpret_cast<const std::uint8_t*>(&d);
                out.raw.insert(out.raw.end(), bytes, bytes + sizeof d);
                continue;
            }
            // A non-zero result means either the end of the array (1) or an error (negative); both
            // stop the loop, and only the error is returned below.
            if ((r = sd_bus_message_at_end(m, false)) != 0)
                break;
            CWireValue& item = out.items.emplace_back();
            // Each item records its element type so that later conversion knows whether it holds
            // text or an object id.
            item.vt = element;
            r = element == VT_BSTR ? ReadText(m, item.text) : ReadObject(m, item.bits);
            if (r < 0)
                break;
        }
        if (r < 0 || (r = sd_bus_message_exit_container(m)) < 0)
            return r;
    }
    // Leaves the array's outer struct.
    return sd_bus_message_exit_container(m);
}

int ReadOther(sd_bus_message* m, VARTYPE vt, CWireValue& out, int depth) {
    if (vt & VT_ARRAY)
        return ReadArray(m, vt, out, depth);
    switch (vt) {
    case VT_BSTR:
        return ReadText(m, out.text);
    case VT_DISPATCH:
    case VT_UNKNOWN:
        return ReadObject(m, out.bits);
    case VT_DECIMAL: {
        int r = ReadDecimal(m, out.decimal);
        // A standalone decimal must be present, so 0 (nothing there) becomes -EBADMSG.
        return r == 0 ? -EBADMSG : r;
    }
    default:
        return -EBADMSG;
    }
}

// Reads a list of values; `refs` receives their reference kinds, and when
// it is null every value must be passed by value.
int ReadList(sd_bus_message* m, std::vector<CWireValue>& values, std::vector<WireRef>* refs,
             int depth) {
    if (depth > kMaxDepth)
        return -EBADMSG;
    int r;
    const void* typesData = nullptr;
    const void* bitsData = nullptr;
    std::size_t typesSize = 0, bitsSize = 0;
    if ((r = sd_bus_message_read_array(m, 'u', &typesData, &typesSize)) < 0 ||
        (r = sd_bus_message_read_array(m, 't', &bitsData, &bitsSize)) < 0)
        return r;
    // The value count comes from the types array, and the bits array must have the same count: 3
    // types need 24 bytes of bits.
    const std::size_t n = typesSize / sizeof(std::uint32_t);
    if (bitsSize / sizeof(std::uint64_t) != n)
        return -EBADMSG;
    if ((r = sd_bus_message_enter_container(m, 'a', "v")) <= 0)
        return r < 0 ? r : -EBADMSG;
    values.resize(n);
    if (refs)
        refs->resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t type;
        std::uint64_t bits;
        std::memcpy(&type, static_cast<const std::uint8_t*>(typesData) + i * sizeof type,
                    sizeof type);
        std::memcpy(&bits, static_cast<const std::uint8_t*>(bitsData) + i * sizeof bits,
                    sizeof bits);
        const auto vt = static_cast<VARTYPE>(type & 0xFFFF);
        const std::uint32_t ref = type >> 16;
        // The type must be allowed, the reference kind may be no higher than WireRef::variant, and
        // no reference kind is allowed in lists read without refs (nested arrays and replies).
        if (!IsValueType(vt) || ref > std::uint32_t(WireRef::variant) || (!refs && ref))
            return -EBADMSG;
        if (refs)
            (*refs)[i] = static_cast<WireRef>(ref);
        CWireValue& v = values[i];
        v.vt = vt;
        if (IsScalar(vt)) {
            // A number's bits must fit its type: what does not is not ours.
            const std::size_t width = AfxFixedValueSize(vt);
            // VT_I2 has width 2, so bits 0x1FFFF are rejected and 0xFFFF accepted; VT_EMPTY and
            // VT_NULL have width 0, so their bits must be 0. The width < 8 test avoids shifting a
            // 64-bit value by 64.
            if (width < sizeof bits && (bits >> (8 * width)) != 0)
                return -EBADMSG;
            v.bits = bits;
            continue;
        }
        // Each non-scalar takes the next variant, whose signature must match the declared type;
        // fewer variants than non-scalars make entering return 0, which becomes -EBADMSG.
        if ((r = sd_bus_message_enter_container(m, 'v', OtherSignature(vt).c_str())) <= 0)
            return r < 0 ? r : -EBADMSG;
        if ((r = ReadOther(m, vt, v, depth)) < 0 || (r = sd_bus_message_exit_container(m)) < 0)
            return r;
    }
    if (sd_bus_message_at_end(m, false) <= 0)
        return -EBADMSG; // more variants than values
    return sd_bus_message_exit_container(m);
}

int ReadIds(sd_bus_message* m, std::vector<DISPID>& ids) {
    const void* data = nullptr;
    std::size_t size = 0;
    int r = sd_bus_message_read_array(m, 'i', &data, &size);
    if (r < 0)
        return r;
    const auto* first = static_cast<const DISPID*>(data);
    // The byte length divided by the DISPID size gives the number of ids.
    ids.assign(first, first + size / sizeof(DISPID));
    return 1;
}

// These member names are the ones ParseRequest matches.
const char* MemberOf(WireOp op) {
    switch (op) {
    case WireOp::createObject:
        return "CreateObject";
    case WireOp::getIDsOfNames:
        return "GetIDsOfNames";
    case WireOp::invoke:
        return "Invoke";
    case WireOp::release:
        return "Release";
    }
    return "";
}

// An upper bound of the bytes `v` takes in a message.
std::uint64_t EncodedBytes(const CWireValue& v) {
    // An upper bound rather than an exact size: a fixed allowance per value plus per-unit,
    // per-byte and per-bound amounts, recursing into nested items.
    std::uint64_t n = 64 + 2 * std::uint64_t(v.text.size()) + 2 * std::uint64_t(v.raw.size()) +
                      16 * std::uint64_t(v.bounds.size());
    for (const CWireValue& item : v.items)
        n += EncodedBytes(item);
    return n;
}

} // namespace

// Lets BuildRequest refuse a request above kMaxMessageBytes with -E2BIG before any message is
// built.
std::uint64_t RequestBytes(const CWireRequest& request) {
    std::uint64_t n = 256 + request.progId.GetLength() + 4 * std::uint64_t(request.named.size());
    for (const std::u16string& name : request.names)
        n += 8 + 2 * std::uint64_t(name.size());
    for (const CWireArg& arg : request.args)
        n += EncodedBytes(arg.value);
    return n;
}

// The same estimate for replies, which BuildReply checks against kMaxMessageBytes.
std::uint64_t ReplyBytes(const CWireReply& reply) {
    const CWireException& e = reply.exception;
    std::uint64_t n = 256 + EncodedBytes(reply.result) + 4 * std::uint64_t(reply.ids.size()) +
                      e.description.GetLength() + e.source.GetLength() + e.helpFile.GetLength();
    for (const CWireValue& v : reply.outs)
        n += EncodedBytes(v);
    return n;
}

// ---------------------------------------------------------------------------
// Requests.

int BuildRequest(sd_bus* bus, const CWireRequest& request, MessagePtr& out) {
    if (RequestBytes(request) > kMaxMessageBytes)
        return -E2BIG;
    sd_bus_message* raw = nullptr;
    // CreateObject goes to the root path; every other operation addresses the target object's
    // path.
    const std::string path =
        request.op == WireOp::createObject ? std::string(kRootPath) : ObjectPath(request.object);
    int r = sd_bus_message_new_method_call(bus, &raw, nullptr, path.c_str(), kInterface,
                                           MemberOf(request.op));
    if (r < 0)
        return r;
    MessagePtr m(raw);
    switch (request.op) {
    case WireOp::createObject:
        r = sd_bus_message_append_basic(m.get(), 's', request.progId.GetString());
        break;
    case WireOp::getIDsOfNames:
        // The names go as an array of UTF-16 arrays, each one written raw by AppendText.
        r = sd_bus_message_open_container(m.get(), 'a', "aq");
        for (std::size_t i = 0; r >= 0 && i < request.names.size(); ++i)
            r = AppendText(m.get(), request.names[i]);
        if (r >= 0)
            r = sd_bus_message_close_container(m.get());
        if (r >= 0)
            r = sd_bus_message_append_basic(m.get(), 'u', &request.lcid);
        break;
    case WireOp::invoke: {
        // One field at a time: a format string costs more than the fields.
        const int wantResult = request.wantResult;
        r = sd_bus_message_append_basic(m.get(), 'i', &request.member);
        if (r >= 0)
            r = sd_bus_message_append_basic(m.get(), 'q', &request.flags);
        if (r >= 0)
            r = sd_bus_message_append_basic(m.get(), 'u', &request.lcid);
        if (r >= 0)
            r = sd_bus_message_append_basic(m.get(), 'b', &wantResult);
        if (r >= 0)
            r = sd_bus_message_append_array(m.get(), 'i', request.named.data(),
                                            request.named.size() * sizeof(DISPID));
        if (r >= 0)
            r = AppendList(
                m.get(), request.args.size(),
                [&](std::size_t i) {
                    return std::pair(&request.args[i].value, request.args[i].ref);
                },
                0);
        break;
    }
    case WireOp::release:
        r = sd_bus_message_append_basic(m.get(), 'u', &request.count);
        if (r >= 0)
            r = sd_bus_message_set_expect_reply(m.get(), 0);
        break;
    }
    if (r < 0)
        return r;
    // out is replaced only on success; on error m frees the partial message.
    out = std::move(m);
    return 0;
}

// The member name picks the operation, and the body signature is checked exactly before reading,
// so the reads below can assume the layout. An unknown member gives -EOPNOTSUPP.
int ParseRequest(sd_bus_message* m, CWireRequest& request) {
    const char* member = sd_bus_message_get_member(m);
    const char* path = sd_bus_message_get_path(m);
    if (!member || !path)
        return -EBADMSG;
    if (std::strcmp(member, "CreateObject") == 0) {
        request.op = WireOp::createObject;
        if (std::strcmp(path, kRootPath) != 0 || !sd_bus_message_has_signature(m, "s"))
            return -EBADMSG;
        const char* progId = nullptr;
        int r = sd_bus_message_read_basic(m, 's', &progId);
        if (r < 0)
            return r;
        request.progId = progId;
        return 0;
    }
    // Every other operation needs an object path with a non-zero id; the root path parses to 0 and
    // is refused here.
    if (!ParseObjectPath(path, request.object) || request.object == 0)
        return -EBADMSG;
    if (std::strcmp(member, "Release") == 0) {
        request.op = WireOp::release;
        if (!sd_bus_message_has_signature(m, "u"))
            return -EBADMSG;
        // This returns read_basic's own result, which is positive on success, so callers must
        // treat any value >= 0 as success.
        return sd_bus_message_read_basic(m, 'u', &request.count);
    }
    if (std::strcmp(member, "GetIDsOfNames") == 0) {
        request.op = WireOp::getIDsOfNames;
        if (!sd_bus_message_has_signature(m, "aaqu"))
            return -EBADMSG;
        int r = sd_bus_message_enter_container(m, 'a', "aq");
        if (r <= 0)
            return r < 0 ? r : -EBADMSG;
        // Reads names until sd_bus_message_at_end reports the end of the array (1) or an error.
        while ((r = sd_bus_message_at_end(m, false)) == 0)
            if ((r = ReadText(m, request.names.emplace_back())) < 0)
                return r;
        if (r < 0 || (r = sd_bus_message_exit_container(m)) < 0)
            return r;
        return sd_bus_message_read_basic(m, 'u', &request.lcid);
    }
    if (std::strcmp(member, "Invoke") != 0)
        return -EOPNOTSUPP;
    request.op = WireOp::invoke;
    // This is the layout BuildRequest writes: member, flags, lcid, wantResult, the named DISPIDs,
    // then the value list.
    if (!sd_bus_message_has_signature(m, "iqubaiauatav"))
        return -EBADMSG;
    int wantResult = 0;
    int r;
    if ((r = sd_bus_message_read_basic(m, 'i', &request.member)) < 0 ||
        (r = sd_bus_message_read_basic(m, 'q', &request.flags)) < 0 ||
        (r = sd_bus_message_read_basic(m, 'u', &request.lcid)) < 0 ||
        (r = sd_bus_message_read_basic(m, 'b', &wantResult)) < 0)
        return r;
    request.wantResult = wantResult != 0;
    if ((r = ReadIds(m, request.named)) < 0)
        return r;
    std::vector<CWireValue> values;
    std::vector<WireRef> refs;
    // refs is passed, so arguments may carry reference kinds.
    if ((r = ReadList(m, values, &refs, 0)) < 0)
        return r;
    request.args.resize(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        request.args[i].value = std::move(values[i]);
        request.args[i].ref = refs[i];
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Replies.

int BuildReply(sd_bus_message* call, WireOp op, const CWireReply& reply, MessagePtr& out) {
    // out is cleared first, so a null out means no reply is sent.
    out.reset();
    if (op == WireOp::release)
        return 0;
    if (ReplyBytes(reply) > kMaxMessageBytes)
        return -E2BIG;
    sd_bus_message* raw = nullptr;
    int r;
    // DISP_E_EXCEPTION becomes an Exception error. sd-bus places the error's message, the
    // description, first in the body and "qissu" follows it, which is why ParseReply expects
    // "sqissu".
    if (reply.hr == DISP_E_EXCEPTION) {
        const CWireException& e = reply.exception;
        sd_bus_error error = SD_BUS_ERROR_MAKE_CONST(kErrorException, e.description.GetString());
        r = sd_bus_message_new_method_error(call, &raw, &error);
        if (r < 0)
            return r;
        MessagePtr m(raw);
        r = sd_bus_message_append(m.get(), "qissu", e.code, e.scode, e.source.GetString(),
                                  e.helpFile.GetString(), e.helpContext);
        if (r >= 0)
            out = std::move(m);
        return r < 0 ? r : 0;
    }
    // Other failures become a Failed error carrying hr and argErr. GetIDsOfNames is excluded
    // because its HRESULT travels in a normal return alongside the ids.
    if (FAILED(reply.hr) && op != WireOp::getIDsOfNames) {
        CString text = reply.exception.description;
        if (text.IsEmpty())
            text.Format("automation error 0x%08X", unsigned(reply.hr));
        sd_bus_error error = SD_BUS_ERROR_MAKE_CONST(kErrorFailed, text.GetString());
        r = sd_bus_message_new_method_error(call, &raw, &error);
        if (r < 0)
            return r;
        MessagePtr m(raw);
        r = sd_bus_message_append(m.get(), "iu", reply.hr, reply.argErr);
        if (r >= 0)
            out = std::move(m);
        return r < 0 ? r : 0;
    }
    r = sd_bus_message_new_method_return(call, &raw);
    if (r < 0)
        return r;
    MessagePtr m(raw);
    switch (op) {
    case WireOp::createObject:
        // The new object's id travels in result.bits.
        r = AppendObject(m.get(), reply.result.bits);
        break;
    case WireOp::getIDsOfNames:
        r = sd_bus_message_append_basic(m.get(), 'i', &reply.hr);
        if (r >= 0)
            r = sd_bus_message_append_array(m.get(), 'i', reply.ids.data(),
                                            reply.ids.size() * sizeof(DISPID));
        break;
    case WireOp::invoke:
        r = sd_bus_message_append_basic(m.get(), 'i', &reply.hr);
        if (r >= 0)
            r = AppendList(
                m.get(), 1 + reply.outs.size(),
                [&](std::size_t i) {
                    return std::pair(i ? &reply.outs[i - 1] : &reply.result, WireRef::none);
                },
                0);
        break;
    case WireOp::release:
        return 0;
    }
    if (r < 0)
        return r;
    out = std::move(m);
    return 0;
}

int ParseReply(sd_bus_message* m, WireOp op, CWireReply& reply) {
    // Only the two known error names with their exact signatures are accepted; any other name or
    // shape is -EPROTO.
    if (sd_bus_message_is_method_error(m, nullptr)) {
        const sd_bus_error* error = sd_bus_message_get_error(m);
        const char* name = error && error->name ? error->name : "";
        const char* text = nullptr;
        if (std::strcmp(name, kErrorException) == 0 && sd_bus_message_has_signature(m, "sqissu")) {
            const char* source = nullptr;
            const char* helpFile = nullptr;
            CWireException& e = reply.exception;
            int r = sd_bus_message_read(m, "sqissu", &text, &e.code, &e.scode, &source, &helpFile,
                                        &e.helpContext);
            if (r < 0)
                return r;
            reply.hr = DISP_E_EXCEPTION;
            e.description = text;
            e.source = source;
            e.helpFile = helpFile;
            return 0;
        }
        if (std::strcmp(name, kErrorFailed) == 0 && sd_bus_message_has_signature(m, "siu")) {
            int r = sd_bus_message_read(m, "siu", &text, &reply.hr, &reply.argErr);
            if (r < 0)
                return r;
            // A Failed error that carries a success code is malformed.
            return SUCCEEDED(reply.hr) ? -EBADMSG : 0;
        }
        return -EPROTO;
    }
    switch (op) {
    case WireOp::createObject:
        if (!sd_bus_message_has_signature(m, "o"))
            return -EBADMSG;
        reply.result.vt = VT_DISPATCH;
        return ReadObject(m, reply.result.bits);
    case WireOp::getIDsOfNames: {
        if (!sd_bus_message_has_signature(m, "iai"))
            return -EBADMSG;
        // Here the HRESULT may be a failure; the ids arrive with it either way.
        int r = sd_bus_message_read_basic(m, 'i', &reply.hr);
        return r < 0 ? r : ReadIds(m, reply.ids);
    }
    case WireOp::invoke: {
        if (!sd_bus_message_has_signature(m, "iauatav"))
            return -EBADMSG;
        int r = sd_bus_message_read_basic(m, 'i', &reply.hr);
        if (r < 0)
            return r;
        if (FAILED(reply.hr))
            return -EBADMSG; // failures come as errors
        std::vector<CWireValue> values;
        if ((r = ReadList(m, values, nullptr, 0)) < 0)
            return r;
        // A reply must hold at least the result value.
        if (values.empty())
            return -EBADMSG;
        reply.result = std::move(values.front());
        // The values after the result become the by-reference outputs, in order.
        reply.outs.assign(std::make_move_iterator(values.begin() + 1),
                          std::make_move_iterator(values.end()));
        return 0;
    }
    case WireOp::release:
        break;
    }
    return -EBADMSG;
}

} // namespace sdbus_codec
