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
// Bounds: the file name has at most 1023 characters, a method name 80 (a
// longer one is cut and is then no known name), and each plain value its own
// buffer; a value longer than its buffer is not cut (a cut code could name
// another client or instrument): the call of that line is skipped, as is a
// GetInstrumentParametersEx whose date is no valid date-time. Record fields
// are read as the record codecs read them.
//
// A file that is the very journal this object writes is refused: each
// replayed call would append a line to the file being read, and the replay
// would never reach its end.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "com/Journal.h"
#include "com/OleKavel.h"
#include "com/OleKavelFrame.h"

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

// The plain values' buffers: their longest text has one character less.
constexpr size_t kLongValue = 256;  // Clear, ClearPoints, ClearClientGOs, ClearGroupGOs, CalcGO
constexpr size_t kCodeValue = 32;   // PreCalcBC, CalcBC, SetShortOptionMinimumCharge
constexpr size_t kClientValue = 64; // SetFutDiscount

// Why the call of a line was skipped; null when it was made.
typedef const char* SkipReason;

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
    // device); false when it cannot.
    bool Open(const char* path)
    {
        m_fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (m_fd < 0 || ::fstat(m_fd, &m_stat) != 0 || !S_ISREG(m_stat.st_mode))
            return false;
        const int flags = ::fcntl(m_fd, F_GETFL);
        if (flags < 0 || ::fcntl(m_fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
            return false;
        m_file = ::fdopen(m_fd, "r");
        return m_file != nullptr;
    }

    // Whether the open stream writes this file.
    bool IsWrittenBy(FILE* stream) const
    {
        struct stat st;
        return stream && ::fstat(::fileno(stream), &st) == 0 && st.st_dev == m_stat.st_dev &&
               st.st_ino == m_stat.st_ino;
    }

    FILE* Get() const { return m_file; }

private:
    int m_fd = -1;
    FILE* m_file = nullptr;
    struct stat m_stat = {};
};

// Reads and drops n characters: a value's label and colon.
void Skip(FILE* in, int n)
{
    for (int i = 0; i < n; ++i)
        if (std::fgetc(in) == EOF)
            return;
}

// Reads a value up to ';' (consumed, not kept) or the end of the file into
// the zeroed buffer; false when the value is longer than the buffer holds
// (the rest of it is read and dropped).
template <size_t N>
bool ReadValue(FILE* in, int skip, char (&value)[N])
{
    Skip(in, skip);
    std::memset(value, 0, N);
    size_t n = 0;
    bool fits = true;
    for (int c = std::fgetc(in); c != EOF && c != ';'; c = std::fgetc(in))
    {
        if (n + 1 < N)
            value[n++] = static_cast<char>(c);
        else
            fits = false;
    }
    return fits;
}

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

// A double as "%.17g" text, whatever the process locale.
std::string DoubleText(double value)
{
    char text[32];
    const auto r = std::to_chars(text, text + sizeof text - 1, value, std::chars_format::general, 17);
    *r.ptr = 0;
    return text;
}

// A double after a label of skip - 1 characters, read as the journal reads
// doubles ("%lf;"); 0 when it does not parse.
double ReadDouble(FILE* in, int skip)
{
    // The label is only counted: any text of its length does.
    const std::string label(static_cast<size_t>(skip - 1), '.');
    double value = 0;
    SerializeDoubleField(in, kJournalRead, label.c_str(), &value);
    return value;
}

// ---- The lines with parameters ----------------------------------------------------

typedef SkipReason (*ReplayFn)(IOleKavel* self, FILE* in);

constexpr SkipReason kTooLong = "a value is longer than its buffer";

template <HRESULT (IOleKavel::*Method)(BSTR), size_t N, int SkipCount>
SkipReason ReplayText(IOleKavel* self, FILE* in)
{
    char value[N];
    if (!ReadValue(in, SkipCount, value))
        return kTooLong;
    (self->*Method)(CText(value));
    return nullptr;
}

SkipReason ReplayCalcGO(IOleKavel* self, FILE* in)
{
    char code[kLongValue];
    char instr[kLongValue];
    const bool codeFits = ReadValue(in, 5, code);   // "code:"
    const bool instrFits = ReadValue(in, 6, instr); // "instr:"
    if (!codeFits || !instrFits)
        return kTooLong;
    self->CalcGO(CText(code), CText(instr));
    return nullptr;
}

SkipReason ReplayGetInstrumentParametersEx(IOleKavel* self, FILE* in)
{
    // A month of 0 marks a date that was not read (a different label, no
    // six numbers).
    CQ9DateTime time;
    time.month = 0;
    SerializeTimeField(in, kJournalRead, "Datetime", &time);
    double date = 0;
    CQ9DateTime back;
    if (!Q9TimeToDate(time, date) || !DateToQ9Time(date, back))
        return "the Datetime is no valid date-time";
    self->GetInstrumentParametersEx(date);
    return nullptr;
}

SkipReason ReplaySetFutDiscount(IOleKavel* self, FILE* in)
{
    char client[kClientValue];
    const bool fits = ReadValue(in, 7, client); // "client:"
    uint32_t flag = 0;
    SerializeU32Field(in, kJournalRead, "Flag", &flag);
    if (!fits)
        return kTooLong;
    self->SetFutDiscount(CText(client), static_cast<LONG>(flag));
    return nullptr;
}

template <HRESULT (IOleKavel::*Method)(BSTR), int SkipCount>
SkipReason ReplayDouble(IOleKavel* self, FILE* in)
{
    const std::string value = DoubleText(ReadDouble(in, SkipCount));
    (self->*Method)(CText(value.c_str()));
    return nullptr;
}

SkipReason ReplaySetShortOptionMinimumCharge(IOleKavel* self, FILE* in)
{
    char code[kCodeValue];
    const bool fits = ReadValue(in, 7, code);
    const std::string value = DoubleText(ReadDouble(in, 25));
    if (!fits)
        return kTooLong;
    self->SetShortOptionMinimumCharge(CText(code), CText(value.c_str()));
    return nullptr;
}

// A record line: a value object of the method's class, made for the call,
// its record read by the codec and handed to the method.
template <class Object>
struct TRecordLine
{
    typedef typename Object::Record Record;

    // The object with the record read into it; null when it cannot be made
    // (the record is then read and dropped, so the file stays in step).
    static Object* Read(FILE* in, void (*codec)(Record*, FILE*, int))
    {
        Object* object = Object::New();
        if (!object)
        {
            Record dropped;
            codec(&dropped, in, kJournalRead);
            return nullptr;
        }
        codec(&object->GetRecord(), in, kJournalRead);
        return object;
    }
};

constexpr SkipReason kNoObject = "no value object could be made";

template <class Object, void (*Codec)(typename Object::Record*, FILE*, int), auto Method>
SkipReason ReplayRecord(IOleKavel* self, FILE* in)
{
    Object* object = TRecordLine<Object>::Read(in, Codec);
    if (!object)
        return kNoObject;
    (self->*Method)(object);
    object->Release();
    return nullptr;
}

SkipReason ReplayInsertOrder(IOleKavel* self, FILE* in)
{
    COleOrder* order = TRecordLine<COleOrder>::Read(in, &SerializeOrderRecord);
    if (!order)
        return kNoObject;
    LONGLONG number = 0;
    self->InsertOrder(order, &number);
    order->Release();
    return nullptr;
}

SkipReason ReplayInsertOrderAsString(IOleKavel* self, FILE* in)
{
    COleOrder* order = TRecordLine<COleOrder>::Read(in, &SerializeOrderRecord);
    if (!order)
        return kNoObject;
    BSTR number = nullptr;
    self->InsertOrder_AsString(order, &number);
    SysFreeString(number);
    order->Release();
    return nullptr;
}

// ---- The lines without parameters ---------------------------------------------------

template <HRESULT (IOleKavel::*Method)()>
SkipReason ReplayPlain(IOleKavel* self, FILE*)
{
    (self->*Method)();
    return nullptr;
}

struct SReplayMethod
{
    const char* name;
    bool withParameters; // the name is followed by '='
    ReplayFn replay;
};

#define TQ4_REPLAY_RECORDS(Name, Object, Codec)                                                                        \
    {"Insert" #Name, true, &ReplayRecord<Object, &Codec, &IOleKavel::Insert##Name>},                                   \
        {"Update" #Name, true, &ReplayRecord<Object, &Codec, &IOleKavel::Update##Name>},                               \
    {                                                                                                                  \
        "Delete" #Name, true, &ReplayRecord<Object, &Codec, &IOleKavel::Delete##Name>                                  \
    }

const SReplayMethod kReplayMethods[] = {
    {"GetInstrumentParametersEx", true, &ReplayGetInstrumentParametersEx},
    {"Clear", true, &ReplayText<&IOleKavel::Clear, kLongValue, 8>},                   // "TblName:"
    {"ClearPoints", true, &ReplayText<&IOleKavel::ClearPoints, kLongValue, 6>},       // "Instr:"
    {"ClearClientGOs", true, &ReplayText<&IOleKavel::ClearClientGOs, kLongValue, 6>}, // "Instr:"
    {"ClearGroupGOs", true, &ReplayText<&IOleKavel::ClearGroupGOs, kLongValue, 6>},   // "Instr:"
    {"CalcGO", true, &ReplayCalcGO},
    {"CalcBC", true, &ReplayText<&IOleKavel::CalcBC, kCodeValue, 8>},       // "bc_code:"
    {"PreCalcBC", true, &ReplayText<&IOleKavel::PreCalcBC, kCodeValue, 8>}, // "bc_code:"
    TQ4_REPLAY_RECORDS(Part, COlePart, SerializePartRecord),
    TQ4_REPLAY_RECORDS(BaseContract, COleBaseContract, SerializeBaseContractRecord),
    TQ4_REPLAY_RECORDS(Futures, COleFutures, SerializeFuturesRecord),
    TQ4_REPLAY_RECORDS(VirtFutures, COleVirtFutures, SerializeVirtFuturesRecord),
    TQ4_REPLAY_RECORDS(Option, COleOption, SerializeOptionRecord),
    {"InsertOrder", true, &ReplayInsertOrder},
    {"UpdateOrder", true, &ReplayRecord<COleOrder, &SerializeOrderRecord, &IOleKavel::UpdateOrder>},
    {"DeleteOrder", true, &ReplayRecord<COleOrder, &SerializeOrderRecord, &IOleKavel::DeleteOrder>},
    {"InsertOrder_AsString", true, &ReplayInsertOrderAsString},
    TQ4_REPLAY_RECORDS(Position, COlePosition, SerializePositionRecord),
    TQ4_REPLAY_RECORDS(ExtraRisk, COleExtraRisk, SerializeOptionRiskRecord),
    TQ4_REPLAY_RECORDS(Point, COlePoint, SerializePartRiskRecord),
    TQ4_REPLAY_RECORDS(Risk, COleRisk, SerializeRiskRecord),
    TQ4_REPLAY_RECORDS(ClientGO, COleClientGO, SerializePartGORecord),
    TQ4_REPLAY_RECORDS(GroupGO, COleGroupGO, SerializePartGORecord),
    {"SetFutDiscount", true, &ReplaySetFutDiscount},
    {"SetUSDRateRadius", true, &ReplayDouble<&IOleKavel::SetUSDRateRadius, 14>},
    {"SetShortOptionMinimumCharge", true, &ReplaySetShortOptionMinimumCharge},
    {"SetEdgeCoeff", true, &ReplayDouble<&IOleKavel::SetEdgeCoeff, 10>},
    {"BeginTrans", false, &ReplayPlain<&IOleKavel::BeginTrans>},
    {"Commit", false, &ReplayPlain<&IOleKavel::Commit>},
    {"Rollback", false, &ReplayPlain<&IOleKavel::Rollback>},
    {"GetInstrumentParameters", false, &ReplayPlain<&IOleKavel::GetInstrumentParameters>},
    {"PreCalcBCAllLite", false, &ReplayPlain<&IOleKavel::PreCalcBCAllLite>},
    {"PreCalcBCAll", false, &ReplayPlain<&IOleKavel::PreCalcBCAll>},
    {"FastCalcBCAll", false, &ReplayPlain<&IOleKavel::FastCalcBCAll>},
};

#undef TQ4_REPLAY_RECORDS

// The method of that name (compared whole, case included) in the list of
// methods with or without parameters; null when there is none.
const SReplayMethod* FindReplayMethod(const char* name, bool withParameters)
{
    for (const SReplayMethod& m : kReplayMethods)
        if (m.withParameters == withParameters && std::strcmp(m.name, name) == 0)
            return &m;
    return nullptr;
}

} // namespace

HRESULT COleKavel::Serialize(BSTR sFile)
{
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
        KAVEL_FAIL("Serialize", kOwnJournal);

    TQ4_LOG_INFO("COleKavel::Serialize START");
    FILE* in = replayed.Get();
    IOleKavel* self = this;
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
        const SReplayMethod* method = closed ? FindReplayMethod(name, std::fgetc(in) == '=') : nullptr;
        if (!method)
            KAVEL_FAIL("Serialize", std::string("Wrong method [") + name + "]");

        if (SkipReason skipped = method->replay(self, in))
            TQ4_LOG_INFO("COleKavel::Serialize: [%s] skipped - %s", name, skipped);
        if (std::feof(in))
            break;
    }
    TQ4_LOG_INFO("COleKavel::Serialize STOP");
    return S_OK;
}
