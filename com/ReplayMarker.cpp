#include "com/ReplayMarker.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <new>

#include "base/Log.h"
#include "platform/q9sys/Q9File.h"
#include "platform/q9sys/Q9MapFile.h"
#include "platform/q9sys/Q9Printable.h"

namespace
{

// The longest marker read: its length, a file name of at most 1023 bytes
// (4092 printable), and the two names Init records, paths each. A longer
// one is no marker Serialize and Init wrote.
constexpr size_t kMarkerLimit = 16384;
// Why a marker is not one Serialize and Init wrote.
constexpr char kNoMarker[] = "it holds no replay's length and file";
// The tag of the name a journal of a cut replay is kept under.
constexpr char kCutReplayTag[] = "cut-replay";
// The lines Init records before it renames a file it keeps.
constexpr char kStartLine[] = "start ";
constexpr char kAsideLine[] = "aside ";

// What a marker holds.
struct SMarker
{
    uint64_t written = 0;
    std::string replayed;
    // The names the copy of the calls before the replay and the journal set
    // aside are kept under, once Init chose them; empty before.
    std::string start;
    std::string aside;
    // The bytes of its whole lines: a line after them was cut in its write.
    size_t whole = 0;
};

enum class EMarker
{
    unfinished, // empty, or the beginning of its lines, cut in the write that made it: no replay began
    whole,
    foreign // not what a replay and Init write
};

// Whether the name is one a file kept of the journal can have: in its
// folder, beginning with its name less its extension and a dot.
bool KeptBeside(const std::string& journal, const std::string& name)
{
    const size_t slash = journal.rfind('/');
    const size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = journal.rfind('.');
    if (dot == std::string::npos || dot <= nameAt)
        dot = journal.size();
    const std::string stem = journal.substr(0, dot) + ".";
    return name.size() > stem.size() && name.compare(0, stem.size(), stem) == 0 &&
           name.find('/', nameAt) == std::string::npos;
}

// Whether a byte may stand in the replayed file's name as Serialize writes
// it (printable text).
bool Printable(char c)
{
    return static_cast<unsigned char>(c) >= 0x20 && c != 0x7F && static_cast<unsigned char>(c) != 0x98;
}

// Whether the text is the beginning of what Serialize writes,
// "<digits>\n<printable name>\n", cut before the name's line feed: empty,
// digits, or digits, a line feed and printable bytes.
bool BeginsAMarker(const std::string& text)
{
    const size_t digits = text.find_first_not_of("0123456789");
    if (digits == std::string::npos)
        return true;
    return digits > 0 && text[digits] == '\n' && std::all_of(text.begin() + digits + 1, text.end(), Printable);
}

EMarker ParseMarker(const std::string& journal, const std::string& text, SMarker& marker)
{
    // Serialize writes the two lines in one write, and begins only after
    // it: without the second line feed, no replay began, when what the
    // marker holds is the beginning of those lines. Anything else was not
    // written by Serialize.
    const size_t first = text.find('\n');
    const size_t second = first == std::string::npos ? first : text.find('\n', first + 1);
    if (second == std::string::npos)
        return BeginsAMarker(text) ? EMarker::unfinished : EMarker::foreign;
    const auto r = std::from_chars(text.data(), text.data() + first, marker.written);
    if (first == 0 || r.ec != std::errc() || r.ptr != text.data() + first || second == first + 1)
        return EMarker::foreign;
    // The file's name as Serialize wrote it: printable already.
    marker.replayed = text.substr(first + 1, second - first - 1);
    if (!std::all_of(marker.replayed.begin(), marker.replayed.end(), Printable))
        return EMarker::foreign;
    // Init's lines, each written before the rename it names: a last one
    // without its line feed was cut in its write, before its rename.
    marker.whole = second + 1;
    for (size_t end; (end = text.find('\n', marker.whole)) != std::string::npos; marker.whole = end + 1)
    {
        const size_t at = marker.whole;
        const std::string line = text.substr(at, end - at);
        const bool start = line.rfind(kStartLine, 0) == 0;
        const bool aside = line.rfind(kAsideLine, 0) == 0;
        std::string name = line.substr(start || aside ? std::strlen(kStartLine) : 0);
        if (start && marker.start.empty() && marker.aside.empty() && marker.written > 0)
            marker.start = name;
        else if (aside && marker.aside.empty() && (marker.written == 0 || !marker.start.empty()))
            marker.aside = name;
        else
            return EMarker::foreign;
        if (!KeptBeside(journal, name))
            return EMarker::foreign;
    }
    return EMarker::whole;
}

std::string Failure(const std::string& what, const std::string& reason)
{
    return "Journal failed: " + what + " (" + reason + ")";
}

std::string Shown(const std::string& path)
{
    return Q9PrintableText(path, Q9PRINTABLE_WHOLE);
}

// The byte of the file at the offset; -1 with errno (EIO past its end).
int ByteAt(const std::string& path, uint64_t offset)
{
    const int fd = Q9FileOpen(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    unsigned char byte = 0;
    const ssize_t n = Q9FileRead(fd, &byte, 1, static_cast<int64_t>(offset));
    const int error = n == 0 ? EIO : errno;
    Q9FileClose(fd);
    errno = error;
    return n == 1 ? byte : -1;
}

// Removes the marker, or empties it when it cannot be removed: either tells
// the next Init that no replay is cut. False with the failure's text when
// it can be neither.
//
// Once the marker is removed or emptied, nothing here takes memory but its
// log line, which is skipped when it cannot be made: a failure after the
// marker was cleared would have a replay that ended taken for one that
// stopped.
bool ClearMarker(const std::string& path, const char* logName, std::string& failure)
{
    if (Q9FileRemove(path.c_str()) == 0 || errno == ENOENT)
        return true;
    const int notRemoved = errno;
    if (Q9FileTruncate(path.c_str(), 0) == 0)
    {
        try
        {
            TQ4_LOG_WARNING("%s - the replay marker %s cannot be removed (%s): it is emptied instead", logName,
                            Shown(path).c_str(), std::strerror(notRemoved));
        }
        catch (const std::bad_alloc&)
        {
        }
        return true;
    }
    const int notEmptied = errno;
    failure = Failure("the replay marker " + Shown(path) + " cannot be removed (" + std::strerror(notRemoved) +
                          ") nor emptied",
                      std::strerror(notEmptied));
    return false;
}

// Records the name a file is about to be kept under, on a line of the
// marker that begins with what, after its whole lines (a line cut in its
// write is cut off first, so that the record is a line of its own).
bool Record(const std::string& path, SMarker& marker, size_t& size, const char* what, const std::string& name,
            std::string& failure)
{
    const std::string line = what + name + "\n";
    if ((size == marker.whole || Q9FileTruncate(path.c_str(), marker.whole) == 0) && Q9FileAppend(path.c_str(), line))
    {
        marker.whole += line.size();
        size = marker.whole;
        return true;
    }
    failure = Failure("the replay marker " + Shown(path) + " cannot be written", std::strerror(errno));
    return false;
}

} // namespace

std::string ReplayMarkerPath(const std::string& journal)
{
    return journal + ".replaying";
}

void LogJournalNotKept(const char* logName, const std::string& journal, const std::string& name,
                       const std::string& reason)
{
    TQ4_LOG_WARNING("%s - the journal %s is not kept as %s: it cannot be renamed (%s)", logName, Shown(journal).c_str(),
                    Shown(name).c_str(), reason.c_str());
}

CReplayMarker::~CReplayMarker()
{
    try
    {
        std::string failure;
        if (!Finish("COleKavel::Serialize", failure))
            TQ4_LOG_ERROR("COleKavel::Serialize - %s", failure.c_str());
    }
    catch (const std::bad_alloc&)
    {
        // The failure's text could not be made: the marker stays, and the
        // next Init sets the journal aside.
    }
}

bool CReplayMarker::Make(const std::string& journal, int64_t written, const std::string& replayed, std::string& failure)
{
    // Everything that takes memory is made before the file: once it is
    // written, the marker is held without an allocation, so that no marker
    // is ever left on the disk by a Make that failed.
    std::string path = ReplayMarkerPath(journal);
    if (written < 0)
    {
        failure = Failure("the length of " + Shown(journal) + " cannot be read", std::strerror(errno));
        return false;
    }
    const std::string text = std::to_string(written) + "\n" + Q9PrintableText(replayed, Q9PRINTABLE_WHOLE) + "\n";
    // One write: the marker is empty, or whole, or cut short by a full disk
    // (refused here, and removed).
    if (!Q9FileCreate(path.c_str(), text))
    {
        failure = Failure("the replay marker " + Shown(path) + " cannot be written", std::strerror(errno));
        return false;
    }
    m_path = std::move(path);
    return true;
}

bool CReplayMarker::Finish(const char* logName, std::string& failure)
{
    if (m_path.empty())
        return true;
    const std::string path = std::move(m_path);
    m_path.clear();
    return ClearMarker(path, logName, failure);
}

bool SetCutReplayAside(const std::string& journal, const char* logName, std::string& failure)
{
    const std::string path = ReplayMarkerPath(journal);
    const std::string marked = "the replay marker " + Shown(path);
    std::string text;
    switch (Q9FileReadSmall(path.c_str(), kMarkerLimit, &text))
    {
    case 0:
        return true;
    case 1:
        break;
    default:
        // A name too long for the folder names no marker: none could be
        // made, and no replay into this journal began.
        if (errno == ENAMETOOLONG)
            return true;
        // Past the limit it is not a marker whose content is unknown: it
        // cannot be one, as other bytes cannot.
        if (errno == EFBIG)
        {
            failure = Failure(marked + " cannot be read", std::string(kNoMarker) + ": it holds more than " +
                                                              std::to_string(kMarkerLimit) + " bytes");
            return false;
        }
        failure = Failure(marked + " cannot be read", std::strerror(errno));
        return false;
    }
    SMarker marker;
    switch (ParseMarker(journal, text, marker))
    {
    case EMarker::unfinished:
        return ClearMarker(path, logName, failure);
    case EMarker::foreign:
        failure = Failure(marked + " cannot be read", kNoMarker);
        return false;
    case EMarker::whole:
        break;
    }
    size_t size = text.size();

    // What the marker says is checked against the files before anything
    // moves.
    const std::string described = marked + " does not describe the journal " + Shown(journal);
    const int64_t textLength = Q9MapFileTextLength(journal.c_str());
    const bool journalThere = textLength >= 0;
    if (!journalThere && errno != ENOENT)
    {
        failure =
            Failure("the journal " + Shown(journal) + " beside " + marked + " cannot be read", std::strerror(errno));
        return false;
    }
    const bool begun = !marker.start.empty() || !marker.aside.empty();
    const auto exists = [&](const std::string& name, bool& there) {
        const int found = Q9FileExists(name.c_str());
        if (found < 0)
            failure = Failure(Shown(name) + " beside " + marked + " cannot be read", std::strerror(errno));
        there = found == 1;
        return found >= 0;
    };
    if (!marker.aside.empty())
    {
        bool asideThere = false;
        if (!exists(marker.aside, asideThere))
            return false;
        if (journalThere == asideThere)
        {
            failure = Failure(described, std::string(journalThere ? "both it and " : "neither it nor ") +
                                             Shown(marker.aside) + (journalThere ? " are there" : " is there"));
            return false;
        }
    }
    else if (!journalThere)
    {
        failure = Failure(described, "the journal is missing");
        return false;
    }
    const uint64_t written = marker.written;
    if (journalThere)
    {
        const uint64_t length = static_cast<uint64_t>(textLength);
        if (written > length)
        {
            failure = Failure(described, "its length " + std::to_string(written) + " is past the journal's text of " +
                                             std::to_string(length) + " bytes");
            return false;
        }
        if (begun && written == length)
        {
            failure = Failure(described, "it records files kept of a replay that wrote no line");
            return false;
        }
        const int last = written > 0 ? ByteAt(journal, written - 1) : '\n';
        if (last < 0)
        {
            failure = Failure("the journal " + Shown(journal) + " beside " + marked + " cannot be read",
                              std::strerror(errno));
            return false;
        }
        if (last != '\n')
        {
            failure = Failure(described, "its length " + std::to_string(written) + " is not at the end of a line");
            return false;
        }
        // A replay that wrote no line: the journal is the day as it stands.
        if (written == length)
            return ClearMarker(path, logName, failure);
    }
    const std::string startCopy = journal + ".start";
    bool startThere = false;
    if (!marker.start.empty())
    {
        bool keptThere = false;
        if (!exists(startCopy, startThere) || !exists(marker.start, keptThere))
            return false;
        if (startThere == keptThere)
        {
            failure = Failure(described, std::string(startThere ? "both " : "neither ") + Shown(startCopy) +
                                             (startThere ? " and " : " nor ") + Shown(marker.start) +
                                             (startThere ? " are there" : " is there"));
            return false;
        }
    }

    // The steps, each in an order that a death at any moment loses nothing
    // and leaves what the next Init resumes: the copy of the calls before
    // the replay made whole, its name recorded and logged, the copy renamed;
    // the journal's name recorded and logged, the journal renamed; the
    // marker cleared.
    const std::string& replayed = marker.replayed;
    // One step: when no name is recorded, the file kept by `keep` under a
    // name recorded and logged before its rename; when one is, the file
    // renamed from `from` (unless that rename is done already), the name
    // logged again. A rename that fails after its name was logged is logged
    // too (`notTaken`): the file does not have the name the log gave.
    const auto step = [&](const std::string& recordedName, const char* line, bool fromThere, const std::string& from,
                          const std::string& notKept, const auto& log, const auto& notTaken, const auto& keep) {
        if (recordedName.empty())
        {
            std::string recorded;
            std::string logged;
            const auto before = [&](const std::string& name) {
                if (!Record(path, marker, size, line, name, recorded))
                    return false;
                log(name);
                logged = name;
                return true;
            };
            if (keep(before) != 1)
            {
                const std::string reason = std::strerror(errno);
                if (recorded.empty() && !logged.empty())
                    notTaken(logged, reason);
                failure = recorded.empty() ? Failure(notKept, reason) : recorded;
                return false;
            }
            return true;
        }
        log(recordedName);
        if (fromThere && Q9FileRename(from.c_str(), recordedName.c_str()) != 0)
        {
            const std::string reason = std::strerror(errno);
            notTaken(recordedName, reason);
            failure = Failure(notKept, reason);
            return false;
        }
        return true;
    };
    if (written > 0)
    {
        const auto logStart = [&](const std::string& name) {
            TQ4_LOG_WARNING("%s - the first %llu bytes of the journal %s, its calls before a replay of %s that "
                            "the host's end cut, are kept as %s",
                            logName, static_cast<unsigned long long>(written), Shown(journal).c_str(), replayed.c_str(),
                            Shown(name).c_str());
        };
        const auto startNotTaken = [&](const std::string& name, const std::string& reason) {
            TQ4_LOG_WARNING("%s - the first %llu bytes of the journal %s are not kept as %s: their copy %s cannot be "
                            "renamed (%s)",
                            logName, static_cast<unsigned long long>(written), Shown(journal).c_str(),
                            Shown(name).c_str(), Shown(startCopy).c_str(), reason.c_str());
        };
        const auto keepStart = [&](const auto& before) {
            std::string kept;
            return Q9MapFileKeepStart(journal.c_str(), written, &kept, before);
        };
        if (!step(marker.start, kStartLine, startThere, startCopy,
                  "the first " + std::to_string(written) + " bytes of " + Shown(journal) +
                      " cannot be kept under another name",
                  logStart, startNotTaken, keepStart))
            return false;
    }
    const auto logAside = [&](const std::string& name) {
        TQ4_LOG_WARNING("%s - the journal %s of a replay of %s that the host's end cut is kept as %s", logName,
                        Shown(journal).c_str(), replayed.c_str(), Shown(name).c_str());
    };
    const auto keepAside = [&](const auto& before) {
        std::string aside;
        return Q9MapFileKeepAside(journal.c_str(), kCutReplayTag, &aside, before);
    };
    const auto asideNotTaken = [&](const std::string& name, const std::string& reason) {
        LogJournalNotKept(logName, journal, name, reason);
    };
    if (!step(marker.aside, kAsideLine, journalThere, journal, Shown(journal) + " cannot be kept under another name",
              logAside, asideNotTaken, keepAside))
        return false;
    return ClearMarker(path, logName, failure);
}
