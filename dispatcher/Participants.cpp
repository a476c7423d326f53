// Participant maintenance: firms and clients of table Part.
//
// A participant whose Firm and Code are the same text is a firm and links to
// itself; any other is a client of the firm row (Firm, Code) = (its Firm, its
// Firm), which must be stored first and gives the client its FirmID. Every
// write stores the time stamp as EmptyDateTime.
#include <cinttypes>

#include "base/Except.h"
#include "dispatcher/GoDisp.h"
#include "platform/q9sys/Q9Printable.h"

void COleGoDisp::InsertPart(const SPartStruct& record)
{
    const std::string firm = GetTextField(record.Firm);
    const bool isFirm = firm == GetTextField(record.Code);

    int64_t firmId = 0;
    if (!isFirm)
    {
        CPart firmRow(&m_factory);
        if (!firmRow.FindByFirmCode(firm, firm))
            throw tq4base::CQ9Error(0u, "Firm [%s] is absent.", Q9PrintableText(firm).c_str());
        firmId = firmRow.GetReplID();
    }

    CPart part(&m_factory, record);
    part.SetFirmID(firmId);
    part.GetRecord().Time = EmptyDateTime;
    part.Insert();

    if (isFirm)
    {
        // A firm's link is its own record number, known once it is stored.
        part.SetFirmID(part.GetReplID());
        part.GetRecord().Time = EmptyDateTime;
        part.Update(IDXPart_ID_U);
    }
}

void COleGoDisp::UpdatePart(const SPartStruct& record)
{
    // The row is the one of the given replID (none: the storage refuses the
    // update). Its new Code may not be another participant's, and a FirmID
    // may not name another participant than the record's Firm does: a record
    // number names a row of the session that gave it. A code or a firm that
    // no participant has is a rename.
    CPart stored(&m_factory);
    if (stored.FindByID(record.replID))
    {
        const std::string code = GetTextField(record.Code);
        CPart named(&m_factory);
        if (!code.empty() && named.FindByCode(code) && named.GetReplID() != record.replID)
            throw tq4base::CQ9Error(0u, "UpdatePart::Part [%" PRId64 "] is %s, not %s.", record.replID,
                                    Q9PrintableText(stored.GetCodeString()).c_str(), Q9PrintableText(code).c_str());

        const std::string firm = GetTextField(record.Firm);
        CPart firmNamed(&m_factory);
        if (record.FirmID != 0 && !firm.empty() && firmNamed.FindByCode(firm) && firmNamed.GetReplID() != record.FirmID)
        {
            CPart linked(&m_factory);
            if (linked.FindByID(record.FirmID))
                throw tq4base::CQ9Error(0u, "UpdatePart::Firm [%" PRId64 "] is %s, not %s.", record.FirmID,
                                        Q9PrintableText(linked.GetCodeString()).c_str(), Q9PrintableText(firm).c_str());
            throw tq4base::CQ9Error(0u, "UpdatePart::Firm [%" PRId64 "] is absent; %s is part [%" PRId64 "].",
                                    record.FirmID, Q9PrintableText(firm).c_str(), firmNamed.GetReplID());
        }
    }

    CPart part(&m_factory, record);
    part.GetRecord().Time = EmptyDateTime;
    part.Update(IDXPart_ID_U);
}

void COleGoDisp::SetFutDiscount(const char* clientCode, int32_t flag)
{
    // Only flag 0 does anything; the attribute is never cleared here.
    if (flag != 0)
        return;
    CPart part(&m_factory);
    if (!part.FindByCode(clientCode))
        throw tq4base::CQ9Error(0u, "Client [%s] is absent.", Q9PrintableText(clientCode).c_str());
    if (part.GetFirmString() == part.GetCodeString())
        throw tq4base::CQ9Error(0u, "Broker [%s] can not assign attribute \"FutDiscount\".",
                                Q9PrintableText(clientCode).c_str());
    part.SetNoFutDiscount(1);
    part.GetRecord().Time = EmptyDateTime;
    part.Update(IDXPart_ID_U);
}

void COleGoDisp::GetFutDiscount(const char* clientCode, int32_t* flag)
{
    *flag = 0;
    CPart part(&m_factory);
    if (part.FindByCode(clientCode))
        *flag = part.GetNoFutDiscount() == 0 ? 1 : 0;
}

void COleGoDisp::GetShortOptionMinimumCharge(const char* baseContractCode, double* value)
{
    CBaseContract bc(&m_factory);
    *value = bc.FindByCode(baseContractCode) ? bc.GetShortOptionMinimumCharge() : 0.0;
}
