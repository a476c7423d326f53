// Type information: ITypeLib and ITypeInfo, the descriptions that a host
// reads to list an interface's members, their DISPIDs, parameters and types,
// and to call them by name.
//
// A shared object carries no resources, so a type library is not read from
// a file: an in-process server describes its library in plain tables
// (Q9TypeLibrary below) and the runtime serves them through these
// interfaces (Q9CreateTypeLib). LoadRegTypeLib (Activation.h) finds the
// server of a registered library and asks it for the library.
//
// What is served, of the interfaces' Windows forms:
//   - the library: its attributes (GetLibAttr), its name and help string
//     (GetDocumentation with index -1), its type infos by index or by GUID,
//     IsName; FindName and GetTypeComp are not provided (E_NOTIMPL);
//   - one type info per interface, the dispatch view (TKIND_DISPATCH) that
//     IDispatch::GetTypeInfo gives: its members in slot order, a property's
//     get and put as two functions of one MEMBERID, in dispatch form (the
//     [out, retval] parameter is the function's result, the other
//     parameters are [in]); for a dual interface GetRefTypeOfImplType(-1)
//     gives its vtable view (TKIND_INTERFACE): the same members returning
//     HRESULT, with every parameter and oVft the member's vtable offset;
//   - one type info per coclass (TKIND_COCLASS) with its default interface;
//     CreateInstance makes an object of the class through the registry;
//   - interface parameters as VT_PTR to VT_USERDEFINED, whose HREFTYPE
//     GetRefTypeInfo resolves to that interface's type info;
//   - GetNames, GetIDsOfNames, GetDocumentation (name and help string; no
//     help file, help context 0), Invoke through the instance's
//     IDispatch::Invoke, and the Release functions of what Get... allocated.
// Variables, type comps, DLL entries and member addresses are not provided.
#pragma once

#include "platform/com/ComInterfaces.h"

extern const IID IID_ITypeInfo;
extern const IID IID_ITypeLib;

#define TYPE_E_LIBNOTREGISTERED (static_cast<HRESULT>(0x8002801Du))
#define TYPE_E_BADMODULEKIND (static_cast<HRESULT>(0x800288BDu))
#define TYPE_E_CANTLOADLIBRARY (static_cast<HRESULT>(0x80029C4Au))

#define MEMBERID_NIL DISPID_UNKNOWN

typedef DWORD HREFTYPE;
typedef void* PVOID;

typedef enum tagTYPEKIND
{
    TKIND_ENUM = 0,
    TKIND_RECORD,
    TKIND_MODULE,
    TKIND_INTERFACE,
    TKIND_DISPATCH,
    TKIND_COCLASS,
    TKIND_ALIAS,
    TKIND_UNION,
    TKIND_MAX
} TYPEKIND;

typedef enum tagFUNCKIND
{
    FUNC_VIRTUAL = 0,
    FUNC_PUREVIRTUAL,
    FUNC_NONVIRTUAL,
    FUNC_STATIC,
    FUNC_DISPATCH
} FUNCKIND;

typedef enum tagINVOKEKIND
{
    INVOKE_FUNC = 1,
    INVOKE_PROPERTYGET = 2,
    INVOKE_PROPERTYPUT = 4,
    INVOKE_PROPERTYPUTREF = 8
} INVOKEKIND;

typedef enum tagCALLCONV
{
    CC_FASTCALL = 0,
    CC_CDECL = 1,
    CC_MSCPASCAL,
    CC_PASCAL = CC_MSCPASCAL,
    CC_MACPASCAL,
    CC_STDCALL,
    CC_FPFASTCALL,
    CC_SYSCALL,
    CC_MPWCDECL,
    CC_MPWPASCAL,
    CC_MAX
} CALLCONV;

typedef enum tagSYSKIND
{
    SYS_WIN16 = 0,
    SYS_WIN32,
    SYS_MAC,
    SYS_WIN64
} SYSKIND;

typedef enum tagVARKIND
{
    VAR_PERINSTANCE = 0,
    VAR_STATIC,
    VAR_CONST,
    VAR_DISPATCH
} VARKIND;

// TYPEATTR::wTypeFlags
#define TYPEFLAG_FAPPOBJECT 0x1
#define TYPEFLAG_FCANCREATE 0x2
#define TYPEFLAG_FLICENSED 0x4
#define TYPEFLAG_FPREDECLID 0x8
#define TYPEFLAG_FHIDDEN 0x10
#define TYPEFLAG_FCONTROL 0x20
#define TYPEFLAG_FDUAL 0x40
#define TYPEFLAG_FNONEXTENSIBLE 0x80
#define TYPEFLAG_FOLEAUTOMATION 0x100
#define TYPEFLAG_FRESTRICTED 0x200
#define TYPEFLAG_FAGGREGATABLE 0x400
#define TYPEFLAG_FREPLACEABLE 0x800
#define TYPEFLAG_FDISPATCHABLE 0x1000

// PARAMDESC::wParamFlags
#define PARAMFLAG_NONE 0x0
#define PARAMFLAG_FIN 0x1
#define PARAMFLAG_FOUT 0x2
#define PARAMFLAG_FLCID 0x4
#define PARAMFLAG_FRETVAL 0x8
#define PARAMFLAG_FOPT 0x10
#define PARAMFLAG_FHASDEFAULT 0x20

#define IMPLTYPEFLAG_FDEFAULT 0x1
#define IMPLTYPEFLAG_FSOURCE 0x2
#define IMPLTYPEFLAG_FRESTRICTED 0x4

#define LIBFLAG_FRESTRICTED 0x1
#define LIBFLAG_FCONTROL 0x2
#define LIBFLAG_FHIDDEN 0x4
#define LIBFLAG_FHASDISKIMAGE 0x8

struct tagARRAYDESC;   // arrays are not described
struct tagPARAMDESCEX; // nor default values
struct ITypeComp;      // nor bound names
struct ITypeLib;

typedef struct tagTYPEDESC
{
    union {
        struct tagTYPEDESC* lptdesc; // VT_PTR: the type pointed to
        struct tagARRAYDESC* lpadesc;
        HREFTYPE hreftype; // VT_USERDEFINED: GetRefTypeInfo's key
    };
    VARTYPE vt;
} TYPEDESC;

typedef struct tagIDLDESC
{
    ULONG_PTR dwReserved;
    USHORT wIDLFlags;
} IDLDESC;

typedef struct tagPARAMDESC
{
    struct tagPARAMDESCEX* pparamdescex;
    USHORT wParamFlags;
} PARAMDESC;

typedef struct tagELEMDESC
{
    TYPEDESC tdesc;
    union {
        IDLDESC idldesc;
        PARAMDESC paramdesc;
    };
} ELEMDESC;

typedef struct tagFUNCDESC
{
    MEMBERID memid;
    SCODE* lprgscode;
    ELEMDESC* lprgelemdescParam;
    FUNCKIND funckind;
    INVOKEKIND invkind;
    CALLCONV callconv;
    SHORT cParams;
    SHORT cParamsOpt;
    SHORT oVft; // the member's offset in the vtable, in bytes
    SHORT cScodes;
    ELEMDESC elemdescFunc; // the result
    WORD wFuncFlags;
} FUNCDESC;

typedef struct tagVARDESC
{
    MEMBERID memid;
    LPOLESTR lpstrSchema;
    union {
        ULONG oInst;
        VARIANT* lpvarValue;
    };
    ELEMDESC elemdescVar;
    WORD wVarFlags;
    VARKIND varkind;
} VARDESC;

typedef struct tagTYPEATTR
{
    GUID guid;
    LCID lcid;
    DWORD dwReserved;
    MEMBERID memidConstructor;
    MEMBERID memidDestructor;
    LPOLESTR lpstrSchema;
    ULONG cbSizeInstance;
    TYPEKIND typekind;
    WORD cFuncs;
    WORD cVars;
    WORD cImplTypes;
    WORD cbSizeVft;
    WORD cbAlignment;
    WORD wTypeFlags;
    WORD wMajorVerNum;
    WORD wMinorVerNum;
    TYPEDESC tdescAlias;
    IDLDESC idldescType;
} TYPEATTR;

typedef struct tagTLIBATTR
{
    GUID guid;
    LCID lcid;
    SYSKIND syskind;
    WORD wMajorVerNum;
    WORD wMinorVerNum;
    WORD wLibFlags;
} TLIBATTR;

struct ITypeInfo : public IUnknown
{
    STDMETHOD(GetTypeAttr)(TYPEATTR** attr) = 0;
    STDMETHOD(GetTypeComp)(ITypeComp** comp) = 0;
    STDMETHOD(GetFuncDesc)(UINT index, FUNCDESC** desc) = 0;
    STDMETHOD(GetVarDesc)(UINT index, VARDESC** desc) = 0;
    STDMETHOD(GetNames)(MEMBERID memid, BSTR* names, UINT maxNames, UINT* count) = 0;
    STDMETHOD(GetRefTypeOfImplType)(UINT index, HREFTYPE* ref) = 0;
    STDMETHOD(GetImplTypeFlags)(UINT index, INT* flags) = 0;
    STDMETHOD(GetIDsOfNames)(LPOLESTR* names, UINT count, MEMBERID* memids) = 0;
    STDMETHOD(Invoke)
    (PVOID instance, MEMBERID memid, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo,
     UINT* argErr) = 0;
    STDMETHOD(GetDocumentation)(MEMBERID memid, BSTR* name, BSTR* docString, DWORD* helpContext, BSTR* helpFile) = 0;
    STDMETHOD(GetDllEntry)(MEMBERID memid, INVOKEKIND invkind, BSTR* dllName, BSTR* name, WORD* ordinal) = 0;
    STDMETHOD(GetRefTypeInfo)(HREFTYPE ref, ITypeInfo** typeInfo) = 0;
    STDMETHOD(AddressOfMember)(MEMBERID memid, INVOKEKIND invkind, PVOID* address) = 0;
    STDMETHOD(CreateInstance)(IUnknown* outer, REFIID riid, PVOID* object) = 0;
    STDMETHOD(GetMops)(MEMBERID memid, BSTR* mops) = 0;
    STDMETHOD(GetContainingTypeLib)(ITypeLib** lib, UINT* index) = 0;
    STDMETHOD_(void, ReleaseTypeAttr)(TYPEATTR* attr) = 0;
    STDMETHOD_(void, ReleaseFuncDesc)(FUNCDESC* desc) = 0;
    STDMETHOD_(void, ReleaseVarDesc)(VARDESC* desc) = 0;

protected:
    ~ITypeInfo() = default;
};

struct ITypeLib : public IUnknown
{
    STDMETHOD_(UINT, GetTypeInfoCount)() = 0;
    STDMETHOD(GetTypeInfo)(UINT index, ITypeInfo** typeInfo) = 0;
    STDMETHOD(GetTypeInfoType)(UINT index, TYPEKIND* kind) = 0;
    STDMETHOD(GetTypeInfoOfGuid)(REFGUID guid, ITypeInfo** typeInfo) = 0;
    STDMETHOD(GetLibAttr)(TLIBATTR** attr) = 0;
    STDMETHOD(GetTypeComp)(ITypeComp** comp) = 0;
    // index -1: the library itself.
    STDMETHOD(GetDocumentation)(INT index, BSTR* name, BSTR* docString, DWORD* helpContext, BSTR* helpFile) = 0;
    STDMETHOD(IsName)(LPOLESTR name, ULONG hashValue, BOOL* found) = 0;
    STDMETHOD(FindName)
    (LPOLESTR name, ULONG hashValue, ITypeInfo** typeInfos, MEMBERID* memids, USHORT* found) = 0;
    STDMETHOD_(void, ReleaseTLibAttr)(TLIBATTR* attr) = 0;

protected:
    ~ITypeLib() = default;
};

// ---- The tables a server fills ---------------------------------------------------

// A parameter. vt is the value's type: VT_I8, VT_I4, VT_UI1, VT_BSTR,
// VT_DATE, or VT_DISPATCH for an interface pointer (iid names the
// interface; one the library describes becomes VT_PTR to VT_USERDEFINED).
// flags: PARAMFLAG_FIN, or PARAMFLAG_FOUT | PARAMFLAG_FRETVAL for the
// result, which is passed by pointer and must be the last parameter.
struct Q9TypeParam
{
    const char* name;
    VARTYPE vt;
    const IID* iid;
    USHORT flags;
};

// A function of an interface: a method, or a property's get or put.
struct Q9TypeFunc
{
    const char* name;
    MEMBERID memid;
    INVOKEKIND invkind;
    const Q9TypeParam* params;
    UINT paramCount;
    const char* helpString;
};

// An interface derived from IDispatch, its functions in slot order from
// slot 7. typeFlags: TYPEFLAG_FDUAL, TYPEFLAG_FNONEXTENSIBLE and the like.
struct Q9TypeInterface
{
    const char* name;
    const IID* iid;
    const char* helpString;
    WORD typeFlags;
    const Q9TypeFunc* funcs;
    UINT funcCount;
};

struct Q9TypeCoclass
{
    const char* name;
    const CLSID* clsid;
    const char* helpString;
    WORD typeFlags;              // TYPEFLAG_FCANCREATE for a creatable class
    const IID* defaultInterface; // one of the library's interfaces
};

// A library: its interfaces are type infos 0 to interfaceCount - 1, its
// coclasses the ones after them. Texts are 8-bit in the process code page.
struct Q9TypeLibrary
{
    const char* name;
    const char* helpString;
    const GUID* libid;
    WORD majorVersion;
    WORD minorVersion;
    LCID lcid;
    const Q9TypeInterface* interfaces;
    UINT interfaceCount;
    const Q9TypeCoclass* coclasses;
    UINT coclassCount;
    // Called with TRUE when a library object is made and FALSE when its last
    // reference goes (type infos hold their library): the server's lock
    // count, so that it is not unloaded under them. May be null.
    void (*lockServer)(BOOL lock);
};

// A new library object over the tables (which must outlive it), with one
// reference. E_INVALIDARG for a null pointer, E_OUTOFMEMORY.
HRESULT Q9CreateTypeLib(const Q9TypeLibrary* library, ITypeLib** lib);
