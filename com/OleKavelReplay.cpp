// Serialize: the replay of a call journal through the main object's own
// methods.
//
// The file is read in the journal's format (com/Journal.h). Each "[Method]"
// or "[Method]=..." found is repeated by calling the method of IOleKavel with
// the arguments read from the line, so every replayed call runs its whole
// frame again: timer, log lines, connection check and, when a journal is
// open, its own journal line. The replay goes on whatever the replayed calls
// return; it stops at the end of the file or at a method it does not know.
//
// A line is read exactly as the journal's codecs read it, and the call of a
// line that does not give its arguments as they would reach the method from
// a caller is skipped rather than made with something else: a value longer
// than its field or buffer (a cut code could name another client or
// instrument), a text holding a zero byte or one the code page would change
// on its way to the method, a date that is neither six numbers of a valid
// date-time nor no date (all 0), a decimal that a put of the same text
// would refuse, a number that is none or out of its field's range. Bounds:
// the file name has at most 1023 characters, a method name 80 (a longer one
// is cut and is then no known name), each plain value its own buffer.
//
// Besides its START and STOP lines the replay writes to the program's own
// log, at level 0 (N: the line of the file where the call's '[' stands,
// counted from 1):
//   COleKavel::Serialize: line N [Method] failed - 0x80004005
//   COleKavel::Serialize: line N [Method] skipped - <label>: <why>
//   COleKavel::Serialize: line N [Method] label '<found>' where '<label>' was expected
//   COleKavel::Serialize: <made> calls made, <failed> failed, <skipped> skipped
// the last one after STOP, or before the error line of an unknown method. A
// label that differs is logged and the line read as it stands (com/Journal.h
// says how); the call is skipped when that label leaves the reading out of
// step, as a text holding ';' does to the label after it: the text read is
// then cut at the ';'.
//
// A file that is the very journal this object writes is refused: each
// replayed call would append a line to the file being read, and the replay
// would never reach its end.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include "com/Journal.h"
#include "com/OleKavel.h"
#include "com/OleKavelFrame.h"
#include "platform/q9sys/Q9MapFile.h"

namespace
{

// "Не указано имя файла" (no file name given), windows-1251.
constexpr char kNoFileName[] = "\xCD\xE5 \xF3\xEA\xE0\xE7\xE0\xED\xEE \xE8\xEC\xFF \xF4\xE0\xE9\xEB\xE0";
// "Невозможно открыть указанный файл" (the file given cannot be opened),
// windows-1251.
constexpr char kCannotOpen[] = "\xCD\xE5\xE2\xEE\xE7\xEC\xEE\xE6\xED\xEE \xEE\xF2\xEA\xF0\xFB\xF2\xFC "
                               "\xF3\xEA\xE0\xE7\xE0\xED\xED\xFB\xE9 \xF4\xE0\xE9\xEB";
constexpr char kOwnJournal[] =
    "The file is the journal this object is writing: replaying it would append to it without end";

// The file name's buffer (at most 1023 characters) and the longest method
// name kept.
constexpr size_t kFileNameBuffer = 1024;
constexpr size_t kMethodName = 80;

// The plain values' buffers are the widths of the text(n) values of the
// catalogue's journal forms.

// The file being replayed, closed on every way out.
class CReplayFile
{
public:
    ~CReplayFile()
    {
        if (m_file)
            std::fclose(m_file);
        else if (m_fd >= 0)
            ::close(m_fd);
    }

    // Opens a regular file for reading (without waiting on a pipe or a
    // device); false when it cannot. A tail of zero bytes is the end of the
    // file: a journal being written, or one whose writer died, holds zero
    // bytes after its last line up to the end of its reserved chunk.
    bool Open(const char* path)
    {
        m_fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (m_fd < 0 || ::fstat(m_fd, &m_stat) != 0 || !S_ISREG(m_stat.st_mode))
            return false;
        const int flags = ::fcntl(m_fd, F_GETFL);
        if (flags < 0 || ::fcntl(m_fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
            return false;
        m_file = Q9MapFileReader(m_fd);
        return m_file != nullptr;
    }

    // Whether the open stream writes this file.
    bool IsWrittenBy(FILE* stream) const
    {
        struct stat st;
        const int fd = Q9MapFileDescriptor(stream);
        return fd >= 0 && ::fstat(fd, &st) == 0 && st.st_dev == m_stat.st_dev && st.st_ino == m_stat.st_ino;
    }

    FILE* Get() const { return m_file; }
    int Descriptor() const { return m_fd; }

private:
    int m_fd = -1;
    FILE* m_file = nullptr;
    struct stat m_stat = {};
};

// The line of a position of the file (1 for the first line): the line feeds
// before it, counted by reading the file again beside the stream being
// replayed, which stays where it is. Positions are asked in increasing
// order; an unknown one (-1) gives the line reached so far.
class CLineCounter
{
public:
    explicit CLineCounter(int fd) : m_fd(fd) {}

    unsigned long long LineAt(long position)
    {
        char buffer[16384];
        while (m_position < position)
        {
            const size_t want = std::min(sizeof buffer, static_cast<size_t>(position - m_position));
            const ssize_t n = ::pread(m_fd, buffer, want, m_position);
            if (n <= 0)
                break;
            m_line += static_cast<unsigned long long>(std::count(buffer, buffer + n, '\n'));
            m_position += n;
        }
        return m_line;
    }

private:
    int m_fd;
    off_t m_position = 0;
    unsigned long long m_line = 1;
};

// A BSTR of 8-bit text, freed with the holder.
class CText
{
public:
    explicit CText(const char* text) { CharToBSTR(&m_text, text); }
    ~CText() { SysFreeString(m_text); }
    CText(const CText&) = delete;
    CText& operator=(const CText&) = delete;
    operator BSTR() const { return m_text; }

private:
    BSTR m_text = nullptr;
};

// Whether a text of the file reaches a method as it stands: the methods take
// texts as BSTRs made through the thread's code page and turn them back the
// same way, which changes a text that the code page cannot hold (in UTF-8,
// bytes that are no UTF-8 all become the same replacement character).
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

// What the replay did.
struct SReplayCounts
{
    unsigned long long made = 0;
    unsigned long long failed = 0;
    unsigned long long skipped = 0;
};

// One line being replayed: its arguments read as the journal reads them,
// with the checks, then its call made, or skipped when the line does not
// give the arguments as they would reach the method.
class CReplayLine
{
public:
    CReplayLine(const char* logName, FILE* in, const char* method, bool labelsKnown, long position, CLineCounter& lines,
                SReplayCounts& counts)
        : m_logName(logName), m_in(in), m_method(method), m_labelsKnown(labelsKnown), m_lines(lines), m_counts(counts),
          m_line(lines.LineAt(position))
    {
        m_check.textCarried = &TextCarried;
    }

    // A text value into its buffer.
    template <size_t N>
    void Text(const char* label, char (&value)[N])
    {
        ReadJournalField(m_in, EJournalKind::Text, label, value, N, m_check);
    }
    // A value of another kind.
    void Value(EJournalKind kind, const char* label, void* value)
    {
        ReadJournalField(m_in, kind, label, value, 0, m_check);
    }
    template <class Record>
    void ReadRecord(Record* record)
    {
        ReadJournalRecord(m_in, record, m_check);
    }

    // A reason of the replay's own not to make the call.
    void Fault(const char* why)
    {
        if (m_check.fault.empty())
            m_check.fault = why;
    }

    // After the arguments were read: logs the labels that differ; true when
    // the call may be made, else logs and counts it as skipped.
    bool MayCall()
    {
        if (m_labelsKnown)
            for (const SJournalCheck::SLabel& l : m_check.labels)
                TQ4_LOG_INFO("%s: line %llu [%s] label '%s' where '%s' was expected", m_logName,
                             m_lines.LineAt(l.position), m_method, l.found.c_str(), l.expected.c_str());
        if (m_check.fault.empty())
            return true;
        ++m_counts.skipped;
        TQ4_LOG_INFO("%s: line %llu [%s] skipped - %s", m_logName, m_line, m_method, m_check.fault.c_str());
        return false;
    }

    // The result of the call made.
    void Called(HRESULT hr)
    {
        ++m_counts.made;
        if (SUCCEEDED(hr))
            return;
        ++m_counts.failed;
        TQ4_LOG_INFO("%s: line %llu [%s] failed - 0x%08X", m_logName, m_line, m_method, static_cast<unsigned>(hr));
    }

private:
    const char* m_logName; // the log lines' prefix, the replaying method's
    FILE* m_in;
    const char* m_method;
    bool m_labelsKnown;
    CLineCounter& m_lines;
    SReplayCounts& m_counts;
    unsigned long long m_line;
    SJournalCheck m_check;
};

// ---- The lines with parameters ----------------------------------------------------

typedef void (*ReplayFn)(IOleKavel* self, CReplayLine& line);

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
// its record read from the line and handed to the method by call. When no
// object can be made the record is read and dropped, so the file stays in
// step.
template <class Object, class Call>
void ReplayRecordWith(IOleKavel* self, CReplayLine& line, Call call)
{
    Object* object = Object::New();
    typename Object::Record dropped;
    line.ReadRecord(object ? &object->GetRecord() : &dropped);
    if (!object)
        line.Fault("no value object could be made");
    if (line.MayCall())
        line.Called(call(self, object));
    if (object)
        object->Release();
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

struct SReplayMethod
{
    const char* name;
    bool withParameters; // the name is followed by '='
    ReplayFn replay;
    bool labelsKnown = true; // false: the labels of its values are only counted
};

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

void LogCounts(const char* logName, const SReplayCounts& counts)
{
    TQ4_LOG_INFO("%s: %llu calls made, %llu failed, %llu skipped", logName, counts.made, counts.failed, counts.skipped);
}

} // namespace

HRESULT COleKavel::Serialize(BSTR sFile)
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
    if (converted != S_OK)
        return ReportKavelError(kCannotOpen);
    if (!file[0])
        return ReportKavelError(kNoFileName);
    CReplayFile replayed;
    if (!replayed.Open(file))
        return ReportKavelError(kCannotOpen);
    if (replayed.IsWrittenBy(m_journal))
        KAVEL_FAIL(kOwnJournal);

    TQ4_LOG_INFO("%s START", kavelLogName_);
    FILE* in = replayed.Get();
    IOleKavel* self = this;
    CLineCounter lines(replayed.Descriptor());
    SReplayCounts counts;
    for (;;)
    {
        // Whatever stands before the next '[' (line ends, other text) is
        // passed over.
        int c;
        do
            c = std::fgetc(in);
        while (c != EOF && c != '[');
        if (c == EOF)
            break;
        const long at = std::ftell(in);
        const long bracket = at > 0 ? at - 1 : -1;

        char name[kMethodName + 1] = {};
        size_t n = 0;
        bool closed = false;
        while ((c = std::fgetc(in)) != EOF)
        {
            if (c == ']')
            {
                closed = true;
                break;
            }
            if (n < kMethodName)
                name[n++] = static_cast<char>(c);
        }
        // A name the file ends in, before its ']', is no method.
        const SReplayMethod* method =
            closed ? FindReplayMethod(std::string_view(name, n), std::fgetc(in) == '=') : nullptr;
        if (!method)
        {
            LogCounts(kavelLogName_, counts);
            KAVEL_FAIL(std::string("Wrong method [") + name + "]");
        }

        CReplayLine line(kavelLogName_, in, method->name, method->labelsKnown, bracket, lines, counts);
        method->replay(self, line);
        if (std::feof(in))
            break;
    }
    TQ4_LOG_INFO("%s STOP", kavelLogName_);
    LogCounts(kavelLogName_, counts);
    return S_OK;
}
