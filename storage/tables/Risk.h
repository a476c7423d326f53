// Risk rows: OwnerID names the owning OptionRisk or PartRisk row, Type the
// risk type and RowNum the row. Risk holds the 40 values of the row as
// doubles, from offset 34: not aligned to 8, so they are read and written by
// value only (GetRiskValue, SetRiskValue).
TQ4_TABLE(Risk, TBL_RISK, 356, "CacheOnly", "MemoryOnly")
TQ4_FIELD(replID, i8, 0)
TQ4_FIELD(replRev, i8, 8)
TQ4_FIELD(replAct, i8, 16)
TQ4_FIELD(OwnerID, i8, 24)
TQ4_FIELD(RowNum, u1, 32)
TQ4_FIELD(Type, u1, 33)
TQ4_FIELD(Risk, b(320), 34)
TQ4_INDEX(IDXRisk_ID_U, unique, "replID")
TQ4_INDEX(IDXRisk_REV_U, unique, "replRev")
TQ4_INDEX(IDXRisk_OwnerID, nonunique, "OwnerID")
TQ4_INDEX(IDXRisk_OwnerIDTypeRowNum, nonunique, "OwnerID,Type,RowNum")
TQ4_END_TABLE(Risk)
