// COleKavel: the main object of the library and the entry of every request.
//
// A caller creates it, calls Init with an ini file, a user name and a
// password, drives the whole system through the dual interface IOleKavel and
// ends with DeInit. The object owns the dispatcher holder (through which
// every business operation runs), the server-link client and the stream of
// the call journal.
//
// Every method follows one frame, in this order, each method having the
// steps its kind needs (its kind and its variations stand in its catalogue
// row, com/methods/OleKavelCatalogue.h):
//   1. its own OnlineTimer "COleKavel::<method>" measures the whole call;
//   2. text arguments are converted into fixed 8-bit buffers, value objects
//      read into a fresh record (a null value object, or a null out pointer
//      of a call that changes the book: E_POINTER, nothing else happens; a
//      property whose getter answers E_OUTOFMEMORY: E_OUTOFMEMORY, "Out of
//      memory: the value object's property <Name> could not be read", and
//      nothing else happens);
//   3. the thread line "COleKavel::<method> - ThreadId(%d)" and
//   4. the parameter line (the method's own format, or its name alone) go to
//      the program's own log at level 0;
//   5. the connection check: without a live, logged-in link the call ends
//      with DISP_E_EXCEPTION "Connection status is invalid now" (after a
//      loss of the link, followed by ": link to the router lost (<why>);
//      calls are refused until the next Init"); after a failed call whose
//      undo failed, with DISP_E_EXCEPTION and the holder's refusal ("The
//      book cannot be trusted: ..."), until DeInit;
//   6. a state-changing method writes its journal line, so a call that then
//      fails is journaled too; a call whose line is not written whole (a
//      full disk, an I/O error) fails here with E_FAIL, before its
//      operation, with nothing changed: "Journal failed: PATH cannot be
//      written (REASON)". The journal keeps whole lines only, and the next
//      call tries again: the calls succeed once the line can be written.
//      The first failure of a run of them logs one level-2 line, the first
//      line written after them one level-1 line; the calls in between log
//      none. A part of a line that cannot be taken back closes the journal
//      until DeInit (or the next Init): every later journaled call fails
//      with the text that said so, and writes nothing;
//   7. one operation of the holder or of the server link;
//   8. its result becomes the HRESULT: S_OK, E_FAIL for a failed operation
//      (the holder keeps its last error text and code, and that text, or
//      the link's for GetTradeInfo, is also left as error information),
//      DISP_E_EXCEPTION with error information for input, connection, Init,
//      DeInit, BeginTrans, InsertPart and instrument-request failures,
//      E_POINTER for a null out pointer. Every error text carries its
//      reason: a fixed text of a failure is followed by ": " and why.
// Whatever a method's body throws ends there: the method answers an
// HRESULT (MethodThrew), E_OUTOFMEMORY for a failed allocation and
// E_UNEXPECTED for anything else, with why as error information, so that no
// exception reaches the host. An answer that needs memory once the book has
// changed takes it before the operation (InsertOrder_AsString's text).
// Strict text conversions (Init, Clear, CalcGO, PreCalcBC, CalcBC) refuse a
// null or over-long text with "Wrong input parameters: " and the holder's
// last error text, then why the text was refused ("Code is null"), before
// anything is logged. Lenient conversions (the
// filters of the queries and the other codes) take a null, unconvertible or
// over-long text as the empty text, so a cut code never names another
// client or instrument.
//
// The user name and the password of Init never reach a log line, a journal
// line or an error text.
//
// The object is apartment-threaded and takes no lock.
#pragma once

#include <cstdio>
#include <string>

#include "com/ClassIds.h"
#include "com/Collections.h"
#include "com/ComObject.h"
#include "com/Dispatch.h"
#include "com/Journal.h"
#include "com/ValueObjects.h"
#include "com/methods/Generate.h"
#include "dispatcher/GoDispHolder.h"
#include "serverlink/GoMQClient.h"

// The 99 methods of IOleKavel in slot order (slots 7 to 105) come from the
// interface's catalogue, com/methods/OleKavelCatalogue.h:
// TQ4_OLE_KAVEL_METHODS(M) gives M(name, DISPID, parameter list, parameter
// names...) for each (com/methods/Generate.h).
#define TQ4_OLE_KAVEL_DECLARE(name, dispid, params, ...) STDMETHOD(name) params = 0;
#define TQ4_OLE_KAVEL_OVERRIDE(name, dispid, params, ...) STDMETHOD(name) params noexcept override;
#define TQ4_OLE_KAVEL_BODY_DECLARE(name, dispid, params, ...) HRESULT name##Body params;

// The main interface: dual, derived from IDispatch.
struct IOleKavel : public IDispatch
{
    TQ4_DISPATCH_INTERFACE(IOleKavel, false)
    TQ4_OLE_KAVEL_METHODS(TQ4_OLE_KAVEL_DECLARE)

protected:
    ~IOleKavel() = default;
};

class COleKavel final : public TComObject<COleKavel, IOleKavel>
{
public:
    // No dispatcher, no connection, no journal.
    COleKavel();

    // The 99 methods; Init, DeInit and GetConnectionStatus are the object's
    // life, the others the frame above. Each runs its body (<Name>Body, the
    // frame's steps) under a handler (com/methods/Generate.h), and throws
    // nothing.
    TQ4_OLE_KAVEL_METHODS(TQ4_OLE_KAVEL_OVERRIDE)

    // The member table of IOleKavel: names, DISPIDs and parameter types of
    // the 99 methods in slot order, the dispatch metadata of the interface.
    static const SDispInterface& GetDispInterface();

    // ---- Members, in this order -----------------------------------------------

    CGoDispHolder m_holder;
    CGoMQClient m_client;
    // The journal stream; null when no journal is open. Init opens it over a
    // shared mapping of the file (Q9MapFileOpen), after keeping a journal it
    // finds at the path under a new name (Q9MapFileKeep); fclose cuts the
    // file to its lines. Any other C stream set here is written as a plain
    // stream.
    FILE* m_journal;
    // The path of the journal Init opened, while it is open; empty else. A
    // replay marks it (com/ReplayMarker.h).
    std::string m_journalPath;
    // The journal's writing (step 6): the error text of the last call
    // refused for its line; whether the last line failed (the start and the
    // end of a run of failures are logged once each); the text every
    // journaled call fails with while the journal is closed, empty while it
    // takes lines; the calls refused for their lines so far (a replay stops
    // at one); the lines of failed calls taken back so far (a replay stops
    // at one too).
    std::string m_journalFailure;
    bool m_journalFailing;
    std::string m_journalClosed;
    unsigned long long m_journalRefusals;
    unsigned long long m_journalTakeBacks;
    // The calls that failed for a cause of the machine so far (no memory,
    // the database behind the tables, a body that threw), whether their line
    // was written or not: a replay stops at one (the method's wrapper,
    // com/methods/Generate.h, counts them).
    unsigned long long m_machineFailures = 0;

    // How far the call running now went, for MethodThrew and FailedCallLine
    // to read when the call answered a failure. Every method starts it
    // afresh on entry (and gives back the record of the call that made it, a
    // replayed call under Serialize, on its return); a few stores, no
    // memory.
    struct SKavelCall
    {
        // What the call's operation did to the book, as its body says it:
        // unsaid until the body says; unchanged when the operation failed
        // (a failed operation leaves the book as it was) or was never run;
        // changed when it succeeded. A body that throws without having
        // said is taken to have changed the book: its line is never taken
        // back then, whatever the book holds.
        enum class EBook : unsigned char
        {
            unsaid,
            unchanged,
            changed,
        };
        // Step 6 wrote this call's journal line whole into an open journal
        // (Journaled): the line is in the file, and the replay will make
        // the call.
        bool lineWritten = false;
        // Step 7, as the body tells it (Operated).
        EBook book = EBook::unsaid;
        // The body threw (MethodThrew answered for it).
        bool threw = false;
    };
    SKavelCall m_call;

    // What becomes of the journal line of a call that answered a failure
    // (FailedCallLine): kept (a call refused for its input: its replay is
    // refused again), taken back (a call that failed for a cause of the
    // machine, transient, and left the book as it was), or kept with the
    // book refused (a call that threw after its operation changed the book,
    // or without saying what its operation did).
    enum class EFailedLine
    {
        keep,
        takeBack,
        refuse,
    };
    static EFailedLine FailedLineFate(const SKavelCall& call, bool transient) noexcept;

    // ---- Test support -----------------------------------------------------------

    // The next n collections that methods of any main object create are
    // refused, as when memory runs out.
    static void FailCollectionsForTest(int n);

private:
    // Closes the journal when one is open.
    ~COleKavel() override;

    // The bodies of the 99 methods, which may throw (the handler of each
    // method catches what they throw).
    TQ4_OLE_KAVEL_METHODS(TQ4_OLE_KAVEL_BODY_DECLARE)

    // The funnel of a method whose body threw, called in the handler with
    // the exception current; logName is "COleKavel::<method>". Logs
    // "<logName> error - <text>" at level 2 when the log can take it, and
    // answers E_OUTOFMEMORY for std::bad_alloc ("Out of memory: ..."), else
    // E_UNEXPECTED ("Unexpected exception: <what>"), with the text as error
    // information when it can be made (ReportKavelException). m_call says
    // how far the call went.
    HRESULT MethodThrew(const char* logName) noexcept;

    // After a call whose journal line was written answered a failure: the
    // journal is to hold only the calls the host was told succeeded and
    // those refused for their input, which a replay refuses again. So the
    // line of a call that failed for a cause its replay need not meet (no
    // memory, the database behind the tables: the holder's or the server
    // link's m_lastFailureTransient) or whose body threw once it had said
    // that its operation left the book as it was is taken back
    // (FailedLineFate); nothing of the call stands, since a failed call
    // changes nothing. A call refused for its input keeps its line. A line
    // that cannot be taken back, or a call whose body threw after its
    // operation changed the book or without saying what its operation did
    // (the host was told it failed, the book may have it), leaves the
    // journal and the book apart: the book then refuses every later call
    // (the holder's refusal, logged at level 2 with logName). A book refused
    // already keeps the line.
    void FailedCallLine(const char* logName) noexcept;
    // Serialize's replay of the file (com/OleKavelReplay.cpp); Serialize
    // runs it, and closes the journal after a recovery that failed before a
    // line of its file reached the journal.
    HRESULT ReplayFile(BSTR sFile);
    // Step 7's result, as the body tells it (SKavelCall::book).
    void Operated(bool succeeded) noexcept
    {
        m_call.book = succeeded ? SKavelCall::EBook::changed : SKavelCall::EBook::unchanged;
    }
    // After a call that answered a failure and in which the book came to be
    // refused (an undo, a commit or a take-back that failed): the call's own
    // error text is followed by "; " and the refusal, unless it holds it
    // already, so that the host learns from this call's answer that the
    // recovery may make the call.
    void RefusalInAnswer() noexcept;

    // The connection check: 1 from the link and a book that can be trusted,
    // or the connection error (after a loss of the link its error
    // information says why, and the first call refused for it logs that), or
    // the holder's refusal of a book whose failed call could not be undone.
    bool Connected();
    HRESULT NotConnected();

    // Step 6: true when the journal takes lines (it is not closed).
    bool JournalTakesLines() const { return m_journalClosed.empty(); }
    // Step 6 after the line of the method of that name was handed on: true
    // when the call may run (the line written whole, or no journal open);
    // false when it must end with JournalRefused(), errno saying why. Logs
    // the start and the end of a run of failures, and closes the journal
    // when a part of the line stays.
    bool Journaled(const char* method, EJournalLine line);
    // The end of a call refused for its journal line: E_FAIL with why as
    // error information, counted among the refusals.
    HRESULT JournalRefused();
    // The journal as error texts and log lines show it: its path, printable.
    std::string JournalShown() const;
    // Forgets how the journal's writing went, for a journal opened anew or
    // closed.
    void ResetJournalState();

    // Step 8 for a holder operation: S_OK when it succeeded, else
    // HolderFailed().
    HRESULT HolderResult(bool succeeded);
    // E_FAIL after a failed holder operation, with the holder's last error
    // text as the calling thread's error information, so that the reason
    // reaches the caller and not only the log.
    HRESULT HolderFailed();
    // Why the last holder operation failed: its last error text, or
    // "Dispatcher is not initialized" when it had no dispatcher to run on.
    std::string HolderReason() const;

    // The collections the methods return; null when one cannot be made.
    template <class C>
    static C* NewCollection();

    // The frame of the record methods: E_POINTER for a null object; a fresh
    // record filled from it; the log lines; the connection check; the journal
    // line under the method's name; the operation, which gives the HRESULT.
    template <class Record, class I, class Lines, class Operation>
    HRESULT RecordMethod(const char* name, I* object, void (*filler)(I*, Record&), Lines lines, Operation operation);
    // The frame of the list queries: E_POINTER for a null out pointer; the
    // log lines; the connection check; a new collection (E_OUTOFMEMORY and a
    // null out value when it cannot be made) that fill gives its lists;
    // S_OK whatever the query gave.
    template <class C, class Lines, class Fill>
    HRESULT ListMethod(typename C::Interface** out, Lines lines, Fill fill);
    // The frame of the methods that return a decimal as text (a null out
    // pointer: E_POINTER; a holder's query that failed for a cause of the
    // machine, which gives a zero: HolderFailed(); a decimal the platform
    // cannot format: E_FAIL; a text that cannot be made: E_OUTOFMEMORY).
    HRESULT DecimalText(BSTR* out, const Q9BCDII& value);
    // The frame of the setting reads: the connection check, the holder's
    // read, the double as "%.17g" text.
    template <class Read>
    HRESULT SettingText(BSTR* out, Read read);
};
