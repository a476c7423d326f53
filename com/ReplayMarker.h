// The marker of a replay, and what Init does with a replay the host's end
// cut.
//
// Serialize replays a file through the main object's own methods, and each
// replayed call writes its line into the journal Init opened. A host that
// dies during the replay leaves a journal that holds the calls made before
// the replay and a part of the replayed file: taken for the day, it would
// lose the rest of it. So while a replay runs, a small file beside the
// journal, "<journal>.replaying", says where its lines begin, and the next
// Init, finding it, sets that journal aside under a name of its own
// ("session.cut-replay.YYYYMMDD-HHMMSS.xplog"), which no kept journal's name
// matches, and keeps the journal's calls before the replay as the day's
// journal ("session.YYYYMMDD-HHMMSS.xplog").
//
// The marker holds two lines: the journal's length in bytes when the replay
// began (decimal: its complete calls before the replay), and the replayed
// file's name, for the log. It is made with one write into the new file: a
// host that died making it leaves it empty or without its last line feed,
// which is read as a replay that wrote nothing (a write of less than a page
// into a new file is not cut otherwise).
#pragma once

#include <cstdint>
#include <string>

// The name of the marker of the journal: "<journal>.replaying".
std::string ReplayMarkerPath(const std::string& journal);

// A replay's marker, removed when the object ends, whichever way the replay
// ended.
class CReplayMarker
{
public:
    CReplayMarker() = default;
    ~CReplayMarker();
    CReplayMarker(const CReplayMarker&) = delete;
    CReplayMarker& operator=(const CReplayMarker&) = delete;

    // Makes the marker of a replay of the file named replayed into the
    // journal whose first written bytes are its calls before the replay.
    // False with the failure's text, nothing left behind: a replay without
    // its marker could not be told from the day after a crash.
    bool Make(const std::string& journal, int64_t written, const std::string& replayed, std::string& failure);

private:
    std::string m_path;
};

// Before Init keeps the journal: when the journal's marker is whole and the
// journal holds lines after the length it names, the host died during a
// replay; then the journal's first bytes up to that length (when there are
// any) are kept as a copy under the name a kept journal gets, and the whole
// journal is set aside under the "cut-replay" name. The marker is then
// removed, as is an empty or unreadable one, or one whose journal is
// missing or holds no replayed line (the journal is then left to be kept as
// ever). Each file kept is logged at level 1 with logName before it. The
// steps go in the order that a death at any moment loses nothing: the copy
// first (a repeat may make a second one), then the journal set aside, then
// the marker removed. False with the failure's text when a step fails (the
// files are left as they are then).
bool SetCutReplayAside(const std::string& journal, const char* logName, std::string& failure);
