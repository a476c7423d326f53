// Instrument record maintenance: base contracts, futures, virtual futures and
// options of scheme "tq4db".
//
// Every write takes the caller's whole record and changes only the fields the
// system owns: new futures and options are numbered from registry counter 1
// (shared by both, so their Isin never repeat), stored base GO values are
// marked "not computed" (-1.00), and every change of a base contract, futures
// or virtual futures marks the base GO of the options that depend on it as
// not computed, walking the tree CodeBC -> CodeRF -> CodeVF.
//
// Updates of base contracts, futures and virtual futures find their row by
// replID when the record has one and by Code otherwise; options by replID
// only. No worker opens a transaction: what a failed call wrote before the
// failure stays for the caller's transaction to keep or roll back.
#include "base/BCD.h"
#include "base/Except.h"
#include "dispatcher/GoDisp.h"

namespace
{

// -1 in the field's own format: the stored base GO is not computed.
void SetNotComputed(Q9BCDII& field)
{
    BCDAssign(field, BCDFromInt(-1));
}

// The index an update locates its row by: replID when the record has one,
// else the unique Code index.
template <class Entity>
uint32_t UpdateKey(const Entity& entity, uint32_t idIndex, uint32_t codeIndex)
{
    return entity.GetReplID() != 0 ? idIndex : codeIndex;
}

// Marks the base GO of every option of the virtual futures as not computed.
void ResetOptionsOf(ITblFactory* factory, const std::string& codeVF)
{
    COptionList options;
    options.LoadByCodeVF(factory, codeVF);
    for (COption& option : options)
    {
        SetNotComputed(option.GetRecord().BaseGOSell);
        SetNotComputed(option.GetRecord().BaseGOBuy);
        option.Update(IDXOption_ID_U);
    }
}

// Writes back every virtual futures of the futures and resets their options.
void RefreshVirtFuturesOf(ITblFactory* factory, const std::string& codeRF)
{
    CVirtFuturesList virtFutures;
    virtFutures.LoadByCodeRF(factory, codeRF);
    for (CVirtFutures& vf : virtFutures)
    {
        vf.Update(IDXVirtFutures_ID_U);
        ResetOptionsOf(factory, vf.GetCodeString());
    }
}

// Refreshes the virtual futures of every futures of the base contract; the
// futures rows themselves are not written.
void RefreshFuturesOf(ITblFactory* factory, const std::string& codeBC)
{
    CFuturesList futures;
    futures.LoadByCodeBC(factory, codeBC);
    for (CFutures& f : futures)
        RefreshVirtFuturesOf(factory, f.GetCodeString());
}

} // namespace

void COleGoDisp::InsertBaseContract(const SBaseContractStruct& record)
{
    CBaseContract bc(&m_factory, record);
    SBaseContractStruct& r = bc.GetRecord();
    // A NaN is left as it is (and then passes validation).
    if (0.0 >= r.EdgeCoeff)
        r.EdgeCoeff = 0.75;
    r.HasOptions = 1;
    bc.Validate();
    bc.Insert();
    RefreshFuturesOf(&m_factory, bc.GetCodeString());
}

void COleGoDisp::UpdateBaseContract(const SBaseContractStruct& record)
{
    CBaseContract bc(&m_factory);
    if (bc.FindByCode(GetTextField(record.Code)))
    {
        // HasOptions belongs to the system: the stored value stays.
        const uint8_t hasOptions = bc.GetRecord().HasOptions;
        bc.SetRecord(record);
        bc.GetRecord().HasOptions = hasOptions;
        bc.Validate();
        bc.Update(UpdateKey(bc, IDXBaseContract_ID_U, IDXBaseContract_Code));
    }
    else
    {
        bc.SetRecord(record);
        bc.GetRecord().HasOptions = 1;
        bc.Validate();
        bc.Insert();
    }
    RefreshFuturesOf(&m_factory, bc.GetCodeString());
}

void COleGoDisp::InsertFutures(const SFuturesStruct& record)
{
    CFutures f(&m_factory, record);
    SFuturesStruct& r = f.GetRecord();
    // The number is taken before validation; a record that fails gives it
    // back with the rest of its call.
    r.Isin = static_cast<int32_t>(CRegistry(&m_factoryEx1).NextOrderNum(1));
    BCDAssign(r.OpenPrice, r.CalcFutPrice);
    f.Validate();
    SetNotComputed(r.BaseGO);
    f.Insert();
    RefreshVirtFuturesOf(&m_factory, f.GetCodeString());
}

void COleGoDisp::UpdateFutures(const SFuturesStruct& record)
{
    CFutures f(&m_factory, record);
    f.Validate();

    // The instrument number is the system's: it comes from the row the update
    // writes, found the way the update finds it, so a futures renamed through
    // its replID keeps its number. 0 when there is no such row (the update
    // then fails).
    CFutures stored(&m_factory);
    const bool found =
        record.replID != 0 ? stored.FindByID(record.replID) : stored.FindByCode(GetTextField(record.Code));
    f.GetRecord().Isin = found ? stored.GetIsin() : 0;

    SetNotComputed(f.GetRecord().BaseGO);
    f.Update(UpdateKey(f, IDXFutures_ID_U, IDXFutures_Code));
    RefreshVirtFuturesOf(&m_factory, f.GetCodeString());
}

void COleGoDisp::InsertVirtFutures(const SVirtFuturesStruct& record)
{
    CVirtFutures vf(&m_factory, record);
    vf.Validate();
    vf.Insert();
    ResetOptionsOf(&m_factory, vf.GetCodeString());
}

void COleGoDisp::UpdateVirtFutures(const SVirtFuturesStruct& record)
{
    // No validation on this path.
    CVirtFutures vf(&m_factory, record);
    vf.Update(UpdateKey(vf, IDXVirtFutures_ID_U, IDXVirtFutures_Code));
    ResetOptionsOf(&m_factory, vf.GetCodeString());
}

void COleGoDisp::InsertOption(const SOptionStruct& record)
{
    COption option(&m_factory, record);
    SOptionStruct& r = option.GetRecord();
    r.Isin = static_cast<int32_t>(CRegistry(&m_factoryEx1).NextOrderNum(1));
    SetNotComputed(r.BaseGOSell);
    SetNotComputed(r.BaseGOBuy);
    option.Insert();
}

void COleGoDisp::UpdateOption(const SOptionStruct& record)
{
    COption option(&m_factory, record);

    // The row is the one with the caller's replID; its number stays (0 when
    // there is no such row, and the update then fails).
    COption stored(&m_factory);
    stored.SetReplID(record.replID);
    option.GetRecord().Isin = stored.Get(IDXOption_ID_U) ? stored.GetIsin() : 0;

    SetNotComputed(option.GetRecord().BaseGOSell);
    SetNotComputed(option.GetRecord().BaseGOBuy);
    option.Update(IDXOption_ID_U);
}

void COleGoDisp::DeleteOption(const SOptionStruct& record)
{
    // A row that is not there is no error.
    COption option(&m_factory, record);
    option.Delete(IDXOption_ID_U);
}
