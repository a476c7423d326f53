#include "com/Journal.h"

#include <locale.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <climits>
#include <cstring>
#include <iterator>
#include <string_view>
#include <utility>

#include "com/ComConvert.h"
#include "platform/q9sys/Q9Format.h"
#include "platform/q9sys/Q9MapFile.h"
#include "platform/q9sys/Q9Printable.h"

namespace
{

// Numbers go in and out in the "C" locale for the time of a codec call.
class CLocaleScope
{
public:
    CLocaleScope() : m_old(Q9CLocale() ? uselocale(Q9CLocale()) : static_cast<locale_t>(nullptr)) {}
    ~CLocaleScope()
    {
        if (m_old)
            uselocale(m_old);
    }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t m_old;
};

// The format of a field: its label followed by the kind's tail. Labels are
// this module's constants and hold no '%'.
class CFieldFormat
{
public:
    CFieldFormat(const char* label, const char* tail)
    {
        const size_t n = strnlen(label, sizeof m_text - 1);
        std::memcpy(m_text, label, n);
        const size_t t = strnlen(tail, sizeof m_text - 1 - n);
        std::memcpy(m_text + n, tail, t);
        m_text[n + t] = 0;
    }
    const char* Get() const { return m_text; }

private:
    char m_text[1024];
};

// The fault of a field whose label leaves the reading out of step.
constexpr char kOutOfStep[] = "another label, the line is read out of step";

// The reading of one field, with its checks when check is set; without,
// it is the codecs' own reading, which checks nothing. Both read the same
// characters and store the same values.
class CFieldReader
{
public:
    CFieldReader(FILE* stream, const char* label, SJournalCheck* check)
        : m_stream(stream), m_label(label), m_check(check)
    {
    }

    FILE* Stream() const { return m_stream; }

    // Reads and drops as many characters as the label has, plus one for the
    // colon, without letting them change the reading; false when the file
    // ends first.
    bool SkipLabel()
    {
        const size_t n = std::strlen(m_label) + 1;
        std::string read;
        for (size_t i = 0; i < n; ++i)
        {
            const int c = std::fgetc(m_stream);
            if (c == EOF)
                return Ended();
            if (m_check)
                read += static_cast<char>(c);
        }
        if (m_check && (read.compare(0, n - 1, m_label) != 0 || read[n - 1] != ':'))
        {
            const long now = std::ftell(m_stream);
            OtherLabel(now < 0 ? -1 : now - static_cast<long>(n), read.substr(0, read.find(':')));
            // Another label of the same length leaves the value in its
            // place; any other one, the value read is not this field's.
            if (read[n - 1] != ':')
                Fault(kOutOfStep);
        }
        return true;
    }

    // Matches the label and its colon character by character, as a
    // formatted read matches a literal: the first character that differs is
    // left in the stream. False when it differs or the file ends.
    bool MatchLabel()
    {
        const size_t n = std::strlen(m_label) + 1;
        for (size_t i = 0; i < n; ++i)
        {
            const int c = std::fgetc(m_stream);
            if (c == EOF)
                return Ended();
            const char expected = i + 1 < n ? m_label[i] : ':';
            if (c != static_cast<unsigned char>(expected))
            {
                std::ungetc(c, m_stream);
                if (m_check)
                {
                    const long now = std::ftell(m_stream);
                    const long start = now < 0 ? -1 : now - static_cast<long>(i);
                    OtherLabel(start, LabelAt(start, std::string(m_label, i) + static_cast<char>(c)));
                    // The value is not read, and the reading goes on from
                    // inside the label.
                    Fault(kOutOfStep);
                }
                return false;
            }
        }
        return true;
    }

    // After a number or date: its ';' consumed; false when another
    // character follows, which stays in the stream, or when the stream ends
    // there (a fault of its own: a line cut inside the value may have lost
    // its last digits).
    bool Terminated()
    {
        const int c = std::fgetc(m_stream);
        if (c == ';')
            return true;
        if (c == EOF)
            return Unterminated();
        std::ungetc(c, m_stream);
        return false;
    }

    // A value that the end of the stream cut before its ';'.
    bool Unterminated()
    {
        Fault("the line ends before its ';'");
        return false;
    }

    // A field the line does not give as the field holds it: the first one
    // is kept.
    void Fault(const char* why)
    {
        if (m_check && m_check->fault.empty())
            m_check->fault = std::string(m_label) + ": " + why;
    }

    // A value that could not be read: at the end of the file, or not one of
    // its kind.
    void NotRead(const char* why)
    {
        if (std::feof(m_stream))
            Ended();
        else
            Fault(why);
    }

    bool Carried(const char* text) const { return !m_check || !m_check->textCarried || m_check->textCarried(text); }

    // Whether the reading checks what it reads.
    bool Checking() const { return m_check != nullptr; }

private:
    bool Ended()
    {
        Fault("the line ends before it");
        return false;
    }

    void OtherLabel(long position, const std::string& found)
    {
        m_check->labels.push_back({position, m_label, Q9PrintableText(found)});
    }

    // The label that stands at start: the characters up to a ':' (at most
    // kLabelShown, stopping at ';', a line end or the end of the file); the
    // stream is left where it was. known: what to give when the stream
    // cannot be read again.
    std::string LabelAt(long start, std::string known)
    {
        static constexpr size_t kLabelShown = 63;
        const long now = std::ftell(m_stream);
        if (start < 0 || now < 0 || std::fseek(m_stream, start, SEEK_SET) != 0)
            return known;
        std::string found;
        for (int c = std::fgetc(m_stream);
             c != EOF && c != ':' && c != ';' && c != '\n' && c != '\r' && found.size() < kLabelShown;
             c = std::fgetc(m_stream))
            found += static_cast<char>(c);
        if (std::fseek(m_stream, now, SEEK_SET) != 0)
            return known;
        return found;
    }

    FILE* m_stream;
    const char* m_label;
    SJournalCheck* m_check;
};

// What reading a text up to its ';' found.
struct STextRead
{
    bool fits = true;        // no character was dropped
    bool zeroFree = true;    // no zero byte was read
    bool terminated = false; // its ';' was read, not the end of the stream
};

// Reads characters up to ';' or the end of the file into text (size bytes):
// at most size - 1 are kept, the rest is read and dropped; the ';' is
// consumed and not kept. The whole buffer is zero-filled first.
STextRead ReadText(FILE* stream, char* text, size_t size)
{
    std::memset(text, 0, size);
    STextRead r;
    size_t n = 0;
    for (int c = std::fgetc(stream); c != EOF; c = std::fgetc(stream))
    {
        if (c == ';')
        {
            r.terminated = true;
            break;
        }
        if (c == 0)
            r.zeroFree = false;
        if (n + 1 < size)
            text[n++] = static_cast<char>(c);
        else
            r.fits = false;
    }
    return r;
}

void WriteText(FILE* stream, const char* label, const char* text, size_t size)
{
    std::fputs(label, stream);
    std::fputc(':', stream);
    std::fwrite(text, 1, strnlen(text, size), stream);
    std::fputc(';', stream);
}

template <class T>
T LoadField(const void* field)
{
    T v;
    std::memcpy(&v, field, sizeof v);
    return v;
}

template <class T>
void StoreField(void* field, const T& v)
{
    std::memcpy(field, &v, sizeof v);
}

void ReadTextField(CFieldReader& r, char* text, size_t size)
{
    if (!r.SkipLabel())
    {
        // What was read up to the end of the file: nothing.
        std::memset(text, 0, size);
        return;
    }
    const STextRead read = ReadText(r.Stream(), text, size);
    if (!read.terminated)
        r.Unterminated();
    else if (!read.fits)
        r.Fault("a text longer than its field");
    else if (!read.zeroFree)
        r.Fault("a text holding a zero byte");
    else if (!r.Carried(text))
        r.Fault("a text the code page does not carry");
}

// "%I64d;" after the matched label.
void ReadInt64Field(CFieldReader& r, void* field)
{
    if (!r.MatchLabel())
        return;
    int64_t v = 0;
    if (std::fscanf(r.Stream(), "%" SCNd64, &v) != 1)
        return r.NotRead("not a number");
    StoreField(field, v);
    if (!r.Terminated())
        r.Fault("not a number");
}

// Whether the six numbers are no date (all 0) or a date-time that converts
// to a DATE and back unchanged, as every date a value object gives does.
bool IsJournalDate(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned min, unsigned sec)
{
    if ((year | month | day | hour | min | sec) == 0)
        return true;
    if (year > 9999 || month > 99 || day > 99 || hour > 99 || min > 99 || sec > 99)
        return false;
    CQ9DateTime t;
    t.year = static_cast<uint16_t>(year);
    t.month = static_cast<uint8_t>(month);
    t.day = static_cast<uint8_t>(day);
    t.hour = static_cast<uint8_t>(hour);
    t.min = static_cast<uint8_t>(min);
    t.sec = static_cast<uint8_t>(sec);
    t.csec = 0;
    double date = 0;
    CQ9DateTime back;
    return Q9TimeToDate(t, date) && DateToQ9Time(date, back) && back.year == t.year && back.month == t.month &&
           back.day == t.day && back.hour == t.hour && back.min == t.min && back.sec == t.sec;
}

// Whether text is a date as the journal writes it, "YYYY.MM.DD hh:mm:ss":
// six parts of digits alone, none empty, between exactly those separators.
// (The parts' widths are those the reading allows: at most 4 digits of the
// year, 2 of the others.)
bool IsJournalDateText(std::string_view text)
{
    static constexpr char kSeparators[] = {'.', '.', ' ', ':', ':'};
    size_t at = 0;
    for (size_t part = 0; part < 6; ++part)
    {
        const size_t start = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9')
            ++at;
        if (at == start)
            return false;
        if (part < 5)
        {
            if (at == text.size() || text[at] != kSeparators[part])
                return false;
            ++at;
        }
    }
    return at == text.size();
}

// The characters of the stream from start up to where it stands, the
// stream left where it was; false when the stream cannot be read again.
bool ReadAgain(FILE* stream, long start, std::string& text)
{
    const long end = std::ftell(stream);
    if (start < 0 || end < start || std::fseek(stream, start, SEEK_SET) != 0)
        return false;
    text.resize(static_cast<size_t>(end - start));
    const size_t n = std::fread(text.data(), 1, text.size(), stream);
    return std::fseek(stream, end, SEEK_SET) == 0 && n == text.size();
}

// Six numbers after the matched label; stored only when all six were read.
// A checked reading also looks at the characters the six numbers were read
// from: the formatted read takes blanks before a number, a sign, and any
// run of blanks (none too) for the blank between the day and the hour, none
// of which a written date holds.
void ReadDateField(CFieldReader& r, void* field)
{
    if (!r.MatchLabel())
        return;
    const long start = r.Checking() ? std::ftell(r.Stream()) : -1;
    unsigned year = 0, month = 0, day = 0, hour = 0, min = 0, sec = 0;
    if (std::fscanf(r.Stream(), "%4u.%2u.%2u %2u:%2u:%2u", &year, &month, &day, &hour, &min, &sec) != 6)
        return r.NotRead("not a date of six numbers");
    std::string text;
    const bool written = !r.Checking() || (ReadAgain(r.Stream(), start, text) && IsJournalDateText(text));
    CQ9DateTime t;
    std::memcpy(static_cast<void*>(&t), field, sizeof t);
    t.year = static_cast<uint16_t>(year);
    t.month = static_cast<uint8_t>(month);
    t.day = static_cast<uint8_t>(day);
    t.hour = static_cast<uint8_t>(hour);
    t.min = static_cast<uint8_t>(min);
    t.sec = static_cast<uint8_t>(sec);
    t.spare = 0;
    t.csec = 0;
    std::memcpy(field, &t, sizeof t);
    if (!r.Terminated() || !written)
        r.Fault("not a date of six numbers");
    else if (!IsJournalDate(year, month, day, hour, min, sec))
        r.Fault("no valid date-time");
}

// "%u;" into T: the number as strtoul reads it, its low bits stored; it
// must be no negative number and at most max.
template <class T>
void ReadUnsignedField(CFieldReader& r, void* field, unsigned long max)
{
    if (!r.SkipLabel())
        return;
    // The blanks that the number's own reading would skip, to see its sign.
    std::fscanf(r.Stream(), " ");
    const int first = std::fgetc(r.Stream());
    if (first != EOF)
        std::ungetc(first, r.Stream());
    unsigned long v = 0;
    if (std::fscanf(r.Stream(), "%lu", &v) != 1)
        return r.NotRead("not a number");
    StoreField(field, static_cast<T>(v));
    if (!r.Terminated())
        r.Fault("not a number");
    else if (v > max || (first == '-' && v != 0))
        r.Fault("a number out of its field's range");
}

// "%d;" into T: the number as strtol reads it, its low bits stored; it must
// lie from min to max.
template <class T>
void ReadSignedField(CFieldReader& r, void* field, long min, long max)
{
    if (!r.SkipLabel())
        return;
    long v = 0;
    if (std::fscanf(r.Stream(), "%ld", &v) != 1)
        return r.NotRead("not a number");
    StoreField(field, static_cast<T>(static_cast<unsigned long>(v)));
    if (!r.Terminated())
        r.Fault("not a number");
    else if (v < min || v > max)
        r.Fault("a number out of its field's range");
}

// "%lf;" into the double: one number, and a finite one, as a put takes it.
void ReadDoubleField(CFieldReader& r, void* field)
{
    if (!r.SkipLabel())
        return;
    double v = 0.0;
    if (std::fscanf(r.Stream(), "%lf", &v) != 1)
        return r.NotRead("not a number");
    StoreField(field, v);
    if (!r.Terminated())
        r.Fault("not a number");
    else if (!IsDoubleToStore(v))
        r.Fault("a number that is not finite");
}

// The decimal buffer: a decimal's text has at most 63 characters.
constexpr size_t kDecimalText = 64;

// The text (at most 63 characters kept) parsed into the decimal field, which
// keeps its value when the parser refuses the text. Checked as a put of the
// same text is: a text of 64 characters or more, or one the parser refuses,
// finds beyond the field's range or reads as NaN, is no decimal.
void ReadBcdField(CFieldReader& r, Q9BCDII* field)
{
    if (!r.SkipLabel())
        return;
    char text[kDecimalText];
    const STextRead read = ReadText(r.Stream(), text, sizeof text);
    const int32_t status = Q9BCDIIGetFromStr(field, text);
    if (!read.terminated)
        r.Unterminated();
    else if (!read.fits)
        r.Fault("a decimal of more than 63 characters");
    else if (!read.zeroFree || !IsDecimalToStore(status, field))
        r.Fault("a decimal that does not convert");
}

void ReadField(FILE* stream, EJournalKind kind, const char* label, void* field, size_t size, SJournalCheck* check)
{
    CLocaleScope locale;
    CFieldReader r(stream, label, check);
    switch (kind)
    {
    case EJournalKind::Int64:
        return ReadInt64Field(r, field);
    case EJournalKind::Text:
        return ReadTextField(r, static_cast<char*>(field), size);
    case EJournalKind::Date:
        return ReadDateField(r, field);
    case EJournalKind::U8:
        return ReadUnsignedField<uint8_t>(r, field, UCHAR_MAX);
    case EJournalKind::I8:
        return ReadSignedField<uint8_t>(r, field, SCHAR_MIN, SCHAR_MAX);
    case EJournalKind::U32:
        return ReadUnsignedField<uint32_t>(r, field, UINT32_MAX);
    case EJournalKind::I32:
        return ReadSignedField<int32_t>(r, field, INT32_MIN, INT32_MAX);
    case EJournalKind::Double:
        return ReadDoubleField(r, field);
    case EJournalKind::Dec5:
    case EJournalKind::Dec2:
        return ReadBcdField(r, static_cast<Q9BCDII*>(field));
    }
}

void SerializeBcdField(FILE* stream, int direction, const char* label, Q9BCDII* field, int digits)
{
    if (direction == kJournalWrite)
    {
        char text[kDecimalText] = {};
        // A decimal that cannot be formatted is written as an empty text.
        if (Q9BCDIIFormat(text, field, digits, 0) != 0)
            text[0] = 0;
        WriteText(stream, label, text, sizeof text);
        return;
    }
    ReadField(stream, EJournalKind::Dec5, label, field, 0, nullptr);
}

struct SJournalField
{
    const char* label;
    EJournalKind kind;
    uint16_t offset;
    uint16_t size;
    // The label's length, for the line writer.
    uint8_t labelSize;
};

constexpr bool KindFits(const SJournalField& f)
{
    switch (f.kind)
    {
    case EJournalKind::Int64:
    case EJournalKind::Double:
        return f.size == 8;
    case EJournalKind::Date:
        return f.size == 10;
    case EJournalKind::U8:
    case EJournalKind::I8:
        return f.size == 1;
    case EJournalKind::U32:
    case EJournalKind::I32:
        return f.size == 4;
    case EJournalKind::Dec5:
        return f.size == 11 || f.size == 16; // 16.5, 26.5
    case EJournalKind::Dec2:
        return f.size == 15; // 26.2
    case EJournalKind::Text:
        return f.size >= 2;
    }
    return false;
}

// Every field's kind fits its size and its label has its length, and the
// list starts with the keys.
template <size_t N>
constexpr bool FieldsValid(const SJournalField (&fields)[N])
{
    if (N < 3 || fields[0].offset != 0 || fields[1].offset != 8 || fields[2].offset != 16)
        return false;
    for (const SJournalField& f : fields)
        if (!KindFits(f) || std::char_traits<char>::length(f.label) != f.labelSize)
            return false;
    return true;
}

// The fields of a record written or read; check, when set, checks what is
// read.
void SerializeFields(const SJournalField* fields, size_t count, void* record, FILE* stream, int direction,
                     SJournalCheck* check)
{
    CLocaleScope locale;
    unsigned char* base = static_cast<unsigned char*>(record);
    for (size_t i = 0; i < count; ++i)
    {
        const SJournalField& f = fields[i];
        void* field = base + f.offset;
        if (direction != kJournalWrite)
        {
            ReadField(stream, f.kind, f.label, field, f.size, check);
            continue;
        }
        switch (f.kind)
        {
        case EJournalKind::Int64:
            SerializeInt64Field(stream, direction, f.label, field);
            break;
        case EJournalKind::Text:
            SerializeStringField(stream, direction, f.label, field, f.size);
            break;
        case EJournalKind::Date:
            SerializeTimeField(stream, direction, f.label, field);
            break;
        case EJournalKind::U8:
            SerializeU8Field(stream, direction, f.label, field);
            break;
        case EJournalKind::I8:
            SerializeI8Field(stream, direction, f.label, field);
            break;
        case EJournalKind::U32:
            SerializeU32Field(stream, direction, f.label, field);
            break;
        case EJournalKind::I32:
            SerializeI32Field(stream, direction, f.label, field);
            break;
        case EJournalKind::Double:
            SerializeDoubleField(stream, direction, f.label, field);
            break;
        case EJournalKind::Dec5:
            SerializeBcdField5(stream, direction, f.label, static_cast<Q9BCDII*>(field));
            break;
        case EJournalKind::Dec2:
            SerializeBcdField2(stream, direction, f.label, static_cast<Q9BCDII*>(field));
            break;
        }
    }
}

// A field of record type R, labelled with its own name.
#define JF(kind, name)                                                                                                 \
    SJournalField                                                                                                      \
    {                                                                                                                  \
#name, EJournalKind::kind, offsetof(R, name), sizeof(std::declval <R&>().name), sizeof(#name) - 1              \
    }

// A text value of a line; null writes as the empty text.
const char* Value(const char* text)
{
    return text ? text : "";
}

// The last line this thread handed to a stream, for TakeBackJournalLine:
// the stream, where the line began and ended in its file (-1 when that is
// not known: a stream with no file behind it), whether it went into a
// mapping (Q9MapFileWrite), and what became of it.
struct SLastLine
{
    FILE* stream = nullptr;
    int64_t at = -1;
    int64_t end = -1;
    bool mapped = false;
    EJournalLine result = EJournalLine::none;
    int error = 0;
};

SLastLine& LastLine()
{
    thread_local SLastLine last;
    return last;
}

// What became of the line, recorded as the thread's last one.
EJournalLine Record(FILE* stream, int64_t at, int64_t end, bool mapped, EJournalLine result)
{
    const int error = errno;
    LastLine() = SLastLine{stream, at, end, mapped, result, error};
    errno = error;
    return result;
}

// Where a plain stream's file ends after a line of size bytes went through
// it, and where the line began there; -1 both when it cannot be told.
void PlainPlace(FILE* stream, int fd, size_t size, int64_t* at, int64_t* end)
{
    *end = fd >= 0 ? static_cast<int64_t>(::lseek(fd, 0, SEEK_CUR)) : static_cast<int64_t>(::ftello(stream));
    *at = *end >= static_cast<int64_t>(size) ? *end - static_cast<int64_t>(size) : -1;
    if (*at < 0)
        *end = -1;
}

// Hands the whole line to the journal's file. The mapped journal of Init,
// holding nothing buffered of its own, gets it in one copy into its mapping
// without the stream's buffer, and takes back a part it could not write
// whole; a file stream whose buffer is empty and that is not reading, in one
// write of its file, without the stream's buffer and lock; any other stream
// (one with output of its own still buffered, one with no file behind it)
// gets it through the stream, flushed. What became of the line, errno set
// when it was not written whole: a plain stream that failed may hold a part
// of it (what its buffer had passed on is not known).
//
// The line is recorded as the thread's last (LastLine), with where it began:
// for the mapped journal as Q9MapFileWrite tells it, at no cost; for a plain
// stream from where its file stands after it (one lseek).
EJournalLine PutLine(FILE* stream, const char* text, size_t size)
{
    int64_t at = -1;
    switch (Q9MapFileWrite(stream, text, size, &at))
    {
    case 1:
        return Record(stream, at, at + static_cast<int64_t>(size), true, EJournalLine::whole);
    case -1:
        return Record(stream, at, at, true, EJournalLine::none);
    case -2:
        return Record(stream, at, -1, true, EJournalLine::part);
    default:
        break;
    }
    const int fd = ::fileno(stream);
    int64_t end = -1;
    if (fd < 0 || ::__freading(stream) || ::__fpending(stream) != 0)
    {
        errno = 0;
        const bool put = std::fwrite(text, 1, size, stream) == size;
        if (std::fflush(stream) == 0 && put)
        {
            PlainPlace(stream, -1, size, &at, &end);
            return Record(stream, at, end, false, EJournalLine::whole);
        }
        if (errno == 0)
            errno = EIO;
        return Record(stream, -1, -1, false, EJournalLine::part);
    }
    const size_t whole = size;
    while (size > 0)
    {
        const ssize_t n = ::write(fd, text, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            if (n == 0)
                errno = EIO;
            return Record(stream, -1, -1, false, size == whole ? EJournalLine::none : EJournalLine::part);
        }
        text += n;
        size -= static_cast<size_t>(n);
    }
    PlainPlace(stream, fd, whole, &at, &end);
    return Record(stream, at, end, false, EJournalLine::whole);
}

// One journal line as it is made: its text gathers in a buffer of the
// thread's own, kept from line to line (it only grows), and leaves whole with
// WriteTo. Each value asks the buffer for room for its longest text first and
// is then written straight into it. Every value is written as the field
// codecs print it (the same bytes), numbers in the "C" locale.
class CJournalLine
{
public:
    // head: "[<method>]", or "[<method>]=" before values.
    explicit CJournalLine(const char* head) : m_text(Buffer()), m_size(0) { Append(head, std::strlen(head)); }
    // "[<method>" and close: "]" or "]=".
    CJournalLine(const char* method, const char* close) : m_text(Buffer()), m_size(0)
    {
        const size_t methodSize = std::strlen(method);
        const size_t closeSize = std::strlen(close);
        char* p = Room(1 + methodSize + closeSize);
        *p++ = '[';
        std::memcpy(p, method, methodSize);
        p += methodSize;
        std::memcpy(p, close, closeSize);
        Done(p + closeSize);
    }
    CJournalLine(const CJournalLine&) = delete;
    CJournalLine& operator=(const CJournalLine&) = delete;

    // "label:" and the text up to its zero, at most size bytes; ';'.
    void Text(std::string_view label, const char* text, size_t size) { TextOf(label, text, strnlen(text, size)); }

    // "label:" and the whole text (null: the empty text); ';'.
    void Text(std::string_view label, const char* text)
    {
        const char* value = Value(text);
        TextOf(label, value, std::strlen(value));
    }

    // "%d", "%u" and "%I64d" after the label.
    template <class T>
    void Number(std::string_view label, T value)
    {
        char* p = Label(Room(label.size() + kNumberRoom), label);
        p = std::to_chars(p, p + kNumberRoom, value).ptr;
        *p++ = ';';
        Done(p);
    }

    // ":%04u.%02u.%02u %02u:%02u:%02u;" after the label.
    void Date(std::string_view label, const CQ9DateTime& t)
    {
        // Six numbers of at most 5 digits, their 5 separators and the ';'.
        char* p = Label(Room(label.size() + 1 + 6 * 5 + 5 + 1), label);
        p = Padded(p, t.year, 4);
        *p++ = '.';
        p = Padded(p, t.month, 2);
        *p++ = '.';
        p = Padded(p, t.day, 2);
        *p++ = ' ';
        p = Padded(p, t.hour, 2);
        *p++ = ':';
        p = Padded(p, t.min, 2);
        *p++ = ':';
        p = Padded(p, t.sec, 2);
        *p++ = ';';
        Done(p);
    }

    // ":%lf;" after the label, printed in the "C" locale.
    void Double(std::string_view label, double value)
    {
        CLocaleScope locale;
        char text[64];
        const int n = std::snprintf(text, sizeof text, "%lf", value);
        if (n < 0)
        {
            // Nothing of the field, as a failed print writes nothing.
            Done(Label(Room(label.size() + 1), label));
            return;
        }
        if (static_cast<size_t>(n) < sizeof text)
        {
            TextOf(label, text, static_cast<size_t>(n));
            return;
        }
        // The longest doubles (up to 309 digits before the point).
        std::string longer(static_cast<size_t>(n) + 1, '\0');
        std::snprintf(longer.data(), longer.size(), "%lf", value);
        TextOf(label, longer.data(), static_cast<size_t>(n));
    }

    // The decimal's text with digits fraction digits (empty when it cannot
    // be formatted), as a text.
    void Decimal(std::string_view label, const Q9BCDII* field, int digits)
    {
        char text[kDecimalText] = {};
        if (Q9BCDIIFormat(text, field, digits, 0) != 0)
            text[0] = 0;
        Text(label, text, sizeof text);
    }

    // The line end, and the whole line to the journal: what became of it.
    EJournalLine WriteTo(FILE* stream)
    {
        Append(kJournalLineEnd, sizeof kJournalLineEnd - 1);
        return PutLine(stream, m_text.data(), m_size);
    }

private:
    // The longest "%d", "%u" or "%I64d" and its ';'.
    static constexpr size_t kNumberRoom = 21;

    static std::string& Buffer()
    {
        thread_local std::string text(kLineRoom, '\0');
        return text;
    }
    // The buffer's first size: room for every ordinary line.
    static constexpr size_t kLineRoom = 4096;

    // Room for n more bytes after the line's end, where the next value goes.
    char* Room(size_t n)
    {
        if (m_text.size() - m_size < n)
            Grow(n);
        return m_text.data() + m_size;
    }

    // The rare longer line: the buffer grown to hold n more bytes.
    [[gnu::noinline]] void Grow(size_t n) { m_text.resize(std::max(2 * m_text.size(), m_size + n)); }

    // The line now ends at p (within the room asked for last).
    void Done(char* p) { m_size = static_cast<size_t>(p - m_text.data()); }

    void Append(const char* text, size_t size)
    {
        char* p = Room(size);
        std::memcpy(p, text, size);
        Done(p + size);
    }

    // "label:" at p; the end of what was written.
    static char* Label(char* p, std::string_view label)
    {
        std::memcpy(p, label.data(), label.size());
        p += label.size();
        *p++ = ':';
        return p;
    }

    // "label:", size bytes of text and ';'.
    void TextOf(std::string_view label, const char* text, size_t size)
    {
        char* p = Label(Room(label.size() + 1 + size + 1), label);
        std::memcpy(p, text, size);
        p += size;
        *p++ = ';';
        Done(p);
    }

    // The number in decimal at p, zero-padded to width digits (a number of
    // more digits is written whole, as "%0<width>u" prints it); the end of
    // what was written.
    static char* Padded(char* p, unsigned value, int width)
    {
        // The two digits of most parts of a date.
        if (width == 2 && value < 100)
        {
            p[0] = static_cast<char>('0' + value / 10);
            p[1] = static_cast<char>('0' + value % 10);
            return p + 2;
        }
        char digits[10];
        int n = 0;
        do
        {
            digits[n++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        for (int i = n; i < width; ++i)
            *p++ = '0';
        while (n > 0)
            *p++ = digits[--n];
        return p;
    }

    std::string& m_text;
    size_t m_size;
};

// The values of the lines with plain parameters, "label:value;" each: a
// text whole (null: the empty text), a number as "%d", a date as its codec
// writes it.
void WriteLineText(CJournalLine& line, const char* label, const char* text)
{
    line.Text(label, text);
}

void WriteLineI32(CJournalLine& line, const char* label, int32_t value)
{
    line.Number(label, value);
}

void WriteLineDate(CJournalLine& line, const char* label, const CQ9DateTime& time)
{
    line.Date(label, time);
}

// A number field: written as Printed (what the tail's conversion takes)
// after its label, or read as its kind reads it.
template <class Stored, class Printed, EJournalKind Kind>
void SerializeNumberField(FILE* stream, int direction, const char* label, void* field, const char* tail)
{
    CLocaleScope locale;
    if (direction == kJournalWrite)
    {
        std::fprintf(stream, CFieldFormat(label, tail).Get(), static_cast<Printed>(LoadField<Stored>(field)));
        return;
    }
    ReadField(stream, Kind, label, field, 0, nullptr);
}

} // namespace

void SerializeInt64Field(FILE* stream, int direction, const char* label, void* field)
{
    SerializeNumberField<int64_t, int64_t, EJournalKind::Int64>(stream, direction, label, field, ":%" PRId64 ";");
}

void SerializeStringField(FILE* stream, int direction, const char* label, void* field, size_t size)
{
    char* text = static_cast<char*>(field);
    if (direction == kJournalWrite)
    {
        WriteText(stream, label, text, size);
        return;
    }
    ReadField(stream, EJournalKind::Text, label, field, size, nullptr);
}

void SerializeTimeField(FILE* stream, int direction, const char* label, void* field)
{
    CLocaleScope locale;
    if (direction == kJournalWrite)
    {
        CQ9DateTime t;
        std::memcpy(static_cast<void*>(&t), field, sizeof t);
        std::fprintf(stream, CFieldFormat(label, ":%04u.%02u.%02u %02u:%02u:%02u;").Get(), unsigned(t.year),
                     unsigned(t.month), unsigned(t.day), unsigned(t.hour), unsigned(t.min), unsigned(t.sec));
        return;
    }
    ReadField(stream, EJournalKind::Date, label, field, 0, nullptr);
}

void SerializeU8Field(FILE* stream, int direction, const char* label, void* field)
{
    SerializeNumberField<uint8_t, unsigned, EJournalKind::U8>(stream, direction, label, field, ":%u;");
}

void SerializeI8Field(FILE* stream, int direction, const char* label, void* field)
{
    SerializeNumberField<int8_t, int, EJournalKind::I8>(stream, direction, label, field, ":%d;");
}

void SerializeU32Field(FILE* stream, int direction, const char* label, void* field)
{
    SerializeNumberField<uint32_t, uint32_t, EJournalKind::U32>(stream, direction, label, field, ":%u;");
}

void SerializeI32Field(FILE* stream, int direction, const char* label, void* field)
{
    SerializeNumberField<int32_t, int32_t, EJournalKind::I32>(stream, direction, label, field, ":%d;");
}

void SerializeDoubleField(FILE* stream, int direction, const char* label, void* field)
{
    SerializeNumberField<double, double, EJournalKind::Double>(stream, direction, label, field, ":%lf;");
}

void ReadJournalField(FILE* stream, EJournalKind kind, const char* label, void* field, size_t size,
                      SJournalCheck& check)
{
    ReadField(stream, kind, label, field, size, &check);
}

void SerializeBcdField5(FILE* stream, int direction, const char* label, Q9BCDII* field)
{
    SerializeBcdField(stream, direction, label, field, 5);
}

void SerializeBcdField2(FILE* stream, int direction, const char* label, Q9BCDII* field)
{
    SerializeBcdField(stream, direction, label, field, 2);
}

namespace
{

// The fields of each record, in the journal's order.
struct SFieldList
{
    const SJournalField* fields;
    size_t count;
};

// The journal kind of each field kind of the table catalogue.
#define TQ4_JOURNAL_KIND_i1 I8
#define TQ4_JOURNAL_KIND_i4 I32
#define TQ4_JOURNAL_KIND_i8 Int64
#define TQ4_JOURNAL_KIND_u1 U8
#define TQ4_JOURNAL_KIND_u4 U32
#define TQ4_JOURNAL_KIND_f Double
#define TQ4_JOURNAL_KIND_t Date
#define TQ4_JOURNAL_KIND_c(n) Text
#define TQ4_JOURNAL_KIND_d(p, s) Dec##s
// The one field that is no text in its table: the 320 bytes of a risk row's
// values travel as a text field.
#define TQ4_JOURNAL_KIND_b(n) Text

// The fields of each journaled record: its table's fields, in record order.
#define TQ4_TABLE(table, id, recordSize, cache, isamsm)                                                                \
    SFieldList FieldsOf(const S##table##Struct*)                                                                       \
    {                                                                                                                  \
        typedef S##table##Struct R;                                                                                    \
        static constexpr SJournalField kFields[] = {
#define TQ4_FIELD(name, kind, offset) JF(TQ4_JOURNAL_KIND_##kind, name),
#define TQ4_END_TABLE(table)                                                                                           \
    }                                                                                                                  \
    ;                                                                                                                  \
    static_assert(FieldsValid(kFields));                                                                               \
    return {kFields, std::size(kFields)};                                                                              \
    }
// clang-format off
#include "storage/tables/ListBegin.h"
#include "storage/tables/BaseContract.h"
#include "storage/tables/Futures.h"
#include "storage/tables/VirtFutures.h"
#include "storage/tables/Option.h"
#include "storage/tables/Part.h"
#include "storage/tables/Order.h"
#include "storage/tables/Position.h"
#include "storage/tables/OptionRisk.h"
#include "storage/tables/PartRisk.h"
#include "storage/tables/Risk.h"
#include "storage/tables/PartGO.h"
#include "storage/tables/ListEnd.h"
// clang-format on

template <class R>
void SerializeRecord(R* record, FILE* stream, int direction, SJournalCheck* check)
{
    if (!record || !stream)
        return;
    const SFieldList list = FieldsOf(record);
    SerializeFields(list.fields, list.count, static_cast<void*>(record), stream, direction, check);
}

// "[<method>]=" and the record's fields as its codec writes them, in one
// line.
template <class R>
EJournalLine WriteRecordLine(FILE* stream, const char* method, const R& record)
{
    if (!stream)
        return EJournalLine::whole;
    CJournalLine line(Value(method), "]=");
    const SFieldList list = FieldsOf(&record);
    const unsigned char* base = reinterpret_cast<const unsigned char*>(&record);
    for (size_t i = 0; i < list.count; ++i)
    {
        const SJournalField& f = list.fields[i];
        const void* field = base + f.offset;
        const std::string_view label(f.label, f.labelSize);
        switch (f.kind)
        {
        case EJournalKind::Int64:
            line.Number(label, LoadField<int64_t>(field));
            break;
        case EJournalKind::Text:
            line.Text(label, static_cast<const char*>(field), f.size);
            break;
        case EJournalKind::Date: {
            CQ9DateTime t;
            std::memcpy(static_cast<void*>(&t), field, sizeof t);
            line.Date(label, t);
            break;
        }
        case EJournalKind::U8:
            line.Number(label, unsigned(LoadField<uint8_t>(field)));
            break;
        case EJournalKind::I8:
            line.Number(label, int(LoadField<int8_t>(field)));
            break;
        case EJournalKind::U32:
            line.Number(label, LoadField<uint32_t>(field));
            break;
        case EJournalKind::I32:
            line.Number(label, LoadField<int32_t>(field));
            break;
        case EJournalKind::Double:
            line.Double(label, LoadField<double>(field));
            break;
        case EJournalKind::Dec5:
            line.Decimal(label, static_cast<const Q9BCDII*>(field), 5);
            break;
        case EJournalKind::Dec2:
            line.Decimal(label, static_cast<const Q9BCDII*>(field), 2);
            break;
        }
    }
    return line.WriteTo(stream);
}

} // namespace

void SerializeBaseContractRecord(SBaseContractStruct* record, FILE* stream, int direction)
{
    SerializeRecord(record, stream, direction, nullptr);
}

void ReadJournalRecord(FILE* stream, SBaseContractStruct* record, SJournalCheck& check)
{
    SerializeRecord(record, stream, kJournalRead, &check);
}

void SerializeFuturesRecord(SFuturesStruct* record, FILE* stream, int direction)
{
    SerializeRecord(record, stream, direction, nullptr);
}

void ReadJournalRecord(FILE* stream, SFuturesStruct* record, SJournalCheck& check)
{
    SerializeRecord(record, stream, kJournalRead, &check);
}

void SerializeVirtFuturesRecord(SVirtFuturesStruct* record, FILE* stream, int direction)
{
    SerializeRecord(record, stream, direction, nullptr);
}

void ReadJournalRecord(FILE* stream, SVirtFuturesStruct* record, SJournalCheck& check)
{
    SerializeRecord(record, stream, kJournalRead, &check);
}

void SerializeOptionRecord(SOptionStruct* record, FILE* stream, int direction)
{
    SerializeRecord(record, stream, direction, nullptr);
}

void ReadJournalRecord(FILE* stream, SOptionStruct* record, SJournalCheck& check)
{
    SerializeRecord(record, stream, kJournalRead, &check);
}

void SerializePartRecord(SPartStruct* record, FILE* stream, int direction)
{
    SerializeRecord(record, stream, direction, nullptr);
}

void ReadJournalRecord(FILE* stream, SPartStruct* record, SJournalCheck& check)
{
    SerializeRecord(record, stream, kJournalRead, &check);
}

void SerializeOrderRecord(SOrderStruct* record, FILE* stream, int direction)
{
    SerializeRecord(record, stream, direction, nullptr);
}

void ReadJournalRecord(FILE* stream, SOrderStruct* record, SJournalCheck& check)
{
    SerializeRecord(record, stream, kJournalRead, &check);
}

void SerializePositionRecord(SPositionStruct* record, FILE* stream, int direction)
{
    SerializeRecord(record, stream, direction, nullptr);
}

void ReadJournalRecord(FILE* stream, SPositionStruct* record, SJournalCheck& check)
{
    SerializeRecord(record, stream, kJournalRead, &check);
}

void SerializeOptionRiskRecord(SOptionRiskStruct* record, FILE* stream, int direction)
{
    SerializeRecord(record, stream, direction, nullptr);
}

void ReadJournalRecord(FILE* stream, SOptionRiskStruct* record, SJournalCheck& check)
{
    SerializeRecord(record, stream, kJournalRead, &check);
}

void SerializePartRiskRecord(SPartRiskStruct* record, FILE* stream, int direction)
{
    SerializeRecord(record, stream, direction, nullptr);
}

void ReadJournalRecord(FILE* stream, SPartRiskStruct* record, SJournalCheck& check)
{
    SerializeRecord(record, stream, kJournalRead, &check);
}

void SerializeRiskRecord(SRiskStruct* record, FILE* stream, int direction)
{
    SerializeRecord(record, stream, direction, nullptr);
}

void ReadJournalRecord(FILE* stream, SRiskStruct* record, SJournalCheck& check)
{
    SerializeRecord(record, stream, kJournalRead, &check);
}

void SerializePartGORecord(SPartGOStruct* record, FILE* stream, int direction)
{
    SerializeRecord(record, stream, direction, nullptr);
}

void ReadJournalRecord(FILE* stream, SPartGOStruct* record, SJournalCheck& check)
{
    SerializeRecord(record, stream, kJournalRead, &check);
}

EJournalLine WriteJournalMethod(FILE* stream, const char* method)
{
    if (!stream)
        return EJournalLine::whole;
    return CJournalLine(Value(method), "]").WriteTo(stream);
}

TQ4_OLE_KAVEL_CATALOGUE(TQ4_KAVEL_ROW_WRITER_DEF, )

EJournalLine WriteJournalRecord(FILE* stream, const char* method, const SBaseContractStruct& record)
{
    return WriteRecordLine(stream, method, record);
}

EJournalLine WriteJournalRecord(FILE* stream, const char* method, const SFuturesStruct& record)
{
    return WriteRecordLine(stream, method, record);
}

EJournalLine WriteJournalRecord(FILE* stream, const char* method, const SVirtFuturesStruct& record)
{
    return WriteRecordLine(stream, method, record);
}

EJournalLine WriteJournalRecord(FILE* stream, const char* method, const SOptionStruct& record)
{
    return WriteRecordLine(stream, method, record);
}

EJournalLine WriteJournalRecord(FILE* stream, const char* method, const SPartStruct& record)
{
    return WriteRecordLine(stream, method, record);
}

EJournalLine WriteJournalRecord(FILE* stream, const char* method, const SOrderStruct& record)
{
    return WriteRecordLine(stream, method, record);
}

EJournalLine WriteJournalRecord(FILE* stream, const char* method, const SPositionStruct& record)
{
    return WriteRecordLine(stream, method, record);
}

bool TakeBackJournalLine(FILE* stream)
{
    if (!stream)
        return true;
    SLastLine& last = LastLine();
    if (last.stream != stream)
    {
        errno = EINVAL;
        return false;
    }
    switch (last.result)
    {
    case EJournalLine::none:
        return true;
    case EJournalLine::part:
        errno = last.error != 0 ? last.error : EIO;
        return false;
    case EJournalLine::whole:
        break;
    }
    if (last.mapped)
    {
        const int taken = Q9MapFileTakeBack(stream, last.at);
        if (taken == 1)
        {
            last.result = EJournalLine::none;
            return true;
        }
        if (taken == -2)
        {
            last.result = EJournalLine::part;
            last.error = errno;
        }
        else if (taken == 0)
            errno = EINVAL;
        return false;
    }
    // A plain stream: its file must end where the line did, nothing of the
    // stream's own buffered after it; the file is cut back to where the line
    // began, and the stream set there.
    const int fd = ::fileno(stream);
    struct stat st;
    if (last.at < 0 || fd < 0)
    {
        errno = ESPIPE;
        return false;
    }
    if (::__fpending(stream) != 0 || ::fstat(fd, &st) != 0 || st.st_size != last.end)
    {
        errno = EINVAL;
        return false;
    }
    if (::ftruncate(fd, static_cast<off_t>(last.at)) != 0 ||
        ::fseeko(stream, static_cast<off_t>(last.at), SEEK_SET) != 0)
        return false;
    last.result = EJournalLine::none;
    return true;
}
