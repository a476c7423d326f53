// The call journal: one text line for every state-changing call of the main
// interface, which the replay reads back and repeats.
//
// Line forms (each line ends with the bytes 0x0D 0x0D 0x0A on disk, which is
// what the journal files of this system have always held; readers skip
// whatever stands between lines, so any line end reads):
//   [Method]                         a method without parameters
//   [Method]=label:value;...         a method with plain parameters, each
//                                    with its own literal line
//   [Method]=Field:value;...         a method with a record: the record's
//                                    fields in codec order
//
// Field codecs write (direction kJournalWrite) or read (kJournalRead) one
// field "label:value;". Writing prints the value with a format made of the
// label (a constant of this module, never a value) and the kind's tail:
//   int64   ":%I64d;"            text   ":%s;" (the text as stored)
//   date    ":%04u.%02u.%02u %02u:%02u:%02u;" (no milliseconds)
//   u8      ":%u;"   i8 ":%d;"   u32 ":%u;"   i32 ":%d;"
//   double  ":%lf;" (six fraction digits; NaN prints "nan")
//   dec5 / dec2  the decimal's text with 5 / 2 fraction digits, as text
// Reading an int64 or a date matches the label and the tail as one format:
// a different label leaves the field unchanged. Every other kind skips as
// many characters as the label has, plus the colon, without comparing them,
// then reads its value. A text is read up to the next ';' (or the end of the
// file), at most the field's width: the excess is read and dropped, so the
// fields after it stay in place; the rest of the field is zero-filled. A
// decimal's text (at most 63 characters) is parsed into the field, which a
// text that is no number leaves unchanged. Numbers are written and read in
// the "C" locale whatever the process locale.
//
// What the format cannot carry: a text holding ';' does not read back
// unchanged (the reader stops at the first ';'), doubles keep six fraction
// digits, and dates lose their milliseconds.
//
// Reading ignores stream errors. Writing a line (the line writers below)
// tells what became of it, and the main object fails a call whose line was
// not written whole (com/OleKavel.h).
//
// The journal file of the main object (opened by Init, see
// platform/q9sys/Q9MapFile.h) is written through a shared mapping: each line
// is one copy into the file's pages in the kernel's page cache, there before
// the call's operation runs, without a system call, and as safe from the
// death of the process as a written line. The file grows a chunk (1 MB) at
// a time, reserved on the disk first. So:
//   - a reader of the file while the journal is open sees every line written
//     so far, then zero bytes up to the end of the chunk;
//   - after DeInit (or the object's end, or exit() with the journal open) the
//     file holds exactly the lines, the zero tail cut off;
//   - after a crash of the process the file holds every line written, then
//     zero bytes up to the end of the chunk (a line cut by the death itself
//     stands as far as it was copied);
//   - a line that cannot be written whole (a full disk, an I/O error) leaves
//     nothing of it: the part written is taken back (zeroed in the mapping,
//     or cut off), so the file keeps whole lines only and the next line
//     follows a whole one. A part that cannot be taken back stays as the
//     file's last bytes, a torn line as a crash leaves one, and the writer
//     writes no line after it;
//   - a line written whole can be taken back the same way while nothing
//     follows it (TakeBackJournalLine), for a call that failed after its
//     line was written.
// The lines never hold a zero byte; the replay and every reader of a journal
// take a tail of zero bytes as the end of the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/DateTime.h"
#include "com/methods/Generate.h"
#include "storage/Records.h"

constexpr int kJournalRead = 0;
constexpr int kJournalWrite = 1;

// The labels of the values of the lines with plain parameters, which the
// writers and the replay share (the catalogue's rows name them).
namespace journal_label
{
constexpr char TblName[] = "TblName";
constexpr char code[] = "code";
constexpr char instr[] = "instr";
constexpr char bc_code[] = "bc_code";
constexpr char Instr[] = "Instr";
constexpr char client[] = "client";
constexpr char Flag[] = "Flag";
constexpr char Datetime[] = "Datetime";
constexpr char USDRateRadius[] = "USDRateRadius";
constexpr char BcCode[] = "BcCode";
constexpr char ShortOptionMinimumCharge[] = "ShortOptionMinimumCharge";
constexpr char EdgeCoeff[] = "EdgeCoeff";
} // namespace journal_label

// The line end the journal writes.
constexpr const char kJournalLineEnd[] = "\r\r\n";

// Field codecs. field points at the field in its record (record fields may
// stand unaligned: the codecs copy values in and out byte by byte); size is
// the text field's size in bytes, its width plus the terminating zero.
void SerializeInt64Field(FILE* stream, int direction, const char* label, void* field);
void SerializeStringField(FILE* stream, int direction, const char* label, void* field, size_t size);
void SerializeTimeField(FILE* stream, int direction, const char* label, void* field);
void SerializeU8Field(FILE* stream, int direction, const char* label, void* field);
void SerializeI8Field(FILE* stream, int direction, const char* label, void* field);
void SerializeU32Field(FILE* stream, int direction, const char* label, void* field);
void SerializeI32Field(FILE* stream, int direction, const char* label, void* field);
void SerializeDoubleField(FILE* stream, int direction, const char* label, void* field);
void SerializeBcdField5(FILE* stream, int direction, const char* label, Q9BCDII* field);
void SerializeBcdField2(FILE* stream, int direction, const char* label, Q9BCDII* field);

// Record codecs: every field of the record, in the order of its table in the
// table catalogue (storage/tables), each field's journal kind given by its
// catalogue kind; a risk row's 320-byte blob travels as a text.
void SerializeBaseContractRecord(SBaseContractStruct* record, FILE* stream, int direction);
void SerializeFuturesRecord(SFuturesStruct* record, FILE* stream, int direction);
void SerializeVirtFuturesRecord(SVirtFuturesStruct* record, FILE* stream, int direction);
void SerializeOptionRecord(SOptionStruct* record, FILE* stream, int direction);
void SerializePartRecord(SPartStruct* record, FILE* stream, int direction);
void SerializeOrderRecord(SOrderStruct* record, FILE* stream, int direction);
void SerializePositionRecord(SPositionStruct* record, FILE* stream, int direction);
void SerializeOptionRiskRecord(SOptionRiskStruct* record, FILE* stream, int direction);
void SerializePartRiskRecord(SPartRiskStruct* record, FILE* stream, int direction);
void SerializeRiskRecord(SRiskStruct* record, FILE* stream, int direction);
void SerializePartGORecord(SPartGOStruct* record, FILE* stream, int direction);

// ---- Checked reading ------------------------------------------------------
//
// The replay reads records and values exactly as the codecs above read them
// (the same characters consumed, the same values stored) and learns besides
// whether the line gave each field a value that the field holds as written,
// so that it never makes a call with a record the line does not describe.

// The field kinds of the journal.
enum class EJournalKind : uint8_t
{
    Int64,
    Text,
    Date,
    U8,
    I8,
    U32,
    I32,
    Double,
    Dec5,
    Dec2,
};

// What a checked reading found.
struct SJournalCheck
{
    // A field whose label is not the one expected: the stream position
    // where the field began, the label expected and the one found there
    // (the characters that stand in its place, up to a ':'), as printable
    // text (Q9PrintableText), fit for a log line.
    struct SLabel
    {
        long position;
        std::string expected;
        std::string found;
    };
    std::vector<SLabel> labels;

    // "<label>: <why>" for the first field whose value the line does not
    // give as one its field holds; empty when every field read does. The
    // end of the stream is the end of the line (the replay reads each line
    // of its file as a stream of its own). Why:
    //   "the line ends before it"                  any kind
    //   "the line ends before its ';'"             any kind: the value may
    //                                              have been cut
    //   "another label, the line is read out of step"
    //                                              an int64 or date field
    //                                              under another label, or
    //                                              another field under one
    //                                              of another length
    //   "a text longer than its field"             text
    //   "a text holding a zero byte"               text
    //   "a text the code page does not carry"      text, see textCarried
    //   "not a date of six numbers"                date: anything but six
    //                                              parts of digits alone
    //                                              as written, "YYYY.MM.DD
    //                                              hh:mm:ss" (no sign, no
    //                                              other blank)
    //   "no valid date-time"                       date: six numbers that are
    //                                              neither all 0 (no date)
    //                                              nor a date-time that
    //                                              converts to a DATE and back
    //   "not a number"                             int64, u8, i8, u32, i32,
    //                                              double
    //   "a number out of its field's range"        u8, i8, u32, i32
    //   "a decimal of more than 63 characters"     dec5, dec2
    //   "a decimal that does not convert"          dec5, dec2: a text the
    //                                              decimal parser refuses,
    //                                              or one beyond its range
    // Every value must be followed by its ';'.
    // Int64 and date fields under another label keep their value and the
    // reading goes on where the label stopped matching; the other kinds
    // read their value after as many characters as their label has, which
    // is the field's own value only when the label found has the same
    // length (no fault then: a text holding ';', for one, leaves the next
    // label out of step).
    std::string fault;

    // When set, a text it refuses is a fault (the replay hands texts to its
    // calls through a code page, which must give them back unchanged).
    bool (*textCarried)(const char* text) = nullptr;
};

// One field read as the codec of its kind reads it (size: the text field's
// size, its width plus the zero), with the checks.
void ReadJournalField(FILE* stream, EJournalKind kind, const char* label, void* field, size_t size,
                      SJournalCheck& check);

// A record read as its record codec reads it, with the checks.
void ReadJournalRecord(FILE* stream, SBaseContractStruct* record, SJournalCheck& check);
void ReadJournalRecord(FILE* stream, SFuturesStruct* record, SJournalCheck& check);
void ReadJournalRecord(FILE* stream, SVirtFuturesStruct* record, SJournalCheck& check);
void ReadJournalRecord(FILE* stream, SOptionStruct* record, SJournalCheck& check);
void ReadJournalRecord(FILE* stream, SPartStruct* record, SJournalCheck& check);
void ReadJournalRecord(FILE* stream, SOrderStruct* record, SJournalCheck& check);
void ReadJournalRecord(FILE* stream, SPositionStruct* record, SJournalCheck& check);
void ReadJournalRecord(FILE* stream, SOptionRiskStruct* record, SJournalCheck& check);
void ReadJournalRecord(FILE* stream, SPartRiskStruct* record, SJournalCheck& check);
void ReadJournalRecord(FILE* stream, SRiskStruct* record, SJournalCheck& check);
void ReadJournalRecord(FILE* stream, SPartGOStruct* record, SJournalCheck& check);

// What became of a journal line: written whole (or no journal open: nothing
// to write); not written, nothing of it left in the file; or a part of it
// left in the file that could not be taken back, after which the journal of
// Init writes no line. When it was not written whole, errno says why.
enum class EJournalLine : uint8_t
{
    whole,
    none,
    part,
};

// The lines of the journaled methods. Each makes its whole line in a buffer
// of the calling thread and hands it on whole before it returns: the journal
// of Init gets it in one copy into its mapping (Q9MapFileWrite), which
// leaves nothing of a line it cannot write whole, a plain file stream
// holding nothing buffered of its own in one write of its file (a part of a
// line written there cannot be taken back), any other stream through the
// stream, flushed (where a failure may have left a part). A null stream (no
// journal open) writes nothing.

// "[<method>]": BeginTrans, Commit, Rollback, GetInstrumentParameters,
// PreCalcBCAll, FastCalcBCAll, PreCalcBCAllLite.
EJournalLine WriteJournalMethod(FILE* stream, const char* method);
// "[<method>]=label:<value>;...": one writer, WriteJournal<method>, for
// every method whose catalogue row has a (values) journal form, each value
// in the row's order: Clear, CalcGO, PreCalcBC, CalcBC, ClearPoints,
// SetFutDiscount, GetInstrumentParametersEx.
TQ4_OLE_KAVEL_CATALOGUE(TQ4_KAVEL_ROW_WRITER_DECL, )

// "[<method>]=<record fields>": the Insert, Update and Delete methods of
// base contracts, futures, virtual futures, options, participants, orders
// (InsertOrder_AsString under its own name) and positions.
EJournalLine WriteJournalRecord(FILE* stream, const char* method, const SBaseContractStruct& record);
EJournalLine WriteJournalRecord(FILE* stream, const char* method, const SFuturesStruct& record);
EJournalLine WriteJournalRecord(FILE* stream, const char* method, const SVirtFuturesStruct& record);
EJournalLine WriteJournalRecord(FILE* stream, const char* method, const SOptionStruct& record);
EJournalLine WriteJournalRecord(FILE* stream, const char* method, const SPartStruct& record);
EJournalLine WriteJournalRecord(FILE* stream, const char* method, const SOrderStruct& record);
EJournalLine WriteJournalRecord(FILE* stream, const char* method, const SPositionStruct& record);

// Takes back the line the last line writer above handed to the stream in
// this thread, when it was written whole and nothing was written after it:
// the file then ends where the line began, exactly as if it had never been
// written, and the next line follows the one before it. The journal of
// Init takes it back as it takes back a line not written whole (zeroed in
// its mapping, or cut off; Q9MapFileTakeBack), with the file's time back to
// that of the line before, and at no cost to the lines it does not take
// back; a plain file stream has its file cut back (ftruncate) and the
// stream set there. Meant for a call whose operation failed after its line
// was written, right after, in the thread that wrote the line.
//
// True when the line was taken back, when nothing of it was written (a
// line that was not written whole and left nothing, or one taken back
// already), and for a null stream (no journal). False with errno when it
// cannot be taken back:
//   - EINVAL: the stream's last line in this thread was handed to another
//     stream, or another line (or output of the stream's own) followed it:
//     nothing is done, the line stays whole;
//   - ESPIPE: a stream with no file to cut: the line stays whole;
//   - the errno of the cut when a plain stream's file cannot be cut: the
//     line stays whole;
//   - another errno: a part of the line stays that the writer can no
//     longer take back (a line left in part by its write, or a take-back
//     of the journal of Init that could neither cut nor overwrite it), and
//     the journal of Init writes nothing more after it, as after a line
//     not written whole that left a part (EJournalLine::part).
bool TakeBackJournalLine(FILE* stream);
