// What the process writes on one of its standard descriptors (1: output,
// 2: error) between construction and Take, for tests that check that the
// library writes nothing there.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>

class OutputCapture
{
public:
    explicit OutputCapture(int fd) : m_fd(fd)
    {
        Flush();
        m_file = std::tmpfile();
        m_saved = ::dup(m_fd);
        ::dup2(::fileno(m_file), m_fd);
    }
    ~OutputCapture()
    {
        Restore();
        std::fclose(m_file);
    }
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;

    // What was written; the descriptor is the process's own again.
    std::string Take()
    {
        Restore();
        std::string text;
        std::rewind(m_file);
        for (int ch; (ch = std::fgetc(m_file)) != EOF;)
            text.push_back(static_cast<char>(ch));
        return text;
    }

private:
    void Flush() const { std::fflush(m_fd == 2 ? stderr : stdout); }

    void Restore()
    {
        if (m_saved < 0)
            return;
        Flush();
        ::dup2(m_saved, m_fd);
        ::close(m_saved);
        m_saved = -1;
    }

    int m_fd;
    FILE* m_file = nullptr;
    int m_saved = -1;
};
