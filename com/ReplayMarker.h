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
// file's name, printable, for the log. It is made with one write into the
// new file: a host that died making it leaves it empty or cut before its
// second line feed, which is read as a replay that wrote nothing (a write of
// less than a page into a new file is not cut otherwise). Only a marker that
// holds the beginning of those lines is read so: nothing, digits, or digits,
// a line feed and printable bytes. Any other marker (other bytes, zero
// bytes), one that cannot be read, or one that does not describe the
// journal beside it, is a replay that cannot be told: Init fails and moves
// nothing.
//
// Init adds a line for each file it keeps of a cut replay, before it
// renames it: "start NAME" for the copy of the calls before the replay,
// "aside NAME" for the journal set aside. So an Init that dies between its
// steps is resumed by the next one, which makes no second copy and names
// again in the log every file the record names.
#pragma once

#include <cstdint>
#include <string>

// The name of the marker of the journal: "<journal>.replaying".
std::string ReplayMarkerPath(const std::string& journal);

// A replay's marker, from the start of the replay to its end.
class CReplayMarker
{
public:
    CReplayMarker() = default;
    // A marker made and not finished is finished here, a failure logged: a
    // marker left behind would have the next Init set aside a journal
    // whose replay ended.
    ~CReplayMarker();
    CReplayMarker(const CReplayMarker&) = delete;
    CReplayMarker& operator=(const CReplayMarker&) = delete;

    // Makes the marker of a replay of the file named replayed into the
    // journal whose first written bytes are its calls before the replay.
    // False with the failure's text, nothing left behind: a replay without
    // its marker could not be told from the day after a crash. What it
    // needs is made before the file is written, so that a failure (memory
    // running out too) never leaves a marker on the disk.
    bool Make(const std::string& journal, int64_t written, const std::string& replayed, std::string& failure);

    // The replay ended, at the end of its file or at a line it stopped at:
    // the marker is removed or, when it cannot be, emptied, which tells the
    // next Init the same (a level-1 line with logName says so, when it can
    // be made). False with the failure's text when it can be neither: the
    // marker still says that a replay began. True at once when no marker was
    // made. Nothing takes memory before the marker is removed or emptied,
    // nor after: only the failure's text, the marker still there.
    bool Finish(const char* logName, std::string& failure);

    // The replay stopped at a line its journal could not take: the marker
    // is left as the death of the host during the replay leaves it, so that
    // the next Init sets the journal aside.
    void Leave() { m_path.clear(); }

private:
    std::string m_path;
};

// After its "... is kept as NAME" line, the rename of the journal failed:
// the journal is not under that name, and the level-1 line with logName
// says so, "the journal JOURNAL is not kept as NAME: it cannot be renamed
// (REASON)", so that no reader of the log looks for a file the log named
// and that never took the name.
void LogJournalNotKept(const char* logName, const std::string& journal, const std::string& name,
                       const std::string& reason);

// Before Init keeps the journal. A missing marker: nothing to do. An empty
// or cut one (the beginning of its two lines: a replay that never began),
// or a whole one whose journal holds no line after the length it names (a
// replay that wrote none): the marker is cleared and the journal left to be
// kept as ever. A whole marker whose journal holds lines after that length:
// the host died during a replay; the journal's first bytes up to that
// length (when there are any) are kept as a copy under the name a kept
// journal gets, and the whole journal is set aside under the "cut-replay"
// name, each name recorded in the marker and logged at level 1 with logName
// before the rename (and again by an Init that resumes the steps and finds
// the file; a rename that then fails is logged at level 1 too, naming the
// name not taken); then the marker is cleared. Clearing removes the marker,
// or empties it when it cannot be removed (logged at level 1).
//
// False with the failure's text, which names the marker, when the marker
// cannot be read or holds what Serialize and Init do not write (bytes that
// are not the beginning of its lines, zero bytes), does not describe the
// journal beside it (its length past the journal's text or not at the end
// of a line, a journal missing that the marker does not record as set
// aside, a recorded file neither or both before and after its rename), or
// the journal cannot be read: then nothing has moved. False too when a step
// fails: the steps done stay done and are resumed by the next Init.
bool SetCutReplayAside(const std::string& journal, const char* logName, std::string& failure);
