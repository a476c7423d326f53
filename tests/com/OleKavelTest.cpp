// The main object's life (Init, DeInit, GetConnectionStatus), its error
// information and its journal stream.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>

#include "KavelFixture.h"
#include "base/OnlineTimer.h"
#include "platform/q9sys/Q9MapFile.h"
#include "platform/win32/CodePage.h"

namespace
{

using namespace kavel_test;

// Whether the process holds the file open (a descriptor of /proc/self/fd
// names it).
bool OpenInProcess(const std::string& path)
{
    const std::string target = std::filesystem::weakly_canonical(path).string();
    DIR* fds = opendir("/proc/self/fd");
    if (!fds)
        return false;
    bool found = false;
    while (dirent* e = readdir(fds))
    {
        char link[PATH_MAX];
        const std::string entry = std::string("/proc/self/fd/") + e->d_name;
        const ssize_t n = readlink(entry.c_str(), link, sizeof link - 1);
        if (n > 0 && std::string(link, static_cast<size_t>(n)) == target)
            found = true;
    }
    closedir(fds);
    return found;
}

class OleKavelTest : public KavelTest
{
protected:
    // The error source and description the calling thread holds.
    static std::string ErrorSource()
    {
        IErrorInfo* info = nullptr;
        if (GetErrorInfo(0, &info) != S_OK || !info)
            return "<none>";
        BSTR source = nullptr;
        info->GetSource(&source);
        BSTR description = nullptr;
        info->GetDescription(&description);
        GUID guid{};
        info->GetGUID(&guid);
        info->Release();
        EXPECT_TRUE(IsEqualGUID(guid, GUID_NULL));
        return Take(source) + " | " + Take(description);
    }

    // Every text the system wrote or holds: log lines of every log, both last
    // errors and the journal.
    std::string EverythingWritten() const
    {
        std::string all;
        for (const dispatcher_test::LoggedLine& l : logged)
            all += l.text + "\n";
        return all + kavel->m_holder.m_lastError + "\n" + kavel->m_client.m_lastError + "\n" + JournalText();
    }
};

TEST_F(OleKavelTest, InitConnectsAndDeInitDisconnects)
{
    LONG connected = -1;
    EXPECT_EQ(kavel->GetConnectionStatus(&connected), S_OK);
    EXPECT_EQ(connected, 0);
    EXPECT_EQ(kavel->GetConnectionStatus(nullptr), E_POINTER);

    ASSERT_EQ(InitKavel(), S_OK) << Error();
    EXPECT_EQ(kavel->GetConnectionStatus(&connected), S_OK);
    EXPECT_EQ(connected, 1);
    EXPECT_NE(kavel->m_holder.m_disp, nullptr);
    EXPECT_NE(kavel->m_journal, nullptr);

    EXPECT_EQ(kavel->DeInit(), S_OK);
    EXPECT_EQ(kavel->GetConnectionStatus(&connected), S_OK);
    EXPECT_EQ(connected, 0);
    EXPECT_EQ(kavel->m_holder.m_disp, nullptr);
    EXPECT_EQ(kavel->m_journal, nullptr);
    EXPECT_FALSE(OpenInProcess(journalPath));
    // A second DeInit, like one before any Init, has nothing to close.
    EXPECT_EQ(kavel->DeInit(), S_OK);

    // A later Init starts again, with its tables empty.
    ASSERT_EQ(InitKavel(), S_OK) << Error();
    EXPECT_EQ(kavel->GetConnectionStatus(&connected), S_OK);
    EXPECT_EQ(connected, 1);
}

TEST_F(OleKavelTest, ReportsThatCannotBeWrittenFailDeInitAfterItsWork)
{
    // The options report in a folder that does not exist, the margin report
    // on a folder: neither can be written; the instruments report can.
    const std::string reports = dir.File("reports");
    ASSERT_EQ(mkdir(reports.c_str(), 0700), 0);
    const std::string options = dir.File("missing/OptionRisk.xml");
    const std::string risks = reports + "/Risks.xml";
    const std::string ini =
        WriteFile("reports.ini", "[log]\nmainlog=" + dir.File("log.ini") + "\nxplog=" + journalPath +
                                     "\nOptionRisk=" + options + "\nRisks=" + risks + "\nPartRisk=" + reports +
                                     "\n[mq]\nport=" + std::to_string(router.Port()) + "\ntimeout=2000\n");
    ASSERT_EQ(InitKavel(ini), S_OK) << Error();
    logged.clear();

    EXPECT_EQ(kavel->DeInit(), DISP_E_EXCEPTION);
    const std::string optionsFailure = options + " cannot be written (" + std::strerror(ENOENT) + ")";
    const std::string partFailure = reports + " cannot be written (" + std::strerror(EISDIR) + ")";
    EXPECT_EQ(Error(), "DeInit failed: " + optionsFailure + "; " + partFailure);
    // Each is an error line of the own log, naming the file and the reason.
    for (const std::string& failure : {optionsFailure, partFailure})
    {
        size_t lines = 0;
        for (const dispatcher_test::LoggedLine& l : logged)
            lines += l.level == 2 && l.text == "Report " + failure;
        EXPECT_EQ(lines, 1u) << failure;
    }

    // The work was done all the same: the other report written, the journal
    // closed, the dispatcher released, the link dropped.
    EXPECT_TRUE(std::filesystem::exists(risks));
    EXPECT_EQ(kavel->m_journal, nullptr);
    EXPECT_FALSE(OpenInProcess(journalPath));
    EXPECT_EQ(kavel->m_holder.m_disp, nullptr);
    LONG connected = -1;
    EXPECT_EQ(kavel->GetConnectionStatus(&connected), S_OK);
    EXPECT_EQ(connected, 0);
    // Nothing is left to fail.
    EXPECT_EQ(kavel->DeInit(), S_OK);

    // A later Init works.
    ASSERT_EQ(InitKavel(), S_OK) << Error();
    EXPECT_EQ(kavel->DeInit(), S_OK);
}

TEST_F(OleKavelTest, InitWritesNeitherItsArgumentsNorTheLoginAnywhere)
{
    ASSERT_EQ(InitKavel(), S_OK) << Error();
    ASSERT_EQ(kavel->Commit(), S_OK);
    // The own log is open now: a second Init's lines are seen.
    ASSERT_EQ(InitKavel(), S_OK) << Error();
    EXPECT_EQ(InitKavel("", kUser, "wrong-password-77"), DISP_E_EXCEPTION);
    const std::string loginError = Error();
    EXPECT_EQ(loginError.rfind("Login failed: ", 0), 0u) << loginError;
    kavel->DeInit();

    const std::string all = EverythingWritten() + loginError;
    EXPECT_EQ(all.find(kPassword), std::string::npos);
    EXPECT_EQ(all.find("wrong-password-77"), std::string::npos);
    EXPECT_EQ(all.find(kUser), std::string::npos);
    // Init writes its thread line, and no parameter line follows.
    const std::vector<std::string> lines = KavelLogLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), ThreadLine("Init")), 2);
    for (const std::string& line : lines)
        EXPECT_NE(line.rfind("COleKavel::Init:", 0), 0u) << line;
}

TEST_F(OleKavelTest, InputErrorsOfInitChangeNothing)
{
    const std::string tooLong(260, 'p');
    struct Case
    {
        const char* what;
        const char* ini;
        const char* user;
        const char* password;
        const char* error; // which argument, and why (never its text)
    } cases[] = {
        {"null ini file", nullptr, kUser, kPassword, "Wrong input parameters: IniFile is null"},
        {"null user", "kavel.ini", nullptr, kPassword, "Wrong input parameters: UserName is null"},
        {"null password", "kavel.ini", kUser, nullptr, "Wrong input parameters: Password is null"},
        {"password of 260 characters", "kavel.ini", kUser, tooLong.c_str(),
         "Wrong input parameters: Password is longer than 259 characters"},
        {"ini file of 260 characters", tooLong.c_str(), kUser, kPassword,
         "Wrong input parameters: IniFile is longer than 259 characters"},
    };
    auto call = [&](const Case& c) {
        const std::string ini = c.ini && std::string(c.ini) == "kavel.ini" ? kavelIni : (c.ini ? c.ini : "");
        Bstr iniText(ini.c_str());
        Bstr userText(c.user ? c.user : "");
        Bstr passwordText(c.password ? c.password : "");
        return kavel->Init(c.ini ? static_cast<BSTR>(iniText) : nullptr, c.user ? static_cast<BSTR>(userText) : nullptr,
                           c.password ? static_cast<BSTR>(passwordText) : nullptr);
    };

    // Before any Init: nothing is started.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(call(c), DISP_E_EXCEPTION);
        EXPECT_EQ(Error(), c.error);
        EXPECT_EQ(kavel->m_holder.m_disp, nullptr);
        EXPECT_EQ(kavel->m_client.m_connection, nullptr);
        EXPECT_EQ(kavel->m_client.m_started, 0);
    }

    // After an Init: the session stays as it was, and the error is logged.
    ASSERT_EQ(InitKavel(), S_OK) << Error();
    const COleGoDisp* disp = kavel->m_holder.m_disp.get();
    FILE* journal = kavel->m_journal;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(call(c), DISP_E_EXCEPTION);
        EXPECT_EQ(Error(), c.error);
        EXPECT_EQ(kavel->m_holder.m_disp.get(), disp);
        EXPECT_EQ(kavel->m_journal, journal);
        LONG connected = 0;
        EXPECT_EQ(kavel->GetConnectionStatus(&connected), S_OK);
        EXPECT_EQ(connected, 1);
    }
    EXPECT_EQ(LoggedCount("COleKavel::Init error - Wrong input parameters: "), std::size(cases));
    EXPECT_EQ(EverythingWritten().find(tooLong), std::string::npos);
}

TEST_F(OleKavelTest, FailedStepsOfInitReportTheirTexts)
{
    // The ini file cannot be opened: no dispatcher.
    EXPECT_EQ(InitKavel(dir.File("missing.ini")), DISP_E_EXCEPTION);
    const std::string noIni = Error();
    EXPECT_EQ(noIni.rfind("Initialize failed: Open ini file '", 0), 0u) << noIni;
    EXPECT_EQ(kavel->m_holder.m_disp, nullptr);

    // The platform's log, then the own log, in a folder that does not
    // exist: the text names the file and says why.
    const std::string reason = std::string(" (") + std::strerror(ENOENT) + ")";
    const std::string platformLog = dir.File("missing/platform.log");
    const std::string platformIni = WriteFile(
        "platform.ini", "file=" + platformLog + "\n[log]\nmainlog=" + dir.File("log.ini") + "\n[mq]\nport=1\n");
    EXPECT_EQ(InitKavel(platformIni), DISP_E_EXCEPTION);
    EXPECT_EQ(Error(), "Initialize failed: Cannot open log file: " + platformLog + reason);
    const std::string ownLog = dir.File("missing/kavel.log");
    const std::string ownLogIni = WriteFile("ownlog.ini", "file=" + ownLog + "\n");
    EXPECT_EQ(InitKavel(WriteFile("own.ini", "[log]\nmainlog=" + ownLogIni + "\n[mq]\nport=1\n")), DISP_E_EXCEPTION);
    EXPECT_EQ(Error(),
              "Initialize failed: Open log file (file name '" + ownLogIni + "', section'') failed: " + ownLog + reason);
    EXPECT_EQ(kavel->m_holder.m_disp, nullptr);

    // No router on the port: the dispatcher stays, the connection fails.
    const std::string noRouter =
        WriteFile("norouter.ini", "[log]\nmainlog=" + dir.File("log.ini") + "\n[mq]\nport=1\ntimeout=500\n");
    EXPECT_EQ(InitKavel(noRouter), DISP_E_EXCEPTION);
    const std::string refused = "Connect failed: Connect to router failed (host 127.0.0.1, port 1): " +
                                std::string(strerrordesc_np(ECONNREFUSED)) + " (errno " + std::to_string(ECONNREFUSED) +
                                ")";
    EXPECT_EQ(Error(), refused);
    EXPECT_NE(kavel->m_holder.m_disp, nullptr);

    // A refused login: the connection stays without a login.
    EXPECT_EQ(InitKavel("", kUser, "not-the-password"), DISP_E_EXCEPTION);
    // The link's own reason follows the prefix, whatever it is.
    EXPECT_EQ(Error(), "Login failed: " + kavel->m_client.m_lastError);
    LONG connected = -1;
    EXPECT_EQ(kavel->GetConnectionStatus(&connected), S_OK);
    EXPECT_EQ(connected, 0);
    EXPECT_EQ(kavel->Commit(), DISP_E_EXCEPTION);
    EXPECT_EQ(Error(), "Connection status is invalid now");

    // (The failed creation closed the own log: its error line is not seen.)
    EXPECT_EQ(LoggedCount("COleKavel::Init error - " + refused), 1u);
    EXPECT_EQ(LoggedCount("COleKavel::Init error - Login failed: "), 1u);

    // The next Init builds everything again.
    ASSERT_EQ(InitKavel(), S_OK) << Error();
    EXPECT_EQ(kavel->GetConnectionStatus(&connected), S_OK);
    EXPECT_EQ(connected, 1);
}

TEST_F(OleKavelTest, ErrorsComeFromTheMainObjectsProgIdWithoutRegistration)
{
    // No registry entry names COleKavel here.
    EXPECT_EQ(kavel->Commit(), DISP_E_EXCEPTION);
    EXPECT_EQ(ErrorSource(), "tq4ls_dll.COleKavel.3 | Connection status is invalid now");
    EXPECT_EQ(kavel->CalcGO(nullptr, Bstr("F1")), DISP_E_EXCEPTION);
    EXPECT_EQ(ErrorSource(), "tq4ls_dll.COleKavel.3 | Wrong input parameters: Code is null");

    EXPECT_EQ(kavel->InterfaceSupportsErrorInfo(IID_IOleKavel), S_OK);
    EXPECT_EQ(kavel->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
    EXPECT_EQ(kavel->InterfaceSupportsErrorInfo(IID_IUnknown), S_FALSE);
}

TEST_F(OleKavelTest, AFailedHolderOperationGivesEFailWithItsReasonAsErrorInformation)
{
    ASSERT_EQ(InitKavel(), S_OK) << Error();
    ASSERT_EQ(kavel->GetInstrumentParameters(), S_OK) << Error();
    SOrderStruct missing = dispatcher_test::OrderRecord("CL1", "F1", 1, 3, 99);
    missing.OrdNum = 999;
    const struct
    {
        const char* name;
        std::function<HRESULT()> call;
    } cases[] = {
        {"UpdateOrder of an order not stored",
         [&] {
             COleOrder* order = COleOrder::NewWith(missing);
             const HRESULT hr = kavel->UpdateOrder(order);
             order->Release();
             return hr;
         }},
        {"a delete the system does not provide",
         [&] {
             COleBaseContract* bc = COleBaseContract::NewWith(dispatcher_test::BaseContractRecord("BC1"));
             const HRESULT hr = kavel->DeleteBaseContract(bc);
             bc->Release();
             return hr;
         }},
        {"a calculation", [&] { return kavel->PreCalcBC(Bstr("NOBC")); }},
        {"a setting", [&] { return kavel->SetFutDiscount(Bstr("NOBODY"), 0); }},
    };
    for (const auto& c : cases)
    {
        SetErrorInfo(0, nullptr);
        logged.clear();
        EXPECT_EQ(c.call(), E_FAIL) << c.name;
        const std::string reason = kavel->m_holder.m_lastError;
        EXPECT_NE(reason, "") << c.name;
        EXPECT_EQ(ErrorSource(), "tq4ls_dll.COleKavel.3 | " + reason) << c.name;
        // This layer still logs no line for an E_FAIL.
        EXPECT_EQ(LoggedCount(" error - "), 0u) << c.name;
    }

    // An operation the holder refuses for want of a dispatcher; the calls
    // with texts of their own give that reason after them.
    kavel->m_holder.ReleaseDispatcher();
    EXPECT_EQ(kavel->FastCalcBCAll(), E_FAIL);
    EXPECT_EQ(kavel->m_holder.m_lastError, "");
    EXPECT_EQ(ErrorSource(), "tq4ls_dll.COleKavel.3 | Dispatcher is not initialized");
    EXPECT_EQ(kavel->BeginTrans(), DISP_E_EXCEPTION);
    EXPECT_EQ(Error(), "Begin transaction failed with code: 0x0: Dispatcher is not initialized");
    COlePart* firm = COlePart::NewWith(dispatcher_test::FirmRecord("FIRM"));
    EXPECT_EQ(kavel->InsertPart(firm), DISP_E_EXCEPTION);
    firm->Release();
    EXPECT_EQ(Error(), "Insert new participant failed: Dispatcher is not initialized");
}

TEST_F(OleKavelTest, ObjectAnswersItsInterfaces)
{
    for (const IID* iid : {&IID_IUnknown, &IID_IDispatch, &IID_IOleKavel, &IID_ISupportErrorInfo})
    {
        void* p = nullptr;
        EXPECT_EQ(kavel->QueryInterface(*iid, &p), S_OK);
        ASSERT_NE(p, nullptr);
        static_cast<IUnknown*>(p)->Release();
    }
    // The IOleKavel part is the object's identity, and its IDispatch.
    void* identity = nullptr;
    void* dispatch = nullptr;
    ASSERT_EQ(kavel->QueryInterface(IID_IUnknown, &identity), S_OK);
    ASSERT_EQ(kavel->QueryInterface(IID_IDispatch, &dispatch), S_OK);
    EXPECT_EQ(identity, static_cast<void*>(static_cast<IOleKavel*>(kavel)));
    EXPECT_EQ(dispatch, identity);
    static_cast<IUnknown*>(identity)->Release();
    static_cast<IUnknown*>(dispatch)->Release();
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(kavel->QueryInterface(IID_IOleOrder, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
}

// ---- The journal stream ----------------------------------------------------------------

// The name a kept journal gets: its time stamp from the file's last
// modification in local time, and for the nth one kept under that time the
// suffix after it.
std::string KeptName(const std::string& stem, time_t modified, const std::string& extension, int n = 0)
{
    struct tm local = {};
    localtime_r(&modified, &local);
    char stamp[32];
    strftime(stamp, sizeof stamp, ".%Y%m%d-%H%M%S", &local);
    char suffix[16] = "";
    if (n)
        std::snprintf(suffix, sizeof suffix, "_%04d", n % 10000);
    return stem + stamp + suffix + extension;
}

void SetModified(const std::string& path, time_t when)
{
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

TEST_F(OleKavelTest, EachInitKeepsTheJournalBeforeIt)
{
    ASSERT_EQ(InitKavel(), S_OK) << Error();
    ASSERT_EQ(kavel->Commit(), S_OK);
    ASSERT_EQ(kavel->Rollback(), S_OK);
    EXPECT_EQ(JournalLines(), (std::vector<std::string>{"[Commit]", "[Rollback]"}));

    // The next Init closes the journal, keeps it under the time it was last
    // written and starts a new one at the same path.
    ASSERT_EQ(InitKavel(), S_OK) << Error();
    std::vector<std::string> kept;
    for (const auto& e : std::filesystem::directory_iterator(dir.File("")))
        if (e.path().filename().string().rfind("journal.", 0) == 0 && e.path().string() != journalPath)
            kept.push_back(e.path().string());
    ASSERT_EQ(kept.size(), 1u);
    struct stat st;
    ASSERT_EQ(stat(kept[0].c_str(), &st), 0);
    EXPECT_EQ(kept[0], KeptName(dir.File("journal"), st.st_mtime, ".xplog"));
    EXPECT_EQ(FileBytes(kept[0]), "[Commit]\r\r\n[Rollback]\r\r\n");
    EXPECT_EQ(LoggedCount("COleKavel::Init - the journal " + journalPath + " is kept as " + kept[0]), 1u);
    EXPECT_EQ(JournalText(), "");
    ASSERT_EQ(kavel->Commit(), S_OK);
    EXPECT_EQ(JournalText(), "[Commit]\r\r\n");

    // A taken name is never replaced: "_0001", then "_0002", which sort
    // after it.
    const time_t when = 1800000000;
    const std::string first = KeptName(dir.File("journal"), when, ".xplog");
    for (int n : {0, 1, 2})
    {
        SCOPED_TRACE(n);
        ASSERT_EQ(kavel->DeInit(), S_OK);
        SetModified(journalPath, when);
        ASSERT_EQ(InitKavel(), S_OK) << Error();
        EXPECT_EQ(FileBytes(KeptName(dir.File("journal"), when, ".xplog", n)),
                  n ? "[Rollback]\r\r\n" : "[Commit]\r\r\n");
        ASSERT_EQ(kavel->Rollback(), S_OK);
    }
    EXPECT_EQ(FileBytes(first), "[Commit]\r\r\n");
    ASSERT_EQ(kavel->DeInit(), S_OK);
    EXPECT_EQ(JournalText(), "[Rollback]\r\r\n");
}

TEST_F(OleKavelTest, InitKeepsAJournalFileThatHoldsText)
{
    const time_t when = 1790000000;
    struct Case
    {
        const char* what;
        std::string journal; // the path named by xplog, in the test's folder
        std::string bytes;   // what the file holds before Init; npos: no file
        std::string kept;    // where it is then, "" when it is not kept
    };
    const std::string lines = "[Commit]\r\r\n[BeginTrans]\r\r\n";
    const std::string zeros(4096, '\0');
    ASSERT_EQ(mkdir(dir.File("folder.d").c_str(), 0755), 0);
    const Case cases[] = {
        {"no file", "a.xplog", "<none>", ""},
        {"an empty file", "b.xplog", "", ""},
        {"zero bytes only", "c.xplog", zeros, ""},
        {"the lines of a host that died", "d.xplog", lines + zeros, KeptName(dir.File("d"), when, ".xplog")},
        {"a line that is cut", "e.xplog", "[CalcG", KeptName(dir.File("e"), when, ".xplog")},
        {"no extension", "folder.d/journal", lines, KeptName(dir.File("folder.d/journal"), when, "")},
        {"two extensions", "f.day.xplog", lines, KeptName(dir.File("f.day"), when, ".xplog")},
        {"a hidden name", ".xplog", lines, KeptName(dir.File(".xplog"), when, "")},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string path = dir.File(c.journal);
        if (c.bytes != "<none>")
        {
            WriteFile(c.journal, c.bytes);
            SetModified(path, when);
        }
        const std::string ini =
            WriteFile("keep.ini", "[log]\nmainlog=" + dir.File("log.ini") + "\nxplog=" + path +
                                      "\n[mq]\nport=" + std::to_string(router.Port()) + "\ntimeout=2000\n");
        ASSERT_EQ(InitKavel(ini), S_OK) << Error();
        ASSERT_EQ(kavel->Rollback(), S_OK);
        ASSERT_EQ(kavel->DeInit(), S_OK);
        EXPECT_EQ(FileBytes(path), "[Rollback]\r\r\n");
        if (c.kept.empty())
        {
            EXPECT_EQ(LoggedCount("the journal " + path + " is kept"), 0u);
        }
        else
        {
            EXPECT_EQ(FileBytes(c.kept), c.bytes);
            EXPECT_EQ(LoggedCount("COleKavel::Init - the journal " + path + " is kept as " + c.kept), 1u);
        }
    }
}

TEST_F(OleKavelTest, AJournalThatCannotBeKeptFailsInitAndStaysWhole)
{
    // A name at the length limit of the file system: the kept name would be
    // longer, and the rename fails.
    const std::string path = dir.File(std::string(250, 'j'));
    const std::string lines = "[Commit]\r\r\n[BeginTrans]\r\r\n";
    WriteFile(std::string(250, 'j'), lines);
    const std::string ini =
        WriteFile("long.ini", "[log]\nmainlog=" + dir.File("log.ini") + "\nxplog=" + path +
                                  "\n[mq]\nport=" + std::to_string(router.Port()) + "\ntimeout=2000\n");
    ASSERT_EQ(InitKavel(), S_OK) << Error();
    ASSERT_EQ(kavel->Commit(), S_OK);

    EXPECT_EQ(InitKavel(ini), DISP_E_EXCEPTION);
    const std::string text = "Journal failed: " + path + " cannot be kept under another name (File name too long)";
    EXPECT_EQ(Error(), text);
    EXPECT_EQ(LoggedCount("COleKavel::Init error - " + text), 1u);
    EXPECT_EQ(FileBytes(path), lines);
    EXPECT_EQ(kavel->m_journal, nullptr);

    // The earlier journal was closed whole, and no call runs unjournaled: the
    // link is dropped.
    EXPECT_EQ(JournalText(), "[Commit]\r\r\n");
    LONG connected = -1;
    ASSERT_EQ(kavel->GetConnectionStatus(&connected), S_OK);
    EXPECT_EQ(connected, 0);
    EXPECT_EQ(kavel->Rollback(), DISP_E_EXCEPTION);
    EXPECT_EQ(Error(), "Connection status is invalid now");
    EXPECT_EQ(FileBytes(path), lines);
}

TEST_F(OleKavelTest, TheJournalIsMappedAndWrittenWhenItsChunkCannotBeReserved)
{
    const std::string lines = "[Commit]\r\r\n[BeginTrans]\r\r\n[Rollback]\r\r\n";
    for (int failures : {0, 1})
    {
        SCOPED_TRACE(failures);
        Q9MapFileFailForTest(failures);
        ASSERT_EQ(InitKavel(), S_OK) << Error();
        ASSERT_EQ(kavel->Commit(), S_OK);
        ASSERT_EQ(kavel->BeginTrans(), S_OK);
        ASSERT_EQ(kavel->Rollback(), S_OK);
        Q9MapFileFailForTest(0);
        if (failures)
        {
            // Written line by line: the file holds the lines alone.
            EXPECT_EQ(JournalBytes(), lines);
        }
        else
        {
            // Mapped: the lines, then zero bytes to the end of the chunk.
            EXPECT_EQ(JournalBytes().size(), size_t(1) << 20);
            EXPECT_EQ(JournalText(), lines);
        }
        ASSERT_EQ(kavel->DeInit(), S_OK);
        EXPECT_EQ(JournalBytes(), lines);
    }
}

TEST_F(OleKavelTest, AnInitWithoutJournalAfterDeInitJournalsNothing)
{
    // The Init lines of the journal that is missing or kept on, as
    // "<level> <text>".
    const auto journalLines = [this] {
        std::vector<std::string> lines;
        for (const dispatcher_test::LoggedLine& l : logged)
            if (l.text.find("[log] xplog names no file") != std::string::npos)
                lines.push_back(std::to_string(l.level) + " " + l.text);
        return lines;
    };
    ASSERT_EQ(InitKavel(), S_OK) << Error();
    ASSERT_EQ(kavel->Commit(), S_OK);
    ASSERT_EQ(kavel->DeInit(), S_OK);
    EXPECT_EQ(journalLines(), std::vector<std::string>{});

    // A session without a journal cannot be recovered after a crash: its
    // Init says so, at level 1.
    const std::string plainIni = WriteIni(false, "", "plain.ini");
    ASSERT_EQ(InitKavel(plainIni), S_OK) << Error();
    EXPECT_EQ(kavel->m_journal, nullptr);
    EXPECT_EQ(journalLines(), std::vector<std::string>{"1 COleKavel::Init - no journal: [log] xplog names no file, so "
                                                       "calls are not journaled and a crash cannot be recovered"});
    ASSERT_EQ(kavel->Commit(), S_OK);
    ASSERT_EQ(kavel->BeginTrans(), S_OK);
    EXPECT_EQ(JournalText(), "[Commit]\r\r\n");

    // Without DeInit, the journal an earlier Init opened takes the calls on,
    // and the line names it.
    ASSERT_EQ(kavel->DeInit(), S_OK);
    ASSERT_EQ(InitKavel(), S_OK) << Error();
    logged.clear();
    ASSERT_EQ(InitKavel(plainIni), S_OK) << Error();
    EXPECT_EQ(journalLines(), std::vector<std::string>{"1 COleKavel::Init - [log] xplog names no file: calls are "
                                                       "journaled on into " +
                                                       journalPath + ", the journal an earlier Init opened"});
    ASSERT_EQ(kavel->Commit(), S_OK);
    EXPECT_EQ(JournalText(), "[Commit]\r\r\n");
}

TEST_F(OleKavelTest, AnInitOverAnOpenJournalClosesItFirst)
{
    ASSERT_EQ(InitKavel(), S_OK) << Error();
    ASSERT_TRUE(OpenInProcess(journalPath));

    // A new journal: the old stream is closed.
    const std::string otherJournal = dir.File("other.xplog");
    const std::string otherIni =
        WriteFile("other.ini", "[log]\nmainlog=" + dir.File("log.ini") + "\nxplog=" + otherJournal +
                                   "\n[mq]\nport=" + std::to_string(router.Port()) + "\ntimeout=2000\n");
    ASSERT_EQ(InitKavel(otherIni), S_OK) << Error();
    EXPECT_FALSE(OpenInProcess(journalPath));
    EXPECT_TRUE(OpenInProcess(otherJournal));
    ASSERT_EQ(kavel->Commit(), S_OK);

    // A journal that cannot be opened fails Init, naming the file and the
    // reason: a session that journals nothing would lose the day in a
    // crash. The old stream is closed all the same, and the link is dropped
    // so that no call runs unjournaled. The file is shown printable.
    const std::string badPath = dir.File("no-such-folder\x01/j.xplog");
    const std::string badIni =
        WriteFile("bad.ini", "[log]\nmainlog=" + dir.File("log.ini") + "\nxplog=" + badPath +
                                 "\n[mq]\nport=" + std::to_string(router.Port()) + "\ntimeout=2000\n");
    ASSERT_EQ(InitKavel(badIni), DISP_E_EXCEPTION);
    const std::string failure =
        "Journal failed: " + dir.File("no-such-folder\\x01/j.xplog") + " cannot be opened (No such file or directory)";
    EXPECT_EQ(Error(), failure);
    EXPECT_EQ(LoggedCount("COleKavel::Init error - " + failure), 1u);
    EXPECT_EQ(kavel->m_journal, nullptr);
    EXPECT_FALSE(OpenInProcess(otherJournal));
    EXPECT_EQ(kavel->Rollback(), DISP_E_EXCEPTION);
    EXPECT_EQ(Error(), "Connection status is invalid now");

    std::ifstream in(otherJournal, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "[Commit]\r\r\n");
    EXPECT_EQ(JournalText(), "");
}

TEST_F(OleKavelTest, ReleasingTheObjectClosesItsJournal)
{
    ASSERT_EQ(InitKavel(), S_OK) << Error();
    ASSERT_EQ(kavel->Commit(), S_OK);
    ASSERT_TRUE(OpenInProcess(journalPath));
    kavel->Release();
    kavel = nullptr;
    EXPECT_FALSE(OpenInProcess(journalPath));
    EXPECT_EQ(JournalText(), "[Commit]\r\r\n");
}

// ---- The frame ----------------------------------------------------------------------------------

TEST_F(OleKavelTest, MethodsWithoutALoginFailTheConnectionCheckAfterTheirLogLines)
{
    // Before any Init.
    EXPECT_EQ(kavel->CalcGO(Bstr("CL1"), Bstr("F1")), DISP_E_EXCEPTION);
    EXPECT_EQ(Error(), "Connection status is invalid now");

    // A refused login leaves the dispatcher (and its log) without a link.
    EXPECT_EQ(InitKavel("", kUser, "not-the-password"), DISP_E_EXCEPTION);
    logged.clear();
    EXPECT_EQ(kavel->CalcGO(Bstr("CL1"), Bstr("F1")), DISP_E_EXCEPTION);
    EXPECT_EQ(Error(), "Connection status is invalid now");
    EXPECT_EQ(kavel->BeginTrans(), DISP_E_EXCEPTION);
    EXPECT_EQ(Error(), "Connection status is invalid now");
    IOlePartCol* parts = reinterpret_cast<IOlePartCol*>(0x1);
    EXPECT_EQ(kavel->GetPartsAll(&parts), DISP_E_EXCEPTION);
    EXPECT_EQ(parts, reinterpret_cast<IOlePartCol*>(0x1));
    EXPECT_EQ(Error(), "Connection status is invalid now");

    // The log lines are written, no failed check is logged, nothing is
    // journaled.
    EXPECT_EQ(KavelLogLines(), (std::vector<std::string>{
                                   ThreadLine("CalcGO"),
                                   "COleKavel::CalcGO: Instr[F1], Client[CL1]",
                                   ThreadLine("BeginTrans"),
                                   "COleKavel::BeginTrans",
                                   ThreadLine("GetPartsAll"),
                                   "COleKavel::GetPartsAll",
                               }));
    EXPECT_EQ(JournalText(), "");
}

TEST_F(OleKavelTest, StrictConversionsFailBeforeAnythingElse)
{
    // Before Init too: the input error comes before the connection check.
    EXPECT_EQ(kavel->Clear(Bstr(std::string(254, 'T').c_str())), DISP_E_EXCEPTION);
    EXPECT_EQ(Error(), "Wrong input parameters: TblName is longer than 253 characters");

    ASSERT_EQ(InitKavel(), S_OK) << Error();
    // The holder's last error, stale or not, follows the prefix, then why
    // the argument was refused.
    EXPECT_EQ(kavel->PreCalcBC(Bstr("NOBC")), E_FAIL);
    const std::string holderText = kavel->m_holder.m_lastError;
    ASSERT_FALSE(holderText.empty());
    logged.clear();

    struct Case
    {
        const char* what;
        std::function<HRESULT()> call;
        const char* errorLine;
        const char* reason;
    } cases[] = {
        {"Clear, 254 characters", [&] { return kavel->Clear(Bstr(std::string(254, 'T').c_str())); },
         "COleKavel::Clear error - ", "TblName is longer than 253 characters"},
        {"CalcGO, null code", [&] { return kavel->CalcGO(nullptr, Bstr("F1")); }, "COleKavel::CalcGO error - ",
         "Code is null"},
        {"CalcGO, code of 254", [&] { return kavel->CalcGO(Bstr(std::string(254, 'C').c_str()), Bstr("F1")); },
         "COleKavel::CalcGO error - ", "Code is longer than 253 characters"},
        {"CalcGO, null instrument", [&] { return kavel->CalcGO(Bstr("CL1"), nullptr); }, "COleKavel::CalcGO error - ",
         "Instr is null"},
        {"PreCalcBC, 26 characters", [&] { return kavel->PreCalcBC(Bstr(std::string(26, 'B').c_str())); },
         "COleKavel::PreCalcBC error - ", "BcCode is longer than 25 characters"},
        {"CalcBC, null", [&] { return kavel->CalcBC(nullptr); }, "COleKavel::CalcBC error - ", "BcCode is null"},
        // Twenty Cyrillic letters are 40 bytes in UTF-8.
        {"CalcBC, too long once converted",
         [&] {
             EXPECT_TRUE(SetThreadAnsiCodePage(CP_UTF8));
             const HRESULT hr = kavel->CalcBC(Bstr(std::u16string(20, u'Ж')));
             EXPECT_TRUE(SetThreadAnsiCodePage(CP_ACP));
             return hr;
         },
         "COleKavel::CalcBC error - ", "BcCode does not convert into 25 bytes"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        logged.clear();
        EXPECT_EQ(c.call(), DISP_E_EXCEPTION);
        const std::string error = "Wrong input parameters: " + holderText + ": " + c.reason;
        EXPECT_EQ(Error(), error);
        // Nothing but the error line is logged.
        EXPECT_EQ(KavelLogLines(), (std::vector<std::string>{c.errorLine + error}));
    }
    // Nothing journaled but the call before.
    EXPECT_EQ(JournalLines(), (std::vector<std::string>{"[PreCalcBC]=bc_code:NOBC;"}));

    // The longest texts that fit are taken.
    EXPECT_EQ(kavel->Clear(Bstr(std::string(253, 'T').c_str())), S_OK);
    EXPECT_EQ(kavel->PreCalcBC(Bstr(std::string(25, 'B').c_str())), E_FAIL);
    EXPECT_EQ(LoggedCount("COleKavel::Clear: Table[" + std::string(64, 'T') + "...]"), 1u);
    EXPECT_EQ(LoggedCount("COleKavel::PreCalcBC: Instr[" + std::string(25, 'B') + "]"), 1u);
}

TEST_F(OleKavelTest, FrameLinesAndTimersOfAMethod)
{
    ASSERT_EQ(InitKavel(), S_OK) << Error();
    logged.clear();
    EXPECT_EQ(kavel->CalcGO(Bstr("CL1"), Bstr("F1")), S_OK);
    BSTR text = nullptr;
    EXPECT_EQ(kavel->GetClientGO(&text), S_OK);
    EXPECT_EQ(Take(text), "0.00");
    IOleOrderCol* orders = nullptr;
    ASSERT_EQ(kavel->GetOrders(Bstr("F1"), Bstr("FIRM"), Bstr("CL1"), 2, &orders), S_OK);
    orders->Release();
    EXPECT_EQ(kavel->GetGroupGoSum(Bstr("CL1"), &text), S_OK);
    EXPECT_EQ(Take(text), "0.00");

    EXPECT_EQ(KavelLogLines(), (std::vector<std::string>{
                                   ThreadLine("CalcGO"),
                                   "COleKavel::CalcGO: Instr[F1], Client[CL1]",
                                   "COleKavel::GetClientGO",
                                   ThreadLine("GetOrders"),
                                   "COleKavel::GetOrders: Instr[F1], Firm[FIRM], Client[CL1], Dir[Selling]",
                                   "COleKavel::GetGroupGoSum",
                               }));

    // The caller's texts are shown as printable text.
    logged.clear();
    EXPECT_EQ(kavel->CalcGO(Bstr("C\tL\n1"), Bstr("F\x7F"
                                                  "1")),
              S_OK);
    EXPECT_EQ(KavelLogLines(), (std::vector<std::string>{
                                   ThreadLine("CalcGO"),
                                   "COleKavel::CalcGO: Instr[F\\x7F1], Client[C\\x09L\\x0A1]",
                               }));

    // Each method has its own timer, dumped when the dispatcher is released.
    ASSERT_EQ(kavel->DeInit(), S_OK);
    for (const char* name : {"CalcGO", "GetClientGO", "GetOrders", "GetGroupGoSum", "Init"})
        EXPECT_EQ(LoggedCount(std::string("OnlineTimer COleKavel::") + name + ": "), 1u) << name;
}

} // namespace
