// Growth of elemcore-tool's work with the size of its input: import and
// export of the text form with long band lists and long subsystem lists,
// load of the archives they give, and dump of objects that refer to each
// other. For each case it prints the time per size and the slope of
// log(time) over log(size): about 1 is linear (n log n a little above), 2
// quadratic, 3 cubic. Each figure is the best of a few runs, in seconds of
// processor time.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "elemcore/data/CQoTableData.h"
#include "elemcore/tool/Dump.h"
#include "elemcore/tool/ExportImport.h"
#include "elemcore/tool/TextForm.h"
#include "elemcore/values/CQoStdData.h"
#include "platform/ui/UiServices.h"

namespace {

namespace fs = std::filesystem;

// Processor time rather than wall time: on a busy machine the slope of the
// work is what counts, not how long the scheduler kept the process waiting.
double BestSeconds(int runs, const std::function<void()>& body) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const std::clock_t start = std::clock();
        body();
        best = std::min(best, double(std::clock() - start) / CLOCKS_PER_SEC);
    }
    return best;
}

// Counts what is written and keeps nothing.
class NullBuffer : public std::streambuf {
protected:
    int overflow(int c) override { return c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// A data set of `n` user-defined bands and a vector function over them.
std::string BandText(int n) {
    std::string text =
        "ELEMCORE-TEXT\t1\nDATA\tCQoData\n[bands]\nUSER_DEFINED_FREQUENCY_DOMAIN\n1\n" +
        std::to_string(n) + "\n";
    for (int i = 1; i <= n; ++i)
        text += std::to_string(i) + "\t" + std::to_string(i - 0.5) + "\t" +
                std::to_string(i + 0.5) + "\n";
    text += "PLATE\nROOM\n\nFUNCTION\tCQoVecFunc\n[density]\t4\nROOM";
    for (int i = 1; i <= n; ++i)
        text += "\t0.25";
    return text + "\n\nEND\n";
}

// A data set of `n` subsystems and a vector function with a value for each.
std::string NameText(int n) {
    std::string text =
        "ELEMCORE-TEXT\t1\nDATA\tCQoData\n[names]\nOCTAVE_FREQUENCY_DOMAIN\n125\n250\n";
    for (int i = 0; i < n; ++i)
        text += "S" + std::to_string(i) + "\n";
    text += "\nFUNCTION\tCQoVecFunc\n[density]\t4\n";
    for (int i = 0; i < n; ++i)
        text += "S" + std::to_string(i) + "\t1\t2\n";
    return text + "\nEND\n";
}

struct Case {
    const char* name;
    std::vector<int> sizes;
    // Prepares size n and returns what to time.
    std::function<std::function<void()>(int n)> prepare;
};

double Slope(const std::vector<int>& sizes, const std::vector<double>& seconds) {
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    const double m = double(sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const double x = std::log(double(sizes[i]));
        const double y = std::log(std::max(seconds[i], 1e-9));
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    return (m * sxy - sx * sy) / (m * sxx - sx * sx);
}

} // namespace

int main() {
    CRecordingUserInterface ui;
    CUserInterfaceScope scope(ui);
    const fs::path folder =
        fs::temp_directory_path() / ("bench-tool-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path file = folder / "input.txt";
    auto importOf = [&](const std::string& text) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        return [&file] {
            std::string error;
            if (!elemcore_tool::ImportTextFile(file.string(), error).object)
                std::fprintf(stderr, "import failed: %s\n", error.c_str());
        };
    };
    // Objects of the last import, kept for export, load and dump.
    std::shared_ptr<CObject> object;
    auto imported = [&](const std::string& text) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        std::string error;
        auto result = std::make_shared<elemcore_tool::ImportedObject>(
            elemcore_tool::ImportTextFile(file.string(), error));
        object = std::shared_ptr<CObject>(result, result->object.get());
    };

    const std::vector<int> bandSizes = {1000, 2000, 4000, 8000, 16000};
    const std::vector<int> nameSizes = {12500, 25000, 50000, 100000, 200000};
    const std::vector<Case> cases = {
        {"import, user bands", bandSizes, [&](int n) { return importOf(BandText(n)); }},
        {"import, subsystem names", nameSizes, [&](int n) { return importOf(NameText(n)); }},
        {"export, user bands", bandSizes,
         [&](int n) {
             imported(BandText(n));
             return std::function<void()>([&] {
                 std::string text, error;
                 elemcore_tool::ExportText(*object, text, error);
             });
         }},
        {"export, subsystem names", nameSizes,
         [&](int n) {
             imported(NameText(n));
             return std::function<void()>([&] {
                 std::string text, error;
                 elemcore_tool::ExportText(*object, text, error);
             });
         }},
        {"load, subsystem names", nameSizes,
         [&](int n) {
             imported(NameText(n));
             auto bytes =
                 std::make_shared<std::vector<BYTE>>(elemcore_tool::text::StoreBytes(object.get()));
             return std::function<void()>([bytes] { elemcore_tool::text::LoadBytes(*bytes); });
         }},
        {"dump, subsystem names", nameSizes,
         [&](int n) {
             imported(NameText(n));
             return std::function<void()>([&] {
                 NullBuffer null;
                 std::ostream out(&null);
                 elemcore_tool::DumpJson(object.get(), out);
             });
         }},
        {"dump, elements referring to those before",
         {250, 500, 1000, 2000, 4000},
         [&](int n) {
             // Element i refers to the 64 elements before it: every reference
             // prints as "sameAs", the elements themselves once each.
             auto root = std::make_shared<CQoTableData>("root", nullptr, 0);
             std::vector<CQoTableData*> made;
             for (int i = 0; i < n; ++i) {
                 auto* element = new CQoTableData(("e" + std::to_string(i)).c_str(), root.get(), i);
                 for (int k = std::max(0, i - 64); k < i; ++k)
                     element->GetQoStdDataList().Add(new CQoStdObjectPtrData(k, made[k]));
                 root->AddChild(element);
                 made.push_back(element);
             }
             object = root;
             return std::function<void()>([&] {
                 NullBuffer null;
                 std::ostream out(&null);
                 elemcore_tool::DumpJson(object.get(), out);
             });
         }},
    };

    std::printf("%-45s %10s %12s\n", "case", "size", "seconds");
    for (const Case& c : cases) {
        std::vector<double> seconds;
        for (int n : c.sizes) {
            const std::function<void()> body = c.prepare(n);
            seconds.push_back(BestSeconds(3, body));
            std::printf("%-45s %10d %12.5f\n", c.name, n, seconds.back());
            std::fflush(stdout);
        }
        std::printf("%-45s %10s %12.2f\n", c.name, "slope", Slope(c.sizes, seconds));
    }
    object.reset();
    fs::remove_all(folder);
    return 0;
}
