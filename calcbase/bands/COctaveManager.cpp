/*
 * Answers band queries for a window of a built-in band table chosen by domain type, reading
 * centres and edges from static arrays. The constructor picks the table pair and then turns the
 * start and end frequencies into table indices with GetIndex. Every positional query goes through
 * TablePosition, which offsets the position by the first index and checks it against the table's
 * length. BuiltInLength caps that length by the array actually pointed to, so a length field or
 * indices of any value cannot make a read leave the static arrays.
 */
#include "calcbase/bands/COctaveManager.h"

#include <algorithm>
#include <iterator>

#include "calcbase/numerics/CGfxUtil.h"

namespace {

constexpr double kThirdOctaveCenters[] = {
    1.25, 1.6,  2,    2.5,  3.15, 4,    5,    6.3,  8,    10,    12.5,  16,    20,   25,  31.5,
    40,   50,   63,   80,   100,  125,  160,  200,  250,  315,   400,   500,   630,  800, 1000,
    1250, 1600, 2000, 2500, 3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000};

// Centre k lies between edge k and edge k+1, so each edge table holds one entry more than its
// centre table.
constexpr double kThirdOctaveEdges[] = {
    1.12, 1.4,  1.8,  2.24, 2.8,  3.55, 4.5,  5.6,  7.1,  9,    11.2,  14.1,  17.8,  22.4, 28.2,
    35.5, 44.7, 56.2, 70.8, 89.1, 112,  141,  178,  224,  282,  355,   447,   562,   708,  891,
    1122, 1413, 1778, 2239, 2818, 3548, 4467, 5623, 7079, 8913, 11220, 14130, 17780, 22390};

constexpr double kOctaveCenters[] = {2,   4,   8,    16,   31.5, 63,   125,
                                     250, 500, 1000, 2000, 4000, 8000, 16000};

constexpr double kOctaveEdges[] = {1,   3,   6,    11,   22,   44,    88,   177,
                                   355, 710, 1420, 2840, 5680, 11360, 22720};

constexpr int kThirdOctaveCount = static_cast<int>(std::size(kThirdOctaveCenters));
constexpr int kOctaveCount = static_cast<int>(std::size(kOctaveCenters));

// These keep GetUpperFreq's read of edge k+1 inside the edge array even for the last centre.
static_assert(std::size(kThirdOctaveEdges) == std::size(kThirdOctaveCenters) + 1);
static_assert(std::size(kOctaveEdges) == std::size(kOctaveCenters) + 1);
static_assert(kThirdOctaveCount == 43 && kOctaveCount == 14);

// How many centres the table really holds, whatever the length field says: a
// manager loaded from a damaged file may carry any length beside a table.
int BuiltInLength(const double* pCenters) {
    // Pointer identity decides the length, not the contents: a defaulted copy keeps the same
    // static pointer and still matches.
    if (pCenters == kThirdOctaveCenters)
        return kThirdOctaveCount;
    if (pCenters == kOctaveCenters)
        return kOctaveCount;
    // Null or any other pointer gives 0, so TablePosition refuses every position and GetIndex
    // finds nothing.
    return 0;
}

} // namespace

COctaveManager::COctaveManager(int nDomainType, double dStartFreq, double dEndFreq)
    : m_nDomainType(nDomainType), m_nFirstIndex(-1), m_nLastIndex(-1), m_pCenterFreqTable(nullptr),
      m_pEdgeFreqTable(nullptr), m_nTableLength(0) {
    if (nDomainType == 0) {
        m_pCenterFreqTable = kThirdOctaveCenters;
        m_pEdgeFreqTable = kThirdOctaveEdges;
        m_nTableLength = kThirdOctaveCount;
    } else if (nDomainType == 1) {
        m_pCenterFreqTable = kOctaveCenters;
        m_pEdgeFreqTable = kOctaveEdges;
        m_nTableLength = kOctaveCount;
    }
    // Called for this class even from a derived constructor: the window is
    // always a window onto the table.
    m_nFirstIndex = COctaveManager::GetIndex(dStartFreq);
    // Example: type 1 with limits 31.5 and 1000 gives first index 4 and last index 9, so
    // GetFreqCount is 6.
    m_nLastIndex = COctaveManager::GetIndex(dEndFreq);
}

COctaveManager::~COctaveManager() = default;

bool COctaveManager::TablePosition(unsigned int i, unsigned int& k) const {
    // The smaller of the stored and the real length bounds the read, so a length field above 43 or
    // 14 cannot index past the array.
    const int length = std::min(m_nTableLength, BuiltInLength(m_pCenterFreqTable));
    if (!m_pCenterFreqTable || !m_pEdgeFreqTable || length <= 0)
        return false;
    // A first index of -1 wraps to a huge position, so band 0 of a window
    // with a missing start reads as outside the table.
    k = static_cast<unsigned int>(m_nFirstIndex) + i;
    // Example: first index 4 and i = 2 give k = 6, inside the octave table; i = 12 gives k = 16,
    // which is not below 14 and is refused.
    return k < static_cast<unsigned int>(length);
}

// Example: last 9 and first 4 give 6; with no table both are -1, which gives 1; first 4 with last
// -1 gives -4.
int COctaveManager::GetFreqCount() const {
    // Modular arithmetic: indices read from a file may be anything.
    return static_cast<int>(static_cast<unsigned int>(m_nLastIndex) -
                            static_cast<unsigned int>(m_nFirstIndex) + 1u);
}

double COctaveManager::GetBandWidth(unsigned int i) const {
    return GetUpperFreq(i) - GetLowerFreq(i);
}

CString COctaveManager::GetFreqAsString(unsigned int i) const {
    unsigned int k = 0;
    if (!TablePosition(i, k))
        return CString();
    return CGfxUtil::GetManipulatedFrequencyString(m_pCenterFreqTable[k]);
}

double COctaveManager::GetFreq(unsigned int i) const {
    unsigned int k = 0;
    return TablePosition(i, k) ? m_pCenterFreqTable[k] : 0.0;
}

double COctaveManager::GetLowerFreq(unsigned int i) const {
    unsigned int k = 0;
    return TablePosition(i, k) ? m_pEdgeFreqTable[k] : 0.0;
}

double COctaveManager::GetUpperFreq(unsigned int i) const {
    unsigned int k = 0;
    return TablePosition(i, k) ? m_pEdgeFreqTable[k + 1] : 0.0;
}

// Scans the whole table whatever the window and compares exactly, so 31.5 is found but 31.6 gives
// -1.
int COctaveManager::GetIndex(double dFreq) const {
    if (!m_pCenterFreqTable)
        return -1;
    const int length = std::min(m_nTableLength, BuiltInLength(m_pCenterFreqTable));
    for (int k = 0; k < length; ++k)
        if (m_pCenterFreqTable[k] == dFreq)
            return k;
    return -1;
}

int COctaveManager::GetDomainType() const {
    return m_nDomainType;
}
