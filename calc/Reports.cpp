/*
 * Hands out the three process-wide reports as function-local statics, each built on first call;
 * ResetReports clears each through the common base and restores the default writer capacity.
 */
#include "calc/Reports.h"

CReportOptionsXML& GetOptionRiskReport()
{
    static CReportOptionsXML report;
    return report;
}

CReportRisksXML& GetRisksReport()
{
    static CReportRisksXML report;
    return report;
}

CReportPartRisksXML& GetPartRiskReport()
{
    static CReportPartRisksXML report;
    return report;
}

void ResetReports()
{
    CReportXML* reports[] = {&GetOptionRiskReport(), &GetRisksReport(), &GetPartRiskReport()};
    for (CReportXML* report : reports)
    {
        report->Clear();
        report->SetWriterCapacity(CReportXML::WriterCapacity);
    }
}
