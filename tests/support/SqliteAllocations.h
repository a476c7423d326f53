// SQLite's own allocations counted with the program's, for the tests that
// fail each allocation in turn (the programs that link FailingAllocator.cpp):
// while a SqliteAllocations lives, SQLite takes its memory through the
// global operator new (nothrow), so that a FailingAllocation fails the n-th
// allocation whether it is SQLite's or the program's (SQLite then answers
// SQLITE_NOMEM). SQLite's allocator can be changed only while SQLite is not
// initialised: making one and destroying it shut SQLite down, so no
// database may be open across either (Installed() says whether it took). A
// member of the test's fixture is made before SetUp and destroyed after
// TearDown, around every database the test opens, whatever fails:
//
//   class MyTest : public ... { protected: q9test::SqliteAllocations sqlite; };
//   TEST_F(MyTest, Something)
//   {
//       ASSERT_TRUE(sqlite.Installed());
//       ... databases opened, FailingAllocation as usual ...
//   }
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <cstring>
#include <new>

namespace q9test
{

class SqliteAllocations
{
public:
    SqliteAllocations()
    {
        if (sqlite3_shutdown() != SQLITE_OK || sqlite3_config(SQLITE_CONFIG_GETMALLOC, &m_saved) != SQLITE_OK)
            return;
        static const sqlite3_mem_methods methods = {Malloc, Free, Realloc, Size, Roundup, Init, Shutdown, nullptr};
        m_installed = sqlite3_config(SQLITE_CONFIG_MALLOC, &methods) == SQLITE_OK;
    }
    // SQLite's allocator as it was found.
    ~SqliteAllocations()
    {
        if (m_installed && sqlite3_shutdown() == SQLITE_OK)
            sqlite3_config(SQLITE_CONFIG_MALLOC, &m_saved);
    }
    SqliteAllocations(const SqliteAllocations&) = delete;
    SqliteAllocations& operator=(const SqliteAllocations&) = delete;

    bool Installed() const { return m_installed; }

private:
    // Each block begins with its size, in a header that keeps the memory
    // given to SQLite aligned as operator new aligns it.
    static constexpr size_t kHeader = alignof(std::max_align_t);
    static void* Malloc(int size)
    {
        const size_t n = size > 0 ? static_cast<size_t>(size) : 0;
        auto* block = static_cast<unsigned char*>(::operator new(kHeader + n, std::nothrow));
        if (block == nullptr)
            return nullptr;
        std::memcpy(block, &n, sizeof n);
        return block + kHeader;
    }
    static void Free(void* p)
    {
        if (p != nullptr)
            ::operator delete(static_cast<unsigned char*>(p) - kHeader);
    }
    static int Size(void* p)
    {
        size_t n = 0;
        if (p != nullptr)
            std::memcpy(&n, static_cast<unsigned char*>(p) - kHeader, sizeof n);
        return static_cast<int>(n);
    }
    static void* Realloc(void* p, int size)
    {
        void* fresh = Malloc(size);
        if (fresh == nullptr)
            return nullptr; // the old block stays SQLite's
        if (p != nullptr)
        {
            const int kept = Size(p);
            std::memcpy(fresh, p, static_cast<size_t>(kept < size ? kept : size));
            Free(p);
        }
        return fresh;
    }
    static int Roundup(int size) { return (size + 7) & ~7; }
    static int Init(void*) { return SQLITE_OK; }
    static void Shutdown(void*) {}

    sqlite3_mem_methods m_saved{};
    bool m_installed = false;
};

} // namespace q9test
