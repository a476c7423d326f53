#include "com/ReplayMarker.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "base/Log.h"
#include "platform/q9sys/Q9MapFile.h"
#include "platform/q9sys/Q9Printable.h"

namespace
{

// The longest marker read: its length, and a file name of at most 1023
// bytes.
constexpr size_t kMarkerLimit = 4096;
// The tag of the name a journal of a cut replay is kept under.
constexpr char kCutReplayTag[] = "cut-replay";

// What a marker holds.
struct SMarker
{
    uint64_t written = 0;
    std::string replayed;
};

enum class EMarker
{
    absent,
    whole,
    unreadable // empty, cut, or not to be read
};

EMarker ReadMarker(const std::string& path, SMarker& marker)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // A name too long for the folder names no marker: none was ever made.
    if (fd < 0)
        return errno == ENOENT || errno == ENAMETOOLONG ? EMarker::absent : EMarker::unreadable;
    std::string text;
    char buffer[1024];
    for (;;)
    {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            ::close(fd);
            return EMarker::unreadable;
        }
        if (n == 0 || text.size() > kMarkerLimit)
            break;
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    const size_t feed = text.find('\n');
    if (text.size() > kMarkerLimit || feed == std::string::npos || feed == 0 || text.size() < feed + 3 ||
        text.back() != '\n')
        return EMarker::unreadable;
    const auto r = std::from_chars(text.data(), text.data() + feed, marker.written);
    if (r.ec != std::errc() || r.ptr != text.data() + feed)
        return EMarker::unreadable;
    marker.replayed = text.substr(feed + 1, text.size() - feed - 2);
    return EMarker::whole;
}

std::string Failure(const std::string& what, const char* reason)
{
    return "Journal failed: " + what + " (" + reason + ")";
}

} // namespace

std::string ReplayMarkerPath(const std::string& journal)
{
    return journal + ".replaying";
}

CReplayMarker::~CReplayMarker()
{
    // Left behind, the marker would have the next Init set aside a journal
    // whose replay ended: that is said loudly.
    if (!m_path.empty() && ::unlink(m_path.c_str()) != 0 && errno != ENOENT)
        TQ4_LOG_ERROR("COleKavel::Serialize - the replay marker %s cannot be removed (%s)", m_path.c_str(),
                      std::strerror(errno));
}

bool CReplayMarker::Make(const std::string& journal, int64_t written, const std::string& replayed, std::string& failure)
{
    const std::string path = ReplayMarkerPath(journal);
    if (written < 0)
    {
        failure = Failure("the length of " + journal + " cannot be read", std::strerror(errno));
        return false;
    }
    const std::string text = std::to_string(written) + "\n" + replayed + "\n";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
    {
        failure = Failure("the replay marker " + path + " cannot be written", std::strerror(errno));
        return false;
    }
    // One write: the marker is empty, or whole, or cut short by a full
    // disk (refused here).
    ssize_t n;
    while ((n = ::write(fd, text.data(), text.size())) < 0 && errno == EINTR)
    {
    }
    int error = n < 0 ? errno : ENOSPC;
    if (::close(fd) != 0 && n == static_cast<ssize_t>(text.size()))
    {
        error = errno;
        n = -1;
    }
    if (n != static_cast<ssize_t>(text.size()))
    {
        ::unlink(path.c_str());
        failure = Failure("the replay marker " + path + " cannot be written", std::strerror(error));
        return false;
    }
    m_path = path;
    return true;
}

bool SetCutReplayAside(const std::string& journal, const char* logName, std::string& failure)
{
    const std::string path = ReplayMarkerPath(journal);
    SMarker marker;
    const EMarker state = ReadMarker(path, marker);
    if (state == EMarker::absent)
        return true;
    if (state == EMarker::whole)
    {
        const int64_t text = Q9MapFileTextLength(journal.c_str());
        if (text < 0 && errno != ENOENT)
        {
            failure = Failure(journal + " cannot be read", std::strerror(errno));
            return false;
        }
        if (text > 0 && static_cast<uint64_t>(text) > marker.written)
        {
            const std::string replayed = Q9PrintableText(marker.replayed);
            if (marker.written > 0)
            {
                std::string start;
                if (Q9MapFileKeepStart(journal.c_str(), marker.written, &start) != 1)
                {
                    failure = Failure("the first " + std::to_string(marker.written) + " bytes of " + journal +
                                          " cannot be kept under another name",
                                      std::strerror(errno));
                    return false;
                }
                TQ4_LOG_WARNING("%s - the first %llu bytes of the journal %s, its calls before a replay of %s that "
                                "the host's end cut, are kept as %s",
                                logName, static_cast<unsigned long long>(marker.written), journal.c_str(),
                                replayed.c_str(), start.c_str());
            }
            std::string aside;
            if (Q9MapFileKeepAside(journal.c_str(), kCutReplayTag, &aside) < 0)
            {
                failure = Failure(journal + " cannot be kept under another name", std::strerror(errno));
                return false;
            }
            if (!aside.empty())
                TQ4_LOG_WARNING("%s - the journal %s of a replay of %s that the host's end cut is kept as %s", logName,
                                journal.c_str(), replayed.c_str(), aside.c_str());
        }
    }
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
    {
        failure = Failure("the replay marker " + path + " cannot be removed", std::strerror(errno));
        return false;
    }
    return true;
}
