// The router's frame reader over arbitrary bytes from a client: the first
// byte picks the test switches, the rest is handled as one client's stream
// (hello, login, resolution, logout, requests to the stand-in server with
// packed replies). A dropped link is an expected outcome; a crash or a
// sanitizer report is not.
#include <cstddef>
#include <cstdint>

#include "platform/q9mq/router/Q9MQRouter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static q9mq::Router* router = [] {
        auto* r = new q9mq::Router();
        r->SetUsers({{"trader", "pw"}});
        r->SetInstruments("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<root><BaseContract Code=\"BC\"/>"
                          "<Futures Code=\"F\" CodeBC=\"BC\"/></root>");
        return r;
    }();
    if (size == 0)
        return 0;
    const uint8_t pick = data[0];
    q9mq::RouterOptions o;
    o.foreignLoginId = pick & 1;
    o.skipConfirmation = (pick >> 1) & 1;
    o.loginAnswer = static_cast<q9mq::LoginAnswer>((pick >> 2) & 3);
    o.loginAnswerCount = 1;
    o.packedBody = static_cast<q9mq::PackedBody>(((pick >> 4) & 7) % 5);
    o.wrongReplyTypes = (pick >> 7) & 1;
    o.unknownService = (pick >> 7) & 1;
    o.pingsAnswered = (pick & 0x40) ? 1 : -1;
    router->SetOptions(o);
    router->FeedForTest(data + 1, size - 1);
    return 0;
}
