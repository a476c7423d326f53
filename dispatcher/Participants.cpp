// Participant maintenance: firms and clients of table Part.
//
// A participant whose Firm and Code are the same text is a firm and links to
// itself; any other is a client of the firm row (Firm, Code) = (its Firm, its
// Firm), which must be stored first and gives the client its FirmID. Every
// write stores the time stamp as EmptyDateTime.
#include "base/Except.h"
#include "dispatcher/GoDisp.h"
#include "dispatcher/PartNaming.h"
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
    // update). Its new Code may not be another participant's; a code that
    // no participant has renames it. The rows stored with its old code keep
    // it: they are found through the participant's record number. A Firm
    // given beside a FirmID must name that firm: its code, or the Firm the
    // row was stored with under that FirmID; a firm's own row may give its
    // new code as its Firm.
    CPart stored(&m_factory);
    if (stored.FindByID(record.replID))
    {
        const std::string code = GetTextField(record.Code);
        RefuseCodeOfAnother(&m_factory, "UpdatePart", EPartRole::Part, record.replID, code, stored.GetCodeString(),
                            true);

        const std::string firm = GetTextField(record.Firm);
        const bool ownFirm = record.FirmID == record.replID && firm == code;
        if (record.FirmID != 0 && !ownFirm)
            RefuseCodeOfAnother(&m_factory, "UpdatePart", EPartRole::Firm, record.FirmID, firm,
                                record.FirmID == stored.GetFirmID() ? stored.GetFirmString() : std::string());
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
