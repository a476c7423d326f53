// Positions (table Position of scheme "tq4db"): one participant's position in
// one instrument, identified by (Instr, ClientID) (IDXPosition_ClientID_Instr)
// or (Instr, Code) (IDXPosition_Code_Instr), carrying the participant's Code and FirmID and the instrument's
// Isin, BCID, FID, VFID (0 for a futures), OptType (0 for a futures) and
// Spot. CPosition is the stored position the GO engine reads (IPosition).
#pragma once

#include <cstdint>
#include <string>

#include "model/Entity.h"
#include "model/ObjectList.h"
#include "model/interfaces/IPosition.h"

class CPositionBase : public CEntity<SPositionStruct, TBL_POSITION>
{
public:
    using CEntity::CEntity;

    std::string GetCodeString() const { return ::GetCodeString(m_rec); }
    void SetCode(const std::string& code) { SetTextField(m_rec.Code, code); }
    void SetInstr(const std::string& instr) { SetTextField(m_rec.Instr, instr); }
    void SetClientID(int64_t id) { m_rec.ClientID = id; }
    void SetFirmID(int64_t id) { m_rec.FirmID = id; }
    int32_t GetIsin() const { return m_rec.Isin; }
    void SetIsin(int32_t isin) { m_rec.Isin = isin; }
    int64_t GetBCID() const { return m_rec.BCID; }
    void SetBCID(int64_t id) { m_rec.BCID = id; }
    int64_t GetFID() const { return m_rec.FID; }
    void SetFID(int64_t id) { m_rec.FID = id; }
    int64_t GetVFID() const { return m_rec.VFID; }
    void SetVFID(int64_t id) { m_rec.VFID = id; }
    uint8_t GetSpot() const { return m_rec.Spot; }
    void SetSpot(uint8_t spot) { m_rec.Spot = spot; }
    uint8_t GetOptType() const { return m_rec.OptType; }
    void SetOptType(uint8_t type) { m_rec.OptType = type; }
    void SetQuantity(int32_t q) { m_rec.Quantity = q; }
    void SetBuyingOrdNum(int32_t n) { m_rec.BuyingOrdNum = n; }
    void SetSellingOrdNum(int32_t n) { m_rec.SellingOrdNum = n; }
    void SetNegVMReserve(double v) { m_rec.NegVMReserve = v; }
    const Q9BCDII& GetWAPriceDecimal() const { return m_rec.WAPrice; }
    Q9BCDII& GetWAPriceDecimal() { return m_rec.WAPrice; }
};

// The interface comes first: the engine calls it without an adjusting thunk.
class CPosition : public IPosition, public CPositionBase
{
public:
    // An empty position: ClientID 0, empty Code and Instr.
    explicit CPosition(ITblFactory* factory);
    CPosition(ITblFactory* factory, const SPositionStruct& record) : CPositionBase(factory, record) {}
    CPosition(const CPosition& other) : IPosition(), CPositionBase(other) {}
    CPosition& operator=(const CPosition& other)
    {
        CPositionBase::operator=(other);
        return *this;
    }
    ~CPosition() override {}

    // The slots that positions share with orders.
    virtual int64_t GetClientID() const { return m_rec.ClientID; }
    virtual int64_t GetFirmID() const { return m_rec.FirmID; }
    virtual std::string GetInstr() const { return GetTextField(m_rec.Instr); }

    // IPosition.
    int32_t GetQuantity() override { return m_rec.Quantity; }
    // WAPrice as a double; a bad decimal throws CQ9Error.
    double GetWAPrice() override;
    int32_t GetSellingOrdNum() override { return m_rec.SellingOrdNum; }
    int32_t GetBuyingOrdNum() override { return m_rec.BuyingOrdNum; }
    double GetNegVMReserve() override { return m_rec.NegVMReserve; }

    // LastClosePrice as a double; a bad decimal throws CQ9Error.
    double GetLastClosePrice() const;
    int32_t GetLastOrderCloseQuantity() const { return m_rec.LastOrderCloseQuantity; }
    int32_t GetNumCloseOrder() const { return m_rec.NumCloseOrder; }

    // Fills ClientID, FirmID, Isin, BCID, FID, VFID, Spot and OptType from
    // the participant and the instrument. A member of a model class that
    // needs the instrument view, so it is declared in model/ and defined
    // together with the others like it in calc/ (calc/CalcTargets.cpp).
    void CompleteIds(ITblFactory* factory);

private:
    // The last WAPrice converted (its bytes and its double), for the next
    // read of the same bytes: the GO engine reads it at every calculation of
    // a position that a caller keeps from one calculation to the next. Not
    // copied with the position.
    bool m_waPriceKnown = false;
    unsigned char m_waPriceBytes[sizeof(SPositionStruct::WAPrice)] = {};
    double m_waPrice = 0.0;
};

class CPositionList : public CObjectList<CPosition>
{
public:
    // Returned by the finders when no element matches.
    static constexpr uint64_t kNotFound = 0xFFFFFFFFu;

    void LoadAll(ITblFactory* factory);
    // Instr = instr (25 characters), IDXPosition_Instr.
    void LoadByInstr(ITblFactory* factory, const std::string& instr);
    // Instr and ClientID, IDXPosition_ClientID_Instr.
    void LoadByClientInstr(ITblFactory* factory, const std::string& instr, int64_t clientId);
    // FID and ClientID, IDXPosition_ClientID_FirmID.
    void LoadByFIDClient(ITblFactory* factory, int64_t fid, int64_t clientId);
    // ClientID, IDXPosition_ClientID.
    void LoadByClient(ITblFactory* factory, int64_t clientId);
    // ClientID, BCID and Spot 3, IDXPosition_ClientID_BCID_Spot.
    void LoadByClientBCSpot(ITblFactory* factory, int64_t clientId, int64_t bcid);
    // FirmID, BCID and Spot 3, IDXPosition_FirmID_BCID_Spot.
    void LoadByFirmBCSpot(ITblFactory* factory, int64_t firmId, int64_t bcid);
    // ClientID and Spot 3, IDXPosition_ClientID_Spot.
    void LoadByClientSpot(ITblFactory* factory, int64_t clientId);
    // FirmID and Spot 3, IDXPosition_FirmID_Spot.
    void LoadByFirmSpot(ITblFactory* factory, int64_t firmId);

    // Index of the first element whose ClientID and Instr (byte for byte)
    // equal the probe's, from element 0 up; kNotFound when none does.
    uint64_t FindIndex(const CPosition& probe) const;
    // FindIndex of a probe with that ClientID and Instr (25 characters).
    uint64_t FindIndexByClientInstr(ITblFactory* factory, int64_t clientId, const std::string& instr) const;

    // a's ClientID greater than b's (signed 64-bit).
    static bool ClientIDGreater(const CPosition& a, const CPosition& b);
    // By descending ClientID.
    void Sort();
};
