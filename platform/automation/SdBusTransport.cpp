// D-Bus peer to peer with sd-bus: the codec of requests and replies, the
// client channel and the server loop.
#include "platform/automation/SdBusTransport.h"

#include <systemd/sd-bus.h>
#include <systemd/sd-id128.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/automation/Marshal.h"
#include "platform/automation/OleAuto.h"
#include "platform/automation/SpinWait.h"

namespace {

constexpr const char* kInterface = "org.trovchecker.Automation";
constexpr const char* kErrorException = "org.trovchecker.Automation.Exception";
constexpr const char* kErrorFailed = "org.trovchecker.Automation.Failed";
constexpr const char* kRootPath = "/";
constexpr const char* kObjectPrefix = "/obj";
constexpr int kMaxDepth = 32;
constexpr std::size_t kMaxDims = 32;
constexpr std::uint64_t kDefaultTimeoutUs = 600ull * 1'000'000;

std::atomic<std::uint64_t> g_timeoutUs{0};

struct MessageDeleter {
    void operator()(sd_bus_message* m) const { sd_bus_message_unref(m); }
};
using MessagePtr = std::unique_ptr<sd_bus_message, MessageDeleter>;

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
    return vt == VT_EMPTY || vt == VT_NULL || (vt != VT_DECIMAL && AfxFixedValueSize(vt) != 0);
}

bool IsValueType(VARTYPE vt) {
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
        return "(qyyut)";
    default:
        return nullptr;
    }
}

// The form of a value that travels as a variant.
std::string OtherSignature(VARTYPE vt) {
    if (vt & VT_ARRAY) {
        const VARTYPE element = vt & VT_TYPEMASK;
        if (element == VT_VARIANT)
            return "(a(iu)auatav)";
        return std::string("(a(iu)a") + ElementSignature(element) + ")";
    }
    return ElementSignature(vt);
}

std::string ObjectPath(std::uint64_t id) {
    if (!id)
        return kRootPath;
    char buffer[32];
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
    return ec == std::errc() && end == last && end != first && id != 0;
}

// ---------------------------------------------------------------------------
// Writing.

template <class At> int AppendList(sd_bus_message* m, std::size_t n, At at, int depth);

int AppendText(sd_bus_message* m, const std::u16string& text) {
    return sd_bus_message_append_array(m, 'q', text.data(), text.size() * sizeof(char16_t));
}

int AppendObject(sd_bus_message* m, std::uint64_t id) {
    return sd_bus_message_append_basic(m, 'o', ObjectPath(id).c_str());
}

int AppendDecimal(sd_bus_message* m, const DECIMAL& d) {
    return sd_bus_message_append(m, "(qyyut)", d.wReserved, d.scale, d.sign, d.Hi32,
                                 std::uint64_t(d.Lo64));
}

int AppendArray(sd_bus_message* m, const CWireValue& v, int depth) {
    const VARTYPE element = v.vt & VT_TYPEMASK;
    const std::string form = OtherSignature(v.vt);
    int r = sd_bus_message_open_container(m, 'r', form.substr(1, form.size() - 2).c_str());
    if (r < 0 || (r = sd_bus_message_open_container(m, 'a', "(iu)")) < 0)
        return r;
    for (const SAFEARRAYBOUND& b : v.bounds)
        if ((r = sd_bus_message_append(m, "(iu)", b.lLbound, b.cElements)) < 0)
            return r;
    if ((r = sd_bus_message_close_container(m)) < 0)
        return r;
    if (element == VT_VARIANT) {
        r = AppendList(
            m, v.items.size(), [&](std::size_t i) { return std::pair(&v.items[i], WireRef::none); },
            depth + 1);
    } else if (element != VT_DECIMAL && AfxFixedValueSize(element)) {
        r = sd_bus_message_append_array(m, ElementSignature(element)[0], v.raw.data(),
                                        v.raw.size());
    } else {
        if ((r = sd_bus_message_open_container(m, 'a', ElementSignature(element))) < 0)
            return r;
        if (element == VT_DECIMAL) {
            for (std::size_t i = 0; r >= 0 && i + sizeof(DECIMAL) <= v.raw.size();
                 i += sizeof(DECIMAL)) {
                DECIMAL d;
                std::memcpy(&d, v.raw.data() + i, sizeof d);
                r = AppendDecimal(m, d);
            }
        } else {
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
        if (!IsValueType(v->vt))
            return -EINVAL;
        types[i] = v->vt | (std::uint32_t(ref) << 16);
        bits[i] = IsScalar(v->vt) && v->vt != VT_EMPTY && v->vt != VT_NULL ? v->bits : 0;
    }
    int r = sd_bus_message_append_array(m, 'u', types.data(), n * sizeof(std::uint32_t));
    if (r >= 0)
        r = sd_bus_message_append_array(m, 't', bits.data(), n * sizeof(std::uint64_t));
    if (r >= 0)
        r = sd_bus_message_open_container(m, 'a', "v");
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
    return r < 0 ? r : sd_bus_message_close_container(m);
}

// ---------------------------------------------------------------------------
// Reading. Every reader checks what arrives against the type it claims.

int ReadList(sd_bus_message* m, std::vector<CWireValue>& values, std::vector<WireRef>* refs,
             int depth);

int ReadText(sd_bus_message* m, std::u16string& text) {
    const void* data = nullptr;
    std::size_t size = 0;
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
    return ParseObjectPath(path, id) ? 1 : -EBADMSG;
}

// 0 at the end of an enclosing array.
int ReadDecimal(sd_bus_message* m, DECIMAL& d) {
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
    int r = sd_bus_message_enter_container(m, 'r', form.substr(1, form.size() - 2).c_str());
    if (r <= 0)
        return r < 0 ? r : -EBADMSG;
    if ((r = sd_bus_message_enter_container(m, 'a', "(iu)")) <= 0)
        return r < 0 ? r : -EBADMSG;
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
        out.raw.assign(bytes, bytes + size);
    } else {
        if ((r = sd_bus_message_enter_container(m, 'a', ElementSignature(element))) <= 0)
            return r < 0 ? r : -EBADMSG;
        for (;;) {
            if (element == VT_DECIMAL) {
                DECIMAL d{};
                if ((r = ReadDecimal(m, d)) <= 0)
                    break;
                const auto* bytes = reinterpret_cast<const std::uint8_t*>(&d);
                out.raw.insert(out.raw.end(), bytes, bytes + sizeof d);
                continue;
            }
            if ((r = sd_bus_message_at_end(m, false)) != 0)
                break;
            CWireValue& item = out.items.emplace_back();
            item.vt = element;
            r = element == VT_BSTR ? ReadText(m, item.text) : ReadObject(m, item.bits);
            if (r < 0)
                break;
        }
        if (r < 0 || (r = sd_bus_message_exit_container(m)) < 0)
            return r;
    }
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
        if (!IsValueType(vt) || ref > std::uint32_t(WireRef::variant) || (!refs && ref))
            return -EBADMSG;
        if (refs)
            (*refs)[i] = static_cast<WireRef>(ref);
        CWireValue& v = values[i];
        v.vt = vt;
        if (IsScalar(vt)) {
            // A number's bits must fit its type: what does not is not ours.
            const std::size_t width = AfxFixedValueSize(vt);
            if (width < sizeof bits && (bits >> (8 * width)) != 0)
                return -EBADMSG;
            v.bits = bits;
            continue;
        }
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
    ids.assign(first, first + size / sizeof(DISPID));
    return 1;
}

// ---------------------------------------------------------------------------
// Requests.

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

int BuildRequest(sd_bus* bus, const CWireRequest& request, MessagePtr& out) {
    sd_bus_message* raw = nullptr;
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
    out = std::move(m);
    return 0;
}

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
    if (!ParseObjectPath(path, request.object) || request.object == 0)
        return -EBADMSG;
    if (std::strcmp(member, "Release") == 0) {
        request.op = WireOp::release;
        if (!sd_bus_message_has_signature(m, "u"))
            return -EBADMSG;
        return sd_bus_message_read_basic(m, 'u', &request.count);
    }
    if (std::strcmp(member, "GetIDsOfNames") == 0) {
        request.op = WireOp::getIDsOfNames;
        if (!sd_bus_message_has_signature(m, "aaqu"))
            return -EBADMSG;
        int r = sd_bus_message_enter_container(m, 'a', "aq");
        if (r <= 0)
            return r < 0 ? r : -EBADMSG;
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

int SendReply(sd_bus_message* call, WireOp op, const CWireReply& reply) {
    sd_bus_message* raw = nullptr;
    int r;
    if (reply.hr == DISP_E_EXCEPTION) {
        const CWireException& e = reply.exception;
        sd_bus_error error = SD_BUS_ERROR_MAKE_CONST(kErrorException, e.description.GetString());
        r = sd_bus_message_new_method_error(call, &raw, &error);
        if (r < 0)
            return r;
        MessagePtr m(raw);
        r = sd_bus_message_append(m.get(), "qissu", e.code, e.scode, e.source.GetString(),
                                  e.helpFile.GetString(), e.helpContext);
        return r < 0 ? r : sd_bus_send(nullptr, m.get(), nullptr);
    }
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
        return r < 0 ? r : sd_bus_send(nullptr, m.get(), nullptr);
    }
    r = sd_bus_message_new_method_return(call, &raw);
    if (r < 0)
        return r;
    MessagePtr m(raw);
    switch (op) {
    case WireOp::createObject:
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
    return r < 0 ? r : sd_bus_send(nullptr, m.get(), nullptr);
}

// Fills `reply` from the server's answer; a negative errno when the answer
// does not have the form its request asks for.
int ParseReply(sd_bus_message* m, WireOp op, CWireReply& reply) {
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
        if (values.empty())
            return -EBADMSG;
        reply.result = std::move(values.front());
        reply.outs.assign(std::make_move_iterator(values.begin() + 1),
                          std::make_move_iterator(values.end()));
        return 0;
    }
    case WireOp::release:
        break;
    }
    return -EBADMSG;
}

// ---------------------------------------------------------------------------

std::uint64_t EnvironmentNumber(const char* name, std::uint64_t fallback) {
    const char* text = std::getenv(name);
    if (!text || !*text)
        return fallback;
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(text, text + std::strlen(text), value);
    return ec == std::errc() && *end == 0 ? value : fallback;
}

CString ErrnoText(int error) {
    return CString(std::strerror(error < 0 ? -error : error));
}

class CSdBusChannel final : public ITransportChannel {
public:
    CSdBusChannel(sd_bus* bus, DWORD pid, int pidfd)
        : m_bus(bus), m_pid(pid), m_pidfd(pidfd), m_spin(AfxGetAutomationSpinNs()) {}
    ~CSdBusChannel() override {
        // No flush: whatever is still queued is moot once the server sees
        // the connection close and gives up every object.
        sd_bus_close_unref(m_bus);
        if (m_pidfd >= 0)
            ::close(m_pidfd);
    }
    CSdBusChannel(const CSdBusChannel&) = delete;
    CSdBusChannel& operator=(const CSdBusChannel&) = delete;

    void Call(const CWireRequest& request, CWireReply& reply) override;
    void Post(const CWireRequest& request) override;
    DWORD GetPeerProcessId() const override { return m_pid; }
    BOOL TerminatePeer() override;
    void Close() override {
        if (m_failure == S_OK)
            SetFailure(RPC_E_SERVER_DIED, "the connection was closed by the client");
        sd_bus_close(m_bus);
    }

private:
    void SetFailure(HRESULT hr, const CString& text) {
        if (m_failure != S_OK)
            return;
        m_failure = hr;
        m_failureText = text;
    }
    void Report(CWireReply& reply) const {
        reply = CWireReply{};
        reply.hr = m_failure;
        reply.exception.scode = m_failure;
        reply.exception.description = m_failureText;
    }
    int Wait(std::uint64_t cookie, MessagePtr& answer);

    sd_bus* m_bus;
    DWORD m_pid;
    int m_pidfd;
    CAdaptiveSpin m_spin;
    HRESULT m_failure = S_OK;
    CString m_failureText;
};

int CSdBusChannel::Wait(std::uint64_t cookie, MessagePtr& answer) {
    const std::uint64_t timeoutUs = AfxGetAutomationCallTimeout();
    const std::uint64_t deadline = MonotonicNs() + timeoutUs * 1000;
    auto poll = [&]() -> int {
        for (;;) {
            sd_bus_message* m = nullptr;
            int r = sd_bus_process(m_bus, &m);
            if (r < 0)
                return r;
            if (m) {
                MessagePtr held(m);
                std::uint64_t replyCookie = 0;
                if (sd_bus_message_get_reply_cookie(m, &replyCookie) >= 0 &&
                    replyCookie == cookie) {
                    answer = std::move(held);
                    return 1;
                }
                continue; // a late answer to a call given up, or a local signal
            }
            if (r == 0)
                return sd_bus_is_open(m_bus) > 0 ? 0 : -ECONNRESET;
        }
    };
    auto block = [&](std::uint64_t until) -> int {
        const std::uint64_t now = MonotonicNs();
        const std::uint64_t left = until > now ? (until - now + 999) / 1000 : 0;
        int r = sd_bus_wait(m_bus, left);
        return r < 0 ? r : 0;
    };
    return SpinThenBlock(m_spin, deadline, poll, block);
}

void CSdBusChannel::Call(const CWireRequest& request, CWireReply& reply) {
    reply = CWireReply{};
    if (m_failure != S_OK) {
        Report(reply);
        return;
    }
    MessagePtr message;
    int r = BuildRequest(m_bus, request, message);
    if (r < 0) {
        if (r == -ENOTCONN || r == -ECONNRESET) {
            SetFailure(RPC_E_SERVER_DIED, "the connection is closed");
            Report(reply);
            return;
        }
        reply.hr = DISP_E_EXCEPTION;
        reply.exception.scode = E_INVALIDARG;
        reply.exception.description = "The call cannot be encoded: " + ErrnoText(r) + ".";
        return;
    }
    std::uint64_t cookie = 0;
    r = sd_bus_send(m_bus, message.get(), &cookie);
    if (r < 0) {
        SetFailure(RPC_E_SERVER_DIED, "the connection closed (" + ErrnoText(r) + ")");
        Report(reply);
        return;
    }
    MessagePtr answer;
    r = Wait(cookie, answer);
    if (r == 0) {
        CString text;
        text.Format("no answer within %llu s",
                    static_cast<unsigned long long>(AfxGetAutomationCallTimeout() / 1'000'000));
        SetFailure(RPC_E_TIMEOUT, text);
        sd_bus_close(m_bus);
        Report(reply);
        return;
    }
    if (r < 0) {
        SetFailure(RPC_E_SERVER_DIED, "the connection closed (" + ErrnoText(r) + ")");
        Report(reply);
        return;
    }
    r = ParseReply(answer.get(), request.op, reply);
    if (r < 0) {
        const sd_bus_error* error = sd_bus_message_get_error(answer.get());
        CString text = "it sent a malformed answer";
        if (error && error->name)
            text.Format("it answered with the error %s (%s)", error->name,
                        error->message ? error->message : "");
        SetFailure(RPC_E_SERVERFAULT, text);
        sd_bus_close(m_bus);
        Report(reply);
    }
}

void CSdBusChannel::Post(const CWireRequest& request) {
    if (m_failure != S_OK)
        return;
    MessagePtr message;
    if (BuildRequest(m_bus, request, message) < 0)
        return;
    if (sd_bus_send(m_bus, message.get(), nullptr) < 0)
        SetFailure(RPC_E_SERVER_DIED, "the connection closed");
}

BOOL CSdBusChannel::TerminatePeer() {
    if (m_pidfd < 0)
        return FALSE;
    return syscall(SYS_pidfd_send_signal, m_pidfd, SIGKILL, nullptr, 0) == 0;
}

struct ServerContext {
    IRequestHandler& handler;
};

int OnServerMessage(sd_bus_message* m, void* userdata, sd_bus_error*) {
    if (sd_bus_message_is_method_call(m, kInterface, nullptr) <= 0)
        return 0;
    auto* context = static_cast<ServerContext*>(userdata);
    CWireRequest request;
    CWireReply reply;
    int r = ParseRequest(m, request);
    if (r < 0) {
        if (!sd_bus_message_get_expect_reply(m))
            return 1;
        reply.hr = DISP_E_EXCEPTION;
        reply.exception.scode = E_INVALIDARG;
        reply.exception.description =
            "The server received a malformed request (" + ErrnoText(r) + ").";
        SendReply(m, request.op, reply);
        return 1;
    }
    context->handler.Handle(request, reply);
    if (request.op == WireOp::release)
        return 1;
    if (SendReply(m, request.op, reply) < 0) {
        CWireReply failed;
        failed.hr = DISP_E_EXCEPTION;
        failed.exception.scode = E_FAIL;
        failed.exception.description = "The server could not encode its answer.";
        // A client left without any answer would wait for its timeout.
        if (SendReply(m, request.op, failed) < 0)
            sd_bus_close(sd_bus_message_get_bus(m));
    }
    return 1;
}

} // namespace

std::unique_ptr<ITransportChannel> CreateSdBusClientChannel(int fd, DWORD peerPid, int pidfd) {
    sd_bus* bus = nullptr;
    int r = sd_bus_new(&bus);
    if (r >= 0)
        r = sd_bus_set_fd(bus, fd, fd);
    if (r >= 0)
        r = sd_bus_start(bus);
    if (r < 0) {
        if (bus)
            sd_bus_unref(bus);
        ::close(fd);
        if (pidfd >= 0)
            ::close(pidfd);
        return nullptr;
    }
    return std::make_unique<CSdBusChannel>(bus, peerPid, pidfd);
}

int RunSdBusServer(int fd, IRequestHandler& handler) {
    sd_bus* bus = nullptr;
    int r = sd_bus_new(&bus);
    if (r < 0) {
        ::close(fd);
        return r;
    }
    ServerContext context{handler};
    sd_id128_t id;
    r = sd_bus_set_fd(bus, fd, fd);
    if (r >= 0)
        r = sd_id128_randomize(&id);
    if (r >= 0)
        r = sd_bus_set_server(bus, 1, id);
    if (r >= 0)
        r = sd_bus_add_object(bus, nullptr, kRootPath, OnServerMessage, &context);
    if (r >= 0)
        r = sd_bus_add_fallback(bus, nullptr, kObjectPrefix, OnServerMessage, &context);
    if (r >= 0)
        r = sd_bus_start(bus);
    if (r < 0) {
        sd_bus_close_unref(bus);
        return r;
    }
    CAdaptiveSpin spin(AfxGetAutomationSpinNs());
    auto poll = [&] { return sd_bus_process(bus, nullptr); };
    auto block = [&](std::uint64_t) {
        int w = sd_bus_wait(bus, UINT64_MAX);
        return w < 0 ? w : 0;
    };
    do
        r = SpinThenBlock(spin, UINT64_MAX, poll, block);
    while (r >= 0);
    sd_bus_close_unref(bus);
    return (r == -ECONNRESET || r == -ENOTCONN || r == -EPIPE) ? 0 : r;
}

void AfxSetAutomationCallTimeout(std::uint64_t microseconds) {
    g_timeoutUs = microseconds;
}

std::uint64_t AfxGetAutomationCallTimeout() {
    if (std::uint64_t set = g_timeoutUs.load())
        return set;
    static const std::uint64_t fromEnvironment =
        EnvironmentNumber("TROV_AUTOMATION_TIMEOUT_S", kDefaultTimeoutUs / 1'000'000) * 1'000'000;
    return fromEnvironment ? fromEnvironment : kDefaultTimeoutUs;
}

std::uint64_t AfxGetAutomationSpinNs() {
    static const std::uint64_t spin =
        EnvironmentNumber("TROV_AUTOMATION_SPIN_US", CAdaptiveSpin::kDefaultMaxNs / 1000) * 1000;
    return spin;
}
