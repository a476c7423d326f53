// The fixed class ids of the module's coclasses and the interface ids of
// their dual interfaces.
#pragma once

#include "platform/com/ComTypes.h"

// COleKavel, the main object ("tq4ls_dll.COleKavel"): its registered ProgID
// is the source of the error information the module reports.
extern const CLSID CLSID_COleKavel;
// Its dual interface.
extern const IID IID_IOleKavel;
// The type library tq4ls_dll 3.0, and the module's AppID.
extern const GUID LIBID_tq4ls_dll;
extern const GUID APPID_tq4ls_dll;

// Value objects and collections, in type-library order.
extern const CLSID CLSID_COleDateCol;
extern const CLSID CLSID_COleBaseContract;
extern const CLSID CLSID_COleBaseContractCol;
extern const CLSID CLSID_COleClientGO;
extern const CLSID CLSID_COleClientGOCol;
extern const CLSID CLSID_COleEdgeGO;
extern const CLSID CLSID_COleEdgeGOCol;
extern const CLSID CLSID_COleExtraRisk;
extern const CLSID CLSID_COleExtraRiskCol;
extern const CLSID CLSID_COleOrder;
extern const CLSID CLSID_COleOrderCol;
extern const CLSID CLSID_COlePart;
extern const CLSID CLSID_COlePartCol;
extern const CLSID CLSID_COlePoint;
extern const CLSID CLSID_COlePointCol;
extern const CLSID CLSID_COlePosition;
extern const CLSID CLSID_COlePositionCol;
extern const CLSID CLSID_COleFutures;
extern const CLSID CLSID_COleFuturesCol;
extern const CLSID CLSID_COleVirtFutures;
extern const CLSID CLSID_COleVirtFuturesCol;
extern const CLSID CLSID_COleOption;
extern const CLSID CLSID_COleOptionCol;
extern const CLSID CLSID_COleGroupGO;
extern const CLSID CLSID_COleGroupGOCol;
extern const CLSID CLSID_COleRisk;
extern const CLSID CLSID_COleRiskCol;

extern const IID IID_IOleDateCol;
extern const IID IID_IOleBaseContract;
extern const IID IID_IOleBaseContractCol;
extern const IID IID_IOleClientGO;
extern const IID IID_IOleClientGOCol;
extern const IID IID_IOleEdgeGO;
extern const IID IID_IOleEdgeGOCol;
extern const IID IID_IOleExtraRisk;
extern const IID IID_IOleExtraRiskCol;
extern const IID IID_IOleOrder;
extern const IID IID_IOleOrderCol;
extern const IID IID_IOlePart;
extern const IID IID_IOlePartCol;
extern const IID IID_IOlePoint;
extern const IID IID_IOlePointCol;
extern const IID IID_IOlePosition;
extern const IID IID_IOlePositionCol;
extern const IID IID_IOleFutures;
extern const IID IID_IOleFuturesCol;
extern const IID IID_IOleVirtFutures;
extern const IID IID_IOleVirtFuturesCol;
extern const IID IID_IOleOption;
extern const IID IID_IOleOptionCol;
extern const IID IID_IOleGroupGO;
extern const IID IID_IOleGroupGOCol;
extern const IID IID_IOleRisk;
extern const IID IID_IOleRiskCol;
