/*
 * Reads a size-bounded JSON file into an ordered tree, and converts between that JSON and a
 * Project with no experiments. ReadJsonFile loads the whole file first. It then parses it with a
 * callback that tracks nesting depth and keeps one key set per open object.
 * ReadProjectWithoutExperiments passes a copy of the document, with an empty "experiments" array
 * added, to ReadJson. WriteProjectWithoutExperiments goes the other way through WriteJson.
 * Failures leave as ProjectError.
 */
#include "servers/host/JsonInput.h"

#include <set>
#include <string>
#include <vector>

#include "servers/host/uff/InputFile.h"

namespace vibrix {

using json = nlohmann::ordered_json;

namespace {

// Objects and arrays count together: {"a":[{"b":1}]} reaches depth 3.
constexpr int kMaxDepth = 64;

// Thrown inside the parse callback so it passes through the parser and is told apart from
// json::exception below.
struct Refusal {
    std::string text;
};

} // namespace

json ReadJsonFile(const std::string& path, std::size_t limit) {
    std::string text;
    try {
        InputFile file(path);
        // The size is checked before the buffer is sized; the message rounds the limit down to
        // whole MiB, so the default 64 << 20 shows as 64.
        if (file.Size() > limit)
            throw ProjectError(path + ": larger than " + std::to_string(limit >> 20) + " MiB");
        text.resize(std::size_t(file.Size()));
        file.ReadBytes(text.data(), text.size());
    } catch (const InputError& e) {
        throw ProjectError(e.what());
    }
    // The parser's callback sees every object open and close and every key:
    // deep nesting and a key given twice stop the parse where they occur.
    std::vector<std::set<std::string>> keys;
    int depth = 0;
    // Returning true keeps every value; refusal happens only by throwing.
    auto check = [&](int, json::parse_event_t event, json& parsed) {
        switch (event) {
        case json::parse_event_t::object_start:
        case json::parse_event_t::array_start:
            if (++depth > kMaxDepth)
                throw Refusal{"nested deeper than " + std::to_string(kMaxDepth) + " levels"};
            if (event == json::parse_event_t::object_start)
                keys.emplace_back();
            break;
        case json::parse_event_t::object_end:
            // Dropping the innermost object's set lets a key recur in a sibling or an enclosing
            // object.
            keys.pop_back();
            --depth;
            break;
        case json::parse_event_t::array_end:
            --depth;
            break;
        case json::parse_event_t::key:
            // The insert's second is false when the current object already holds the key.
            if (!keys.empty() && !keys.back().insert(parsed.get<std::string>()).second)
                throw Refusal{"the key \"" + parsed.get<std::string>() +
                              "\" is given twice in one object"};
            break;
        default:
            break;
        }
        return true;
    };
    try {
        return json::parse(text, check);
    } catch (const Refusal& r) {
        throw ProjectError(path + ": " + r.text);
    } catch (const json::exception& e) {
        throw ProjectError(path + ": not JSON: " + e.what());
    }
}

Project ReadProjectWithoutExperiments(const json& doc, const std::string& place) {
    if (!doc.is_object())
        throw ProjectError(place + ": expected an object");
    if (doc.contains("experiments"))
        throw ProjectError(place + ": \"experiments\" do not belong here");
    // Copying leaves the caller's JSON untouched, and the empty array lets ReadJson accept a
    // document without experiments.
    json copy = doc;
    copy["experiments"] = json::array();
    try {
        return ReadJson(copy.dump());
    } catch (const ProjectError& e) {
        // Example: place "map.json: project" and reader error "subsystems[1]: ..." give "map.json:
        // project.subsystems[1]: ..."; an error starting "(document)" is joined with a space.
        throw ProjectError(place + (std::string(e.what()).starts_with("(document)") ? " " : ".") +
                           e.what());
    }
}

std::string WriteProjectWithoutExperiments(const Project& project) {
    Project bare = project;
    bare.experiments.clear();
    // Parsing WriteJson's output back lets the key be erased rather than written as an empty
    // array.
    json doc = json::parse(WriteJson(bare));
    doc.erase("experiments");
    return doc.dump(1) + "\n";
}

} // namespace vibrix
