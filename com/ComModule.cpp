/*
 * Serves the class objects of the in-process server and writes or removes its registry entries.
 * TypeLibraryClasses joins the data classes and COleKavel into one static 28-entry table. The
 * factories, the type library record and the object map all point into that table, which is built
 * on first use. ComModuleGetClassObject routes a request to the matching factory. Registration
 * builds a script of keys from the object map and the type library, and RunScript passes it with
 * placeholder replacements to the registrar.
 */
#include "com/ComModule.h"

#include <array>
#include <cstring>
#include <deque>
#include <iterator>
#include <vector>

#include "base/Log.h"
#include "com/ClassIds.h"
#include "com/ComTypeInfo.h"
#include "com/KavelError.h"
#include "com/OleKavel.h"
#include "platform/com/Guid.h"
#include "platform/com/Registrar.h"

namespace
{

// The 27 data classes plus COleKavel; the class table, the factory array and the object map all
// have this size.
constexpr size_t kClassCount = 28;

// The automation marshaller (PSOAInterface), which serves every dual
// interface described by a type library.
constexpr const char kAutomationMarshaller[] = "{00020424-0000-0000-C000-000000000046}";

// The key of the module's file under AppID.
constexpr const char kModuleAppIdKey[] = "AppID\\tq4ls_dllD.DLL";

// The 28 coclasses in type-library order.
const std::array<SComClassInfo, kClassCount>& TypeLibraryClasses()
{
    // Built once, on the first call. The pointers given out by ComTypeLibrary, ClassByName and
    // Factories all point into this array.
    static const std::array<SComClassInfo, kClassCount> classes = [] {
        std::array<SComClassInfo, kClassCount> all{};
        const std::span<const SComClassInfo> data = ComDataClasses();
        size_t i = 0;
        // At most 27 data classes are copied, so the last slot stays free for COleKavel. With the
        // 27 from ComDataClasses, i ends at 27 and COleKavel fills index 27. Any slot that is
        // never reached stays value-initialised, with a null name.
        for (; i < data.size() && i + 1 < kClassCount; ++i)
            all[i] = data[i];
        all[i] = SComClassInfo{"COleKavel",
                               &CLSID_COleKavel,
                               kMainObjectProgId,
                               kMainObjectVersionIndependentProgId,
                               &COleKavel::GetDispInterface,
                               &COleKavel::CreateInstance};
        return all;
    }();
    static_assert(kClassCount == 28, "the type library holds 28 coclasses");
    return classes;
}

// Linear search by exact name. Entries with a null name are skipped, and an unknown name gives
// null.
const SComClassInfo* ClassByName(const char* name)
{
    for (const SComClassInfo& info : TypeLibraryClasses())
        if (info.name && std::strcmp(info.name, name) == 0)
            return &info;
    return nullptr;
}

// The class factory of one coclass. The factories live as long as the
// module: their reference count is not kept, and only LockServer holds the
// module.
class CClassFactory final : public IClassFactory
{
public:
    void SetClass(const SComClassInfo* info) { m_info = info; }
    const SComClassInfo* Class() const { return m_info; }

    STDMETHOD(QueryInterface)(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory))
        {
            *object = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // Fixed counts. The factories sit in a static array and are never deleted, so client calls
    // never end their life.
    STDMETHOD_(ULONG, AddRef)() override { return 2; }
    STDMETHOD_(ULONG, Release)() override { return 1; }

    STDMETHOD(CreateInstance)(IUnknown* outer, REFIID riid, void** object) override
    {
        return m_info->createInstance(outer, riid, object);
    }
    // Each lock raises and each unlock lowers the shared lock count, which ComModuleCanUnloadNow
    // compares with zero, so calls must come in pairs.
    STDMETHOD(LockServer)(BOOL lock) override
    {
        if (lock)
            ComModuleLockCount().Lock();
        else
            ComModuleLockCount().Unlock();
        return S_OK;
    }

private:
    const SComClassInfo* m_info = nullptr;
};

std::array<CClassFactory, kClassCount>& Factories()
{
    // Factory i serves TypeLibraryClasses()[i], so the factories keep type-library order, and
    // ComModuleGetClassObject searches them by class id.
    static std::array<CClassFactory, kClassCount> factories = [] {
        std::array<CClassFactory, kClassCount> all;
        for (size_t i = 0; i < kClassCount; ++i)
            all[i].SetClass(&TypeLibraryClasses()[i]);
        return all;
    }();
    return factories;
}

// The buffer holds a braced GUID text of 38 characters plus its NUL.
std::string GuidText(const GUID& guid)
{
    char text[39];
    Q9GuidToText(guid, text);
    return text;
}

// The keys and values of a registration, kept while the registrar reads
// them.
class CRegistrationScript
{
public:
    // A key with its default value (or none).
    void Key(const std::string& key, const char* value = nullptr, DWORD flags = 0) { Add(key, nullptr, value, flags); }
    void Value(const std::string& key, const char* name, const std::string& value) { Add(key, name, value.c_str(), 0); }
    // Picked for std::string values such as descriptions and GUID texts. The const char* overload
    // takes literals, and null for a key without a default value.
    void Key(const std::string& key, const std::string& value, DWORD flags = 0)
    {
        Add(key, nullptr, value.c_str(), flags);
    }

    // The entries point into the rows' strings, so the script must outlive them, as it does in
    // RunScript. An empty value name becomes null, which is the key's default value. A row that
    // has no value passes a null value.
    std::vector<Q9RegEntry> Entries() const
    {
        std::vector<Q9RegEntry> entries;
        entries.reserve(m_rows.size());
        for (const Row& r : m_rows)
            entries.push_back(Q9RegEntry{r.key.c_str(), r.valueName.empty() ? nullptr : r.valueName.c_str(),
                                         r.hasValue ? r.value.c_str() : nullptr, r.flags});
        return entries;
    }

private:
    struct Row
    {
        std::string key;
        std::string valueName;
        std::string value;
        bool hasValue;
        DWORD flags;
    };

    void Add(const std::string& key, const char* name, const char* value, DWORD flags)
    {
        m_rows.push_back(Row{key, name ? name : "", value ? value : "", value != nullptr, flags});
    }

    std::deque<Row> m_rows;
};

// The AppID script, then each class's script in object-map order, then the
// type library's keys.
CRegistrationScript RegistrationScript()
{
    const SComTypeLibrary& library = ComTypeLibrary();
    const std::string libid = GuidText(*library.libid);
    const std::string appid = "AppID\\" + GuidText(APPID_tq4ls_dll);
    CRegistrationScript script;

    // The AppID key carries the library's name. %APPID%, %MODULE% and %MODULEDIR% are placeholders
    // that RunScript replaces through the registrar.
    script.Key(appid, library.name);
    script.Value(kModuleAppIdKey, "AppID", "%APPID%");

    // Class keys follow object-map order, where COleDateCol is fifth and COleKavel last. The
    // interface keys below follow type-library order.
    for (const SComClassInfo* info : ComObjectMap())
    {
        const std::string clsid = GuidText(*info->clsid);
        const std::string description = ComClassDescription(*info);
        script.Key(info->progId, description);
        script.Key(std::string(info->progId) + "\\CLSID", clsid);
        script.Key(info->versionIndependentProgId, description);
        script.Key(std::string(info->versionIndependentProgId) + "\\CLSID", clsid);
        script.Key(std::string(info->versionIndependentProgId) + "\\CurVer", info->progId);

        const std::string classKey = "CLSID\\" + clsid;
        script.Key(classKey, description, Q9REG_REPLACE_KEY);
        // Only COleDateCol's class key names the AppID. The test compares the address of the class
        // id.
        if (info->clsid == &CLSID_COleDateCol)
            script.Value(classKey, "AppID", "%APPID%");
        script.Key(classKey + "\\ProgID", info->progId);
        script.Key(classKey + "\\VersionIndependentProgID", info->versionIndependentProgId);
        script.Key(classKey + "\\Programmable");
        script.Key(classKey + "\\InprocServer32", "%MODULE%");
        script.Value(classKey + "\\InprocServer32", "ThreadingModel", "Apartment");
        script.Key(classKey + "\\TypeLib", libid);
    }

    const std::string version = std::to_string(library.majorVersion) + "." + std::to_string(library.minorVersion);
    const std::string libraryKey = "TypeLib\\" + libid;
    const std::string versionKey = libraryKey + "\\" + version;
    script.Key(libraryKey, nullptr, Q9REG_REPLACE_KEY);
    script.Key(versionKey, library.helpString);
    script.Key(versionKey + "\\FLAGS", "0");
    script.Key(versionKey + "\\0\\win64", "%MODULE%");
    script.Key(versionKey + "\\HELPDIR", "%MODULEDIR%");
    for (const SComClassInfo& info : library.classes)
    {
        const SDispInterface& itf = info.dispInterface();
        const std::string key = "Interface\\" + GuidText(*itf.iid);
        script.Key(key, itf.name, Q9REG_REPLACE_KEY);
        script.Key(key + "\\ProxyStubClsid32", kAutomationMarshaller);
        script.Key(key + "\\TypeLib", libid);
        script.Value(key + "\\TypeLib", "Version", version);
    }
    return script;
}

// The folder of the module's file.
std::string FolderOf(const std::string& path)
{
    // Only '/' separates folders: "/usr/lib/m.so" gives "/usr/lib", "/m.so" gives "/" and "m.so"
    // gives ".".
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

HRESULT RunScript(const char* modulePath, BOOL perUser, bool install)
{
    // A null or empty path fails before the registry is touched, because %MODULE% and %MODULEDIR%
    // would have no text.
    if (!modulePath || !*modulePath)
        return E_INVALIDARG;
    const CRegistrationScript script = RegistrationScript();
    const std::vector<Q9RegEntry> entries = script.Entries();
    const std::string folder = FolderOf(modulePath);
    const std::string appid = GuidText(APPID_tq4ls_dll);
    const Q9RegReplacement replacements[] = {
        {"MODULE", modulePath},
        {"MODULEDIR", folder.c_str()},
        {"APPID", appid.c_str()},
    };
    return install
               ? Q9RegisterEntries(entries.data(), entries.size(), replacements, std::size(replacements), perUser)
               : Q9UnregisterEntries(entries.data(), entries.size(), replacements, std::size(replacements), perUser);
}

// Whether the command line is the text "user" in any letter case. At most
// five characters are read: a longer text differs at its fifth.
bool IsUserCommandLine(LPCWSTR text)
{
    if (!text)
        return false;
    static constexpr char16_t kUser[] = u"user";
    // The loop stops at the first mismatch, so a text shorter than four characters fails at its
    // NUL and nothing past it is read. "USER" lowers to "user" and passes only if text[4] is NUL,
    // while "users" fails at its 's'.
    for (size_t i = 0; i < 4; ++i)
    {
        char16_t c = text[i];
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != kUser[i])
            return false;
    }
    return text[4] == 0;
}

} // namespace

const SComTypeLibrary& ComTypeLibrary()
{
    static const SComTypeLibrary library{"tq4ls_dll", "tq4ls_dll 3.0 Type Library", &LIBID_tq4ls_dll, 3,
                                         0,           TypeLibraryClasses()};
    return library;
}

std::string ComClassDescription(const SComClassInfo& info)
{
    // Only one leading 'C' is dropped, so "COleKavel" gives "OleKavel Class". The name must not be
    // null.
    const char* name = info.name;
    if (name[0] == 'C')
        ++name;
    return std::string(name) + " Class";
}

std::span<const SComClassInfo* const> ComObjectMap()
{
    static const std::array<const SComClassInfo*, kClassCount> map = [] {
        // Registration order. It differs from type-library order only in that COleDateCol is fifth
        // instead of first. Each name is looked up in TypeLibraryClasses.
        static constexpr const char* kOrder[kClassCount] = {
            "COleBaseContract",   "COleBaseContractCol",
            "COleClientGO",       "COleClientGOCol",
            "COleDateCol",        "COleEdgeGO",
            "COleEdgeGOCol",      "COleExtraRisk",
            "COleExtraRiskCol",   "COleOrder",
            "COleOrderCol",       "COlePart",
            "COlePartCol",        "COlePoint",
            "COlePointCol",       "COlePosition",
            "COlePositionCol",    "COleFutures",
            "COleFuturesCol",     "COleVirtFutures",
            "COleVirtFuturesCol", "COleOption",
            "COleOptionCol",      "COleGroupGO",
            "COleGroupGOCol",     "COleRisk",
            "COleRiskCol",        "COleKavel",
        };
        std::array<const SComClassInfo*, kClassCount> all{};
        for (size_t i = 0; i < kClassCount; ++i)
            all[i] = ClassByName(kOrder[i]);
        return all;
    }();
    return map;
}

HRESULT ComModuleGetClassObject(REFCLSID clsid, REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // The type library, which a shared object cannot carry as a resource.
    if (IsEqualGUID(clsid, LIBID_tq4ls_dll) && (IsEqualIID(riid, IID_ITypeLib) || IsEqualIID(riid, IID_IUnknown)))
        return ComModuleGetTypeLib(reinterpret_cast<ITypeLib**>(object));
    // A factory answers only IUnknown and IClassFactory. Any other riid gives E_NOINTERFACE with
    // the out pointer null.
    for (CClassFactory& factory : Factories())
        if (IsEqualGUID(clsid, *factory.Class()->clsid))
            return factory.QueryInterface(riid, object);
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT ComModuleCanUnloadNow()
{
    return ComModuleLockCount().GetLockCount() == 0 ? S_OK : S_FALSE;
}

HRESULT ComModuleRegister(const char* modulePath, BOOL perUser)
{
    return RunScript(modulePath, perUser, true);
}

HRESULT ComModuleUnregister(const char* modulePath, BOOL perUser)
{
    return RunScript(modulePath, perUser, false);
}

HRESULT ComModuleInstall(const char* modulePath, BOOL install, LPCWSTR commandLine)
{
    const BOOL perUser = IsUserCommandLine(commandLine) ? TRUE : FALSE;
    if (!install)
        return ComModuleUnregister(modulePath, perUser);
    // After a failed registration the keys are removed again. The result of that unregistration is
    // dropped, and the registration's failure is returned.
    const HRESULT hr = ComModuleRegister(modulePath, perUser);
    if (FAILED(hr))
        ComModuleUnregister(modulePath, perUser);
    return hr;
}

void ComModuleLogRegistryFault(void*, const char* text)
{
    // The context argument is ignored, and the registrar's text is inserted as given.
    TQ4_LOG_ERROR("registry file %s; it is left as it is and not used", text);
}
