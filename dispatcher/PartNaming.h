// The rule that a record's codes and numbers name one participant.
//
// A participant's rows are found through the participant: by its record
// number, never by a copy of its code. A rename (UpdatePart) changes the
// participant's own row only; the rows stored with its code before (its
// positions' Code, its orders' and money calc-orders' Client, its clients'
// Firm) keep the code they were stored with, and the look-ups go through the
// participant's record number. So a code given beside a record number names
// that participant when it is the participant's code, or the code the
// record's stored row of that participant holds (the row a host reads back
// after a rename carries the old code); a record number given beside it must
// be the same number. Anything else is refused, a code that no participant
// has included: a record made with another session's numbers, or with a code
// of nobody, would otherwise land on another participant's row, or relabel
// one, in silence. An empty code and a record number 0 are not given.
//
// Every refusal is a tq4base::CQ9Error of code 0, before anything changes,
// of one shape:
//   "<operation>::<Part|Firm> [<record number>] is <its code|absent>, not <given>."
// <given> being the code given ("C9", or "C3 (part [10])" when it is another
// participant's) or the record number given ("part [5]", "firm [7]").
#pragma once

#include <cstdint>
#include <string>

class ITblFactory;

// The part a participant's record number plays in a record: the client (or
// the participant itself) or its firm.
enum class EPartRole
{
    Part,
    Firm
};

// True when `code` names the participant of record number `id`: it is the
// participant's code, or `stored`, the code the record's stored row of that
// participant holds. Compared whole; an empty code is matched like any other.
bool IsCodeOfPart(ITblFactory* factory, int64_t id, const std::string& code, const std::string& stored);

// Refuses `code`, given beside the record number `id`, unless it is empty or
// names that participant (IsCodeOfPart). With `renaming` (the record renames
// the participant of `id`), a code that no participant has is taken too: it
// is the participant's new code.
void RefuseCodeOfAnother(ITblFactory* factory, const char* operation, EPartRole role, int64_t id,
                         const std::string& code, const std::string& stored, bool renaming = false);

// Refuses the record number `given`, given beside the record number `id`
// that decides, unless it is 0 or `id`.
void RefuseNumberOfAnother(ITblFactory* factory, const char* operation, EPartRole role, int64_t id, int64_t given);
