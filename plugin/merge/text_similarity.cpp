#include "text_similarity.h"

#include <algorithm>
#include <array>
#include <vector>

namespace qvmerge {

namespace {

// An upper bound of the common subsequence: per character class, the
// fewer of the two counts.
size_t sharedCharacterBound(const std::u16string &a, const std::u16string &b) {
    std::array<size_t, 64> countA{}, countB{};
    for (char16_t c : a) ++countA[c & 63];
    for (char16_t c : b) ++countB[c & 63];
    size_t shared = 0;
    for (size_t i = 0; i < countA.size(); ++i) shared += std::min(countA[i], countB[i]);
    return shared;
}

// The fewest insertions and deletions that make a into b (Myers), or
// limit + 1 when it takes more than limit.
size_t editDistance(const std::u16string &a, const std::u16string &b, size_t limit) {
    const long n = long(a.size()), m = long(b.size()), maxD = long(limit);
    const long offset = maxD + 1;
    std::vector<long> v(size_t(2 * maxD + 3), 0);
    for (long d = 0; d <= maxD; ++d) {
        for (long k = -d; k <= d; k += 2) {
            long x = (k == -d || (k != d && v[size_t(offset + k - 1)] < v[size_t(offset + k + 1)]))
                         ? v[size_t(offset + k + 1)]
                         : v[size_t(offset + k - 1)] + 1;
            long y = x - k;
            while (x < n && y < m && a[size_t(x)] == b[size_t(y)]) ++x, ++y;
            v[size_t(offset + k)] = x;
            if (x >= n && y >= m) return size_t(d);
        }
    }
    return limit + 1;
}

}  // namespace

double textSimilarity(const std::u16string &a, const std::u16string &b, double atLeast) {
    const size_t total = a.size() + b.size();
    if (total == 0) return 1.0;
    // Common subsequence c gives similarity 2c / total and distance total - 2c.
    const double bound = 2.0 * double(sharedCharacterBound(a, b)) / double(total);
    if (bound < atLeast) return 0.0;
    const size_t limit = size_t(double(total) * (1.0 - atLeast));
    const size_t distance = editDistance(a, b, limit);
    if (distance > limit) return 0.0;
    return double(total - distance) / double(total);
}

}  // namespace qvmerge
