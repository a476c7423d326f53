#pragma once

// The three process-wide calculation reports. Each exists, disabled and
// empty, from its first use to the end of the process; the dispatcher names
// them at initialisation and saves them at shutdown (options, instruments,
// margin), and the extra-risk calculation fills the options report while it
// is enabled. They are used from the dispatcher's thread only.

#include "calc/ReportOptionsXML.h"
#include "calc/ReportPartRisksXML.h"
#include "calc/ReportRisksXML.h"

// Options report, ini key [log] "OptionRisk".
CReportOptionsXML& GetOptionRiskReport();
// Instruments report, ini key [log] "Risks".
CReportRisksXML& GetRisksReport();
// Margin report, ini key [log] "PartRisk".
CReportPartRisksXML& GetPartRiskReport();

// Returns the three reports to their state at load: empty, unnamed, with the
// default writer capacity. For tests.
void ResetReports();
