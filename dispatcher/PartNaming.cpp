/*
 * Checks that a code or record number given in a record names the participant of a deciding record
 * number, and throws one refusal of a single shape otherwise. Codes are compared cut to the code
 * field's width, first against the stored code, then against the code of the Part row found by id.
 * A code that fails is looked up as another participant's, and with renaming a code nobody holds
 * passes. Refuse looks the id up again only to word its message.
 */
#include "dispatcher/PartNaming.h"

#include <cinttypes>
#include <cstring>

#include "base/Except.h"
#include "model/Part.h"
#include "platform/q9sys/Q9Printable.h"

namespace
{

// A code as a code field holds it: its first 7 characters.
std::string CodeField(const std::string& code)
{
    // strnlen stops at the field width less the terminator, or at an earlier NUL, so a longer code
    // matches its cut stored form.
    return std::string(code.c_str(), ::strnlen(code.c_str(), sizeof(SPartStruct::Code) - 1));
}

const char* RoleName(EPartRole role)
{
    return role == EPartRole::Part ? "Part" : "Firm";
}

// The one refusal: what the record number `id` is (its participant's code,
// or absent) and what was given beside it.
[[noreturn]] void Refuse(ITblFactory* factory, const char* operation, EPartRole role, int64_t id,
                         const std::string& given)
{
    CPart part(factory);
    const std::string is = part.FindByID(id) ? Q9PrintableText(part.GetCodeString()) : std::string("absent");
    throw tq4base::CQ9Error(0u, "%s::%s [%" PRId64 "] is %s, not %s.", operation, RoleName(role), id, is.c_str(),
                            given.c_str());
}

} // namespace

bool IsCodeOfPart(ITblFactory* factory, int64_t id, const std::string& code, const std::string& stored)
{
    const std::string field = CodeField(code);
    if (field == CodeField(stored))
        return true;
    CPart part(factory);
    return part.FindByID(id) && part.GetCodeString() == field;
}

void RefuseCodeOfAnother(ITblFactory* factory, const char* operation, EPartRole role, int64_t id,
                         const std::string& code, const std::string& stored, bool renaming)
{
    if (code.empty() || IsCodeOfPart(factory, id, code, stored))
        return;
    CPart named(factory);
    const bool another = named.FindByCode(code);
    // A code held by another participant is refused even when renaming.
    if (renaming && !another)
        return;
    std::string given = Q9PrintableText(code);
    if (another)
        given += " (part [" + std::to_string(named.GetReplID()) + "])";
    Refuse(factory, operation, role, id, given);
}

void RefuseNumberOfAnother(ITblFactory* factory, const char* operation, EPartRole role, int64_t id, int64_t given)
{
    if (given == 0 || given == id)
        return;
    Refuse(factory, operation, role, id,
           std::string(role == EPartRole::Part ? "part [" : "firm [") + std::to_string(given) + "]");
}
