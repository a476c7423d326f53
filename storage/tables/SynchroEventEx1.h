// Synchronisation events of scheme tq4db_ex1 (created with
// the others; no entity reads it).
TQ4_TABLE(SynchroEventEx1, TBL_EX1_SYNCHROEVENTEX1, 108, "NoCache", "WriteOnly")
TQ4_FIELD(replID, i8, 0)
TQ4_FIELD(replRev, i8, 8)
TQ4_FIELD(replAct, i8, 16)
TQ4_FIELD(type, i4, 24)
TQ4_FIELD(event_id, i8, 28)
TQ4_FIELD(sess_id, i4, 36)
TQ4_FIELD(message, c(64), 40)
TQ4_INDEX(IDXSynchroEventEx1_ID_U, unique, "replID")
TQ4_INDEX(IDXSynchroEventEx1_REV_U, unique, "replRev")
TQ4_END_TABLE(SynchroEventEx1)
