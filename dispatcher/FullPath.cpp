/*
 * Makes a file name absolute against the working directory and lexically normalised, giving empty
 * text when that fails.
 */
#include "dispatcher/FullPath.h"

#include <filesystem>
#include <system_error>

std::string FullPathName(const char* path)
{
    if (!path || !*path)
        return std::string();
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(std::filesystem::path(path), ec);
    if (ec)
        return std::string();
    std::string text = full.lexically_normal().string();
    // A longer path is cut rather than refused: a 300-character path keeps its first 259.
    if (text.size() > kMaxFullPathLength)
        text.resize(kMaxFullPathLength);
    return text;
}
