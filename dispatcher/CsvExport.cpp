// CSV export: six semicolon-separated files of the main tables in one
// folder, written in this order and stopped at the first file that cannot be
// written: "bc.csv", "vf.csv", "f.csv", "opt.csv", "clients.csv",
// "positions.csv".
//
// No header line; one line per row in replID order, ended by "\r\n"; every
// field followed by ";" but the last of the row (the calc-order rows of
// "positions.csv" keep theirs). Texts are written as they are stored,
// integers as "%d", doubles and decimals as "%f" (six fraction digits),
// dates as day-month-year "%02u-%02u-%04u". Numbers are formatted in the
// "C" manner whatever the process locale is. Nothing in the system reads
// these files back.
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/BCD.h"
#include "base/DateTime.h"
#include "base/Log.h"
#include "calc/Instrument.h"
#include "calc/OptionPricing.h"
#include "dispatcher/GoDisp.h"
#include "model/Model.h"

namespace
{

// Room for a path, its terminating zero included.
constexpr size_t kPathBufferSize = 260;
// Room for the decimal text of any 64-bit integer, its sign included.
constexpr size_t kIntegerBuffer = 24;
// Room for any double in fixed notation with six fraction digits (at most
// 309 digits before the point).
constexpr size_t kFixedBuffer = 400;
// Room for the decimal text of a 32-bit unsigned value.
constexpr size_t kUnsignedBuffer = 16;

// The file's path: the bare name for a null or empty folder (the working
// directory), else folder and name joined by '/'; a folder that ends in '/'
// or '\' is joined without adding one. False when the path needs more room
// than the path buffer has.
bool CsvPath(const char* folder, const char* name, std::string& path)
{
    path.clear();
    if (folder && *folder)
    {
        path = folder;
        if (path.back() == '\\')
            path.back() = '/';
        else if (path.back() != '/')
            path += '/';
    }
    path += name;
    return path.size() < kPathBufferSize;
}

// A double truncated toward zero to 32 bits: NaN gives 0, values beyond the
// range its nearer end.
int32_t TruncateToInt32(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0)
        return INT32_MAX;
    if (value <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

// One CSV file open for writing. Rows are built field by field and written
// whole; the file is closed when the object goes, so a writer that fails
// half-way keeps the rows written so far.
class CsvFile
{
public:
    CsvFile() = default;
    ~CsvFile()
    {
        if (m_file)
            std::fclose(m_file);
    }
    CsvFile(const CsvFile&) = delete;
    CsvFile& operator=(const CsvFile&) = delete;

    // Creates or truncates the file; false when it cannot be opened (errno
    // says why).
    bool Open(const std::string& path)
    {
        m_file = std::fopen(path.c_str(), "wb");
        return m_file != nullptr;
    }

    // A record text field, up to its terminating zero.
    template <size_t M>
    void Text(const char (&field)[M])
    {
        m_line.append(field, ::strnlen(field, M));
        m_line += ';';
    }
    void Literal(const char* text)
    {
        m_line += text;
        m_line += ';';
    }
    void Int(int64_t value)
    {
        char buffer[kIntegerBuffer];
        const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof(buffer), value);
        m_line.append(buffer, r.ptr);
        m_line += ';';
    }
    // "%f": fixed notation, six fraction digits ("nan", "inf" as printf
    // writes them).
    void Double(double value)
    {
        char buffer[kFixedBuffer];
        const std::to_chars_result r =
            std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 6);
        m_line.append(buffer, r.ptr);
        m_line += ';';
    }
    void Decimal(const Q9BCDII& value) { Double(BCDToDouble(value)); }
    // Day, month and year: "%02u-%02u-%04u".
    void Date(const CQ9DateTime& date)
    {
        Padded(date.day, 2);
        m_line += '-';
        Padded(date.month, 2);
        m_line += '-';
        Padded(date.year, 4);
        m_line += ';';
    }

    // Ends the row: the last field loses its ";" unless keepLast, then
    // "\r\n", and the row goes to the file.
    void EndRow(bool keepLast = false)
    {
        if (!keepLast && !m_line.empty() && m_line.back() == ';')
            m_line.pop_back();
        m_line += "\r\n";
        if (std::fwrite(m_line.data(), 1, m_line.size(), m_file) != m_line.size() && !m_failed)
        {
            m_failed = true;
            m_error = errno;
        }
        m_line.clear();
    }

    // Closes the file; false when a row could not be written or the file
    // could not be flushed, with the system's reason in why.
    bool Close(std::string& why)
    {
        const bool failed = m_failed || std::ferror(m_file) != 0;
        const int closed = std::fclose(m_file);
        const int error = m_failed ? m_error : errno;
        m_file = nullptr;
        if (!failed && closed == 0)
            return true;
        why = std::strerror(error != 0 ? error : EIO);
        return false;
    }

private:
    void Padded(unsigned value, size_t width)
    {
        char buffer[kUnsignedBuffer];
        const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof(buffer), value);
        const size_t length = static_cast<size_t>(r.ptr - buffer);
        if (length < width)
            m_line.append(width - length, '0');
        m_line.append(buffer, r.ptr);
    }

    FILE* m_file = nullptr;
    std::string m_line;
    bool m_failed = false;
    int m_error = 0; // errno of the first row that could not be written
};

// One writer: the path, the file, the rows, the close. A path that does not
// fit, a file that cannot be opened and rows that cannot be written all
// write the writer's failure line (logFailure, a log statement of its own,
// given the file and why) and give false. A failure thrown by the rows
// passes on, the file closed.
template <class LogFailure, class WriteRows>
bool WriteCsv(const char* folder, const char* name, LogFailure logFailure, WriteRows writeRows)
{
    std::string path;
    CsvFile file;
    if (!CsvPath(folder, name, path))
    {
        logFailure(path + " is a path of more than " + std::to_string(kPathBufferSize - 1) + " characters");
        return false;
    }
    if (!file.Open(path))
    {
        logFailure(path + " cannot be opened (" + std::strerror(errno) + ")");
        return false;
    }
    writeRows(file);
    std::string why;
    if (!file.Close(why))
    {
        logFailure(path + " cannot be written (" + why + ")");
        return false;
    }
    return true;
}

} // namespace

bool COleGoDisp::ExportToCSV(ITblFactory* factory, const char* folder)
{
    return ExportBaseContractsToCSV(factory, folder) && ExportVirtFuturesToCSV(factory, folder) &&
           ExportFuturesToCSV(factory, folder) && ExportOptionsToCSV(factory, folder) &&
           ExportPartsToCSV(factory, folder) && ExportPositionsToCSV(factory, folder);
}

bool COleGoDisp::ExportBaseContractsToCSV(ITblFactory* factory, const char* folder)
{
    return WriteCsv(
        folder, "bc.csv",
        [](const std::string& why) {
            TQ4_LOG_ERROR("Exporting the BaseContracts to CSV file failed: %s", why.c_str());
        },
        [factory](CsvFile& file) {
            CBaseContractList contracts;
            contracts.LoadAll(factory);
            for (const CBaseContract& contract : contracts)
            {
                const SBaseContractStruct& r = contract.GetRecord();
                file.Text(r.Code);
                file.Text(r.CodeMCS);
                file.Int(r.VolatNum);
                file.Int(r.PointsNum);
                file.Int(TruncateToInt32(BCDToDouble(r.CurrVolat)));
                file.Decimal(r.Rate);
                file.Double(r.SubRiskStep);
                file.Int(r.Is_pct);
                file.Int(r.IsUSDContract);
                file.Double(r.USDRateCurvatureRadius);
                file.Double(r.ShortOptionMinimumCharge);
                file.Double(r.EdgeCoeff);
                file.EndRow();
            }
        });
}

bool COleGoDisp::ExportVirtFuturesToCSV(ITblFactory* factory, const char* folder)
{
    return WriteCsv(
        folder, "vf.csv",
        [](const std::string& why) { TQ4_LOG_ERROR("Exporting the VirtFutures to CSV file failed: %s", why.c_str()); },
        [factory](CsvFile& file) {
            CVirtFuturesList virtFutures;
            virtFutures.LoadAll(factory);
            for (const CVirtFutures& vf : virtFutures)
            {
                const SVirtFuturesStruct& r = vf.GetRecord();
                file.Text(r.Code);
                file.Text(r.CodeRF);
                file.Int(r.NetPositive != 0 ? 1 : 0);
                file.Double(r.SqrtT);
                file.Double(r.VolatRange);
                file.Double(r.A);
                file.Double(r.B);
                file.Double(r.C);
                file.Double(r.D);
                file.Double(r.E);
                file.Double(r.S);
                file.Date(r.ExpiredDate);
                file.Int(r.FuturesType);
                file.Double(r.MaxAddRisk);
                CFutures futures(factory);
                if (futures.FindByCode(GetTextField(r.CodeRF)))
                    file.Double(futures.GetMinStepPrice());
                else
                    file.Literal("0.0");
                file.Int(r.UseNullVolat);
                file.EndRow();
            }
        });
}

bool COleGoDisp::ExportFuturesToCSV(ITblFactory* factory, const char* folder)
{
    return WriteCsv(
        folder, "f.csv",
        [](const std::string& why) { TQ4_LOG_ERROR("Exporting the Futures to CSV file failed: %s", why.c_str()); },
        [factory](CsvFile& file) {
            CFuturesList futures;
            futures.LoadAll(factory);
            for (const CFutures& f : futures)
            {
                const SFuturesStruct& r = f.GetRecord();
                file.Text(r.Code);
                file.Literal(r.Spot == 1 ? "Spot" : r.Spot == 3 ? "MainSpot" : " ");
                file.Text(r.CodeBC);
                file.Double(r.Limit);
                file.Decimal(r.CalcFutPrice);
                file.Int(r.SpreadAspect);
                file.Double(r.MinStepPrice);
                file.Double(r.MinStep);
                file.Date(r.ExpiredDate);
                file.Decimal(r.BaseGO);
                file.Decimal(r.RealCalcPrice);
                file.Int(r.SubRisk != 0 ? 1 : 0);
                file.Int(r.Lot);
                file.EndRow();
            }
        });
}

bool COleGoDisp::ExportOptionsToCSV(ITblFactory* factory, const char* folder)
{
    return WriteCsv(
        folder, "opt.csv",
        [](const std::string& why) { TQ4_LOG_ERROR("Exporting the Options to CSV file failed: %s", why.c_str()); },
        [factory](CsvFile& file) {
            COptionList options;
            options.LoadAll(factory);
            for (const COption& option : options)
            {
                const SOptionStruct& r = option.GetRecord();
                file.Text(r.Code);
                file.Text(r.CodeVF);
                file.Decimal(r.Strike);
                file.Literal(OptionTypeOf(r.OptType) == kOptionCall ? "Call" : "Put");
                file.Decimal(r.SynthBaseGO);
                file.Decimal(r.CalcOptPrice);
                file.EndRow();
            }
        });
}

bool COleGoDisp::ExportPartsToCSV(ITblFactory* factory, const char* folder)
{
    return WriteCsv(
        folder, "clients.csv",
        [](const std::string& why) { TQ4_LOG_ERROR("Exporting the Parts to CSV file failed: %s", why.c_str()); },
        [factory](CsvFile& file) {
            CPartList parts;
            parts.LoadAll(factory);
            for (const CPart& part : parts)
            {
                const SPartStruct& r = part.GetRecord();
                file.Text(r.Code);
                // 1: the futures discount applies.
                file.Int(r.No_FutDiscount == 0 ? 1 : 0);
                file.EndRow();
            }
        });
}

bool COleGoDisp::ExportPositionsToCSV(ITblFactory* factory, const char* folder)
{
    return WriteCsv(
        folder, "positions.csv",
        [](const std::string& why) { TQ4_LOG_ERROR("Exporting the Positions to CSV file failed: %s", why.c_str()); },
        [factory](CsvFile& file) {
            {
                CPositionList positions;
                positions.LoadAll(factory);
                for (const CPosition& position : positions)
                {
                    const SPositionStruct& r = position.GetRecord();
                    file.Text(r.Code);
                    file.Text(r.Instr);
                    file.Literal("1");
                    file.Int(r.Quantity);
                    file.Decimal(r.WAPrice);
                    file.EndRow();
                }
            }
            // The stored money calc-orders (not the pending deltas), each with
            // the code of the instrument of its Isin; sells negative.
            CMoneyCalcOrderList orders;
            orders.LoadAll(factory);
            for (const CMoneyCalcOrder& order : orders)
            {
                const SMoneyCalcOrderStruct& r = order.GetRecord();
                file.Text(r.Client);
                {
                    CInstrument view(factory);
                    view.LoadByIsin(r.Isin);
                    file.Literal(view.GetCode()->c_str());
                }
                file.Literal("0");
                file.Int(r.Direction == 2 ? -int64_t(r.Quantity) : int64_t(r.Quantity));
                file.Decimal(r.Price);
                file.EndRow(true);
            }
        });
}
