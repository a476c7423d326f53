// Heartbeat stamps (created with the others; no entity reads it).
TQ4_TABLE(HeartBeat, TBL_EX1_HEARTBEAT, 36, "NoCache", "WriteOnly")
TQ4_FIELD(replID, i8, 0)
TQ4_FIELD(replRev, i8, 8)
TQ4_FIELD(replAct, i8, 16)
TQ4_FIELD(Time, t, 24)
TQ4_INDEX(IDXHeartBeat_ID_U, unique, "replID")
TQ4_INDEX(IDXHeartBeat_REV_U, unique, "replRev")
TQ4_END_TABLE(HeartBeat)
