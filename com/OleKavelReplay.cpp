// Serialize: the replay of a call journal through the main object's own
// methods.
//
// The file is read twice, a piece at a time into one bounded buffer, so
// that a replay holds no more of its file in memory than a piece and a line
// whatever the file's size. The first reading reads it to its end before
// its first line runs, keeping nothing but where its text ends (a tail of
// zero bytes is the end of the file), so that a read that fails anywhere
// in it replays none of it (a read error is never taken for a line's text,
// nor for the end of the file). The second reads it again from its start up
// to that end and takes it line by line in the journal's format
// (com/Journal.h): a line ends at its line feed whatever it holds, or at
// that end. A read of the second reading that fails (the file was cut or
// changed, or the disk failed, since the first) stops the replay at the line
// it could not read (below). A line holds at most one call, "[Method]"
// or "[Method]=..." from its first '[' on; what stands before that '[' is
// passed over. Each call found is repeated by calling the method of
// IOleKavel with the arguments read from the line, so every replayed call
// runs its whole frame again: timer, log lines, connection check and, when
// a journal is open, its own journal line. The replay goes on whatever the
// replayed calls return for their input; it stops at the end of the file,
// at a method it does not know, at a call that failed because its journal
// line could not be written or for a cause of the machine, and at a line
// that cannot be read for want of memory (below).
//
// A line is read exactly as the journal's codecs read it, the line's end
// being the end of what they read, and the call of a line that does not
// give its arguments as they would reach the method from a caller is
// skipped rather than made with something else: a value the line ends
// before, or before its closing ';' (a line cut short by a crash could have
// lost the end of a code or a date's last digit), text after the last field
// or after a method's name without parameters (the last text value held a
// ';'), a value longer than its field or buffer (a cut code could name
// another client or instrument), a text holding a zero byte or one the code
// page would change on its way to the method, a date that is neither six
// numbers of a valid date-time nor no date (all 0), or that lacks a part or
// holds a part of anything but digits, a decimal that a put of
// the same text would refuse, a number that is none or out of its field's
// range. Blanks (spaces, tabs, the journal's carriage returns) at the end of
// a line are no text. The last line of a file that ends inside its method's
// name, or right after the name of a method with parameters, is a line torn
// by the death of its writer: skipped too. Bounds: the file name has at most
// 1023 characters, a method name 80 (a longer one is cut and is then no
// known name), a line 1 MB (the longest journal line holds a few KB; what a
// longer one holds after its first megabyte is read and dropped), each
// plain value its own buffer, a piece read 64 KB.
//
// Besides its START and STOP lines (level 0) the replay writes to the
// program's own log, at level 1 (warning), so that a log kept at level 1
// still names every line the replay did not take as it stands (N: the line
// of the file, counted from 1):
//   COleKavel::Serialize: line N [Method] failed - 0x80004005: <text>
//   COleKavel::Serialize: line N [Method] skipped - <label>: <why>
//   COleKavel::Serialize: line N [Method] label '<found>' where '<label>' was expected
//   COleKavel::Serialize: line N ignored - no '[' on it
//   COleKavel::Serialize: line N [BeginTrans] rolled back - the replay stopped at line M
//   COleKavel::Serialize: line N [BeginTrans] rolled back - the file ended at line M
//   COleKavel::Serialize: <made> calls made, <failed> failed, <skipped> skipped, <ignored> lines ignored
// A failed call's line ends in the text of the error information the call
// left on the thread (its error text, as its caller would read it), shown as
// printable text, whole; a call that left none has its code alone.
// The last one after STOP, or before the error line (level 2) of an
// unknown method; it ends in ", 1 transaction rolled back" when the replay
// rolled back a transaction of its own (below), and has nothing more when
// it did not. It is written at level 1 whatever it counts, so that a log
// kept at level 1 shows every replay, a clean recovery's too. A call that
// failed when it was first made was journaled before it ran: its replay
// fails again, with no effect, and is counted among the failed.
// Every line read is counted once: as a call made (a call that failed is
// one of them, counted again among the failed), as skipped, or as ignored,
// so that made + skipped + ignored is the number of lines read. A line
// ignored holds no '[': an empty line, one of blanks only (neither is
// logged), or one of other text (logged). The line of an unknown method,
// which ends the replay, is not counted. A line skipped logs one line, its
// skip line, which carries the first fault found on it (a label that left
// the reading out of step says "another label, the line is read out of
// step"); what the reading found after that fault is not logged. A call
// made although a label differs is made with the line read as it stands
// (com/Journal.h says how), and each label that differs is logged before
// the call; the call is skipped when such a label leaves the reading out of
// step, as a text holding ';' does to the label after it: the text read is
// then cut at the ';'.
//
// A replay that ends, at an unknown method or at the end of its file, while
// a transaction that one of its own BeginTrans lines began is still open
// (no Commit or Rollback line called since) rolls it back through Rollback,
// which journals its line as any call does: the caller finds no
// transaction open that it did not begin, and the caller's next BeginTrans
// works. Such a transaction was never committed: a journal that ends inside
// it is that of a host that died before its Commit, and the calls in it are
// not part of the book the journal recorded. The Rollback is no line read
// and is not among the calls made. The replay never rolls back a
// transaction the caller had open before Serialize: a BeginTrans line fails
// while it is open and opens nothing of the replay's own (the file's Commit
// and Rollback lines still end it, as they would any transaction).
//
// A method's name or a label that a line holds appears in a log line or an
// error text as printable text (platform/q9sys/Q9Printable.h): the bytes
// that are not printable escaped, cut at 64 characters.
//
// A file that is the very journal this object writes is refused: each
// replayed call would append a line to the file being read, and the replay
// would never reach its end. Each file refused (no name, one that cannot be
// opened, the own journal, one that cannot be read whole) leaves the error
// line "COleKavel::Serialize error - <text>" (level 2) with its error text,
// which shows the file's name as printable text, whole: an operator must
// find the file it names. A file refused has made no call and no marker.
//
// Its START line is written before the marker: a log that a host killed
// once the marker was written leaves holds the START of the replay the
// marker belongs to. While the replay runs into the journal Init opened, a
// marker beside the journal ("<journal>.replaying") says where the
// replayed lines begin; when the replay ends, at the end of the file or at
// a method it does not know, the marker is removed, or emptied when it
// cannot be removed. A host that dies during the replay leaves it, and the
// next Init sets that journal aside rather than take a part of a replay
// for the day (com/ReplayMarker.h). A replay whose marker cannot be made is
// refused before it begins; one whose end the marker cannot record
// (neither removed nor emptied) fails with a text that says so, after its
// calls were made, and closes the journal until DeInit, as a stop does
// (below): the marker has to be removed before the next Init.
//
// A replay stops at a line (CReplay below says how): at a replayed call
// whose line the journal cannot take (a full disk, an I/O error: the call
// fails and changes nothing), at one that fails for a cause of the machine
// (no memory, the database behind the tables, a body that threw), whether
// its line was taken back or never written (a value object's property that
// could not be read), at a line that cannot be read for want of memory (its
// stream, its value object, the string of a text argument, the code page's
// check of a text: never skipped, the call it holds was one the host was
// told succeeded; a line not read is not counted), at a read of the second
// reading that fails (the text of a file that cannot be read: the fixed
// text, '<file>', then why, the system's text or "the file holds fewer
// bytes than when it was read whole"), at the Rollback of its own
// transaction failing so, and at memory running out in its own steps once
// its marker is made. Serialize fails (the summary line, then the error
// line, level 2) with the failure's text, then "; the replay of '<file>'
// stopped at its line N" and, when a journal is open, the book can be
// trusted and the journal was not closed already, ": the journal is closed
// until DeInit". Its marker stays, as a death during the replay leaves it:
// the next Init sets the journal aside and keeps its calls before the
// replay. Until then the journal is closed: every journaled call fails with
// that text, since a call journaled after the replay's lines would be set
// aside with them. A Serialize that finds the journal closed fails with its
// text at once. A transaction the replay's lines left open stays open, as
// the journal has it; without a journal the caller ends it.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "com/Held.h"
#include "com/Journal.h"
#include "com/OleKavel.h"
#include "com/OleKavelFrame.h"
#include "com/OutOfMemory.h"
#include "com/ReplayMarker.h"
#include "platform/com/ErrorInfo.h"
#include "platform/q9sys/Q9File.h"
#include "platform/q9sys/Q9MapFile.h"
#include "platform/q9sys/Q9Printable.h"

namespace
{

// "Не указано имя файла" (no file name given), windows-1251.
constexpr char kNoFileName[] = "\xCD\xE5 \xF3\xEA\xE0\xE7\xE0\xED\xEE \xE8\xEC\xFF \xF4\xE0\xE9\xEB\xE0";
// "Невозможно открыть указанный файл" (the file given cannot be opened),
// windows-1251.
constexpr char kCannotOpen[] = "\xCD\xE5\xE2\xEE\xE7\xEC\xEE\xE6\xED\xEE \xEE\xF2\xEA\xF0\xFB\xF2\xFC "
                               "\xF3\xEA\xE0\xE7\xE0\xED\xED\xFB\xE9 \xF4\xE0\xE9\xEB";
// "Невозможно прочитать указанный файл" (the file given cannot be read),
// windows-1251.
constexpr char kCannotRead[] = "\xCD\xE5\xE2\xEE\xE7\xEC\xEE\xE6\xED\xEE \xEF\xF0\xEE\xF7\xE8\xF2\xE0\xF2\xFC "
                               "\xF3\xEA\xE0\xE7\xE0\xED\xED\xFB\xE9 \xF4\xE0\xE9\xEB";
constexpr char kOwnJournal[] = "The file is the journal this object is writing";

// The file name's buffer (at most 1023 characters) and the longest method
// name kept.
constexpr size_t kFileNameBuffer = 1024;
constexpr size_t kMethodName = 80;
// The longest line kept: the longest journal line holds a few KB.
constexpr size_t kLineLimit = 1 << 20;
constexpr char kLineTooLong[] = "a line of more than 1048576 bytes";
// The file is read in pieces of kPiece bytes into one buffer that holds a
// line of kLineLimit bytes and the piece read after it, so that a replay
// holds no more of its file than that, whatever the file's size.
constexpr int64_t kPiece = int64_t(1) << 16;
constexpr size_t kBuffer = kLineLimit + size_t(kPiece);
// Why a read of the second reading came short of the end the first found.
constexpr char kFileShorter[] = "the file holds fewer bytes than when it was read whole";

// The plain values' buffers are the widths of the text(n) values of the
// catalogue's journal forms.

// One line of the file: its bytes up to its line feed, which is not kept.
struct SFileLine
{
    std::string_view text; // at most kLineLimit bytes
    bool fed = false;      // it ended at a line feed, not at the end of the file
    bool longer = false;   // it held more than kLineLimit bytes: the rest was dropped
};

// What the second reading of the file took: a line, the end of the file's
// text, or a read that failed.
enum class EReplayRead
{
    line,
    end,
    failed,
};

// The file being replayed, closed on every way out, and its buffer.
class CReplayFile
{
public:
    ~CReplayFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    // Opens a regular file for reading (without waiting on a pipe or a
    // device); false when it cannot, with why in reason (the system's text,
    // or "not a regular file").
    bool Open(const char* path, std::string& reason)
    {
        m_fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (m_fd < 0 || ::fstat(m_fd, &m_stat) != 0)
            return Refused(reason, std::strerror(errno));
        if (!S_ISREG(m_stat.st_mode))
            return Refused(reason, S_ISDIR(m_stat.st_mode) ? "a folder, not a file" : "not a regular file");
        const int flags = ::fcntl(m_fd, F_GETFL);
        if (flags < 0 || ::fcntl(m_fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
            return Refused(reason, std::strerror(errno));
        return true;
    }

    // The first reading: the open file read to its end, a piece at a time
    // into the buffer (nothing of it kept), for its text's end: a journal
    // being written, or one whose writer died, holds zero bytes after its
    // last line up to the end of its reserved chunk, and a tail of zero
    // bytes is the end of the file. A file that grows while it is read is
    // read on to its new end. False when a read fails, when the file holds
    // fewer bytes than its size said, or when the buffer cannot be had, with
    // why in reason (the system's text): a read error is never taken for a
    // line's text or for the end of the file.
    bool ReadToEnd(std::string& reason)
    {
        if (!m_buffer)
            m_buffer.reset(new (std::nothrow) char[kBuffer]);
        if (!m_buffer)
            return Refused(reason, std::strerror(ENOMEM));
        int64_t read = 0;
        m_textEnd = 0;
        for (;;)
        {
            struct stat st;
            if (::fstat(m_fd, &st) != 0)
                return Refused(reason, std::strerror(errno));
            if (st.st_size <= read)
                break;
            while (read < st.st_size)
            {
                const ssize_t n =
                    Q9FileRead(m_fd, m_buffer.get(), static_cast<size_t>(std::min(kPiece, st.st_size - read)), read);
                if (n <= 0)
                    return Refused(reason, std::strerror(n == 0 ? EIO : errno));
                for (ssize_t i = n; i > 0; --i)
                    if (m_buffer[i - 1] != 0)
                    {
                        m_textEnd = read + i;
                        break;
                    }
                read += n;
            }
        }
        m_at = 0;
        m_begin = m_end = 0;
        return true;
    }

    // The second reading, after ReadToEnd: takes the next line, read from
    // the file a piece at a time up to the end the first reading found,
    // into line (its text valid until the next call). A line ends at its
    // line feed, which is not kept, or at that end; at most kLineLimit bytes
    // of it are kept, the rest read and dropped. EReplayRead::end at that
    // end, with nothing taken; EReplayRead::failed, with why in reason (the
    // system's text, or that the file holds fewer bytes than the first
    // reading found), when a read fails: the file changed or the disk
    // failed since.
    EReplayRead Next(SFileLine& line, std::string& reason)
    {
        size_t searched = 0; // the bytes held of the line, looked through for its line feed
        bool longer = false;
        for (;;)
        {
            char* const begin = m_buffer.get() + m_begin;
            const size_t held = m_end - m_begin;
            const char* feed = static_cast<const char*>(std::memchr(begin + searched, '\n', held - searched));
            if (feed)
            {
                const size_t length = static_cast<size_t>(feed - begin);
                line.text = std::string_view(begin, std::min(length, kLineLimit));
                line.fed = true;
                line.longer = longer || length > kLineLimit;
                m_begin += length + 1;
                return EReplayRead::line;
            }
            searched = held;
            if (searched > kLineLimit)
            {
                // The line's first kLineLimit bytes are kept; what follows
                // them is read over until the line's end.
                longer = true;
                searched = kLineLimit;
                m_end = m_begin + kLineLimit;
            }
            if (m_at == m_textEnd)
            {
                if (m_begin == m_end)
                    return EReplayRead::end;
                line.text = std::string_view(begin, m_end - m_begin);
                line.fed = false;
                line.longer = longer;
                m_begin = m_end;
                return EReplayRead::line;
            }
            // The line held so far goes to the buffer's start (at most
            // kLineLimit bytes), and the next piece after it.
            if (m_begin > 0)
            {
                std::memmove(m_buffer.get(), begin, m_end - m_begin);
                m_end -= m_begin;
                m_begin = 0;
            }
            const ssize_t n =
                Q9FileRead(m_fd, m_buffer.get() + m_end, static_cast<size_t>(std::min(kPiece, m_textEnd - m_at)), m_at);
            if (n <= 0)
            {
                reason = n == 0 ? kFileShorter : std::strerror(errno);
                return EReplayRead::failed;
            }
            m_at += n;
            m_end += static_cast<size_t>(n);
        }
    }

    // Whether the open stream writes this file.
    bool IsWrittenBy(FILE* stream) const
    {
        struct stat st;
        const int fd = Q9MapFileDescriptor(stream);
        return fd >= 0 && ::fstat(fd, &st) == 0 && st.st_dev == m_stat.st_dev && st.st_ino == m_stat.st_ino;
    }

private:
    static bool Refused(std::string& reason, const char* why)
    {
        reason = why;
        return false;
    }

    int m_fd = -1;
    struct stat m_stat = {};
    // The pieces read: the line being taken from m_begin to m_end, the next
    // piece read after it. m_at: the file's offset of the next piece;
    // m_textEnd: the end of its text, as the first reading found it.
    std::unique_ptr<char[]> m_buffer;
    size_t m_begin = 0;
    size_t m_end = 0;
    int64_t m_at = 0;
    int64_t m_textEnd = 0;
};

// Whether the character is a blank: at the end of a line, no text of it.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

// A part of a line read as a stream of its own: the codecs reading it stop
// at its end as they would at the end of a file.
class CLineStream
{
public:
    explicit CLineStream(std::string_view text)
        : m_file(::fmemopen(text.empty() ? m_empty : const_cast<char*>(text.data()), text.size(), "r"))
    {
    }
    ~CLineStream()
    {
        if (m_file)
            std::fclose(m_file);
    }
    CLineStream(const CLineStream&) = delete;
    CLineStream& operator=(const CLineStream&) = delete;

    FILE* Get() const { return m_file; }

private:
    char m_empty[1] = {};
    FILE* m_file;
};

// A BSTR of 8-bit text, freed with the holder. A string that cannot be made
// throws COutOfMemory: a null text would reach the method as another value
// (the empty text), refused as if for its input.
class CText
{
public:
    explicit CText(const char* text)
    {
        if (CharToBSTR(m_text.Out(), text) == E_OUTOFMEMORY)
            throw COutOfMemory("a text of the line could not be made");
    }
    operator BSTR() const { return m_text.Get(); }

private:
    CHeldText m_text;
};

// Whether a text of the file reaches a method as it stands: the methods take
// texts as BSTRs made through the thread's code page and turn them back the
// same way, which changes a text that the code page cannot hold (in UTF-8,
// bytes that are no UTF-8 all become the same replacement character). The
// conversion needs memory: when it cannot be had, the text is not judged
// (CText throws), and the replay stops at its line.
bool TextCarried(const char* text)
{
    const size_t n = std::strlen(text);
    if (std::all_of(text, text + n, [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return true;
    CText wide(text);
    std::string back(n + 1, '\0');
    return BSTRToChar(nullptr, wide, back.data(), static_cast<int>(back.size())) == S_OK &&
           std::strcmp(back.c_str(), text) == 0;
}

// A double as "%.17g" text, whatever the process locale.
std::string DoubleText(double value)
{
    char text[32];
    const auto r = std::to_chars(text, text + sizeof text - 1, value, std::chars_format::general, 17);
    *r.ptr = 0;
    return text;
}

// What the replay did: the lines read, each counted once as a call made,
// skipped or ignored; a call that failed is also counted among the failed.
struct SReplayCounts
{
    unsigned long long made = 0;
    unsigned long long failed = 0;
    unsigned long long skipped = 0;
    unsigned long long ignored = 0;
    // The line of the replay's own BeginTrans whose transaction no Commit or
    // Rollback line has ended yet; 0 when there is none.
    unsigned long long openedAt = 0;
    // Whether the replay rolled that transaction back when it ended.
    bool rolledBack = false;
    // What the last call that failed answered: the text of its error
    // information, else its code.
    std::string lastFailure;
};

class CReplayLine;
typedef void (*ReplayFn)(IOleKavel* self, CReplayLine& line);

struct SReplayMethod
{
    const char* name;
    bool withParameters; // the name is followed by '='
    ReplayFn replay;
    bool labelsKnown = true; // false: the labels of its values are only counted
};

// One line being replayed: its arguments read as the journal reads them,
// with the checks, then its call made, or skipped when the line does not
// give the arguments as they would reach the method.
class CReplayLine
{
public:
    // in: what stands after the line's "[Method]=" (or "[Method]"), its
    // end blanks left out.
    CReplayLine(const char* logName, FILE* in, const SReplayMethod& method, unsigned long long line,
                SReplayCounts& counts)
        : m_logName(logName), m_in(in), m_method(method), m_line(line), m_counts(counts)
    {
        m_check.textCarried = &TextCarried;
        if (!m_in)
            throw COutOfMemory("the line cannot be read");
    }

    // A text value into its buffer.
    template <size_t N>
    void Text(const char* label, char (&value)[N])
    {
        if (m_in)
            ReadJournalField(m_in, EJournalKind::Text, label, value, N, m_check);
    }
    // A value of another kind.
    void Value(EJournalKind kind, const char* label, void* value)
    {
        if (m_in)
            ReadJournalField(m_in, kind, label, value, 0, m_check);
    }
    template <class Record>
    void ReadRecord(Record* record)
    {
        if (m_in)
            ReadJournalRecord(m_in, record, m_check);
    }

    // A reason of the replay's own not to make the call.
    void Fault(const char* why)
    {
        if (m_check.fault.empty())
            m_check.fault = why;
    }

    // After the arguments were read: true when the call may be made, with
    // the labels that differ logged; else logs its one skip line, with the
    // first fault, and counts it as skipped (the labels a faulty reading
    // found after its fault would only mislead). Whatever the arguments
    // left of the line is text after them.
    bool MayCall()
    {
        if (m_in && std::fgetc(m_in) != EOF)
            Fault(m_method.withParameters ? "text after its last field" : "text after its name");
        if (m_check.fault.empty())
        {
            if (m_method.labelsKnown)
                for (const SJournalCheck::SLabel& l : m_check.labels)
                    TQ4_LOG_WARNING("%s: line %llu [%s] label '%s' where '%s' was expected", m_logName, m_line,
                                    m_method.name, l.found.c_str(), l.expected.c_str());
            return true;
        }
        ++m_counts.skipped;
        TQ4_LOG_WARNING("%s: line %llu [%s] skipped - %s", m_logName, m_line, m_method.name, m_check.fault.c_str());
        return false;
    }

    // The result of the call made.
    void Called(HRESULT hr)
    {
        ++m_counts.made;
        const std::string_view name = m_method.name;
        if (name == "BeginTrans" && hr == S_OK)
            m_counts.openedAt = m_line;
        else if (name == "Commit" || name == "Rollback")
            m_counts.openedAt = 0;
        if (SUCCEEDED(hr))
            return;
        ++m_counts.failed;
        const std::string why = CallFailure();
        TQ4_LOG_WARNING("%s: line %llu [%s] failed - 0x%08X%s%s", m_logName, m_line, m_method.name,
                        static_cast<unsigned>(hr), why.empty() ? "" : ": ", why.c_str());
        char code[16];
        std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
        m_counts.lastFailure = why.empty() ? code : why;
    }

private:
    // The text of the error information the failed call left on the thread
    // (taken, so the thread holds none after it), in the code page's 8-bit
    // form and shown as printable text whole, since it can hold text of the
    // line; empty when it left none, or none the code page can carry.
    static std::string CallFailure()
    {
        const std::string text = KavelErrorInfoText(true);
        return text.empty() ? text : Q9PrintableText(text, Q9PRINTABLE_WHOLE);
    }

    const char* m_logName; // the log lines' prefix, the replaying method's
    FILE* m_in;
    const SReplayMethod& m_method;
    unsigned long long m_line;
    SReplayCounts& m_counts;
    SJournalCheck m_check;
};

// ---- The lines with parameters ----------------------------------------------------

void ReplayGetInstrumentParametersEx(IOleKavel* self, CReplayLine& line)
{
    // A month of 0 marks a date that was not read (another label).
    CQ9DateTime time;
    time.month = 0;
    line.Value(EJournalKind::Date, journal_label::Datetime, &time);
    double date = 0;
    CQ9DateTime back;
    if (!Q9TimeToDate(time, date) || !DateToQ9Time(date, back))
        line.Fault("Datetime: no valid date-time");
    if (line.MayCall())
        line.Called(self->GetInstrumentParametersEx(date));
}

// A record line: a value object of the method's class, made for the call,
// its record read from the line and handed to the method by call. An object
// that cannot be made throws COutOfMemory: the replay stops at the line. The
// object is released however the line ends, an exception too.
template <class Object, class Call>
void ReplayRecordWith(IOleKavel* self, CReplayLine& line, Call call)
{
    const THeldObject<Object> object(Object::New());
    if (!object)
        throw COutOfMemory("no value object could be made");
    line.ReadRecord(&object.Get()->GetRecord());
    if (line.MayCall())
        line.Called(call(self, object.Get()));
}

template <class Object, auto Method>
void ReplayRecord(IOleKavel* self, CReplayLine& line)
{
    ReplayRecordWith<Object>(self, line, [](IOleKavel* s, Object* object) { return (s->*Method)(object); });
}

void ReplayInsertOrder(IOleKavel* self, CReplayLine& line)
{
    ReplayRecordWith<COleOrder>(self, line, [](IOleKavel* s, COleOrder* order) {
        LONGLONG number = 0;
        return s->InsertOrder(order, &number);
    });
}

void ReplayInsertOrder_AsString(IOleKavel* self, CReplayLine& line)
{
    ReplayRecordWith<COleOrder>(self, line, [](IOleKavel* s, COleOrder* order) {
        BSTR number = nullptr;
        const HRESULT hr = s->InsertOrder_AsString(order, &number);
        SysFreeString(number);
        return hr;
    });
}

// ---- The lines without parameters ---------------------------------------------------

template <HRESULT (IOleKavel::*Method)()>
void ReplayPlain(IOleKavel* self, CReplayLine& line)
{
    if (line.MayCall())
        line.Called((self->*Method)());
}

// The values of a line with plain parameters: a text of at most N - 1
// characters, a 32-bit signed number or a double.
template <size_t N>
using TReplayText = char[N];

template <size_t N>
void ReadValue(CReplayLine& line, const char* label, char (&value)[N])
{
    line.Text(label, value);
}

void ReadValue(CReplayLine& line, const char* label, int32_t& value)
{
    line.Value(EJournalKind::I32, label, &value);
}

void ReadValue(CReplayLine& line, const char* label, double& value)
{
    line.Value(EJournalKind::Double, label, &value);
}

// The functions of the lines with plain parameters, and the table of every
// line the replay knows, from the interface's catalogue.
TQ4_OLE_KAVEL_CATALOGUE(TQ4_KAVEL_ROW_REPLAY_FN, )

const SReplayMethod kReplayMethods[] = {TQ4_OLE_KAVEL_CATALOGUE(TQ4_KAVEL_ROW_REPLAY_ENTRY, )};

// The method of that name (compared whole, case included, so a name holding
// a zero byte is none) in the list of methods with or without parameters;
// null when there is none.
const SReplayMethod* FindReplayMethod(std::string_view name, bool withParameters)
{
    for (const SReplayMethod& m : kReplayMethods)
        if (m.withParameters == withParameters && name == m.name)
            return &m;
    return nullptr;
}

// The summary line, at level 1 whatever it counts: a log kept at level 1
// shows every replay, a recovery's above all.
void LogCounts(const char* logName, const SReplayCounts& counts)
{
    TQ4_LOG_WARNING("%s: %llu calls made, %llu failed, %llu skipped, %llu lines ignored%s", logName, counts.made,
                    counts.failed, counts.skipped, counts.ignored,
                    counts.rolledBack ? ", 1 transaction rolled back" : "");
}

// What follows the text of a stop when it closes the journal.
constexpr char kClosedUntilDeInit[] = ": the journal is closed until DeInit";
// The most of a failure's text a stop keeps when its whole text cannot be
// made for want of memory (the room of that text is taken before the
// replay's first line).
constexpr size_t kStopFailureRoom = 192;

// The answer of a replay that ended or stopped with that text: the error
// line, and the text as error information when it can be made (none else:
// an earlier step's would give the wrong reason). Takes no memory of its
// own but for the error information.
HRESULT ReplayFailed(const char* logName, const char* text) noexcept
{
    TQ4_LOG_ERROR("%s error - %s", logName, text);
    try
    {
        return ReportKavelError(text);
    }
    catch (...)
    {
        SetErrorInfo(0, nullptr);
        return DISP_E_EXCEPTION;
    }
}

// The text appended to what the string holds as far as its room (its
// capacity) takes it, without an allocation.
void AppendInRoom(std::string& to, std::string_view text) noexcept
{
    to.append(text.substr(0, std::min(text.size(), to.capacity() - to.size())));
}

// One replay of a file, from its START line and its marker on: its lines
// run in turn, then its end; and the one way it stops at a line.
//
// A replay stops at a line for any of these: a call whose line the journal
// could not take, a call that failed for a cause of the machine (its line
// taken back, or never written), a book that came to be refused, a line not
// read for want of memory, a read of the second reading that failed, and
// anything its own steps threw (memory running out) once its marker is
// made. However it stops, its marker stays, as a death of the host leaves
// it, and the journal (when one is open and the book can be trusted) is
// closed until DeInit, so that no call is journaled after the replay's
// lines and answered S_OK: the next Init sets those lines aside and keeps
// the calls before the replay. Its text is the failure's, then
// "; the replay of '<file>' stopped at its line N" and, when the stop
// closes the journal, ": the journal is closed until DeInit". Every step
// from the marker on runs under one handler, and the stop itself takes no
// memory but for the error information: when its text cannot be made, the
// room taken before the first line holds it with the failure's text cut.
class CReplay
{
public:
    CReplay(COleKavel& kavel, CReplayFile& file, const std::string& shown, const std::string& cannotRead)
        : m_kavel(kavel), m_self(&kavel), m_file(file), m_shown(shown), m_cannotRead(cannotRead)
    {
    }

    // Before the first line: the room of a stop's text, the START line, then
    // the marker of the journal Init opened (replayed: the file's name).
    // The START line comes first so that the log of a host that dies once
    // the marker is written holds the START of the replay the marker
    // belongs to: counted from the log, the replayed calls begin there, and
    // never at an earlier replay's START. False with the failure's text
    // when the marker cannot be made: nothing of the file runs, and no
    // marker is left.
    bool Begin(const char* replayed, std::string& failure)
    {
        KAVEL_METHOD(Serialize);
        m_stoppedAt = "; the replay of " + m_shown + " stopped at its line ";
        m_room.reserve(kStopFailureRoom + 2 + m_stoppedAt.size() + 24 + sizeof kClosedUntilDeInit);
        TQ4_LOG_INFO("%s START", kavelLogName_);
        if (!m_kavel.m_journal || m_kavel.m_journalPath.empty())
            return true;
        return m_marker.Make(m_kavel.m_journalPath, Q9MapFileWritten(m_kavel.m_journal), replayed, failure);
    }

    // The lines in turn, then the end: Serialize's answer. Whatever a step
    // throws stops the replay at the line in hand.
    HRESULT Run() noexcept
    {
        try
        {
            for (;;)
            {
                // The line in hand: the one read next; once the file is
                // read to its end, the one after its last.
                ++m_line;
                const EReplayRead got = m_file.Next(m_read, m_why);
                if (got == EReplayRead::end)
                    return End(nullptr);
                if (got == EReplayRead::failed)
                {
                    // The file read whole a moment ago cannot be read again
                    // (it was cut or changed, or the disk failed): the
                    // lines before ran and are in the journal.
                    return Stop(KavelErrorText(m_cannotRead, m_why));
                }
                HRESULT answer = S_OK;
                if (!Line(answer))
                    return answer;
            }
        }
        catch (...)
        {
            const SKavelException thrown = CurrentKavelException();
            return Stop(thrown.text, thrown.what);
        }
    }

private:
    // The counters a call that stops the replay moves (com/OleKavel.h).
    struct SCallMarks
    {
        unsigned long long refusals;
        unsigned long long takeBacks;
        unsigned long long machineFailures;
    };
    SCallMarks Marks() const
    {
        return {m_kavel.m_journalRefusals, m_kavel.m_journalTakeBacks, m_kavel.m_machineFailures};
    }
    // Whether the call made since the marks stops the replay: its line could
    // not be journaled; or it failed for a cause of the machine (no memory,
    // the database behind the tables), before its line was written or with
    // its line taken back; or it left a book that cannot be trusted. The
    // call succeeded once, when the host made it: a replay that went on
    // without it would lose it, and every call after it would meet a book
    // the host never had.
    bool Stops(const SCallMarks& marks) const
    {
        return m_kavel.m_journalRefusals != marks.refusals || m_kavel.m_journalTakeBacks != marks.takeBacks ||
               m_kavel.m_machineFailures != marks.machineFailures || m_kavel.m_holder.Untrusted();
    }
    // The failure of the call that stopped the replay: the journal's text
    // for a line it could not take, the call's own text else.
    std::string_view StopText(const SCallMarks& marks) const
    {
        if (m_kavel.m_journalRefusals == marks.refusals)
            return m_counts.lastFailure;
        return m_kavel.m_journalClosed.empty() ? m_kavel.m_journalFailure : m_kavel.m_journalClosed;
    }

    // The line in hand, read: false when the replay ends or stops at it,
    // with Serialize's answer.
    bool Line(HRESULT& answer)
    {
        KAVEL_METHOD(Serialize);
        std::string_view line(m_read.text);
        while (!line.empty() && IsBlank(line.back()))
            line.remove_suffix(1);
        const size_t bracket = line.find('[');
        if (bracket == std::string_view::npos)
        {
            ++m_counts.ignored;
            if (!line.empty())
                TQ4_LOG_WARNING("%s: line %llu ignored - no '[' on it", kavelLogName_, m_line);
            return true;
        }

        // The name: up to its ']' on the line, at most kMethodName
        // characters kept (a longer one is no method's). The file ends in
        // this line when no line feed ended it: a name it ends in, or the
        // name of a method with parameters that it ends right after, is a
        // line its writer's death tore.
        const std::string_view rest = line.substr(bracket + 1);
        const size_t close = rest.find(']');
        const std::string_view name = rest.substr(0, std::min({close, rest.size(), kMethodName}));
        const bool last = !m_read.fed;
        const std::string_view after = close == std::string_view::npos ? std::string_view() : rest.substr(close + 1);
        const bool withParameters = !after.empty() && after[0] == '=';
        const SReplayMethod* method =
            close == std::string_view::npos ? nullptr : FindReplayMethod(name, withParameters);
        const char* torn = nullptr;
        if (last && close == std::string_view::npos)
            torn = "the file ends inside its name";
        else if (last && after.empty() && !method && FindReplayMethod(name, true))
            torn = "the file ends before its '='";
        if (torn)
        {
            ++m_counts.skipped;
            TQ4_LOG_WARNING("%s: line %llu [%s%s skipped - %s", kavelLogName_, m_line, Q9PrintableText(name).c_str(),
                            close == std::string_view::npos ? "" : "]", torn);
            return true;
        }
        if (!method)
        {
            answer = End(("Wrong method [" + Q9PrintableText(name) + "]").c_str());
            return false;
        }

        const SCallMarks marks = Marks();
        try
        {
            CLineStream arguments(after.substr(withParameters ? 1 : 0));
            CReplayLine call(kavelLogName_, arguments.Get(), *method, m_line, m_counts);
            if (m_read.longer)
                call.Fault(kLineTooLong);
            // The error information of the call is its own: a failed call's
            // is read right after it, for its log line.
            SetErrorInfo(0, nullptr);
            method->replay(m_self, call);
        }
        catch (const std::bad_alloc& e)
        {
            // The line could not be read, or its arguments made, for want of
            // memory (its stream, its value object, a text of it or the check
            // of one): what it holds is not known, and skipping it would lose
            // a call the host was told succeeded. The line is not counted.
            answer = Stop("Out of memory", e.what());
            return false;
        }
        if (!Stops(marks))
            return true;
        answer = Stop(StopText(marks));
        return false;
    }

    // The end of the replay: at the end of its file (wrong null), or at a
    // method it does not know (wrong: Serialize's failure). A transaction
    // its own lines began and left open is rolled back through Rollback,
    // not left to the caller (a Rollback that stops as a call of a line
    // does stops the replay); then the STOP line at the end of the file,
    // the summary, and the marker finished. A marker that can be neither
    // removed nor emptied says still that a replay began: the next Init
    // would set the journal aside, and a call journaled after the replay
    // with it, so the journal is closed until DeInit, and the text says
    // that the marker is to be removed before the next Init. Nothing that
    // takes memory follows a marker finished.
    HRESULT End(const char* wrong)
    {
        KAVEL_METHOD(Serialize);
        if (m_counts.openedAt)
        {
            TQ4_LOG_WARNING("%s: line %llu [BeginTrans] rolled back - %s at line %llu", kavelLogName_,
                            m_counts.openedAt, wrong ? "the replay stopped" : "the file ended",
                            wrong ? m_line : m_line - 1);
            const SCallMarks marks = Marks();
            SetErrorInfo(0, nullptr);
            const HRESULT hr = m_self->Rollback();
            m_counts.openedAt = 0;
            m_counts.rolledBack = true;
            if (FAILED(hr) && Stops(marks))
            {
                const std::string failure = KavelErrorInfoText(true);
                if (m_kavel.m_journalRefusals == marks.refusals)
                    m_counts.lastFailure = failure.empty() ? "Rollback failed" : failure;
                return Stop(StopText(marks));
            }
        }
        if (!wrong)
            TQ4_LOG_INFO("%s STOP", kavelLogName_);
        LogCounts(kavelLogName_, m_counts);
        const std::string ended = wrong ? std::string(wrong) + "; " : std::string();
        std::string unfinished;
        if (m_marker.Finish(kavelLogName_, unfinished))
            return wrong ? ReplayFailed(kavelLogName_, wrong) : S_OK;
        std::string text = ended + unfinished + "; the replay ended: remove the marker before the next Init";
        const bool closes = Closes();
        if (closes)
            text += "; the journal is closed until DeInit";
        return Answer(text, closes);
    }

    // Whether a replay that leaves its marker closes the journal: one is
    // open, and the book can be trusted (a book refused refuses every call
    // already).
    bool Closes() const { return m_kavel.m_journal && !m_kavel.m_holder.Untrusted(); }

    // The replay stops at the line in hand (above): its summary line, its
    // marker left, the journal closed. failure (and reason after ": ", when
    // there is one) is why.
    HRESULT Stop(std::string_view failure, std::string_view reason = {}) noexcept
    {
        KAVEL_METHOD(Serialize);
        LogCounts(kavelLogName_, m_counts);
        m_marker.Leave();
        const bool closes = Closes();
        // A journal closed already (a part of a line stays in it) says so in
        // the failure's text.
        const std::string_view closing = closes && m_kavel.m_journalClosed.empty() ? kClosedUntilDeInit : "";
        char number[24];
        const auto n = std::to_chars(number, number + sizeof number, m_line);
        const std::string_view line(number, static_cast<size_t>(n.ptr - number));
        const std::string_view separator = reason.empty() ? "" : ": ";
        std::string text;
        try
        {
            text.reserve(failure.size() + separator.size() + reason.size() + m_stoppedAt.size() + line.size() +
                         closing.size());
        }
        catch (...)
        {
            // The room taken before the first line, the failure's text cut.
            text.swap(m_room);
            text.clear();
        }
        const size_t tail = m_stoppedAt.size() + line.size() + closing.size();
        const size_t room = text.capacity() > tail ? text.capacity() - tail : 0;
        AppendInRoom(text, failure.substr(0, room));
        AppendInRoom(text, separator.substr(0, room - text.size()));
        AppendInRoom(text, reason.substr(0, room - text.size()));
        AppendInRoom(text, m_stoppedAt);
        AppendInRoom(text, line);
        AppendInRoom(text, closing);
        return Answer(text, closes);
    }

    // Serialize's failure with that text; when it closes the journal, the
    // text is the closed journal's too (taken without a copy), which every
    // later journaled call answers.
    HRESULT Answer(std::string& text, bool closes) noexcept
    {
        KAVEL_METHOD(Serialize);
        if (!closes)
            return ReplayFailed(kavelLogName_, text.c_str());
        m_kavel.m_journalClosed.swap(text);
        return ReplayFailed(kavelLogName_, m_kavel.m_journalClosed.c_str());
    }

    COleKavel& m_kavel;
    IOleKavel* m_self;
    CReplayFile& m_file;
    const std::string& m_shown;
    const std::string& m_cannotRead;
    CReplayMarker m_marker;
    SReplayCounts m_counts;
    SFileLine m_read;
    std::string m_why;
    unsigned long long m_line = 0;
    // "; the replay of '<file>' stopped at its line ", and the room of a
    // stop's text, both made before the first line.
    std::string m_stoppedAt;
    std::string m_room;
};

} // namespace

HRESULT COleKavel::ReplayFile(BSTR sFile)
{
    KAVEL_METHOD(Serialize);
    // The file name: a null text is the empty name; a name too long for the
    // buffer, or one the code page cannot hold, names no file that can be
    // opened.
    char file[kFileNameBuffer];
    const HRESULT converted = BSTRToChar(nullptr, sFile, file, sizeof file);
    if (converted != S_OK)
        std::memset(file, 0, sizeof file);

    KAVEL_CHECK_CONNECTION();
    // A file refused is an error line of the log as well as the error text,
    // so that an operator finds a recovery that did not run. A file that
    // cannot be opened: the fixed text, the file's name as it was given
    // (when it has an 8-bit form), shown printable and whole, and why.
    if (converted != S_OK)
        KAVEL_FAIL(KavelErrorText(kCannotOpen, TextRefusal("the file name", sFile, kFileNameBuffer)));
    if (!file[0])
        KAVEL_FAIL(kNoFileName);
    const std::string shown = "'" + Q9PrintableText(file, Q9PRINTABLE_WHOLE) + "'";
    CReplayFile replayed;
    std::string why;
    if (!replayed.Open(file, why))
        KAVEL_FAIL(KavelErrorText(std::string(kCannotOpen) + " " + shown, why));
    if (replayed.IsWrittenBy(m_journal))
        KAVEL_FAIL(std::string(kOwnJournal) + ": replaying " + shown + " would append to it without end");
    // A closed journal takes no line: no replayed call could be made.
    if (!JournalTakesLines())
        KAVEL_FAIL(m_journalClosed);
    // The file is read whole before its first line runs: a read that fails
    // anywhere in it replays none of it, rather than a part of the book.
    const std::string cannotRead = std::string(kCannotRead) + " " + shown;
    if (!replayed.ReadToEnd(why))
        KAVEL_FAIL(KavelErrorText(cannotRead, why));

    // The journal Init opened is marked for the time of the replay, so that
    // the next Init can tell its replayed lines from the day if the host
    // dies before the replay ends; a replay that cannot be marked does not
    // begin.
    CReplay replay(*this, replayed, shown, cannotRead);
    std::string failure;
    if (!replay.Begin(file, failure))
        KAVEL_FAIL(failure);
    return replay.Run();
}

namespace
{

// What a failed recovery's error text is followed by, and the text of the
// closed journal when the whole one cannot be made (its room is taken
// before the replay).
constexpr char kRecoveryClosed[] = ": the journal is closed until DeInit; DeInit, then Init and recover again";
constexpr char kRecoveryClosedAlone[] =
    "The replay failed before its first line: the journal is closed until DeInit; DeInit, then Init and recover again";

} // namespace

HRESULT COleKavel::SerializeBody(BSTR sFile)
{
    KAVEL_METHOD(Serialize);
    // A Serialize into a journal that holds no line yet is a recovery (or
    // the first call of a session). Should it fail before a line of its file
    // reaches the journal, a call the host makes next would be the first
    // line of this journal, and the next Init would keep this journal as the
    // newest one, a journal without the day, where the guide's command looks
    // for the day's. So the journal is closed until DeInit then: every later
    // journaled call fails, and the next Init finds the journal empty and
    // keeps nothing of this session.
    const bool recovery = m_journal && JournalTakesLines() && Q9MapFileWritten(m_journal) == 0;
    if (!recovery)
        return ReplayFile(sFile);
    HRESULT hr;
    try
    {
        m_journalClosed.reserve(sizeof kRecoveryClosedAlone);
        hr = ReplayFile(sFile);
    }
    catch (...)
    {
        hr = MethodThrew(kavelLogName_);
    }
    if (SUCCEEDED(hr) || !m_journal || !JournalTakesLines() || Q9MapFileWritten(m_journal) != 0)
        return hr;
    // The failure's own text, then why the journal is closed: in the
    // answer, in the closed journal's text and in the log.
    std::string failure;
    try
    {
        failure = KavelErrorInfoText();
    }
    catch (...)
    {
        failure.clear();
    }
    if (failure.empty())
    {
        AppendKavelErrorText("", kRecoveryClosedAlone);
        m_journalClosed = kRecoveryClosedAlone;
    }
    else
    {
        AppendKavelErrorText("", kRecoveryClosed);
        try
        {
            m_journalClosed = failure + kRecoveryClosed;
        }
        catch (...)
        {
            m_journalClosed = kRecoveryClosedAlone;
        }
    }
    TQ4_LOG_ERROR("%s - %s", kavelLogName_, m_journalClosed.c_str());
    return hr;
}
