// The full path of a file name, as the dispatcher's error texts and log
// lines show it.
#pragma once

#include <cstddef>
#include <string>

// The longest full path given: a path buffer of 260 characters less its
// terminating zero.
constexpr size_t kMaxFullPathLength = 259;

// The path made absolute (relative to the working directory) and
// normalised, without resolving links; cut to kMaxFullPathLength characters;
// empty when no full path can be formed (a null or empty path included).
std::string FullPathName(const char* path);
