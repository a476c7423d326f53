#pragma once

// Calculation targets. The row operations themselves are members of model
// classes that need the instrument view, so they are declared in model/ and
// defined together in calc/CalcTargets.cpp:
//   CPartRisk::Init(owner, view, kind, curve, noSub) finds the point row of
//     (owner, the code of the kind, curve) or prepares a zero row over the
//     base contract's PointsNum points (with the instrument's sub-points for
//     kinds 1 and 2 when the futures has SubRisk and noSub is false) and
//     inserts it; a stored row is used as it stands.
//   CPartGO::Init(partId, view) finds the GO row of (partId, the view's GO
//     code) or inserts one with GO 0.
//   CPosition::CompleteIds(factory) fills a position's ClientID, FirmID,
//     Isin, BCID, FID, VFID, Spot and OptType from its participant and its
//     instrument; an unknown client fails the calculation.

#include <cstdint>
#include <string>

class CInstrument;

// Point kinds: the instrument code a point row is kept under.
enum EPointKind : uint32_t
{
    kPointKindCurve = 1,      // the virtual futures' Code, one row per curve
    kPointKindInstrument = 2, // the futures' Code (instrument stage)
    kPointKindSpread = 3,     // the base contract's Code (spread stage)
    kPointKindMCS = 4,        // the base contract's CodeMCS (MCS stage)
};

// The code of a point kind for the view; "" for any other kind.
std::string PointCodeOfKind(CInstrument* view, uint32_t kind);
