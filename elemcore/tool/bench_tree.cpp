// Throughput of the element tree's archive: store and load of a large tree,
// and Duplicate of a subtree against one store plus one load of it. Prints
// its figures; each is the best of several runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "elemcore/tree/CMElement.h"
#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"

namespace {

using Clock = std::chrono::steady_clock;

double BestSeconds(int runs, const std::function<void()>& body) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        body();
        const double s = std::chrono::duration<double>(Clock::now() - start).count();
        if (s < best)
            best = s;
    }
    return best;
}

// A tree of about `total` elements: groups of groups of leaves, the shape of
// a model with subsystems, data sets and functions.
std::unique_ptr<CMElement> BuildTree(int total, int fanOut) {
    auto root = std::make_unique<CMElement>("Model", nullptr, 0);
    std::vector<CMElement*> level{root.get()};
    int made = 1;
    while (made < total) {
        std::vector<CMElement*> next;
        for (CMElement* parent : level) {
            for (int k = 0; k < fanOut && made < total; ++k, ++made) {
                CString name;
                name.Format("Element %d", made);
                auto* child = new CMElement(name, parent, made);
                parent->AddChild(child);
                next.push_back(child);
            }
        }
        level.swap(next);
    }
    return root;
}

std::vector<BYTE> Store(const CMElement* e) {
    CMemFile file(0x10000);
    CArchive ar(&file, CArchive::store);
    ar.WriteObject(e);
    ar.Close();
    return file.GetBytes();
}

std::unique_ptr<CMElement> Load(const std::vector<BYTE>& bytes) {
    CMemFile file(bytes.data(), bytes.size());
    CArchive ar(&file, CArchive::load);
    std::unique_ptr<CMElement> e(static_cast<CMElement*>(ar.ReadObject(RUNTIME_CLASS(CMElement))));
    ar.Close();
    return e;
}

int CountAll(const CMElement& e) {
    int n = 1;
    e.GetAllChildCount(n);
    return n;
}

} // namespace

int main() {
    constexpr int kRuns = 5;
    std::unique_ptr<CMElement> tree = BuildTree(200000, 10);
    const int elements = CountAll(*tree);

    std::vector<BYTE> bytes;
    const double store = BestSeconds(kRuns, [&] { bytes = Store(tree.get()); });
    std::unique_ptr<CMElement> loaded;
    double loadOnly = 1e300;
    for (int i = 0; i < kRuns; ++i) {
        loaded.reset();
        const auto start = Clock::now();
        loaded = Load(bytes);
        loadOnly = std::min(loadOnly, std::chrono::duration<double>(Clock::now() - start).count());
    }
    // A tree built breadth-first lies scattered in memory when written in
    // pre-order; a loaded tree lies in writing order, as a document does.
    const double storeLoaded = BestSeconds(kRuns, [&] { Store(loaded.get()); });
    const double destroy = BestSeconds(1, [&] { loaded.reset(); });
    std::printf("tree of %d elements, %zu bytes\n", elements, bytes.size());
    std::printf("  store (built)    %8.1f ms  %6.2f M elements/s\n", store * 1e3,
                elements / store / 1e6);
    std::printf("  store (loaded)   %8.1f ms  %6.2f M elements/s\n", storeLoaded * 1e3,
                elements / storeLoaded / 1e6);
    std::printf("  load             %8.1f ms  %6.2f M elements/s\n", loadOnly * 1e3,
                elements / loadOnly / 1e6);
    std::printf("  destroy          %8.1f ms\n", destroy * 1e3);

    std::unique_ptr<CMElement> subtreeOwner = BuildTree(20000, 10);
    CMElement* subtree = subtreeOwner.get();
    const int subElements = CountAll(*subtree);
    const double duplicate =
        BestSeconds(kRuns, [&] { std::unique_ptr<CMElement> copy(subtree->Duplicate(nullptr)); });
    const double storeLoad = BestSeconds(kRuns, [&] { Load(Store(subtree)); });
    std::printf("Duplicate of %d elements\n", subElements);
    std::printf("  Duplicate        %8.1f ms\n", duplicate * 1e3);
    std::printf("  store + load     %8.1f ms  (Duplicate / (store + load) = %.2f)\n",
                storeLoad * 1e3, duplicate / storeLoad);
    return 0;
}
