#pragma once
// Parsing JSON text that comes from outside (a file a user names, a record
// inside a workbook) with the limits every reader of this system shares:
//
// - nesting at most kJsonMaxDepth arrays and objects deep, refused when the
//   parser meets the first bracket too many, before that value is built
//   (values are copied and destroyed recursively; an unbounded depth runs
//   out of stack, and unclosed brackets cost memory per byte);
// - a key given twice in one object refused (the parser would keep one of
//   them silently, and which one the writer meant cannot be known);
// - a number beyond the range of a double refused with its place.
//
// The template takes the nlohmann::json type of the caller, so that this
// layer needs no JSON library of its own.
#include <cstddef>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

/// Arrays and objects nested deeper than this are refused. The deepest
/// document of this system (a host project's transfer values) needs 5.
constexpr int kJsonMaxDepth = 64;

/// One step from the root to a value: a key of an object or an index of an
/// array.
struct CJsonStep {
    bool isIndex = false;
    std::size_t index = 0;
    std::string key;
};

/// A refusal of the text. `place` leads to the offending value (empty: the
/// whole text); `reason` says what is wrong, in English.
class CJsonInputError : public std::runtime_error {
public:
    CJsonInputError(std::vector<CJsonStep> where, const std::string& why)
        : std::runtime_error(why), place(std::move(where)), reason(why) {}
    std::vector<CJsonStep> place;
    std::string reason;
};

namespace bounded_json_detail {

template <class Json> class Guard {
public:
    using Event = typename Json::parse_event_t;

    bool OnEvent(Event event, Json& parsed) {
        switch (event) {
        case Event::object_start:
        case Event::array_start:
            BeginElement();
            if (m_frames.size() >= std::size_t(kJsonMaxDepth))
                throw CJsonInputError(Place(false), "arrays and objects are nested deeper than " +
                                                        std::to_string(kJsonMaxDepth) + " levels");
            m_frames.push_back({event == Event::array_start, 0, 0, {}, {}});
            break;
        case Event::object_end:
        case Event::array_end:
            if (!m_frames.empty())
                m_frames.pop_back();
            break;
        case Event::key: {
            Frame& frame = m_frames.back();
            frame.key = parsed.template get<std::string>();
            if (!frame.keys.insert(frame.key).second)
                throw CJsonInputError(Place(false), "the key appears twice");
            break;
        }
        case Event::value:
            BeginElement();
            break;
        }
        return true;
    }

    /// The place of the value being read when the parser stopped.
    std::vector<CJsonStep> Place(bool pending) const {
        std::vector<CJsonStep> place;
        for (std::size_t i = 0; i < m_frames.size(); ++i) {
            const Frame& f = m_frames[i];
            const bool last = i + 1 == m_frames.size();
            if (!f.array)
                place.push_back({false, 0, f.key});
            else if (last && pending)
                place.push_back({true, f.count, {}});
            else if (f.count > 0)
                place.push_back({true, f.current, {}});
        }
        return place;
    }

private:
    struct Frame {
        bool array;
        std::size_t count;   ///< elements begun so far
        std::size_t current; ///< index of the element being read
        std::string key;
        std::set<std::string> keys;
    };
    void BeginElement() {
        if (!m_frames.empty() && m_frames.back().array)
            m_frames.back().current = m_frames.back().count++;
    }
    std::vector<Frame> m_frames;
};

} // namespace bounded_json_detail

/// Parses `text` into a Json value within the limits above. Throws
/// CJsonInputError: a bracket too deep, a key given twice, a number out of
/// range (each with its place), text that is not JSON (no place; the reason
/// gives the parser's position) or text too large for the memory left.
template <class Json> Json AfxParseBoundedJson(std::string_view text) {
    bounded_json_detail::Guard<Json> guard;
    try {
        return Json::parse(text.begin(), text.end(),
                           [&guard](int, typename Json::parse_event_t event, Json& parsed) {
                               return guard.OnEvent(event, parsed);
                           });
    } catch (const typename Json::out_of_range&) {
        // The one value error the parser raises: a number beyond a double.
        throw CJsonInputError(guard.Place(true), "the number is out of range");
    } catch (const typename Json::parse_error& e) {
        throw CJsonInputError({}, std::string("not JSON: ") + e.what());
    } catch (const std::bad_alloc&) {
        throw CJsonInputError({}, "the text is too large for the memory left");
    }
}
