// What each method of the main interface IOleKavel does and how it fails,
// for the API reference (docs/API.md), by method name: kavel_apigen writes
// one line per method of the catalogue (com/methods/OleKavelCatalogue.h),
// in slot order, and refuses to write when a method of the catalogue has no
// entry here or an entry names no method of it.
//
// What the reference takes from the catalogue itself, and so is not said
// here: whether the method is journaled (its journal column, a method not
// provided never writing its line), and how each of its text arguments is
// converted (the rule and width of the parameter). The failures every
// method shares (no link, a null out pointer, a journal line that cannot be
// written) are said once, above the table; `fails` says what is the
// method's own, empty when there is nothing more.
//
// The texts are Markdown: `name` for the names of the code, "..." for the
// system's own texts, quoted as they stand.
#pragma once

// Describes one method of the reference as three pointers to string literals. Being an aggregate
// with no constructor, it can be brace-initialised inside a constexpr array. The texts sit in
// static storage, so nothing here owns or frees them, and an entry can be copied freely.
struct SKavelMethodDoc
{
    const char* name;
    // Markdown text saying what the method does when it succeeds. For the methods that are not
    // provided it is one of the shared macros below rather than a literal of its own, so those
    // methods read the same wherever they appear. Every entry in the table gives a string here;
    // none is null.
    const char* does;
    // Markdown text for the method's own failures, or the empty literal "" when it adds nothing to
    // the shared ones. It can also lift a shared failure rather than add one: "Needs no link."
    // marks a method that works without a link. That sentence stands alone for GetConnectionStatus
    // and the edge GO methods, and ends the longer text of Init and DeInit. Every entry in the
    // table gives a string here, at least "", and never null.
    const char* fails;
};

// Shared by the methods that are not provided.
#define TQ4_APIGEN_NOT_PROVIDED(what) "Not provided: " what "."
// The `does` text of InsertEdgeGO, UpdateEdgeGO and DeleteEdgeGO, each paired with "Needs no
// link." as its `fails`. It agrees with GetEdgeGOs, whose own literal returns an empty collection
// for the same reason. A change to what edge GO does should therefore change this macro and that
// literal together.
#define TQ4_APIGEN_NOTHING "Does nothing and succeeds: no edge GO is kept."
// The `does` text of DeleteBaseContract, DeleteFutures, DeleteVirtFutures, DeletePart and
// DeletePosition, each paired with TQ4_APIGEN_PROCEDURE as its `fails`. Unlike
// TQ4_APIGEN_NOT_IMPLEMENTED, these methods still journal their line, and replaying that line
// fails again. The backslash continues the definition onto the next line, so the macro stays one
// string literal.
#define TQ4_APIGEN_ALWAYS_FAILS                                                                                        \
    "Not provided: always fails, changing nothing (its line journaled all the same, and its replay fails again)."
// The `fails` text of every method whose `does` is TQ4_APIGEN_NOT_PROVIDED, and nowhere else.
// These methods leave no journal line, unlike the Delete methods under TQ4_APIGEN_ALWAYS_FAILS.
// TQ4_APIGEN_NOT_PROVIDED works by joining adjacent string literals, so its argument must itself
// be a literal. For example, TQ4_APIGEN_NOT_PROVIDED("no group GO is kept") becomes "Not provided:
// no group GO is kept.", the closing period coming from the macro.
#define TQ4_APIGEN_NOT_IMPLEMENTED "`E_NOTIMPL`, with nothing logged or journaled."
// The `fails` text paired only with TQ4_APIGEN_ALWAYS_FAILS. Following the convention above, the
// escaped quotes keep the system's message word for word inside double quotes. The final period
// closes the sentence outside the quote, so the message text itself must stay unchanged for a
// reader to match it against the log.
#define TQ4_APIGEN_PROCEDURE "`E_FAIL` with \"Procedure is not implement.\"."

// The table the reference is built from, one entry per method, with its size deduced from the
// initialiser list. Being an inline constexpr variable, it is a single object even when the header
// is included in several translation units. It can also be read in constant expressions. The
// macros it uses are undefined right after it, so no file that includes the header sees them.
// Adding a method to the interface means adding an entry here with a name spelled as the interface
// spells it. Use "" for `fails` when the method adds nothing, never null.
inline constexpr SKavelMethodDoc kKavelMethodDocs[] = {
    {"Init",
     "Starts a session: drops the earlier session's link, reads the ini file `IniFile`, creates every table empty, "
     "connects to the router on 127.0.0.1 and logs in with `UserName` and `Password` (never logged), then keeps a "
     "journal found at `[log] xplog` under a new name and opens a new one.",
     "`DISP_E_EXCEPTION` with the text of the step that failed, \"Initialize failed: ...\", \"Startup failed: ...\", "
     "\"Connect failed: ...\", \"Login failed: ...\" or \"Journal failed: ...\", logged as \"COleKavel::Init error - "
     "...\"; a journal step that fails drops the link, so that no call runs unjournaled. Each text, with what to "
     "do: INTEGRATING.md, \"When Init fails\". Needs no link."},
    {"DeInit",
     "Ends the session: closes the journal, writes the reports `[log] OptionRisk`, `Risks` and `PartRisk` name, "
     "releases the tables, closes the logs and logs out. Without a session it does nothing.",
     "A report that cannot be written does not stop it: the rest is done, then `DISP_E_EXCEPTION` with \"DeInit "
     "failed: PATH cannot be written (REASON)\". Needs no link."},
    {"BeginTrans",
     "Opens a transaction: the changes up to its `Commit` are kept together, and a `Rollback` takes them back. One "
     "transaction at a time.",
     "`DISP_E_EXCEPTION` with \"Begin transaction failed with code: 0xN\" and why (a transaction open already)."},
    {"Commit", "Keeps the changes of the open transaction, with the order counts they carry.",
     "`S_OK` whatever its operation gave (a failure is logged), but `E_FAIL` when it failed for the machine (no "
     "memory, the database's write): nothing committed, the transaction open, to be committed or rolled back "
     "again; and `E_FAIL` with the book's refusal when one scheme committed and the other could not."},
    {"Rollback",
     "Takes back the changes of the open transaction, with what the calculations inside it counted. `GetClientGO` "
     "and `GetFirmGO` still give the figures of the last `CalcGO` made, even one rolled back; `GetClientGoSum` and "
     "`GetClientGOsAll` read the stored rows, which are rolled back.",
     "`S_OK` whatever its operation gave (a failure is logged), but `E_FAIL` with the book's refusal when a "
     "scheme's rollback stopped part way."},
    {"Clear",
     "Empties the table named `TblName`, row by row (\"Point\", \"ExtraRisk\" and \"GroupGO\" name `PartRisk`, "
     "`OptionRisk` and `PartGO`). Emptying `PartRisk` or `Risk` forgets every position and order counted: the next "
     "`CalcGO` of a client and instrument counts them whole.",
     "`S_OK` whatever its operation gave, an unknown name too (\"Unknown table name.\" in the log), but `E_FAIL` "
     "when it failed for the machine (no memory, the database)."},
    {"CalcGO",
     "Calculates the GO of client `Code` in instrument `Instr` with every change of its position and open orders "
     "there since that pair was last counted (by a `CalcGO`, `CalcBC` or `FastCalcBCAll`), stores its point risks "
     "and GO rows, and keeps the client's and its firm's GO for `GetClientGO` and `GetFirmGO`. A code that no "
     "participant has succeeds without effect.",
     "`E_FAIL` with why: an unknown instrument (\"Instrument [NOPE] is absent.\"), a calculation that fails "
     "(\"Float: Divide by zero.\"); nothing changes."},
    {"GetClientGO",
     "The client's GO of the last `CalcGO` of the session, under the GO code of its instrument (not a total; 0 "
     "before any), as decimal text. After a `Rollback`, and after a recovery whose replay rolled a cut transaction "
     "back, it is still that of the last `CalcGO` made, even one rolled back.",
     ""},
    {"GetGroupGO", "Always the decimal zero, as text: no group GO is kept.", ""},
    {"GetFirmGO",
     "The GO of the firm of the last `CalcGO`'s client under the same GO code (not the firm's total), as decimal "
     "text; kept as `GetClientGO`'s is.",
     ""},
    {"GetClientId", "The record number (`repl_id`) of the participant of code `Code`; 0 when no participant has it.",
     ""},
    {"GetClientId_AsString", "As `GetClientId`, as decimal text.", ""},
    {"PreCalcBC",
     "Pre-calculates base contract `BcCode`: its options' prices and extra risks on every volatility curve and "
     "point, and the base GO of its futures and options. The options report gathers the points of every "
     "pre-calculation until the next `Init`.",
     "`E_FAIL` with why: an unknown base contract (\"Base contract [BC9] is absent.\"), a calculation that fails; "
     "nothing changes."},
    {"CalcBC",
     "Recalculates the point risks and GO of the clients of base contract `BcCode` (or of its MCS group, or of the "
     "MCS group of that code) from their stored positions and every stored order, and counts them.",
     "`E_FAIL` with why: an empty code (\"CalcBC: the base contract or MCS group code is empty.\"), a calculation "
     "that fails; nothing changes."},
    {"GetInstrumentParameters",
     "Asks the server for the instruments and replaces the four instrument tables (base contracts, futures, "
     "virtual futures, options) with its answer; a record refused is logged and not stored (README, \"Your own "
     "session\").",
     "`DISP_E_EXCEPTION` with \"Get instruments failed: \" and why (a second load on one connection, an answer "
     "that does not read, no answer), logged; the instruments held before stay."},
    {"GetConnectionStatus", "1 when the link to the router is up and logged in, else 0.", "Needs no link."},
    {"InsertBaseContract", "Stores a new base contract, validated first.",
     "`E_FAIL` with why: its `Code` stored already (\"Duplicate key in a unique index\"), a value the validation "
     "refuses (\"CBaseContract::Validate - VolatNum should be greather then 1 - \"); nothing changes."},
    {"UpdateBaseContract",
     "Writes the base contract over the stored one of its `Code` (its `HasOptions` kept), or stores it when there "
     "is none; validated first.",
     "`E_FAIL` with why: a value the validation refuses; nothing changes."},
    {"DeleteBaseContract", TQ4_APIGEN_ALWAYS_FAILS, TQ4_APIGEN_PROCEDURE},
    {"GetBaseContracts", "Every stored base contract.", ""},
    {"InsertFutures",
     "Stores a new futures of a base contract, validated first; its `Isin` is the system's own number, and its "
     "base GO is not computed until the next pre-calculation.",
     "`E_FAIL` with why: its `Code` stored already, a value the validation refuses (\"CFutures::Validate - MinStep "
     "should be positive - \"); nothing changes."},
    {"UpdateFutures",
     "Writes the futures over the stored one of its `repl_id` (an item of `GetFutures`), or else of its `Code`, "
     "validated first; its `Isin` stays, and its base GO is not computed until the next pre-calculation.",
     "`E_FAIL` with why: no such futures (\"No record with the key\"), a value the validation refuses; nothing "
     "changes."},
    {"DeleteFutures", TQ4_APIGEN_ALWAYS_FAILS, TQ4_APIGEN_PROCEDURE},
    {"GetFutures", "Every stored futures.", ""},
    {"InsertVirtFutures", "Stores a new virtual futures (the underlying of options), validated first.",
     "`E_FAIL` with why: its `Code` stored already, a value the validation refuses (\"CVirtFutures::Validate - "
     "SqrtT should be positive - \"); nothing changes."},
    {"UpdateVirtFutures", "Writes the virtual futures over the stored one, validated first.",
     "`E_FAIL` with why: no such virtual futures (\"No record with the key\"), a value the validation refuses; "
     "nothing changes."},
    {"DeleteVirtFutures", TQ4_APIGEN_ALWAYS_FAILS, TQ4_APIGEN_PROCEDURE},
    {"GetVirtFutures", "Every stored virtual futures.", ""},
    {"InsertOption", "Stores a new option on a virtual futures.",
     "`E_FAIL` with why: its `Code` stored already; nothing changes."},
    {"UpdateOption", "Writes the option over the stored one.",
     "`E_FAIL` with why: no such option (\"No record with the key\"); nothing changes."},
    {"DeleteOption",
     "Deletes the stored option of the object's `repl_id` (an item of `GetOptions`); an option that is not there "
     "is no error.",
     "`E_FAIL` with why; nothing changes."},
    {"GetOptions", "Every stored option.", ""},
    {"InsertPart",
     "Stores a participant: a firm, whose `Code` is its `Firm` (its `FirmID` its own record number), or a client "
     "of a firm stored before (its `FirmID` the firm's).",
     "`DISP_E_EXCEPTION` with \"Insert new participant failed: \" and why (\"Firm [F9] is absent.\", a `Code` "
     "stored already), logged; nothing changes."},
    {"UpdatePart",
     "Writes the participant, as given, over the stored one of its `repl_id` (an item of `GetParts`); a `Code` "
     "that no participant has renames it. A rename changes the participant's own row only: its positions, orders "
     "and GO rows keep the code they were stored with and are found through its record number, so its new code "
     "gives them (to `CalcGO`, `GetClientGoSum`, the positions and the queries) and its old code, once another "
     "participant takes it, gives that participant's only.",
     "`E_FAIL` with why: no such participant (\"No record with the key\"), a `Code` of another participant "
     "(\"UpdatePart::Part [2] is A001, not C9 (part [7]).\"), a `Firm` that is neither the code of the firm of "
     "its `FirmID` nor the one the participant was stored with under it (\"UpdatePart::Firm [1] is FA01, not "
     "F9.\"); nothing changes."},
    {"DeletePart", TQ4_APIGEN_ALWAYS_FAILS, TQ4_APIGEN_PROCEDURE},
    {"GetParts",
     "The participants of firm `Firm`, the firm among them, in `Code` order: those whose `FirmID` is the "
     "participant of that code, whatever `Firm` their rows were stored with; for a code that no participant has, "
     "those stored with that `Firm`.",
     ""},
    {"GetPartsAll", "Every participant.", ""},
    {"InsertOrder",
     "Places an order: stores it (numbered by the module when its `OrdNum` is 0), fills its `ClientID`, `FirmID` "
     "and `FID`, creates the client's position in the instrument (quantity 0) when there is none and adds the "
     "quantity to the position's `BuyingOrdNum` or `SellingOrdNum`; counted at the next `CalcGO` of the pair. The "
     "result is the order's `OrdNum`. The number it makes: with N one more than the greatest `OrdNum` given or made "
     "since `Init`, N + 1, or the greatest `repl_id` of the stored orders when that is N or more; so the numbers it "
     "makes one after another go 2, 4, 6.",
     "`E_FAIL` with why: an `OrdNum` stored already (\"Duplicate key in a unique index\"), an unknown client "
     "(\"Part [C9] is absent.\") or instrument, a `Quantity` below 0 (\"Quantity [-5] is negative.\"), a count "
     "past 32 bits; nothing changes, but a number it took is not given out again (a failure of the machine, whose "
     "line is taken back, gives it back)."},
    {"UpdateOrder",
     "Sets the quantity of the stored order of `OrdNum` (with its `Instr`) to `Quantity`, and nothing else; the "
     "counts of its position follow.",
     "`E_FAIL` with why: an unknown number (\"No record with the key\") or instrument, a `Client` or `Firm` that "
     "is neither the code of the order's client (firm) nor the one the order was stored with, a code of nobody "
     "included (\"UpdateOrder::Part [2] is A001, not C9.\"), a `ClientID` or `FirmID` of another participant, a "
     "`Quantity` below 0, a count past 32 bits; nothing changes."},
    {"DeleteOrder", "Withdraws the stored order of `OrdNum` (with its `Instr`); the counts of its position follow.",
     "`E_FAIL` with why: an unknown number (\"No record with the key\") or instrument, a `Client` or `Firm` that "
     "is neither the code of the order's client (firm) nor the one the order was stored with, a code of nobody "
     "included (\"DeleteOrder::Firm [1] is FA01, not F9.\"), a `ClientID` or `FirmID` of another participant, a "
     "count past 32 bits; nothing changes."},
    {"GetOrders",
     "The orders of client `Client` of firm `Firm` in instrument `Instr` in direction `Dir` (1 buy, 2 sell); none "
     "when no participant has that firm and code.",
     ""},
    {"GetOrdersAll", "Every stored order.", ""},
    {"InsertPosition",
     "Stores the position of client `Code` (or of the client of `ClientID`, when it is not 0) in instrument "
     "`Instr`, filling the client's and the instrument's ids and fields; counted at the next `CalcGO` of the pair.",
     "`E_FAIL` with why: a second position of one client in one instrument (\"InsertPosition::Position is already "
     "exist.\"), an unknown client (\"InsertPosition::Part [C9] is absent.\") or instrument, a `Code` given with "
     "a `ClientID` that is not that client's code (\"InsertPosition::Part [2] is A001, not C9 (part [7]).\"), a "
     "`FirmID` that is not the client's firm (\"InsertPosition::Firm [1] is FA01, not firm [3].\"); nothing "
     "changes."},
    {"UpdatePosition",
     "Writes the position over the stored one of its client and instrument (a 0 in `BuyingOrdNum` or "
     "`SellingOrdNum` keeps the stored count); nothing when there is none. The client is that of `ClientID`, or, "
     "when it is 0, the participant of `Code`, whatever code its position was stored with (a code that no "
     "participant has: the position stored with it). The next `CalcGO` of the pair counts the change from the "
     "position last counted.",
     "`E_FAIL` with why: an unknown instrument, a `Code` given with a `ClientID` that is neither that client's "
     "code nor the one its position was stored with, a code of nobody included (\"UpdatePosition::Part [2] is "
     "A001, not C9 (part [7]).\"), a `ClientID` of nobody with a `Code` (\"UpdatePosition::Part [12] is absent, "
     "not A001 (part [4]).\"), a `FirmID` that is not the client's firm (\"UpdatePosition::Firm [1] is FA01, not "
     "firm [3].\"); nothing changes."},
    {"DeletePosition", TQ4_APIGEN_ALWAYS_FAILS, TQ4_APIGEN_PROCEDURE},
    {"GetPositions",
     "The position of client `Client` of firm `Firm` in instrument `InstrBF`; none when no participant has that "
     "firm and code.",
     ""},
    {"GetPositionsAll", "Every stored position.", ""},
    {"InsertEdgeGO", TQ4_APIGEN_NOTHING, "Needs no link."},
    {"UpdateEdgeGO", TQ4_APIGEN_NOTHING, "Needs no link."},
    {"DeleteEdgeGO", TQ4_APIGEN_NOTHING, "Needs no link."},
    {"GetEdgeGOs", "An empty collection: no edge GO is kept.", "Needs no link."},
    {"InsertPoint", TQ4_APIGEN_NOT_PROVIDED("the points are the calculations' own results"),
     TQ4_APIGEN_NOT_IMPLEMENTED},
    {"UpdatePoint", TQ4_APIGEN_NOT_PROVIDED("the points are the calculations' own results"),
     TQ4_APIGEN_NOT_IMPLEMENTED},
    {"DeletePoint", TQ4_APIGEN_NOT_PROVIDED("the points are the calculations' own results"),
     TQ4_APIGEN_NOT_IMPLEMENTED},
    {"GetPoints",
     "The point risks that the calculations stored for client `Client` of firm `Firm` in instrument `InstrBF`, "
     "each with its owner type and spread aspect; none when no participant has that firm and code.",
     ""},
    {"GetPointsAll", "Every stored point, with its owner type and spread aspect.", ""},
    {"InsertClientGO", TQ4_APIGEN_NOT_PROVIDED("the client GOs are the calculations' own results"),
     TQ4_APIGEN_NOT_IMPLEMENTED},
    {"UpdateClientGO", TQ4_APIGEN_NOT_PROVIDED("the client GOs are the calculations' own results"),
     TQ4_APIGEN_NOT_IMPLEMENTED},
    {"DeleteClientGO", TQ4_APIGEN_NOT_PROVIDED("the client GOs are the calculations' own results"),
     TQ4_APIGEN_NOT_IMPLEMENTED},
    {"GetClientGOs",
     "The stored GO rows of client `Client` of firm `Firm`, one per GO code; none when no participant has that firm "
     "and code.",
     ""},
    {"GetClientGOsAll", "Every stored client GO row.", ""},
    {"InsertGroupGO", TQ4_APIGEN_NOT_PROVIDED("no group GO is kept"), TQ4_APIGEN_NOT_IMPLEMENTED},
    {"UpdateGroupGO", TQ4_APIGEN_NOT_PROVIDED("no group GO is kept"), TQ4_APIGEN_NOT_IMPLEMENTED},
    {"DeleteGroupGO", TQ4_APIGEN_NOT_PROVIDED("no group GO is kept"), TQ4_APIGEN_NOT_IMPLEMENTED},
    {"GetGroupGOs", "The same rows as `GetClientGOs`, in the group GO collection.", ""},
    {"GetGroupGOsAll", "The same rows as `GetClientGOsAll`, in the group GO collection.", ""},
    {"InsertExtraRisk", TQ4_APIGEN_NOT_PROVIDED("the extra risks are the pre-calculation's own results"),
     TQ4_APIGEN_NOT_IMPLEMENTED},
    {"UpdateExtraRisk", TQ4_APIGEN_NOT_PROVIDED("the extra risks are the pre-calculation's own results"),
     TQ4_APIGEN_NOT_IMPLEMENTED},
    {"DeleteExtraRisk", TQ4_APIGEN_NOT_PROVIDED("the extra risks are the pre-calculation's own results"),
     TQ4_APIGEN_NOT_IMPLEMENTED},
    {"GetExtraRisks", "The extra risks of option `Instr` on volatility curve `Curve`, from the pre-calculation.", ""},
    {"GetExtraRisksAll", "Every stored extra risk.", ""},
    {"InsertRisk", TQ4_APIGEN_NOT_PROVIDED("the risk rows are the calculations' own results"),
     TQ4_APIGEN_NOT_IMPLEMENTED},
    {"UpdateRisk", TQ4_APIGEN_NOT_PROVIDED("the risk rows are the calculations' own results"),
     TQ4_APIGEN_NOT_IMPLEMENTED},
    {"DeleteRisk", TQ4_APIGEN_NOT_PROVIDED("the risk rows are the calculations' own results"),
     TQ4_APIGEN_NOT_IMPLEMENTED},
    {"GetRisks",
     "The risk rows of owner `Id` (the record number of a client's point or of an option's extra risk) of type "
     "`Type` (the `RiskType` codes).",
     ""},
    {"GetRisksAll", "Every stored risk row.", ""},
    {"GetRisks_AsString",
     "As `GetRisks`, the owner given as decimal text, read as the C library reads a number (no digits give 0).", ""},
    {"ClearPoints",
     "Deletes the point rows stored under code `Instr` with their risk rows; the pairs of that code are no longer "
     "counted, so the next `CalcGO` of one counts it whole.",
     "`E_FAIL` with why; nothing changes."},
    {"ClearClientGOs", TQ4_APIGEN_NOT_PROVIDED("the client GOs are the calculations' own results"),
     TQ4_APIGEN_NOT_IMPLEMENTED},
    {"ClearGroupGOs", TQ4_APIGEN_NOT_PROVIDED("no group GO is kept"), TQ4_APIGEN_NOT_IMPLEMENTED},
    {"GetInstrumentParametersEx", "As `GetInstrumentParameters`, the instruments as they stood at `Datetime`.",
     "`E_INVALIDARG` for a `DATE` that is no date-time, before it is journaled or sent; else as "
     "`GetInstrumentParameters`."},
    {"GetTradeInfo", "The server's trade information, as XML text.", "`E_FAIL` with the link's reason."},
    {"PreCalcBCAll",
     "Pre-calculates every base contract, as `PreCalcBC` does one, between a check of the option sets and one of "
     "the MCS groups.",
     "`E_FAIL` with why: an instrument it cannot calculate; nothing changes."},
    {"FastCalcBCAll",
     "Wipes every point and GO row, then recalculates every client's point risks and GO from all the stored "
     "positions and orders and counts them (at the start of a day, after a book loaded without a `CalcGO` for "
     "each position). `GetClientGO` and `GetFirmGO` stay.",
     "`E_FAIL` with why: an instrument it cannot calculate; nothing changes."},
    {"SetFutDiscount",
     "With `Flag` 0, takes the futures discount from client `Client` (its `GetFutDiscount` then gives 0); any other "
     "`Flag` does nothing.",
     "`E_FAIL` with why, for `Flag` 0: an unknown client (\"Client [C9] is absent.\"), a firm (\"Broker [F1] can "
     "not assign attribute \"FutDiscount\".\"); nothing changes."},
    {"GetFutDiscount",
     "1 when client `Client` has the futures discount, 0 when `SetFutDiscount` took it away or no participant has "
     "that code.",
     ""},
    {"PreCalcBCAllLite",
     "Checks the option sets and the MCS groups as `PreCalcBCAll` does, without pre-calculating "
     "a base contract.",
     "`E_FAIL` with why; nothing changes."},
    {"InsertOrder_AsString", "As `InsertOrder`; the result is the order's number as decimal text.",
     "As `InsertOrder`."},
    {"Serialize",
     "Replays the journal file `sFile`: each line's call made again through this interface, and journaled again "
     "when a journal is open; a transaction its own lines left open is rolled back at the end. The own log gets "
     "every line that failed or was skipped and the summary \"COleKavel::Serialize: N calls made, N failed, N "
     "skipped, N lines ignored\" (INTEGRATING.md, \"After a crash\"). Not journaled itself: the calls it makes are.",
     "`DISP_E_EXCEPTION`, logged as \"COleKavel::Serialize error - ...\": no file name, a file that cannot be "
     "opened or read, the session's own journal, a replay marker that cannot be written (\"Journal failed: the "
     "replay marker PATH cannot be written (REASON)\"), before any call; a line of no journaled method (\"Wrong "
     "method [...]\"), after the calls before it. A replayed call refused for its input, or a line skipped, does "
     "not fail it: the summary counts them. A replayed call that fails for a cause of the machine (no memory, the "
     "database behind the tables) or whose line cannot be journaled is not among them: it stops the replay at its "
     "line, and so do a line that cannot be read or made for want of memory and memory running out in the "
     "replay's own steps. Its text is \"TEXT; the replay of 'FILE' stopped at its line N: the journal is closed "
     "until DeInit\" (TEXT the failure's own; it ends at N without a journal, with the book refused, or when TEXT "
     "says the journal is closed); the replay's marker stays, and every journaled call fails with that text until "
     "`DeInit` (INTEGRATING.md, "
     "\"When the disk is full\"). A marker that can be neither removed nor emptied at the replay's end also "
     "closes the journal: \"...; the replay ended: remove the marker before the next Init; the journal is closed "
     "until DeInit\". One that fails before a line of its file reached a journal that holds no line yet (a "
     "recovery) closes the journal until `DeInit`, its text ending in \": the journal is closed until DeInit; "
     "DeInit, then Init and recover again\" (INTEGRATING.md, \"After a crash\")."},
    {"SetUSDRateRadius", TQ4_APIGEN_NOT_PROVIDED("the setting comes with the base contracts"),
     TQ4_APIGEN_NOT_IMPLEMENTED},
    {"GetUSDRateRadius", "The `USDRateRadius` of the first stored base contract (0 when there is none), as text.",
     "`E_FAIL` with why."},
    {"SetShortOptionMinimumCharge", TQ4_APIGEN_NOT_PROVIDED("the setting comes with the base contracts"),
     TQ4_APIGEN_NOT_IMPLEMENTED},
    {"GetShortOptionMinimumCharge",
     "The `ShortOptionMinimumCharge` of base contract `BcCode` (0 when there is none), as text.", "`E_FAIL` with why."},
    {"SetEdgeCoeff", TQ4_APIGEN_NOT_PROVIDED("the setting comes with the base contracts"), TQ4_APIGEN_NOT_IMPLEMENTED},
    {"GetEdgeCoeff", "The `EdgeCoeff` of the first stored base contract (0 when there is none), as text.",
     "`E_FAIL` with why."},
    {"GetClientGoSum",
     "The sum of the stored GO of client `Client` over all its GO codes, as decimal text; a `Rollback` takes it "
     "back with its rows. The text of zero for a code that no participant has.",
     ""},
    {"GetGroupGoSum", "The same sum as `GetClientGoSum`.", ""},
    {"ExportToCSV",
     "Writes `bc.csv`, `vf.csv`, `f.csv`, `opt.csv`, `clients.csv` and `positions.csv` into folder `DestFolder` "
     "(empty: the current folder); `Result` is 1 when all six were written, else 0.",
     "A file that cannot be written: `S_OK` with `Result` 0, the export stopped there and the file named in the "
     "log."},
    {"GetInstrumentChanges", "The dates of the instrument changes between `From` and `To`, from the server.",
     "`E_INVALIDARG` for a `DATE` that is no date-time, before anything is sent; `DISP_E_EXCEPTION` with \"Get "
     "instruments failed: \" and why, logged."},
};

#undef TQ4_APIGEN_NOT_PROVIDED
#undef TQ4_APIGEN_NOTHING
#undef TQ4_APIGEN_ALWAYS_FAILS
#undef TQ4_APIGEN_NOT_IMPLEMENTED
#undef TQ4_APIGEN_PROCEDURE
