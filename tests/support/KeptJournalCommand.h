// The guide's way to find the journal Init kept, for the tests that run it:
// its command, taken from the guide, and a shell that runs it.
#pragma once

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

// What a shell command prints on its standard output.
inline std::string ShellOutput(const std::string& command)
{
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p)
        return out;
    char buffer[512];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;)
        out.append(buffer, n);
    ::pclose(p);
    return out;
}

// The guide's command that names the newest kept journal of its example
// ini's journal ("/var/lib/tq4ls/session.xplog"), the last kept name in byte
// order ("LC_ALL=C ls -1 ... | tail -n 1"), for that journal in the folder
// given; empty when the guide at guidePath shows none.
inline std::string GuideKeptJournalCommand(const std::string& guidePath, const std::string& folder)
{
    const std::string example = "/var/lib/tq4ls/";
    const std::string start = "LC_ALL=C ls -1 ";
    std::ifstream guide(guidePath, std::ios::binary);
    for (std::string line; std::getline(guide, line);)
        if (line.find(start + example) != std::string::npos)
        {
            std::string command = line.substr(line.find(start));
            for (size_t at; (at = command.find(example)) != std::string::npos;)
                command.replace(at, example.size(), folder + "/");
            return command;
        }
    return "";
}
