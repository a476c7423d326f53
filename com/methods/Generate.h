// The passes over the catalogue of the main interface
// (com/methods/OleKavelCatalogue.h) and the small list tools they use.
//
// A pass hands one of the row macros below to TQ4_OLE_KAVEL_CATALOGUE:
//   TQ4_OLE_KAVEL_METHODS(M)      M(Name, dispid, (parameter list),
//                                 "parameter name"...) for every method, in
//                                 slot order: the interface's declarations
//                                 and dispatch metadata;
//   TQ4_KAVEL_ROW_TEXTS           the widths and rules of the converted
//                                 texts (com/OleKavelFrame.h);
//   TQ4_KAVEL_ROW_WRAPPER         every method, its body run under a
//                                 handler (com/OleKavelMethods.cpp);
//   TQ4_KAVEL_ROW_BODY            the bodies (<Name>Body) of the regular
//                                 kinds (com/OleKavelMethods.cpp);
//   TQ4_KAVEL_ROW_WRITER_DECL / _DEF
//                                 the journal writers of the (values) and
//                                 (values_own) lines (com/Journal.h, .cpp);
//   TQ4_KAVEL_ROW_REPLAY_FN / _ENTRY
//                                 the replay's functions for (values) lines
//                                 and its table (com/OleKavelReplay.cpp).
#pragma once

#include "com/methods/OleKavelCatalogue.h"

// ---- List tools -------------------------------------------------------------------

#define TQ4_KAVEL_CAT(a, b) TQ4_KAVEL_CAT_(a, b)
#define TQ4_KAVEL_CAT_(a, b) a##b
#define TQ4_KAVEL_CAT3(a, b, c) TQ4_KAVEL_CAT3_(a, b, c)
#define TQ4_KAVEL_CAT3_(a, b, c) a##b##c
#define TQ4_KAVEL_UNPAREN(...) __VA_ARGS__
#define TQ4_KAVEL_HEAD(...) TQ4_KAVEL_HEAD_(__VA_ARGS__, )
#define TQ4_KAVEL_HEAD_(a, ...) a
#define TQ4_KAVEL_TAIL(a, ...) __VA_ARGS__
#define TQ4_KAVEL_APPLY(m, args) m args

// The number of arguments, 0 to 5.
#define TQ4_KAVEL_COUNT(...) TQ4_KAVEL_COUNT_(__VA_ARGS__ __VA_OPT__(, ) 5, 4, 3, 2, 1, 0)
#define TQ4_KAVEL_COUNT_(a1, a2, a3, a4, a5, n, ...) n

// m applied to each element of a list (each element a parenthesized
// argument list), side by side; EACH_COMMA separates them with commas.
#define TQ4_KAVEL_EACH(m, list) TQ4_KAVEL_EACH_(m, TQ4_KAVEL_UNPAREN list)
#define TQ4_KAVEL_EACH_(m, ...) TQ4_KAVEL_CAT(TQ4_KAVEL_EACH_, TQ4_KAVEL_COUNT(__VA_ARGS__))(m, __VA_ARGS__)
#define TQ4_KAVEL_EACH_0(m, ...)
#define TQ4_KAVEL_EACH_1(m, a) m a
#define TQ4_KAVEL_EACH_2(m, a, ...) m a TQ4_KAVEL_EACH_1(m, __VA_ARGS__)
#define TQ4_KAVEL_EACH_3(m, a, ...) m a TQ4_KAVEL_EACH_2(m, __VA_ARGS__)
#define TQ4_KAVEL_EACH_4(m, a, ...) m a TQ4_KAVEL_EACH_3(m, __VA_ARGS__)
#define TQ4_KAVEL_EACH_5(m, a, ...) m a TQ4_KAVEL_EACH_4(m, __VA_ARGS__)
#define TQ4_KAVEL_EACH_COMMA(m, list) TQ4_KAVEL_EACH_COMMA_(m, TQ4_KAVEL_UNPAREN list)
#define TQ4_KAVEL_EACH_COMMA_(m, ...) TQ4_KAVEL_CAT(TQ4_KAVEL_EACH_COMMA_, TQ4_KAVEL_COUNT(__VA_ARGS__))(m, __VA_ARGS__)
#define TQ4_KAVEL_EACH_COMMA_0(m, ...)
#define TQ4_KAVEL_EACH_COMMA_1(m, a) m a
#define TQ4_KAVEL_EACH_COMMA_2(m, a, ...) m a, TQ4_KAVEL_EACH_COMMA_1(m, __VA_ARGS__)
#define TQ4_KAVEL_EACH_COMMA_3(m, a, ...) m a, TQ4_KAVEL_EACH_COMMA_2(m, __VA_ARGS__)
#define TQ4_KAVEL_EACH_COMMA_4(m, a, ...) m a, TQ4_KAVEL_EACH_COMMA_3(m, __VA_ARGS__)
#define TQ4_KAVEL_EACH_COMMA_5(m, a, ...) m a, TQ4_KAVEL_EACH_COMMA_4(m, __VA_ARGS__)
// The last element of a list.
#define TQ4_KAVEL_LAST(m, list) TQ4_KAVEL_LAST_(m, TQ4_KAVEL_UNPAREN list)
#define TQ4_KAVEL_LAST_(m, ...) TQ4_KAVEL_CAT(TQ4_KAVEL_LAST_, TQ4_KAVEL_COUNT(__VA_ARGS__))(m, __VA_ARGS__)
#define TQ4_KAVEL_LAST_1(m, a) m a
#define TQ4_KAVEL_LAST_2(m, a, ...) TQ4_KAVEL_LAST_1(m, __VA_ARGS__)
#define TQ4_KAVEL_LAST_3(m, a, ...) TQ4_KAVEL_LAST_2(m, __VA_ARGS__)
#define TQ4_KAVEL_LAST_4(m, a, ...) TQ4_KAVEL_LAST_3(m, __VA_ARGS__)
#define TQ4_KAVEL_LAST_5(m, a, ...) TQ4_KAVEL_LAST_4(m, __VA_ARGS__)

// ---- Parameters ----------------------------------------------------------------------

#define TQ4_KAVEL_P_DECL(type, name, ...) type name
#define TQ4_KAVEL_P_TYPE(type, name, ...) type
#define TQ4_KAVEL_P_NAME(type, name, ...) name
#define TQ4_KAVEL_P_TEXT(type, name, ...) , #name
// A converted text: its buffer NameText, filled by the parameter's rule.
#define TQ4_KAVEL_P_CONVERT(type, name, ...) __VA_OPT__(KAVEL_TEXT(name);)
// A text's buffer width and rule, as the member of its method's
// SKavelTexts_<Name> that KAVEL_TEXT reads.
#define TQ4_KAVEL_P_TEXT_ROW(type, name, ...) __VA_OPT__(TQ4_KAVEL_TEXT_ROW_(name, __VA_ARGS__))
#define TQ4_KAVEL_TEXT_ROW_(name, rule, width)                                                                         \
    static constexpr SKavelText name{TQ4_KAVEL_WIDTH_##width, EKavelRule::rule};
#define TQ4_KAVEL_WIDTH_field(table, field) sizeof(S##table##Struct::field)
#define TQ4_KAVEL_WIDTH_chars(n) (n + 1)

// (BSTR IniFile, BSTR UserName, ...), the types alone, the names as texts
// (each after a comma), the last parameter's name.
#define TQ4_KAVEL_DECL(params) (TQ4_KAVEL_EACH_COMMA(TQ4_KAVEL_P_DECL, params))
#define TQ4_KAVEL_TYPES(params) (TQ4_KAVEL_EACH_COMMA(TQ4_KAVEL_P_TYPE, params))
#define TQ4_KAVEL_TEXTS(params) TQ4_KAVEL_EACH(TQ4_KAVEL_P_TEXT, params)
#define TQ4_KAVEL_LAST_NAME(params) TQ4_KAVEL_LAST(TQ4_KAVEL_P_NAME, params)

// ---- The interface ---------------------------------------------------------------------

#define TQ4_KAVEL_ROW_METHOD(M, kind, name, dispid, params, ...)                                                       \
    TQ4_KAVEL_APPLY(M, (name, dispid, TQ4_KAVEL_DECL(params) TQ4_KAVEL_TEXTS(params)))
#define TQ4_OLE_KAVEL_METHODS(M) TQ4_OLE_KAVEL_CATALOGUE(TQ4_KAVEL_ROW_METHOD, M)

// ---- Texts -----------------------------------------------------------------------------

// Per method, SKavelTexts_<Name>: the width and the rule of each of its
// converted texts (com/OleKavelFrame.h declares them for the bodies).
#define TQ4_KAVEL_ROW_TEXTS(A, kind, name, dispid, params, ...)                                                        \
    struct SKavelTexts_##name                                                                                          \
    {                                                                                                                  \
        TQ4_KAVEL_EACH(TQ4_KAVEL_P_TEXT_ROW, params)                                                                   \
    };

// ---- The methods ---------------------------------------------------------------------------

// Every method of the interface: the body of its kind, COleKavel::<Name>Body,
// run under a handler, so that no exception leaves the method. The call's
// record (COleKavel::m_call) starts afresh; what the body threw becomes the
// method's HRESULT through the one funnel, COleKavel::MethodThrew, while the
// record still says how far the call went. A failed call's journal line is
// then kept or taken back (FailedCallLine), a call that failed for a cause
// of the machine is counted (m_machineFailures: a replay stops at one), and
// a call in which the book came to be refused says so after its own error
// text (RefusalInAnswer).
// The record of the call that made this one (a replayed call under
// Serialize) is given back at the end.
#define TQ4_KAVEL_ROW_WRAPPER(A, kind, name, dispid, params, ...)                                                      \
    HRESULT COleKavel::name TQ4_KAVEL_DECL(params) noexcept                                                            \
    {                                                                                                                  \
        const SKavelCall outer = m_call;                                                                               \
        m_call = SKavelCall();                                                                                         \
        m_holder.m_lastFailureTransient = false;                                                                       \
        m_client.m_lastFailureTransient = false;                                                                       \
        const bool trusted = !m_holder.Untrusted();                                                                    \
        HRESULT hr;                                                                                                    \
        try                                                                                                            \
        {                                                                                                              \
            hr = name##Body(TQ4_KAVEL_EACH_COMMA(TQ4_KAVEL_P_NAME, params));                                           \
        }                                                                                                              \
        catch (...)                                                                                                    \
        {                                                                                                              \
            hr = MethodThrew("COleKavel::" #name);                                                                     \
        }                                                                                                              \
        if (FAILED(hr) && m_call.lineWritten)                                                                          \
            FailedCallLine("COleKavel::" #name);                                                                       \
        if (FAILED(hr) && (hr == E_OUTOFMEMORY || m_call.threw || m_holder.m_lastFailureTransient ||                   \
                           m_client.m_lastFailureTransient))                                                           \
            ++m_machineFailures;                                                                                       \
        if (FAILED(hr) && trusted && m_holder.Untrusted())                                                             \
            RefusalInAnswer();                                                                                         \
        m_call = outer;                                                                                                \
        return hr;                                                                                                     \
    }

// ---- Bodies ------------------------------------------------------------------------------

#define TQ4_KAVEL_ROW_BODY(A, kind, name, dispid, params, journal, ...)                                                \
    TQ4_KAVEL_BODY_##kind(name, params, journal __VA_OPT__(, ) __VA_ARGS__)

#define TQ4_KAVEL_BODY_own(name, params, journal, ...)
#define TQ4_KAVEL_BODY_not_provided(name, params, journal)                                                             \
    HRESULT COleKavel::name##Body TQ4_KAVEL_TYPES(params)                                                              \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }
#define TQ4_KAVEL_BODY_no_op(name, params, journal)                                                                    \
    HRESULT COleKavel::name##Body TQ4_KAVEL_TYPES(params)                                                              \
    {                                                                                                                  \
        return S_OK;                                                                                                   \
    }
#define TQ4_KAVEL_BODY_setting(name, params, journal)                                                                  \
    HRESULT COleKavel::name##Body TQ4_KAVEL_DECL(params)                                                               \
    {                                                                                                                  \
        return SettingText(TQ4_KAVEL_LAST_NAME(params), [this](double* value) { return m_holder.name(value); });       \
    }
#define TQ4_KAVEL_BODY_record(name, params, journal, log)                                                              \
    HRESULT COleKavel::name##Body TQ4_KAVEL_DECL(params)                                                               \
    {                                                                                                                  \
        KAVEL_METHOD(name);                                                                                            \
        KAVEL_TIMER();                                                                                                 \
        return RecordMethod(                                                                                           \
            kavelName_, TQ4_KAVEL_LAST_NAME(params), &TQ4_KAVEL_CAT3(Read, TQ4_KAVEL_TAIL journal, FromCom),           \
            [](const auto& r) { KAVEL_LINES log; }, [this](auto& r) { return HolderResult(m_holder.name(&r)); });      \
    }
#define TQ4_KAVEL_BODY_list(name, params, journal, collection, log, query)                                             \
    HRESULT COleKavel::name##Body TQ4_KAVEL_DECL(params)                                                               \
    {                                                                                                                  \
        KAVEL_METHOD(name);                                                                                            \
        KAVEL_TIMER();                                                                                                 \
        TQ4_KAVEL_EACH(TQ4_KAVEL_P_CONVERT, params)                                                                    \
        return ListMethod<collection>(                                                                                 \
            TQ4_KAVEL_LAST_NAME(params), [&] { KAVEL_LINES log; },                                                     \
            [&](collection& c) { c.SetHolder(m_holder.query); });                                                      \
    }
#define TQ4_KAVEL_BODY_plain(name, params, journal, log, result, operation)                                            \
    HRESULT COleKavel::name##Body TQ4_KAVEL_DECL(params)                                                               \
    {                                                                                                                  \
        KAVEL_METHOD(name);                                                                                            \
        KAVEL_TIMER();                                                                                                 \
        TQ4_KAVEL_EACH(TQ4_KAVEL_P_CONVERT, params)                                                                    \
        KAVEL_LINES log;                                                                                               \
        KAVEL_CHECK_CONNECTION();                                                                                      \
        TQ4_KAVEL_CAT(TQ4_KAVEL_WRITE_, TQ4_KAVEL_HEAD journal)(name, TQ4_KAVEL_TAIL journal);                         \
        TQ4_KAVEL_RESULT_##result(m_holder.operation);                                                                 \
    }
#define TQ4_KAVEL_BODY_decimal(name, params, journal, lines, query)                                                    \
    HRESULT COleKavel::name##Body TQ4_KAVEL_DECL(params)                                                               \
    {                                                                                                                  \
        KAVEL_METHOD(name);                                                                                            \
        KAVEL_TIMER();                                                                                                 \
        TQ4_KAVEL_LINES_##lines();                                                                                     \
        TQ4_KAVEL_EACH(TQ4_KAVEL_P_CONVERT, params)                                                                    \
        KAVEL_CHECK_CONNECTION();                                                                                      \
        return DecimalText(TQ4_KAVEL_LAST_NAME(params), m_holder.query);                                               \
    }
#define TQ4_KAVEL_LINES_lines KAVEL_LINES
#define TQ4_KAVEL_LINES_name_line KAVEL_NAME_LINE
#define TQ4_KAVEL_BODY_strict TQ4_KAVEL_BODY_plain
#define TQ4_KAVEL_BODY_lenient TQ4_KAVEL_BODY_plain

#define TQ4_KAVEL_RESULT_holder(operation) return HolderResult(operation)
// S_OK whatever the operation gave, but for a failure of the machine (no
// memory, the database) or a book that cannot be trusted: the operation did
// not take place, and the caller is to learn it (its line is taken back, or
// every later call is refused).
#define TQ4_KAVEL_RESULT_done(operation)                                                                               \
    const bool kavelDone_ = (operation);                                                                               \
    Operated(kavelDone_);                                                                                              \
    if (!kavelDone_ && (m_holder.m_lastFailureTransient || m_holder.Untrusted()))                                      \
        return HolderFailed();                                                                                         \
    return S_OK

// The journal line a body writes; a call whose line is not written whole
// ends there (KAVEL_JOURNAL, com/OleKavelFrame.h).
#define TQ4_KAVEL_WRITE_none(name, ...)
#define TQ4_KAVEL_WRITE_name(name, ...) KAVEL_JOURNAL(WriteJournalMethod(m_journal, kavelName_))
#define TQ4_KAVEL_WRITE_values(name, ...)                                                                              \
    KAVEL_JOURNAL(WriteJournal##name(m_journal, TQ4_KAVEL_EACH_COMMA(TQ4_KAVEL_J_VALUE, (__VA_ARGS__))))
#define TQ4_KAVEL_J_VALUE(label, kind, value) value

// ---- Journal writers ---------------------------------------------------------------------

// Only the methods provided write lines.
#define TQ4_KAVEL_ROW_WRITER_DECL(A, kind, name, dispid, params, journal, ...)                                         \
    TQ4_KAVEL_CAT(TQ4_KAVEL_WRITER_OF_, kind)(TQ4_KAVEL_CAT(TQ4_KAVEL_WDECL_, TQ4_KAVEL_HEAD journal), name, journal)
#define TQ4_KAVEL_ROW_WRITER_DEF(A, kind, name, dispid, params, journal, ...)                                          \
    TQ4_KAVEL_CAT(TQ4_KAVEL_WRITER_OF_, kind)(TQ4_KAVEL_CAT(TQ4_KAVEL_WDEF_, TQ4_KAVEL_HEAD journal), name, journal)
#define TQ4_KAVEL_WRITER_OF_own(m, name, journal) m(name, TQ4_KAVEL_TAIL journal)
#define TQ4_KAVEL_WRITER_OF_plain(m, name, journal) m(name, TQ4_KAVEL_TAIL journal)
#define TQ4_KAVEL_WRITER_OF_strict(m, name, journal) m(name, TQ4_KAVEL_TAIL journal)
#define TQ4_KAVEL_WRITER_OF_lenient(m, name, journal) m(name, TQ4_KAVEL_TAIL journal)
#define TQ4_KAVEL_WRITER_OF_record(m, name, journal)
#define TQ4_KAVEL_WRITER_OF_list(m, name, journal)
#define TQ4_KAVEL_WRITER_OF_setting(m, name, journal)
#define TQ4_KAVEL_WRITER_OF_decimal(m, name, journal)
#define TQ4_KAVEL_WRITER_OF_not_provided(m, name, journal)
#define TQ4_KAVEL_WRITER_OF_no_op(m, name, journal)

#define TQ4_KAVEL_WDECL_none(name, ...)
#define TQ4_KAVEL_WDECL_name(name, ...)
#define TQ4_KAVEL_WDECL_record(name, ...)
#define TQ4_KAVEL_WDECL_record_own(name, ...)
#define TQ4_KAVEL_WDECL_values(name, ...)                                                                              \
    EJournalLine WriteJournal##name(FILE* stream, TQ4_KAVEL_EACH_COMMA(TQ4_KAVEL_J_PARAM, (__VA_ARGS__)));
#define TQ4_KAVEL_WDECL_values_own TQ4_KAVEL_WDECL_values
#define TQ4_KAVEL_J_PARAM(label, kind, value) TQ4_KAVEL_J_TYPE_##kind label
#define TQ4_KAVEL_J_TYPE_text(n) const char*
#define TQ4_KAVEL_J_TYPE_i32 int32_t
#define TQ4_KAVEL_J_TYPE_double double
#define TQ4_KAVEL_J_TYPE_date const CQ9DateTime&

#define TQ4_KAVEL_WDEF_none(name, ...)
#define TQ4_KAVEL_WDEF_name(name, ...)
#define TQ4_KAVEL_WDEF_record(name, ...)
#define TQ4_KAVEL_WDEF_record_own(name, ...)
#define TQ4_KAVEL_WDEF_values(name, ...)                                                                               \
    EJournalLine WriteJournal##name(FILE* stream, TQ4_KAVEL_EACH_COMMA(TQ4_KAVEL_J_PARAM, (__VA_ARGS__)))              \
    {                                                                                                                  \
        if (!stream)                                                                                                   \
            return EJournalLine::whole;                                                                                \
        CJournalLine line("[" #name "]=");                                                                             \
        TQ4_KAVEL_EACH(TQ4_KAVEL_J_WRITE, (__VA_ARGS__))                                                               \
        return line.WriteTo(stream);                                                                                   \
    }
#define TQ4_KAVEL_WDEF_values_own TQ4_KAVEL_WDEF_values
#define TQ4_KAVEL_J_WRITE(label, kind, value) TQ4_KAVEL_J_WRITE_##kind(line, journal_label::label, label);
#define TQ4_KAVEL_J_WRITE_text(n) WriteLineText
#define TQ4_KAVEL_J_WRITE_i32 WriteLineI32
#define TQ4_KAVEL_J_WRITE_date WriteLineDate

// ---- The replay ----------------------------------------------------------------------------

// The replay's function of a (values) line: each value read into a variable
// named as its label, then the call made with them, unless a check refused
// one.
#define TQ4_KAVEL_ROW_REPLAY_FN(A, kind, name, dispid, params, journal, ...)                                           \
    TQ4_KAVEL_CAT(TQ4_KAVEL_RFN_, TQ4_KAVEL_HEAD journal)(name, TQ4_KAVEL_TAIL journal)
#define TQ4_KAVEL_RFN_none(name, ...)
#define TQ4_KAVEL_RFN_name(name, ...)
#define TQ4_KAVEL_RFN_record(name, ...)
#define TQ4_KAVEL_RFN_record_own(name, ...)
#define TQ4_KAVEL_RFN_values_own(name, ...)
#define TQ4_KAVEL_RFN_values(name, ...)                                                                                \
    void Replay##name(IOleKavel* self, CReplayLine& line)                                                              \
    {                                                                                                                  \
        TQ4_KAVEL_EACH(TQ4_KAVEL_R_READ, (__VA_ARGS__))                                                                \
        if (line.MayCall())                                                                                            \
            line.Called(self->name(TQ4_KAVEL_EACH_COMMA(TQ4_KAVEL_R_ARG, (__VA_ARGS__))));                             \
    }
#define TQ4_KAVEL_R_READ(label, kind, value)                                                                           \
    TQ4_KAVEL_R_TYPE_##kind label{};                                                                                   \
    ReadValue(line, journal_label::label, label);
#define TQ4_KAVEL_R_TYPE_text(n) TReplayText<n + 1>
#define TQ4_KAVEL_R_TYPE_i32 int32_t
#define TQ4_KAVEL_R_TYPE_double double
#define TQ4_KAVEL_R_ARG(label, kind, value) TQ4_KAVEL_R_ARG_##kind(label)
#define TQ4_KAVEL_R_ARG_text(n) CText
#define TQ4_KAVEL_R_ARG_i32(value) value
#define TQ4_KAVEL_R_ARG_double(value) CText(DoubleText(value).c_str())

// The replay's table: an entry for every method with a journal line.
#define TQ4_KAVEL_ROW_REPLAY_ENTRY(A, kind, name, dispid, params, journal, ...)                                        \
    TQ4_KAVEL_CAT(TQ4_KAVEL_RENTRY_, TQ4_KAVEL_HEAD journal)(name, TQ4_KAVEL_KNOWN_##kind, TQ4_KAVEL_TAIL journal)
#define TQ4_KAVEL_RENTRY_none(name, known, ...)
#define TQ4_KAVEL_RENTRY_name(name, known, ...) {#name, false, &ReplayPlain<&IOleKavel::name>, known},
// A record's fields are the table's: their labels are always known.
#define TQ4_KAVEL_RENTRY_record(name, known, object)                                                                   \
    {#name, true, &ReplayRecord<TQ4_KAVEL_CAT(COle, object), &IOleKavel::name>, true},
#define TQ4_KAVEL_RENTRY_record_own(name, known, ...) {#name, true, &Replay##name, known},
#define TQ4_KAVEL_RENTRY_values TQ4_KAVEL_RENTRY_record_own
#define TQ4_KAVEL_RENTRY_values_own TQ4_KAVEL_RENTRY_record_own
// Whether the replay knows the labels of a kind's values (it only counts
// those of the methods not provided).
#define TQ4_KAVEL_KNOWN_own true
#define TQ4_KAVEL_KNOWN_record true
#define TQ4_KAVEL_KNOWN_list true
#define TQ4_KAVEL_KNOWN_plain true
#define TQ4_KAVEL_KNOWN_strict true
#define TQ4_KAVEL_KNOWN_lenient true
#define TQ4_KAVEL_KNOWN_setting true
#define TQ4_KAVEL_KNOWN_decimal true
#define TQ4_KAVEL_KNOWN_no_op true
#define TQ4_KAVEL_KNOWN_not_provided false
