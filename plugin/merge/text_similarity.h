// How alike two paragraph texts are: twice the characters they share in
// order (their longest common subsequence) over both lengths, from 0 (no
// character shared) to 1 (equal). Used to tell a paragraph edited on the
// handheld from a paragraph put in another's place.
#pragma once

#include <string>

namespace qvmerge {

// Paragraphs this alike or more are one paragraph changed.
constexpr double kSimilarEnough = 0.5;

// The similarity of a and b; 0 as soon as it is sure to stay below atLeast,
// so that unlike paragraphs cost little to tell apart.
double textSimilarity(const std::u16string &a, const std::u16string &b, double atLeast = 0.0);

}  // namespace qvmerge
