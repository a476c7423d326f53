// The client's frame reader over arbitrary bytes from the router: every
// complete frame is handled as in a call (answers, router state, queued
// messages), then every queued message is read back through the message
// calls. A broken link is an expected outcome; a crash or a sanitizer report
// is not.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/q9mq/Q9MQ.h"
#include "platform/q9mq/Q9MQTest.h"

namespace
{

volatile size_t g_sink;

void LookAt(Q9MsgImpl* m)
{
    const void* p = nullptr;
    uint64_t size = 0;
    uint32_t v = 0;
    if (Q9MsgGetBinaryField(m, "Q9_Category", &p, nullptr) == 0)
        g_sink = g_sink + (std::memcmp(p, "Q9_System", 10) == 0);
    size = 4;
    if (Q9MsgGetBinaryField(m, "Q9_Type", &p, &size) == 0)
        g_sink = g_sink + *static_cast<const uint32_t*>(p);
    if (Q9MsgCopyFieldUINT32(m, "Q9_RouterState", &v) == 0)
        g_sink = g_sink + v;
    if (Q9MsgCopyFieldUINT32(m, "lzo_decompressedSize", &v) == 0)
        g_sink = g_sink + v;
    if (Q9MsgGetBody(m, &p, &size) == 0)
        g_sink = g_sink + std::strlen(static_cast<const char*>(p)) + size;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Q9MQConnImpl* conn = [] {
        Q9MQStartup();
        Q9MQConnImpl* c = nullptr;
        Q9MQCreateConnection(&c);
        return c;
    }();
    // Fed in two parts, so frames split across reads are covered too.
    const size_t half = size / 2;
    Q9MQTestFeed(conn, data, half);
    Q9MQTestFeed(conn, data + half, size - half);
    uint32_t status = 0;
    Q9MQGetStatus(conn, &status);
    Q9MsgImpl* m = nullptr;
    while (Q9MQGetMsg(conn, &m, 0) == 0)
    {
        LookAt(m);
        Q9MsgFreeMessage(m);
    }
    Q9MQDisconnect(conn); // forgets the link state, the reader and the queue
    return 0;
}
