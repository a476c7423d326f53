/*
 * Reads a module's version from the file on disk without loading it. ReadStamp walks the ELF
 * section headers to the stamp section and checks its magic and signature, and LoadVersion maps
 * each way of failing to a last error. The Windows-style functions hand the fixed info out inside
 * a VersionBlock. GetFileVersionInfoA writes the tag that VerQueryValueA checks, so VerQueryValueA
 * takes only blocks filled by GetFileVersionInfoA. Every call reopens and rereads the file;
 * nothing is cached.
 */
#include "platform/win32/FileVersion.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/win32/Win32Error.h"

namespace
{

// The version block handed to callers: a tag and the fixed file info.
struct VersionBlock
{
    DWORD tag;
    VS_FIXEDFILEINFO info;
};
constexpr DWORD kBlockTag = 0x42563951u; // "Q9VB"

// Owns a read-only descriptor and closes it on destruction; copying is deleted so that it is
// closed once.
class File
{
public:
    explicit File(const char* path) : m_fd(open(path, O_RDONLY | O_CLOEXEC)) {}
    ~File()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    uint64_t Size() const
    {
        struct stat st;
        // A non-regular file or a failed fstat gives 0, which makes every later bounds check fail.
        return fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
    }
    // Reads exactly n bytes at offset, which must lie inside the file.
    bool Read(uint64_t offset, void* out, size_t n) const
    {
        size_t done = 0;
        while (done < n)
        {
            const ssize_t r = pread(m_fd, static_cast<char*>(out) + done, n - done, static_cast<off_t>(offset + done));
            // End of file (0) counts as failure, so a short file cannot leave part of out unset.
            if (r <= 0)
                return false;
            done += static_cast<size_t>(r);
        }
        return true;
    }

private:
    int m_fd;
};

bool Inside(uint64_t offset, uint64_t n, uint64_t size)
{
    // Written as n <= size - offset so that offset + n cannot overflow; offset 10, n 5, size 12
    // gives 5 <= 2, false.
    return offset <= size && n <= size - offset;
}

// Finds the stamp in a 64-bit little-endian ELF file; every offset and count
// of the file is checked against its size before it is used.
bool ReadStamp(const File& f, Q9VersionStamp* stamp)
{
    const uint64_t size = f.Size();
    Elf64_Ehdr eh;
    if (size < sizeof eh || !f.Read(0, &eh, sizeof eh))
        return false;
    // Only 64-bit little-endian files are read, and an entry must be at least as large as
    // Elf64_Shdr, so reading one header never runs into the next entry.
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
        eh.e_ident[EI_DATA] != ELFDATA2LSB || eh.e_shoff == 0 || eh.e_shentsize < sizeof(Elf64_Shdr))
        return false;
    // Bounding i by size / e_shentsize first keeps (i + 1) * e_shentsize from overflowing before
    // Inside checks it.
    auto section = [&](uint64_t i, Elf64_Shdr* sh) {
        const uint64_t at = eh.e_shoff + i * eh.e_shentsize;
        return i < size / eh.e_shentsize && Inside(eh.e_shoff, (i + 1) * eh.e_shentsize, size) &&
               f.Read(at, sh, sizeof *sh);
    };
    Elf64_Shdr first;
    if (!section(0, &first))
        return false;
    // Extended numbering: counts that do not fit the header live in section 0.
    const uint64_t count = eh.e_shnum != 0 ? eh.e_shnum : first.sh_size;
    const uint64_t strIndex = eh.e_shstrndx != SHN_XINDEX ? eh.e_shstrndx : first.sh_link;
    if (count == 0 || count > size / eh.e_shentsize || !Inside(eh.e_shoff, count * eh.e_shentsize, size) ||
        strIndex >= count)
        return false;
    Elf64_Shdr names;
    // The name table must be a string table lying wholly inside the file, so every name read below
    // stays in bounds.
    if (!section(strIndex, &names) || names.sh_type != SHT_STRTAB || !Inside(names.sh_offset, names.sh_size, size))
        return false;
    static const char kName[] = Q9_VERSION_SECTION;
    // Section 0 is the null section and has no name.
    for (uint64_t i = 1; i < count; ++i)
    {
        Elf64_Shdr sh;
        if (!section(i, &sh))
            return false;
        // NOBITS sections have no bytes in the file; a name too close to the table's end cannot
        // hold the whole name and its NUL.
        if (sh.sh_type == SHT_NOBITS || sh.sh_name >= names.sh_size || names.sh_size - sh.sh_name < sizeof kName)
            continue;
        char name[sizeof kName];
        // The NUL is compared too, so a longer name that begins the same way does not match.
        if (!f.Read(names.sh_offset + sh.sh_name, name, sizeof name) || std::memcmp(name, kName, sizeof kName) != 0)
            continue;
        // The first section with the name decides; one that is too small or lies outside the file
        // ends the search with false.
        if (sh.sh_size < sizeof *stamp || !Inside(sh.sh_offset, sizeof *stamp, size) ||
            !f.Read(sh.sh_offset, stamp, sizeof *stamp))
            return false;
        // sizeof Q9_VERSION_MAGIC includes the NUL, so all eight bytes must match.
        return std::memcmp(stamp->magic, Q9_VERSION_MAGIC, sizeof Q9_VERSION_MAGIC) == 0 &&
               stamp->info.dwSignature == VS_FFI_SIGNATURE;
    }
    return false;
}

// The file's version; false (with the last error set) when it has none.
bool LoadVersion(LPCSTR fileName, VS_FIXEDFILEINFO* info)
{
    if (!fileName || !*fileName)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    File f(fileName);
    // A file that exists but cannot be opened also reports ERROR_FILE_NOT_FOUND.
    if (!f.IsOpen())
    {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    Q9VersionStamp stamp;
    if (!ReadStamp(f, &stamp))
    {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return false;
    }
    *info = stamp.info;
    return true;
}

} // namespace

DWORD GetFileVersionInfoSizeA(LPCSTR fileName, LPDWORD handle)
{
    if (handle)
        *handle = 0;
    VS_FIXEDFILEINFO info;
    // The size is fixed; the file is read only to check that it has a version.
    return LoadVersion(fileName, &info) ? static_cast<DWORD>(sizeof(VersionBlock)) : 0;
}

BOOL GetFileVersionInfoA(LPCSTR fileName, DWORD, DWORD len, LPVOID data)
{
    if (!data)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    VersionBlock block;
    // The file is read before len is checked, so a file without a version fails with its own error
    // even when len is too small.
    if (!LoadVersion(fileName, &block.info))
        return FALSE;
    if (len < sizeof block)
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    block.tag = kBlockTag;
    std::memcpy(data, &block, sizeof block);
    return TRUE;
}

BOOL VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, UINT* len)
{
    if (!block || !subBlock || !buffer)
        return FALSE;
    // On success *buffer points into the caller's block and stays valid as long as that block
    // does.
    const auto* b = static_cast<const VersionBlock*>(block);
    // Only the root sub-block "\\" is served; the tag refuses blocks that GetFileVersionInfoA did
    // not fill.
    if (b->tag != kBlockTag || std::strcmp(subBlock, "\\") != 0)
        return FALSE;
    *buffer = const_cast<VS_FIXEDFILEINFO*>(&b->info);
    if (len)
        *len = sizeof b->info;
    return TRUE;
}

void Q9GetFileVersionText(LPCSTR fileName, char* buffer, size_t size)
{
    if (!buffer || size == 0)
        return;
    VS_FIXEDFILEINFO info;
    // snprintf cuts the text at size - 1 characters; the longest text, 65535.65535.65535.65535,
    // needs 23 plus the NUL.
    if (!LoadVersion(fileName, &info))
        std::snprintf(buffer, size, "0.0.0.0");
    else
        std::snprintf(buffer, size, "%u.%u.%u.%u", info.dwFileVersionMS >> 16, info.dwFileVersionMS & 0xFFFF,
                      info.dwFileVersionLS >> 16, info.dwFileVersionLS & 0xFFFF);
}
