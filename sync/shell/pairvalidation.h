// The checks that a directory pair's directories exist, with the offer to create them.
#pragma once

#include <string>

// A pair text: Dir1's path, a space, Dir2's path, split at the first space; each part is cut
// to 79 characters.
void SplitPairText(const char* pair, std::string& dir1, std::string& dir2);

// Checks Dir1, then Dir2, of a pair as the batch list shows it. A refused pair clears
// PairValid; Cancel also sets StopAllPairs.
void ValidatePair(const char* pair);
// Checks one directory of a pair about to be run; same flags, the run's own messages.
void ValidateDirectory(const char* directory);
