// The module libtq4ls_dll.so as a host meets it: loaded by path, its
// entry points, the keys its registration writes and removes, objects made
// by ProgID through the registry, late binding, error information, the
// module's lock count, its registered type library, and the typed header
// tq4ls/Kavel.h called early-bound against late binding.
//
// This program links the runtime only: the system lives in the module, which
// is loaded once for the whole program. The module's main object talks to a
// stand-in router and server started as a program of its own for each test.
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/com/Com.h"
#include "platform/win32/FileVersion.h"
#include "platform/win32/Registry.h"
#include "tests/support/OutputCapture.h"
#include "tq4ls/Kavel.h"

extern char** environ;

namespace
{

// ---- What the module must serve ---------------------------------------------------

struct SClass
{
    // The coclass name; dropping its first character and adding " Class" gives the description the
    // registry and type library are expected to carry.
    const char* name;
    const char* progId;
    const char* versionIndependentProgId;
    // Class id text with braces, as registry keys hold it; Guid turns it into the binary form.
    const char* clsid;
    // The dual interface's name; the registry's Interface key and the type information must both
    // give it.
    const char* interfaceName;
    const char* iid;
};

// The 28 coclasses in object-map order, with their fixed class and interface
// ids.
const SClass kClasses[] = {
    {"COleBaseContract", "tq4ls_dll.COleBaseContract.3", "tq4ls_dll.COleBaseContract",
     "{F41A5B03-C63D-4ED3-84D6-B6D58EE27CAB}", "IOleBaseContract", "{6C203DEE-9180-46F1-B3E3-F43281FBFAF4}"},
    {"COleBaseContractCol", "tq4ls_dll.COleBaseContractCol.3", "tq4ls_dll.COleBaseContractCol",
     "{FE7611A0-AADB-488F-82A3-443C2C80D938}", "IOleBaseContractCol", "{63460B68-7733-4639-A19C-5B8A3FB160B3}"},
    {"COleClientGO", "tq4ls_dll.COleClientGO.3", "tq4ls_dll.COleClientGO", "{401E0101-7B7B-4AE3-A943-772ED0A0169C}",
     "IOleClientGO", "{EE556CDD-F13D-4771-87E5-249221429619}"},
    {"COleClientGOCol", "tq4ls_dll.COleClientGOCol.3", "tq4ls_dll.COleClientGOCol",
     "{C4986015-DFC2-454B-B03C-DE2415F1CAE4}", "IOleClientGOCol", "{9FDDAE61-A66F-4215-B62B-F2D57B1C060A}"},
    {"COleDateCol", "tq4ls_dll.OleDateCol.1", "tq4ls_dll.OleDateCol", "{407EC27D-294D-4CD6-BEFE-0E47255EF68E}",
     "IOleDateCol", "{D6AFD501-DD89-40E5-943A-27B6686FFA2A}"},
    {"COleEdgeGO", "tq4ls_dll.COleEdgeGO.3", "tq4ls_dll.COleEdgeGO", "{1E2731C4-378C-4742-A08A-44C11DA07BB8}",
     "IOleEdgeGO", "{ED50AA5F-6FEF-42DA-A16F-E6CAC2993CBC}"},
    {"COleEdgeGOCol", "tq4ls_dll.COleEdgeGOCol.3", "tq4ls_dll.COleEdgeGOCol", "{0ACC7031-B898-4CDD-BC18-A5F41193667F}",
     "IOleEdgeGOCol", "{8D188E20-FB3C-4179-902A-3DE80549AFB0}"},
    {"COleExtraRisk", "tq4ls_dll.COleExtraRisk.3", "tq4ls_dll.COleExtraRisk", "{204F3394-C91C-4A6B-8BF7-66528BF425E9}",
     "IOleExtraRisk", "{457C851C-6A45-41A5-BC96-3872D641292E}"},
    {"COleExtraRiskCol", "tq4ls_dll.COleExtraRiskCol.3", "tq4ls_dll.COleExtraRiskCol",
     "{658A07FE-4776-4759-B622-14DBCA123EEA}", "IOleExtraRiskCol", "{CA7A5B9F-9AE9-4650-8B84-52E717488AD1}"},
    {"COleOrder", "tq4ls_dll.COleOrder.3", "tq4ls_dll.COleOrder", "{5A1695E5-903D-4298-9D21-7BC2F764C5BE}", "IOleOrder",
     "{44F49681-E803-4BA5-ACD6-7E5307CDE62F}"},
    {"COleOrderCol", "tq4ls_dll.COleOrderCol.3", "tq4ls_dll.COleOrderCol", "{8FF451BB-A790-4C24-90ED-FF63DE8F8442}",
     "IOleOrderCol", "{302C0321-2804-4966-8263-A8F76FEFF1AD}"},
    {"COlePart", "tq4ls_dll.COlePart.3", "tq4ls_dll.COlePart", "{D4AD7111-506A-47A1-8B26-B83863FC8070}", "IOlePart",
     "{E8D24DAE-2E71-4932-A9F7-641707827636}"},
    {"COlePartCol", "tq4ls_dll.COlePartCol.3", "tq4ls_dll.COlePartCol", "{145AEE11-A576-4D94-8401-D1B21B8EEE06}",
     "IOlePartCol", "{0A1FE0D6-ACCA-4744-9D3F-2C5992F53BF7}"},
    {"COlePoint", "tq4ls_dll.COlePoint.3", "tq4ls_dll.COlePoint", "{61055698-9227-4966-BD35-573C0E5EDE6B}", "IOlePoint",
     "{093687E0-F69B-4954-96E4-9E2B36D5953C}"},
    {"COlePointCol", "tq4ls_dll.COlePointCol.3", "tq4ls_dll.COlePointCol", "{81712B69-8671-444F-9AEB-D5F0D0FDEFC1}",
     "IOlePointCol", "{87094E93-A507-462D-A4C7-CCF437430FE3}"},
    {"COlePosition", "tq4ls_dll.COlePosition.3", "tq4ls_dll.COlePosition", "{36E9ACC5-4EC2-412B-AA5D-C3D4ABAE078B}",
     "IOlePosition", "{5EA6B6DA-A987-47D8-8FF6-155E0239277E}"},
    {"COlePositionCol", "tq4ls_dll.COlePositionCol.3", "tq4ls_dll.COlePositionCol",
     "{A68D3092-22A6-474C-9B5C-FD3932B68E97}", "IOlePositionCol", "{51932973-2E2C-415C-AE21-3A806DBFA32D}"},
    {"COleFutures", "tq4ls_dll.COleFutures.3", "tq4ls_dll.COleFutures", "{A00BF231-4363-497A-AB04-3D8D08F589C1}",
     "IOleFutures", "{64943679-1FC2-4340-BFBC-1B2A66932E7E}"},
    {"COleFuturesCol", "tq4ls_dll.COleFuturesCol.3", "tq4ls_dll.COleFuturesCol",
     "{CBE69A0F-04F3-4FAF-B712-678CF28E89BE}", "IOleFuturesCol", "{20AD8010-871B-47B3-A04B-AF890E411C27}"},
    {"COleVirtFutures", "tq4ls_dll.COleVirtFutures.3", "tq4ls_dll.COleVirtFutures",
     "{F7C3DC47-2233-4DC3-A21D-16345964FBF9}", "IOleVirtFutures", "{00499896-92D2-49D4-87D1-98FB0547D234}"},
    {"COleVirtFuturesCol", "tq4ls_dll.COleVirtFuturesCol.3", "tq4ls_dll.COleVirtFuturesCol",
     "{0E1E96F4-47F8-41A4-B590-FCC59592A1E1}", "IOleVirtFuturesCol", "{78876567-D567-4C98-9D94-4865B859A443}"},
    {"COleOption", "tq4ls_dll.COleOption.3", "tq4ls_dll.COleOption", "{BFBECF8F-A0E2-4FEC-8568-8F3C3ED5A732}",
     "IOleOption", "{27C87BA2-EC6A-48B7-B2B4-BC79E723C194}"},
    {"COleOptionCol", "tq4ls_dll.COleOptionCol.3", "tq4ls_dll.COleOptionCol", "{A928134A-2BDF-4EB6-BA4A-70418298CEC9}",
     "IOleOptionCol", "{2EADBA0E-9969-4A40-ADC9-435242B733C8}"},
    {"COleGroupGO", "tq4ls_dll.COleGroupGO.3", "tq4ls_dll.COleGroupGO", "{96545964-5E05-4B64-A354-F81CCD87B337}",
     "IOleGroupGO", "{E35810AD-4A29-44E3-8FC4-F73F66F022FE}"},
    {"COleGroupGOCol", "tq4ls_dll.COleGroupGOCol.3", "tq4ls_dll.COleGroupGOCol",
     "{076E3B9C-4FD2-4D8B-84B8-02CC6B00C1FB}", "IOleGroupGOCol", "{ED954BE1-CED3-4A20-9BAC-84197E542DAF}"},
    {"COleRisk", "tq4ls_dll.COleRisk.3", "tq4ls_dll.COleRisk", "{21E79299-A792-480A-B11D-60EFBCD5AC9C}", "IOleRisk",
     "{22DCA376-1765-4EE6-A8E1-DF4DBF77F753}"},
    {"COleRiskCol", "tq4ls_dll.COleRiskCol.3", "tq4ls_dll.COleRiskCol", "{3EBFAA9E-BEDC-4DE7-A780-5EE4AA346571}",
     "IOleRiskCol", "{E424E186-D285-480F-8113-E961BE878CF5}"},
    {"COleKavel", "tq4ls_dll.COleKavel.3", "tq4ls_dll.COleKavel", "{C874BF85-A1D4-4ADB-95EF-2CBEBAB67B21}", "IOleKavel",
     "{E2B356DB-93E2-445D-94A7-4E41A8511B68}"},
};

// The type library id; the tests also pass it as a class id the module does not serve.
constexpr char kLibId[] = "{E6CFE952-CA88-475E-A0E7-813B1B9ACA3E}";
constexpr char kAppId[] = "{C5E6B56A-F477-4A26-AE6F-FC9184916944}";
constexpr char kMainProgId[] = "tq4ls_dll.COleKavel.3";
// The ProxyStubClsid32 value every interface key is expected to hold.
constexpr char kAutomationMarshaller[] = "{00020424-0000-0000-C000-000000000046}";

// The main class is the last entry of kClasses, so MainClass depends on COleKavel staying last.
const SClass& MainClass()
{
    return kClasses[std::size(kClasses) - 1];
}

// A text that does not parse fails the test and yields the zero GUID.
GUID Guid(const char* text)
{
    GUID g{};
    EXPECT_TRUE(Q9GuidFromText(text, &g)) << text;
    return g;
}

// Widens byte by byte, so only ASCII text converts correctly.
std::u16string Wide(const std::string& ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

// The text of a BSTR (ASCII expected; other characters as '?'), freed.
std::string Take(BSTR b)
{
    // A null BSTR gives an empty string; ownership passes to this function, so the caller must not
    // free b again.
    std::string s;
    for (UINT i = 0; b && i < SysStringLen(b); ++i)
        s += b[i] < 0x80 ? static_cast<char>(b[i]) : '?';
    SysFreeString(b);
    return s;
}

std::string ReadFile(const std::string& path)
{
    // A missing or unreadable file gives an empty string, which the port-file polling treats as
    // not yet written.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// ---- The module ------------------------------------------------------------------

typedef HRESULT (*PlainEntry)();
// DllInstall's form: the install flag and the command line.
typedef HRESULT (*InstallEntry)(BOOL, LPCWSTR);

// The module, loaded once by its full path (as the runtime loads it).
struct SModule
{
    std::string path;
    void* handle = nullptr;
    // Each entry point is null when dlsym does not find its symbol.
    LPFNGETCLASSOBJECT getClassObject = nullptr;
    LPFNCANUNLOADNOW canUnloadNow = nullptr;
    PlainEntry registerServer = nullptr;
    PlainEntry unregisterServer = nullptr;
    InstallEntry install = nullptr;
};

const SModule& Module()
{
    // A function-local static, so dlopen runs once for the whole program and the module stays
    // loaded; a failed dlopen leaves handle null, which SetUp asserts on with dlerror.
    static const SModule module = [] {
        SModule m;
        // Made canonical because registration writes the module's full path, and the tests compare
        // registry values against this string.
        m.path = std::filesystem::canonical(TQ4LS_MODULE).string();
        // RTLD_NOW resolves every symbol at load, so a missing dependency fails here rather than
        // at the first call.
        m.handle = dlopen(m.path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (m.handle)
        {
            m.getClassObject = reinterpret_cast<LPFNGETCLASSOBJECT>(dlsym(m.handle, "DllGetClassObject"));
            m.canUnloadNow = reinterpret_cast<LPFNCANUNLOADNOW>(dlsym(m.handle, "DllCanUnloadNow"));
            m.registerServer = reinterpret_cast<PlainEntry>(dlsym(m.handle, "DllRegisterServer"));
            m.unregisterServer = reinterpret_cast<PlainEntry>(dlsym(m.handle, "DllUnregisterServer"));
            m.install = reinterpret_cast<InstallEntry>(dlsym(m.handle, "DllInstall"));
        }
        return m;
    }();
    return module;
}

// The defined symbols of the module's dynamic symbol table.
std::set<std::string> ExportedSymbols(const std::string& path)
{
    std::set<std::string> names;
    const std::string file = ReadFile(path);
    // A file shorter than an ELF header gives an empty set; beyond that the file is read as a
    // 64-bit ELF through e_shoff and the section headers.
    if (file.size() < sizeof(Elf64_Ehdr))
        return names;
    const char* base = file.data();
    const auto* ehdr = reinterpret_cast<const Elf64_Ehdr*>(base);
    const auto* sections = reinterpret_cast<const Elf64_Shdr*>(base + ehdr->e_shoff);
    for (unsigned i = 0; i < ehdr->e_shnum; ++i)
    {
        if (sections[i].sh_type != SHT_DYNSYM)
            continue;
        // sh_link of a dynamic symbol section names the section holding its string table.
        const Elf64_Shdr& strings = sections[sections[i].sh_link];
        const auto* symbols = reinterpret_cast<const Elf64_Sym*>(base + sections[i].sh_offset);
        const size_t count = sections[i].sh_size / sizeof(Elf64_Sym);
        // Entry 0 of a symbol table is the reserved null symbol, so the walk starts at 1.
        for (size_t k = 1; k < count; ++k)
        {
            const Elf64_Sym& s = symbols[k];
            // Undefined symbols are imports and local ones are not visible, so what remains is
            // what the module offers to others.
            if (s.st_shndx != SHN_UNDEF && ELF64_ST_BIND(s.st_info) != STB_LOCAL)
                names.insert(base + strings.sh_offset + s.st_name);
        }
    }
    return names;
}

// ---- The registry ------------------------------------------------------------------

// The default value (or the named value) of a key as text; "<no key>" or
// "<no value>" when it is missing.
std::string RegText(HKEY root, const std::string& key, const char* name = nullptr)
{
    HKEY h;
    // A missing key and a missing value give different markers, so a test failure shows which one
    // was absent.
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
        return "<no key>";
    char buf[4096];
    DWORD size = sizeof buf;
    DWORD type = 0;
    const LONG r = RegQueryValueExA(h, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(h);
    // Only REG_SZ counts; a value of another type also reads as "<no value>".
    if (r != ERROR_SUCCESS || type != REG_SZ)
        return "<no value>";
    // A trailing NUL counted in size is dropped; a value stored without one keeps its full length.
    return std::string(buf, size && buf[size - 1] == 0 ? size - 1 : size);
}

bool RegHasKey(HKEY root, const std::string& key)
{
    HKEY h;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
        return false;
    RegCloseKey(h);
    return true;
}

std::vector<std::string> RegSubkeys(HKEY root, const std::string& key)
{
    std::vector<std::string> names;
    HKEY h;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
        return names;
    for (DWORD i = 0;; ++i)
    {
        char name[512];
        DWORD n = sizeof name;
        // Enumeration ends at the first non-success, which includes running out of subkeys; n
        // returns the name's length without its NUL.
        if (RegEnumKeyExA(h, i, name, &n, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.emplace_back(name, n);
    }
    RegCloseKey(h);
    return names;
}

// Every key of the tree under key, as paths relative to it.
void RegTree(HKEY root, const std::string& key, const std::string& prefix, std::set<std::string>* out)
{
    // Depth-first; paths are joined with a backslash, so a class id key appears as "CLSID" and
    // then "CLSID\{...}".
    for (const std::string& sub : RegSubkeys(root, key))
    {
        const std::string path = prefix.empty() ? sub : prefix + "\\" + sub;
        out->insert(path);
        RegTree(root, key + "\\" + sub, path, out);
    }
}

// The machine's classes path under HKEY_LOCAL_MACHINE; the same path under HKEY_CURRENT_USER holds
// per-user registrations.
constexpr char kMachineClasses[] = "Software\\Classes";

// ---- The stand-in router and server ------------------------------------------------

class CStubServer
{
public:
    // Starts go_stub_server with the demo market and one user; false when it
    // does not report its port in time.
    bool Start(const std::string& dir, const std::string& user, const std::string& password)
    {
        const std::string users = dir + "/users";
        std::ofstream(users) << "USERNAME=" << user << ";PASSWORD=" << password << "\n";
        const std::string portFile = dir + "/port";
        std::vector<std::string> args = {STUB_SERVER, "--users",     users,    "--instruments",
                                         DEMO_MARKET, "--port-file", portFile, "--quiet"};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The server's standard output goes to /dev/null.
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        // posix_spawn returns its error number instead of setting errno; on failure m_pid is reset
        // so the destructor signals nothing.
        const int r = posix_spawn(&m_pid, STUB_SERVER, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (r != 0)
        {
            m_pid = -1;
            return false;
        }
        // Up to 200 polls 20 ms apart, about 4 s; the port is read only once the file ends with a
        // newline, so a half-written number is not parsed.
        for (int i = 0; i < 200; ++i)
        {
            const std::string text = ReadFile(portFile);
            if (!text.empty() && text.back() == '\n')
            {
                m_port = std::stoi(text);
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    ~CStubServer()
    {
        // SIGTERM and then waitpid, so the child is reaped and its port released before the next
        // test starts its own server.
        if (m_pid > 0)
        {
            kill(m_pid, SIGTERM);
            int status = 0;
            waitpid(m_pid, &status, 0);
        }
    }
    int Port() const { return m_port; }

private:
    // -1 while no child runs; only a positive pid is signalled.
    pid_t m_pid = -1;
    // 0 until the port file has been read.
    int m_port = 0;
};

// ---- Late binding ------------------------------------------------------------------

struct SInvoke
{
    // E_UNEXPECTED until Invoke has run.
    HRESULT hr = E_UNEXPECTED;
    // The scode of EXCEPINFO; it is copied after a success too, where EXCEPINFO stays zeroed and
    // it reads as S_OK.
    HRESULT scode = S_OK;
    // Kept as UTF-16 so non-ASCII text can be compared exactly, unlike source, which Take turns
    // into ASCII with '?'.
    std::u16string description;
    std::string source;
    // Owned by the caller, who must clear it when it holds a BSTR or an interface.
    VARIANT result;
};

DISPID IdOf(IDispatch* object, const char* name)
{
    std::u16string wide = Wide(name);
    LPOLESTR names[] = {wide.data()};
    DISPID id = DISPID_UNKNOWN;
    // The HRESULT is not checked; a name the object does not know leaves DISPID_UNKNOWN, and the
    // Invoke that follows fails.
    object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    return id;
}

// Invokes a member by name with the arguments as DISPPARAMS holds them (the
// last argument first), and named ids when given.
SInvoke Call(IDispatch* object, const char* name, std::vector<VARIANT> args, std::vector<DISPID> named = {})
{
    SInvoke call;
    VariantInit(&call.result);
    // DISPPARAMS is rgvarg, rgdispidNamedArgs, cArgs, cNamedArgs; empty vectors pass null pointers
    // with a zero count.
    DISPPARAMS params{args.empty() ? nullptr : args.data(), named.empty() ? nullptr : named.data(),
                      static_cast<UINT>(args.size()), static_cast<UINT>(named.size())};
    EXCEPINFO info{};
    UINT argErr = 0;
    // METHOD and PROPERTYGET together let the same helper call methods and read properties such as
    // Count.
    call.hr = object->Invoke(IdOf(object, name), IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                             &params, &call.result, &info, &argErr);
    call.scode = info.scode;
    if (info.bstrDescription)
        call.description.assign(info.bstrDescription, SysStringLen(info.bstrDescription));
    call.source = Take(info.bstrSource);
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrHelpFile);
    // Call owns its arguments: each is cleared here, freeing BSTRs made by Text, so callers must
    // not clear them again.
    for (VARIANT& v : args)
        VariantClear(&v);
    return call;
}

VARIANT Text(const std::string& ascii)
{
    // The VARIANT owns a fresh BSTR that the callee of Call frees through VariantClear.
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(Wide(ascii).c_str());
    return v;
}

// ---- The fixture --------------------------------------------------------------------

class ModuleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(Module().handle, nullptr) << dlerror();
        // mkdtemp replaces the XXXXXX in place, so templ holds the directory's name afterwards.
        std::string templ = ::testing::TempDir() + "tq4ls_module_XXXXXX";
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        m_dir = templ;
        // Points the registry at a file in this test's own fresh directory, so each test gets its
        // own registry file.
        setenv("Q9_REGISTRY", (m_dir + "/registry").c_str(), 1);
        // Clears thread error info an earlier test may have left.
        SetErrorInfo(0, nullptr);
        // Objects of earlier tests are all gone.
        ASSERT_EQ(Module().canUnloadNow(), S_OK);
    }
    void TearDown() override
    {
        unsetenv("Q9_REGISTRY");
        SetErrorInfo(0, nullptr);
        std::error_code ec;
        // The error_code overload, so a removal failure does not throw out of TearDown.
        std::filesystem::remove_all(m_dir, ec);
    }

    // Registers the module for the machine; the test stops when it fails.
    void Register() { ASSERT_EQ(Module().registerServer(), S_OK); }

    // The main object made by its ProgID through the registry.
    IDispatch* CreateMain()
    {
        CLSID clsid{};
        // CLSIDFromProgID reads the registry, so Register must have run first.
        EXPECT_EQ(CLSIDFromProgID(Wide(kMainProgId).c_str(), &clsid), S_OK);
        IDispatch* main = nullptr;
        EXPECT_EQ(
            CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&main)),
            S_OK);
        // Null when creation failed, after the EXPECT above has recorded it; callers assert
        // non-null.
        return main;
    }

    // The stand-in server and an ini file naming its port, the module's own
    // log and a journal.
    void StartSession()
    {
        // Fails the test when the server does not report its port in time.
        ASSERT_TRUE(m_server.Start(m_dir, "trader", m_password));
        // The module's own log goes to kavel.log in the test directory, rewritten rather than
        // appended.
        std::ofstream(m_dir + "/log.ini") << "file=" << m_dir << "/kavel.log\nappend=0\n";
        m_ini = m_dir + "/kavel.ini";
        std::ofstream(m_ini) << "[log]\nmainlog=" << m_dir << "/log.ini\nxplog=" << Journal()
                             << "\n[mq]\nport=" << m_server.Port() << "\ntimeout=5000\n";
    }

    // A session, and Init through late binding.
    void InitMain(IDispatch* main)
    {
        // An ASSERT inside StartSession only leaves that helper, so this check stops InitMain too.
        ASSERT_NO_FATAL_FAILURE(StartSession());
        // Arguments last first: Password, UserName, IniFile.
        const SInvoke init = Call(main, "Init", {Text(m_password), Text("trader"), Text(m_ini)});
        // The description is narrowed character by character for the failure message.
        ASSERT_EQ(init.hr, S_OK) << std::string(init.description.begin(), init.description.end());
    }

    // Named in the ini before Init and read by the tests after DeInit.
    std::string Journal() const { return m_dir + "/session.xplog"; }

    std::string m_dir;
    std::string m_ini;
    std::string m_password = "Pw-" + std::to_string(getpid());
    CStubServer m_server;
};

// ---- Tests --------------------------------------------------------------------------

TEST_F(ModuleTest, ExportsTheFiveEntryPointsOnlyAndCarriesItsVersion)
{
    // Exactly these five defined symbols; any other export fails the comparison.
    EXPECT_EQ(ExportedSymbols(Module().path),
              (std::set<std::string>{"DllCanUnloadNow", "DllGetClassObject", "DllInstall", "DllRegisterServer",
                                     "DllUnregisterServer"}));
    EXPECT_NE(Module().getClassObject, nullptr);
    EXPECT_NE(Module().install, nullptr);

    char version[24];
    // The module's file version as dotted text.
    Q9GetFileVersionText(Module().path.c_str(), version, sizeof version);
    EXPECT_STREQ(version, "3.0.0.0");
}

TEST_F(ModuleTest, RegistrationWritesEveryKeyAndUnregistrationRemovesThem)
{
    // Another server's class, and a stale key under one of the module's own
    // classes.
    HKEY h;
    // A class of another server, to show unregistration leaves foreign keys alone.
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Classes\\CLSID\\{11111111-2222-3333-4444-555555555555}", 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(h);
    // A subkey that registration is expected to remove by writing the class key whole.
    const std::string stale = std::string(kMachineClasses) + "\\CLSID\\" + MainClass().clsid + "\\Stale";
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, stale.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(h);

    Register();
    const HKEY root = HKEY_CLASSES_ROOT;
    // HELPDIR is expected to be the folder holding the module.
    const std::string folder = std::filesystem::path(Module().path).parent_path().string();

    EXPECT_EQ(RegText(root, std::string("AppID\\") + kAppId), "tq4ls_dll");
    EXPECT_EQ(RegText(root, "AppID\\tq4ls_dllD.DLL", "AppID"), kAppId);
    for (const SClass& c : kClasses)
    {
        SCOPED_TRACE(c.name);
        // c.name + 1 drops the leading 'C': "COleOrder" gives "OleOrder Class".
        const std::string description = std::string(c.name + 1) + " Class";
        const std::string key = std::string("CLSID\\") + c.clsid;
        EXPECT_EQ(RegText(root, c.progId), description);
        EXPECT_EQ(RegText(root, std::string(c.progId) + "\\CLSID"), c.clsid);
        EXPECT_EQ(RegText(root, c.versionIndependentProgId), description);
        EXPECT_EQ(RegText(root, std::string(c.versionIndependentProgId) + "\\CLSID"), c.clsid);
        EXPECT_EQ(RegText(root, std::string(c.versionIndependentProgId) + "\\CurVer"), c.progId);
        EXPECT_EQ(RegText(root, key), description);
        EXPECT_EQ(RegText(root, key + "\\ProgID"), c.progId);
        EXPECT_EQ(RegText(root, key + "\\VersionIndependentProgID"), c.versionIndependentProgId);
        EXPECT_TRUE(RegHasKey(root, key + "\\Programmable"));
        EXPECT_EQ(RegText(root, key + "\\InprocServer32"), Module().path);
        EXPECT_EQ(RegText(root, key + "\\InprocServer32", "ThreadingModel"), "Apartment");
        EXPECT_EQ(RegText(root, key + "\\TypeLib"), kLibId);
        // Of all classes, only COleDateCol carries the AppID value.
        EXPECT_EQ(RegText(root, key, "AppID"), std::string(c.name) == "COleDateCol" ? kAppId : "<no value>");

        const std::string itf = std::string("Interface\\") + c.iid;
        EXPECT_EQ(RegText(root, itf), c.interfaceName);
        EXPECT_EQ(RegText(root, itf + "\\ProxyStubClsid32"), kAutomationMarshaller);
        EXPECT_EQ(RegText(root, itf + "\\TypeLib"), kLibId);
        // The interface key names the library version 3.0, matching the TypeLib\...\3.0 key below.
        EXPECT_EQ(RegText(root, itf + "\\TypeLib", "Version"), "3.0");
    }
    const std::string lib = std::string("TypeLib\\") + kLibId + "\\3.0";
    EXPECT_EQ(RegText(root, lib), "tq4ls_dll 3.0 Type Library");
    EXPECT_EQ(RegText(root, lib + "\\FLAGS"), "0");
    // The library's win64 path under locale 0 is the module file itself.
    EXPECT_EQ(RegText(root, lib + "\\0\\win64"), Module().path);
    EXPECT_EQ(RegText(root, lib + "\\HELPDIR"), folder);
    // The class key was written whole: the stale key is gone.
    EXPECT_FALSE(RegHasKey(HKEY_LOCAL_MACHINE, stale));
    // Nothing went to the user's classes.
    EXPECT_TRUE(RegSubkeys(HKEY_CURRENT_USER, kMachineClasses).empty());

    // Registering again changes nothing.
    std::set<std::string> once;
    // The whole tree after one registration, to compare with a second one.
    RegTree(HKEY_LOCAL_MACHINE, kMachineClasses, "", &once);
    Register();
    std::set<std::string> twice;
    RegTree(HKEY_LOCAL_MACHINE, kMachineClasses, "", &twice);
    // Equal sets mean the second registration added and removed no key; the count below works out
    // to 308 + 84 + 6 + 2 + 4 + 1 = 405.
    EXPECT_EQ(once, twice);
    // 28 classes of 11 keys each, 28 interfaces of 3, the library's 6 and
    // the AppID's 2, beside the 4 shared parents and the foreign class.
    EXPECT_EQ(once.size(), 28u * 11 + 28u * 3 + 6 + 2 + 4 + 1);

    // Only the four shared parents and the foreign class remain, the foreign class counting as one
    // entry of its own.
    ASSERT_EQ(Module().unregisterServer(), S_OK);
    std::set<std::string> left;
    RegTree(HKEY_LOCAL_MACHINE, kMachineClasses, "", &left);
    EXPECT_EQ(left, (std::set<std::string>{"AppID", "CLSID", "CLSID\\{11111111-2222-3333-4444-555555555555}",
                                           "Interface", "TypeLib"}));
    CLSID clsid{};
    // The main ProgID is unknown again.
    EXPECT_EQ(CLSIDFromProgID(Wide(kMainProgId).c_str(), &clsid), CO_E_CLASSSTRING);
    // Unregistering what is not registered is no failure.
    EXPECT_EQ(Module().unregisterServer(), S_OK);
}

TEST_F(ModuleTest, InstallRegistersPerUserOnlyForTheCommandLineUser)
{
    struct Case
    {
        const char16_t* commandLine;
        bool perUser;
    };
    // Only "user" in any letter case selects the per-user classes; longer, shorter, empty, null or
    // space-padded text registers for the machine.
    const Case cases[] = {
        {u"user", true}, {u"USER", true}, {u"uSeR", true},  {u"users", false},
        {u"use", false}, {u"", false},    {nullptr, false}, {u"user ", false},
    };
    const std::string progIdKey = std::string(kMachineClasses) + "\\" + kMainProgId;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.commandLine
                         ? std::string(c.commandLine, c.commandLine + std::char_traits<char16_t>::length(c.commandLine))
                         : "<null>");
        // TRUE registers and FALSE unregisters, each with the same command line.
        ASSERT_EQ(Module().install(TRUE, c.commandLine), S_OK);
        EXPECT_EQ(RegHasKey(HKEY_CURRENT_USER, progIdKey), c.perUser);
        EXPECT_EQ(RegHasKey(HKEY_LOCAL_MACHINE, progIdKey), !c.perUser);
        // The classes root sees it either way.
        EXPECT_EQ(RegText(HKEY_CLASSES_ROOT, std::string("CLSID\\") + MainClass().clsid + "\\InprocServer32"),
                  Module().path);
        ASSERT_EQ(Module().install(FALSE, c.commandLine), S_OK);
        EXPECT_FALSE(RegHasKey(HKEY_CURRENT_USER, progIdKey));
        EXPECT_FALSE(RegHasKey(HKEY_LOCAL_MACHINE, progIdKey));
    }

    // A registry that cannot be read is not written: the install fails.
    const std::string registry = m_dir + "/registry";
    // The registry file is overwritten with text that does not parse as one.
    std::ofstream(registry) << "this is no registry file\n";
    const std::string before = ReadFile(registry);
    EXPECT_TRUE(FAILED(Module().install(TRUE, u"user")));
    EXPECT_TRUE(FAILED(Module().registerServer()));
    // Both failed calls left the file byte for byte as it was.
    EXPECT_EQ(ReadFile(registry), before);
}

TEST_F(ModuleTest, ARegistryFaultGoesToTheOwnLogAndNothingToStandardError)
{
    Register();
    IDispatch* main = CreateMain();
    ASSERT_NE(main, nullptr);
    InitMain(main);

    // The registry file breaks while the module is loaded and its own log
    // open: the next activation finds the fault.
    const std::string registry = m_dir + "/registry";
    const std::string kept = ReadFile(registry);
    // Appending a line breaks the file while the module is loaded and its log is open.
    std::ofstream(registry, std::ios::app) << "this is no value\n";
    OutputCapture errors(2);
    OutputCapture output(1);
    CLSID clsid{};
    // The lookup fails while the file cannot be read.
    EXPECT_TRUE(FAILED(CLSIDFromProgID(Wide(kMainProgId).c_str(), &clsid)));
    EXPECT_EQ(output.Take(), "");
    EXPECT_EQ(errors.Take(), "");
    char fault[1024] = "";
    // A positive return shows a load error text was recorded.
    ASSERT_GT(Q9RegGetLoadError(fault, sizeof fault), 0u);
    // The module's log quotes that same text.
    EXPECT_NE(ReadFile(m_dir + "/kavel.log")
                  .find(std::string("registry file ") + fault + "; it is left as it is and not used"),
              std::string::npos)
        << ReadFile(m_dir + "/kavel.log");

    // Mended, it serves again.
    std::ofstream(registry, std::ios::binary | std::ios::trunc) << kept;
    EXPECT_EQ(CLSIDFromProgID(Wide(kMainProgId).c_str(), &clsid), S_OK);
    EXPECT_EQ(Call(main, "DeInit", {}).hr, S_OK);
    main->Release();
}

TEST_F(ModuleTest, EveryClassIsMadeByItsProgIdAndAnswersItsInterfaces)
{
    Register();
    for (const SClass& c : kClasses)
    {
        SCOPED_TRACE(c.name);
        CLSID clsid{};
        ASSERT_EQ(CLSIDFromProgID(Wide(c.progId).c_str(), &clsid), S_OK);
        EXPECT_TRUE(IsEqualGUID(clsid, Guid(c.clsid)));
        CLSID viClsid{};
        ASSERT_EQ(CLSIDFromProgID(Wide(c.versionIndependentProgId).c_str(), &viClsid), S_OK);
        EXPECT_TRUE(IsEqualGUID(viClsid, clsid));

        IUnknown* object = nullptr;
        ASSERT_EQ(
            CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&object)),
            S_OK);
        ASSERT_NE(object, nullptr);
        // A live object keeps the module from unloading.
        EXPECT_EQ(Module().canUnloadNow(), S_FALSE) << "a live object holds the module";

        const IID iid = Guid(c.iid);
        IDispatch* own = nullptr;
        ASSERT_EQ(object->QueryInterface(iid, reinterpret_cast<void**>(&own)), S_OK);
        IDispatch* dispatch = nullptr;
        ASSERT_EQ(object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
        // The class's own interface and IDispatch are the same pointer, as a dual interface gives
        // them.
        EXPECT_EQ(own, dispatch) << "IDispatch is the dual interface";
        IUnknown* identity = nullptr;
        ASSERT_EQ(dispatch->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
        // IUnknown from any interface is the object's identity.
        EXPECT_EQ(identity, object);
        ISupportErrorInfo* support = nullptr;
        ASSERT_EQ(object->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)), S_OK);
        // Error info is declared for the class's own interface only.
        EXPECT_EQ(support->InterfaceSupportsErrorInfo(iid), S_OK);
        EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
        // Preset to a nonzero value so the failing QueryInterface is seen to write null.
        void* other = reinterpret_cast<void*>(1);
        EXPECT_EQ(object->QueryInterface(IID_IClassFactory, &other), E_NOINTERFACE);
        EXPECT_EQ(other, nullptr);
        // The interface's type information.
        UINT typeInfos = 7;
        // typeInfos was preset to 7, so reading 1 shows it was written.
        EXPECT_EQ(dispatch->GetTypeInfoCount(&typeInfos), S_OK);
        EXPECT_EQ(typeInfos, 1u);
        ITypeInfo* typeInfo = nullptr;
        ASSERT_EQ(dispatch->GetTypeInfo(0, LOCALE_USER_DEFAULT, &typeInfo), S_OK);
        BSTR typeName = nullptr;
        ASSERT_EQ(typeInfo->GetDocumentation(MEMBERID_NIL, &typeName, nullptr, nullptr, nullptr), S_OK);
        EXPECT_EQ(Take(typeName), c.interfaceName);
        typeInfo->Release();
        // Index 1 is past the one type info.
        EXPECT_EQ(dispatch->GetTypeInfo(1, LOCALE_USER_DEFAULT, &typeInfo), DISP_E_BADINDEX);

        support->Release();
        identity->Release();
        dispatch->Release();
        own->Release();
        object->Release();
        // With every reference released the module can unload again.
        EXPECT_EQ(Module().canUnloadNow(), S_OK);
    }

    // An aggregating caller asks for IUnknown or gets nothing.
    IUnknown* outer = reinterpret_cast<IUnknown*>(this);
    // The outer pointer is not a real object; the test expects a refusal before any call through
    // it.
    void* object = nullptr;
    EXPECT_EQ(CoCreateInstance(Guid(MainClass().clsid), outer, CLSCTX_INPROC_SERVER, IID_IDispatch, &object),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(object, nullptr);
    // A class the module does not serve.
    EXPECT_EQ(Module().getClassObject(Guid(kLibId), IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
    // The out pointer is nulled on the failure.
    EXPECT_EQ(object, nullptr);
    // A locked factory holds the module.
    IClassFactory* factory = nullptr;
    ASSERT_EQ(Module().getClassObject(Guid(MainClass().clsid), IID_IClassFactory, reinterpret_cast<void**>(&factory)),
              S_OK);
    // A lock holds the module though no object is alive.
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(Module().canUnloadNow(), S_FALSE);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    EXPECT_EQ(Module().canUnloadNow(), S_OK);
    factory->Release();
}

TEST_F(ModuleTest, LateBoundCallsTakeTheirArgumentsLastFirstAndReportErrorsInExcepInfo)
{
    Register();
    IDispatch* main = CreateMain();
    ASSERT_NE(main, nullptr);

    // The member table: names and DISPIDs, parameter names by position.
    EXPECT_EQ(IdOf(main, "CalcGO"), 0x8);
    // Name lookup ignores letter case.
    EXPECT_EQ(IdOf(main, "calcgo"), 0x8);
    EXPECT_EQ(IdOf(main, "Serialize"), 0x7f);
    EXPECT_EQ(IdOf(main, "GetInstrumentChanges"), 0x89);
    // A method name followed by its parameter names: the method gets its DISPID, each parameter
    // its position, Instr 1 and Code 0.
    std::u16string names[] = {u"CalcGO", u"Instr", u"Code"};
    LPOLESTR namePointers[] = {names[0].data(), names[1].data(), names[2].data()};
    DISPID ids[3] = {};
    ASSERT_EQ(main->GetIDsOfNames(IID_NULL, namePointers, 3, LOCALE_USER_DEFAULT, ids), S_OK);
    EXPECT_EQ(ids[0], 0x8);
    EXPECT_EQ(ids[1], 1);
    EXPECT_EQ(ids[2], 0);

    // Before Init: the failure's text and source come in EXCEPINFO.
    SInvoke call = Call(main, "CalcGO", {Text("F1"), Text("CL1")});
    // The member's failure comes back as DISP_E_EXCEPTION with the text and source in EXCEPINFO.
    EXPECT_EQ(call.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(call.scode, DISP_E_EXCEPTION);
    EXPECT_EQ(call.description, u"Connection status is invalid now");
    // The source is the main class's ProgID.
    EXPECT_EQ(call.source, kMainProgId);

    InitMain(main);
    // After Init the connection status reads 1 as a VT_I4.
    call = Call(main, "GetConnectionStatus", {});
    EXPECT_EQ(call.hr, S_OK);
    EXPECT_EQ(call.result.vt, VT_I4);
    EXPECT_EQ(call.result.lVal, 1);

    // Positional arguments come last first: Instr, then Code.
    call = Call(main, "CalcGO", {Text("F1"), Text("CL1")});
    // rgvarg[0] is the last parameter: "F1" goes to Instr and "CL1" to Code, as the journal line
    // code:CL1;instr:F1 shows.
    EXPECT_EQ(call.hr, S_OK);
    // Named arguments go by their parameter's position, in any order.
    call = Call(main, "CalcGO", {Text("F2"), Text("CL2")}, {1, 0});
    // Named ids {1, 0} give "F2" to Instr and "CL2" to Code.
    EXPECT_EQ(call.hr, S_OK);
    // A windows-1251 text of the module reaches the caller as UTF-16.
    call = Call(main, "Serialize", {Text("")});
    EXPECT_EQ(call.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(call.description, u"Не указано имя файла");
    // The input error carries its text too.
    call = Call(main, "CalcGO", {Text(std::string(254, 'x')), Text("CL1")});
    // A 254-character instrument is rejected as input.
    EXPECT_EQ(call.hr, DISP_E_EXCEPTION);
    // rfind at position 0 checks that the description starts with the prefix.
    EXPECT_EQ(call.description.rfind(u"Wrong input parameters: ", 0), 0u);

    EXPECT_EQ(Call(main, "DeInit", {}).hr, S_OK);
    main->Release();
    // Both CalcGO calls are journalled, with the module's own line endings.
    EXPECT_EQ(ReadFile(Journal()), "[CalcGO]=code:CL1;instr:F1;\r\r\n[CalcGO]=code:CL2;instr:F2;\r\r\n");
}

TEST_F(ModuleTest, ACollectionStillHeldKeepsTheModule)
{
    Register();
    IDispatch* main = CreateMain();
    ASSERT_NE(main, nullptr);
    InitMain(main);
    // Runs before GetFutures, which then lists 4 futures of the demo market.
    ASSERT_EQ(Call(main, "GetInstrumentParameters", {}).hr, S_OK);

    SInvoke futures = Call(main, "GetFutures", {});
    ASSERT_EQ(futures.hr, S_OK);
    ASSERT_EQ(futures.result.vt, VT_DISPATCH);
    // Borrowed from futures.result, which keeps its reference until the VariantClear at the end.
    IDispatch* collection = futures.result.pdispVal;
    SInvoke count = Call(collection, "Count", {});
    ASSERT_EQ(count.hr, S_OK);
    EXPECT_EQ(count.result.lVal, 4);

    EXPECT_EQ(Call(main, "DeInit", {}).hr, S_OK);
    main->Release();
    // After DeInit and the main object's release, the collection alone holds the module.
    EXPECT_EQ(Module().canUnloadNow(), S_FALSE) << "the collection is still referenced";

    // Still usable: its items are objects with the futures' properties.
    VARIANT index;
    VariantInit(&index);
    index.vt = VT_I4;
    index.lVal = 0;
    // The index holds no resource, so the clearing in Call frees nothing of the caller's.
    SInvoke item = Call(collection, "Item", {index});
    ASSERT_EQ(item.hr, S_OK);
    ASSERT_EQ(item.result.vt, VT_DISPATCH);
    SInvoke code = Call(item.result.pdispVal, "Code", {});
    EXPECT_EQ(code.hr, S_OK);
    // Take frees the BSTR, so code.result is not cleared again.
    EXPECT_EQ(Take(code.result.bstrVal), "KIX-6.25");
    VariantClear(&item.result);

    VariantClear(&futures.result);
    // Dropping the last reference lets the module unload.
    EXPECT_EQ(Module().canUnloadNow(), S_OK);
}

// ---- Type information and the typed header ------------------------------------------

// The text of a BSTR, freed.
std::string Name(BSTR b)
{
    return Take(b);
}

// A member's DISPID as the object's own IDispatch gives it for the name.
DISPID DispatchIdOf(IDispatch* object, BSTR name)
{
    // The BSTR serves directly as the name; no copy is made.
    LPOLESTR names[] = {name};
    DISPID id = DISPID_UNKNOWN;
    object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    return id;
}

TEST_F(ModuleTest, TheRegisteredTypeLibraryListsEveryMemberAsTheObjectsDispatchThem)
{
    const GUID libid = Guid(kLibId);
    // Preset to a nonzero value so the failing load is seen to write null.
    ITypeLib* lib = reinterpret_cast<ITypeLib*>(1);
    // Before Register no library is registered.
    EXPECT_EQ(LoadRegTypeLib(libid, 3, 0, 0, &lib), TYPE_E_LIBNOTREGISTERED);
    EXPECT_EQ(lib, nullptr);

    Register();
    BSTR path = nullptr;
    // The registered path of the library is the module file.
    ASSERT_EQ(QueryPathOfRegTypeLib(libid, 3, 0, 0, &path), S_OK);
    EXPECT_EQ(Take(path), Module().path);
    // Only major version 3 is registered.
    EXPECT_EQ(LoadRegTypeLib(libid, 4, 0, 0, &lib), TYPE_E_LIBNOTREGISTERED);
    // A nonzero locale still finds the library registered under locale 0.
    ASSERT_EQ(LoadRegTypeLib(libid, 3, 0, 0x419, &lib), S_OK);
    // The loaded library holds the module until it is released.
    EXPECT_EQ(Module().canUnloadNow(), S_FALSE) << "the library holds the module";
    BSTR doc = nullptr;
    ASSERT_EQ(lib->GetDocumentation(-1, nullptr, &doc, nullptr, nullptr), S_OK);
    EXPECT_EQ(Take(doc), "tq4ls_dll 3.0 Type Library");
    // Two type infos per class: its coclass and its interface.
    EXPECT_EQ(lib->GetTypeInfoCount(), 2 * std::size(kClasses));

    size_t mainMethods = 0;
    for (const SClass& c : kClasses)
    {
        SCOPED_TRACE(c.name);
        // The class: its help string, and an object made through it.
        ITypeInfo* coclass = nullptr;
        ASSERT_EQ(lib->GetTypeInfoOfGuid(Guid(c.clsid), &coclass), S_OK);
        ASSERT_EQ(coclass->GetDocumentation(MEMBERID_NIL, nullptr, &doc, nullptr, nullptr), S_OK);
        EXPECT_EQ(Take(doc), std::string(c.name + 1) + " Class");
        IDispatch* object = nullptr;
        // The coclass type info makes an object too, used below to check DISPIDs.
        ASSERT_EQ(coclass->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&object)), S_OK);
        coclass->Release();

        // The interface: every function's name gives its DISPID through the
        // object's IDispatch.
        ITypeInfo* info = nullptr;
        ASSERT_EQ(lib->GetTypeInfoOfGuid(Guid(c.iid), &info), S_OK);
        BSTR name = nullptr;
        ASSERT_EQ(info->GetDocumentation(MEMBERID_NIL, &name, &doc, nullptr, nullptr), S_OK);
        EXPECT_EQ(Name(name), c.interfaceName);
        EXPECT_EQ(Take(doc), std::string(c.interfaceName) + " Interface");
        TYPEATTR* attr = nullptr;
        ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
        const WORD functions = attr->cFuncs;
        info->ReleaseTypeAttr(attr);
        EXPECT_GT(functions, 0);
        // Each function's first name must resolve through the object's IDispatch to the function's
        // memid.
        for (UINT i = 0; i < functions; ++i)
        {
            FUNCDESC* f = nullptr;
            ASSERT_EQ(info->GetFuncDesc(i, &f), S_OK);
            BSTR names[8] = {};
            UINT count = 0;
            // Up to 8 names: the function's name, then its parameters.
            ASSERT_EQ(info->GetNames(f->memid, names, 8, &count), S_OK);
            ASSERT_GE(count, 1u);
            // The name is copied for the message, since names[0] is freed below.
            EXPECT_EQ(DispatchIdOf(object, names[0]), f->memid) << Take(SysAllocString(names[0]));
            BSTR help = nullptr;
            ASSERT_EQ(info->GetDocumentation(f->memid, nullptr, &help, nullptr, nullptr), S_OK);
            const std::string kind = f->invkind == INVOKE_FUNC ? "method " : "property ";
            // The help string is "method " or "property " followed by the member's name.
            EXPECT_EQ(Take(help), kind + Take(SysAllocString(names[0])));
            for (UINT n = 0; n < count; ++n)
                SysFreeString(names[n]);
            info->ReleaseFuncDesc(f);
        }
        if (std::string(c.interfaceName) == "IOleKavel")
            mainMethods = functions;
        info->Release();
        object->Release();
    }
    // IOleKavel has 99 functions.
    EXPECT_EQ(mainMethods, 99u);
    lib->Release();
    EXPECT_EQ(Module().canUnloadNow(), S_OK);
}

TEST_F(ModuleTest, AHostCallsEarlyBoundThroughTheTypedHeaderAndGetsWhatLateBindingGives)
{
    Register();
    CLSID clsid{};
    // The header's ProgID and class id must agree with the registry.
    ASSERT_EQ(CLSIDFromProgID(tq4ls::ProgID_COleKavel, &clsid), S_OK);
    EXPECT_TRUE(IsEqualGUID(clsid, tq4ls::CLSID_COleKavel));
    IOleKavel* kavel = nullptr;
    ASSERT_EQ(tq4ls::CreateObject(clsid, &kavel), S_OK);
    ASSERT_NE(kavel, nullptr);
    // The header's interface converts to IDispatch, so the same pointer serves the late-bound
    // calls.
    IDispatch* late = kavel; // the dual interface is its IDispatch

    ASSERT_NO_FATAL_FAILURE(StartSession());
    BSTR ini = SysAllocString(Wide(m_ini).c_str());
    BSTR user = SysAllocString(u"trader");
    BSTR password = SysAllocString(Wide(m_password).c_str());
    ASSERT_EQ(kavel->Init(ini, user, password), S_OK);
    SysFreeString(ini);
    SysFreeString(user);
    SysFreeString(password);
    LONG connected = 0;
    EXPECT_EQ(kavel->GetConnectionStatus(&connected), S_OK);
    // The early-bound status equals the header's Flag_Yes and the late-bound value.
    EXPECT_EQ(connected, tq4ls::Flag_Yes);
    EXPECT_EQ(Call(late, "GetConnectionStatus", {}).result.lVal, connected);
    ASSERT_EQ(kavel->GetInstrumentParameters(), S_OK);

    // A collection and its items, both ways.
    IOleFuturesCol* futures = nullptr;
    ASSERT_EQ(kavel->GetFutures(&futures), S_OK);
    ASSERT_NE(futures, nullptr);
    LONG count = 0;
    ASSERT_EQ(futures->get_Count(&count), S_OK);
    EXPECT_EQ(count, 4);
    // Count is read both ways and must agree.
    EXPECT_EQ(Call(futures, "Count", {}).result.lVal, count);
    for (LONG i = 0; i < count; ++i)
    {
        IOleFutures* one = nullptr;
        ASSERT_EQ(futures->get_Item(i, &one), S_OK);
        BSTR code = nullptr;
        ASSERT_EQ(one->get_Code(&code), S_OK);
        // Preset to 9 so the value read is seen to be written.
        BYTE aspect = 9;
        ASSERT_EQ(one->get_SpreadAspect(&aspect), S_OK);
        // Each Take frees its BSTR, the early one and the late result alike.
        EXPECT_EQ(Take(code), Take(Call(one, "Code", {}).result.bstrVal));
        EXPECT_EQ(aspect, Call(one, "SpreadAspect", {}).result.bVal);
        one->Release();
    }
    futures->Release();

    // A firm, its client and a buy order made and passed early-bound.
    auto part = [&](const char16_t* firm, const char16_t* code) {
        // Made, filled, inserted and released for each firm and code pair.
        IOlePart* p = nullptr;
        EXPECT_EQ(tq4ls::CreateObject(tq4ls::CLSID_COlePart, &p), S_OK);
        BSTR f = SysAllocString(firm);
        BSTR c = SysAllocString(code);
        EXPECT_EQ(p->put_Firm(f), S_OK);
        EXPECT_EQ(p->put_Code(c), S_OK);
        EXPECT_EQ(kavel->InsertPart(p), S_OK);
        SysFreeString(f);
        SysFreeString(c);
        p->Release();
    };
    // The firm itself, then its client A001.
    part(u"FA01", u"FA01");
    part(u"FA01", u"A001");
    IOleOrder* order = nullptr;
    ASSERT_EQ(tq4ls::CreateObject(tq4ls::CLSID_COleOrder, &order), S_OK);
    BSTR firm = SysAllocString(u"FA01");
    BSTR client = SysAllocString(u"A001");
    BSTR instr = SysAllocString(u"MTL-6.25");
    BSTR price = SysAllocString(u"2340.5");
    EXPECT_EQ(order->put_Firm(firm), S_OK);
    EXPECT_EQ(order->put_Client(client), S_OK);
    EXPECT_EQ(order->put_Instr(instr), S_OK);
    EXPECT_EQ(order->put_Direction(tq4ls::Direction_Buy), S_OK);
    EXPECT_EQ(order->put_Quantity(10), S_OK);
    EXPECT_EQ(order->put_Price(price), S_OK);
    LONGLONG number = 0;
    // The new order's number comes back positive.
    ASSERT_EQ(kavel->InsertOrder(order, &number), S_OK);
    EXPECT_GT(number, 0);
    order->Release();
    // CalcGO takes the client and the instrument.
    ASSERT_EQ(kavel->CalcGO(client, instr), S_OK);

    // The figures both ways.
    BSTR go = nullptr;
    ASSERT_EQ(kavel->GetClientGO(&go), S_OK);
    const std::string clientGO = Take(go);
    EXPECT_EQ(clientGO, Take(Call(late, "GetClientGO", {}).result.bstrVal));
    // The buy order gives the client a margin above "0.00".
    EXPECT_NE(clientGO, "0.00") << "the order needs margin";
    ASSERT_EQ(kavel->GetClientGoSum(client, &go), S_OK);
    // Text("A001") passes the same client late-bound.
    EXPECT_EQ(Take(go), Take(Call(late, "GetClientGoSum", {Text("A001")}).result.bstrVal));
    LONGLONG id = 0;
    ASSERT_EQ(kavel->GetClientId(client, &id), S_OK);
    // The client id comes back late-bound as a VT_I8.
    EXPECT_EQ(id, Call(late, "GetClientId", {Text("A001")}).result.llVal);
    IOleOrderCol* orders = nullptr;
    // The orders of one instrument, firm, client and direction: only the order just inserted.
    ASSERT_EQ(kavel->GetOrders(instr, firm, client, tq4ls::Direction_Buy, &orders), S_OK);
    ASSERT_EQ(orders->get_Count(&count), S_OK);
    EXPECT_EQ(count, 1);
    IOleOrder* stored = nullptr;
    ASSERT_EQ(orders->get_Item(0, &stored), S_OK);
    LONGLONG storedNumber = 0;
    BYTE direction = 0;
    EXPECT_EQ(stored->get_OrdNum(&storedNumber), S_OK);
    EXPECT_EQ(stored->get_Direction(&direction), S_OK);
    EXPECT_EQ(storedNumber, number);
    EXPECT_EQ(direction, tq4ls::Direction_Buy);
    stored->Release();
    orders->Release();
    // Freed only here, after the order query used them.
    SysFreeString(firm);
    SysFreeString(client);
    SysFreeString(instr);
    SysFreeString(price);

    EXPECT_EQ(kavel->DeInit(), S_OK);
    kavel->Release();
    // With DeInit and the release the module can unload.
    EXPECT_EQ(Module().canUnloadNow(), S_OK);
}

// ---- Every member of the typed header ----------------------------------------------------

// The vtable slot of a virtual member function (the pointer to member of the
// x86-64 C++ ABI holds 1 + the slot's offset).
template <class F>
long SlotOf(F member)
{
    // The Itanium C++ ABI's pointer to member: a code pointer or 1 + vtable offset in bytes, and a
    // this adjustment; a byte offset of 56 with 8-byte pointers is stored as 57 and gives slot 7.
    struct
    {
        uintptr_t ptr;
        ptrdiff_t adj;
    } raw;
    // The pointer to member must be exactly these two words.
    static_assert(sizeof raw == sizeof member);
    std::memcpy(&raw, &member, sizeof raw);
    // An even value is a plain function's address, so a non-virtual member gives -1.
    return (raw.ptr & 1) ? static_cast<long>((raw.ptr - 1) / sizeof(void*)) : -1;
}

std::string GuidString(const GUID& guid)
{
    // 38 characters of braced GUID text and the terminating NUL.
    char text[39];
    Q9GuidToText(guid, text);
    return text;
}

// A parameter's type as text, from the C++ type of the header ...
template <class T>
std::string TypeText()
{
    // Text from the header's C++ types; BSTR* gives "pointer to BSTR" by recursion, and an
    // interface pointer is named by the kIid of its class.
    if constexpr (std::is_same_v<T, LONGLONG>)
        return "I8";
    else if constexpr (std::is_same_v<T, LONG>)
        return "I4";
    else if constexpr (std::is_same_v<T, BYTE>)
        return "UI1";
    else if constexpr (std::is_same_v<T, BSTR>)
        return "BSTR";
    else if constexpr (std::is_same_v<T, DATE>)
        return "DATE";
    else if constexpr (std::is_pointer_v<T> && std::is_class_v<std::remove_pointer_t<T>>)
        return "interface " + GuidString(*std::remove_pointer_t<T>::kIid);
    else if constexpr (std::is_pointer_v<T>)
        return "pointer to " + TypeText<std::remove_pointer_t<T>>();
    else
        return "?";
}

template <class I, class... A>
std::vector<std::string> ParamTexts(HRESULT (I::*)(A...))
{
    // One text per parameter, in declaration order.
    return {TypeText<A>()...};
}

// ... and from the module's type information.
std::string TypeText(ITypeInfo* info, const TYPEDESC& type)
{
    // The same texts from the type library, so the two sides compare as strings.
    switch (type.vt)
    {
    case VT_I8:
        return "I8";
    case VT_I4:
        return "I4";
    case VT_UI1:
        return "UI1";
    case VT_BSTR:
        return "BSTR";
    case VT_DATE:
        return "DATE";
    case VT_PTR:
        // A pointer to a user-defined type is an interface pointer, named by the GUID of the type
        // it refers to; IOleOrder** gives "pointer to interface {...}" on both sides.
        if (type.lptdesc->vt == VT_USERDEFINED)
        {
            ITypeInfo* referred = nullptr;
            TYPEATTR* attr = nullptr;
            if (info->GetRefTypeInfo(type.lptdesc->hreftype, &referred) != S_OK)
                return "?";
            referred->GetTypeAttr(&attr);
            const std::string text = "interface " + GuidString(attr->guid);
            referred->ReleaseTypeAttr(attr);
            referred->Release();
            return text;
        }
        return "pointer to " + TypeText(info, *type.lptdesc);
    default:
        return "?";
    }
}

// The vtable views of the registered library's interfaces: slot and
// parameter types of each function by name and kind.
class CVtableViews
{
public:
    // The library is not AddRef'd; the caller keeps it alive while the views are used.
    explicit CVtableViews(ITypeLib* lib) : m_lib(lib) {}

    struct SFunction
    {
        long slot = -1;
        std::vector<std::string> params;
    };

    SFunction Find(const IID& iid, const char* name, INVOKEKIND kind)
    {
        SFunction found;
        ITypeInfo* dispatch = nullptr;
        HREFTYPE ref = 0;
        ITypeInfo* info = nullptr;
        if (m_lib->GetTypeInfoOfGuid(iid, &dispatch) != S_OK)
            return found;
        // Implementation type -1 of a dual interface's dispatch type info is its vtable view,
        // where oVft gives slot offsets.
        if (dispatch->GetRefTypeOfImplType(static_cast<UINT>(-1), &ref) == S_OK)
            dispatch->GetRefTypeInfo(ref, &info);
        dispatch->Release();
        if (!info)
            return found;
        TYPEATTR* attr = nullptr;
        info->GetTypeAttr(&attr);
        // The walk stops at the first function of the given name and kind.
        for (UINT i = 0; i < attr->cFuncs && found.slot < 0; ++i)
        {
            FUNCDESC* f = nullptr;
            info->GetFuncDesc(i, &f);
            BSTR names[1] = {};
            UINT count = 0;
            info->GetNames(f->memid, names, 1, &count);
            // Take frees the name.
            const std::string first = count == 1 ? Take(names[0]) : std::string();
            if (f->invkind == kind && first == name)
            {
                // oVft is in bytes; dividing by the pointer size gives the slot.
                found.slot = f->oVft / static_cast<long>(sizeof(void*));
                for (SHORT p = 0; p < f->cParams; ++p)
                    found.params.push_back(TypeText(info, f->lprgelemdescParam[p].tdesc));
            }
            info->ReleaseFuncDesc(f);
        }
        info->ReleaseTypeAttr(attr);
        info->Release();
        return found;
    }

    template <class F>
    void Expect(F member, const IID& iid, const std::string& name, INVOKEKIND kind)
    {
        SCOPED_TRACE(name);
        // The part after the last '.': "IOleOrder.put_Price" gives "put_Price".
        const std::string bare = name.substr(name.rfind('.') + 1);
        // Properties drop their four-character prefix, so "put_Price" is looked up as "Price".
        const std::string plain = kind == INVOKE_FUNC ? bare : bare.substr(4); // without get_ / put_
        const SFunction f = Find(iid, plain.c_str(), kind);
        // A function missing from the library keeps slot -1, which SlotOf never gives for a
        // virtual member, so the check fails.
        EXPECT_EQ(SlotOf(member), f.slot);
        EXPECT_EQ(ParamTexts(member), f.params);
        ++m_checked;
    }

    int Checked() const { return m_checked; }

private:
    ITypeLib* m_lib;
    int m_checked = 0;
};

TEST_F(ModuleTest, EveryMemberOfTheTypedHeaderStandsInTheModulesSlotWithItsParameters)
{
    Register();
    ITypeLib* lib = nullptr;
    ASSERT_EQ(LoadRegTypeLib(tq4ls::LIBID_tq4ls_dll, tq4ls::kTypeLibMajorVersion, tq4ls::kTypeLibMinorVersion, 0, &lib),
              S_OK);
    CVtableViews views(lib);
// Each TQ4_ entry of KavelMembers.inc expands to one or two Expect calls, one per accessor or
// method.
#define TQ4_METHOD(I, name, dispid) views.Expect(&I::name, *I::kIid, #I "." #name, INVOKE_FUNC);
#define TQ4_PROPERTY(C, I, name, dispid, type)                                                                         \
    views.Expect(&I::get_##name, *I::kIid, #I ".get_" #name, INVOKE_PROPERTYGET);                                      \
    views.Expect(&I::put_##name, *I::kIid, #I ".put_" #name, INVOKE_PROPERTYPUT);
#define TQ4_PROPERTY_GET(C, I, name, dispid, type)                                                                     \
    views.Expect(&I::get_##name, *I::kIid, #I ".get_" #name, INVOKE_PROPERTYGET);
#define TQ4_COLLECTION(I)                                                                                              \
    views.Expect(&I::get_Item, *I::kIid, #I ".get_Item", INVOKE_PROPERTYGET);                                          \
    views.Expect(&I::get_Count, *I::kIid, #I ".get_Count", INVOKE_PROPERTYGET);
#include "KavelMembers.inc"
#undef TQ4_METHOD
#undef TQ4_PROPERTY
#undef TQ4_PROPERTY_GET
#undef TQ4_COLLECTION
    // 99 methods, 14 collections of two, and the value objects' accessors.
    EXPECT_GT(views.Checked(), 99 + 28);
    lib->Release();
    EXPECT_EQ(Module().canUnloadNow(), S_OK);
}

// ---- Value objects early-bound and late-bound ---------------------------------------------

template <class T>
VARIANT Variant(T value)
{
    VARIANT v;
    VariantInit(&v);
    if constexpr (std::is_same_v<T, LONGLONG>)
    {
        v.vt = VT_I8;
        v.llVal = value;
    }
    else if constexpr (std::is_same_v<T, LONG>)
    {
        v.vt = VT_I4;
        v.lVal = value;
    }
    else if constexpr (std::is_same_v<T, BYTE>)
    {
        v.vt = VT_UI1;
        v.bVal = value;
    }
    else if constexpr (std::is_same_v<T, DATE>)
    {
        v.vt = VT_DATE;
        v.date = value;
    }
    else
    {
        v.vt = VT_BSTR;
        // Copied with its own length; a null BSTR stays null.
        v.bstrVal = value ? SysAllocStringLen(value, SysStringLen(value)) : nullptr;
    }
    return v;
}

// A value as text, to compare the two paths.
std::string ValueText(const VARIANT& v)
{
    // A null BSTR is told apart from an empty one.
    if (v.vt == VT_BSTR && !v.bstrVal)
        return "<null>";
    VARIANT text;
    VariantInit(&text);
    // Turning each value into BSTR text makes the two paths comparable whatever type they use.
    if (VariantChangeType(&text, &v, 0, VT_BSTR) != S_OK)
        return "<no text>";
    return Take(text.bstrVal);
}

// A late-bound get or put; a failure gives the member's own HRESULT (the
// scode of the exception), as the early-bound call returns it.
HRESULT Late(IDispatch* object, DISPID dispid, WORD flags, VARIANT* arg, VARIANT* result)
{
    // A put needs DISPID_PROPERTYPUT as its one named argument.
    DISPID named = DISPID_PROPERTYPUT;
    const bool put = flags == DISPATCH_PROPERTYPUT;
    DISPPARAMS params{arg, put ? &named : nullptr, arg ? 1u : 0u, put ? 1u : 0u};
    EXCEPINFO info{};
    const HRESULT hr = object->Invoke(dispid, IID_NULL, 0, flags, &params, result, &info, nullptr);
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrHelpFile);
    // Clears error info the failing call may have set, so it does not carry over to the next call.
    SetErrorInfo(0, nullptr);
    // The member's own HRESULT sits in scode after DISP_E_EXCEPTION, which is what the early-bound
    // call returns.
    return hr == DISP_E_EXCEPTION ? info.scode : hr;
}

// Every property of an object read late-bound, as text.
std::vector<std::string> ReadAll(IDispatch* object)
{
    std::vector<std::string> values;
    ITypeInfo* info = nullptr;
    if (object->GetTypeInfo(0, 0, &info) != S_OK)
        return values;
    TYPEATTR* attr = nullptr;
    info->GetTypeAttr(&attr);
    for (UINT i = 0; i < attr->cFuncs; ++i)
    {
        FUNCDESC* f = nullptr;
        info->GetFuncDesc(i, &f);
        if (f->invkind == INVOKE_PROPERTYGET)
        {
            VARIANT v;
            VariantInit(&v);
            // Each entry is "memid=hr:text", so a changed value or result shows in the comparison.
            const HRESULT hr = Late(object, f->memid, DISPATCH_PROPERTYGET, nullptr, &v);
            values.push_back(std::to_string(f->memid) + "=" + std::to_string(hr) + ":" + ValueText(v));
            VariantClear(&v);
        }
        info->ReleaseFuncDesc(f);
    }
    info->ReleaseTypeAttr(attr);
    info->Release();
    return values;
}

template <class I, class T>
void CompareGet(HRESULT (I::*get)(T*), const CLSID& clsid, DISPID dispid, const char* name)
{
    SCOPED_TRACE(name);
    I* object = nullptr;
    ASSERT_EQ(tq4ls::CreateObject(clsid, &object), S_OK);
    // Zero-initialised, so a failing getter leaves a known value.
    T early{};
    const HRESULT earlyHr = (object->*get)(&early);
    VARIANT late;
    VariantInit(&late);
    // Both calls run on the same new object.
    EXPECT_EQ(earlyHr, Late(object, dispid, DISPATCH_PROPERTYGET, nullptr, &late));
    if (SUCCEEDED(earlyHr))
    {
        VARIANT e = Variant(early);
        EXPECT_EQ(ValueText(e), ValueText(late));
        VariantClear(&e);
    }
    // The early BSTR is freed even when the getter failed.
    if constexpr (std::is_same_v<T, BSTR>)
        SysFreeString(early);
    VariantClear(&late);
    object->Release();
}

// One value put early-bound on one new object and late-bound on another
// leaves the two alike, with the same result.
template <class I, class T>
void ComparePut(HRESULT (I::*put)(T), const CLSID& clsid, DISPID dispid, const char* name)
{
    SCOPED_TRACE(name);
    I* early = nullptr;
    I* late = nullptr;
    ASSERT_EQ(tq4ls::CreateObject(clsid, &early), S_OK);
    ASSERT_EQ(tq4ls::CreateObject(clsid, &late), S_OK);
    // One value per type: "7", 45000.25, 1234567890123 and 7.
    T value{};
    if constexpr (std::is_same_v<T, BSTR>)
        value = SysAllocString(u"7");
    else if constexpr (std::is_same_v<T, DATE>)
        value = 45000.25;
    else if constexpr (std::is_same_v<T, LONGLONG>)
        value = 1234567890123LL;
    else
        value = 7;
    const HRESULT earlyHr = (early->*put)(value);
    VARIANT arg = Variant(value);
    EXPECT_EQ(earlyHr, Late(late, dispid, DISPATCH_PROPERTYPUT, &arg, nullptr));
    VariantClear(&arg);
    if constexpr (std::is_same_v<T, BSTR>)
        SysFreeString(value);
    // Every property of both objects is read after the put, which also shows whether the put
    // changed another property.
    EXPECT_EQ(ReadAll(early), ReadAll(late));
    early->Release();
    late->Release();
}

TEST_F(ModuleTest, EveryValueObjectPropertyAnswersEarlyBoundAsItAnswersLateBound)
{
    Register();
    int properties = 0;
#define TQ4_METHOD(I, name, dispid)
#define TQ4_COLLECTION(I)
#define TQ4_PROPERTY_GET(C, I, name, dispid, type)                                                                     \
    CompareGet(&I::get_##name, tq4ls::CLSID_##C, dispid, #I ".get_" #name);                                            \
    ++properties;
#define TQ4_PROPERTY(C, I, name, dispid, type)                                                                         \
    TQ4_PROPERTY_GET(C, I, name, dispid, type)                                                                         \
    ComparePut(&I::put_##name, tq4ls::CLSID_##C, dispid, #I ".put_" #name);
#include "KavelMembers.inc"
#undef TQ4_METHOD
#undef TQ4_PROPERTY
#undef TQ4_PROPERTY_GET
#undef TQ4_COLLECTION
    // More than 13 * 6 = 78 getters are compared.
    EXPECT_GT(properties, 13 * 6);
    EXPECT_EQ(Module().canUnloadNow(), S_OK);
}

} // namespace
