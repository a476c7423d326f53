// The message calls of the message-queue library (see Q9MQ.h).
#include <cstring>
#include <new>

#include "platform/q9mq/Q9MQ.h"
#include "platform/q9mq/Q9MQWire.h"
#include "platform/q9sys/Q9Err.h"

namespace
{

// Runs f, turning an allocation failure into the no-memory result.
template <typename F>
uint32_t Guarded(F f) noexcept
{
    // Any other exception becomes the internal-error result, so no exception leaves a library
    // call; escaping the noexcept would instead end the process through std::terminate.
    try
    {
        return f();
    }
    catch (const std::bad_alloc&)
    {
        return Q9ERR_NO_MEMORY;
    }
    catch (...)
    {
        return Q9ERR_INTERNAL;
    }
}

} // namespace

uint32_t Q9MsgCreateMessage(Q9MsgImpl** msg)
{
    if (msg == nullptr)
        return Q9ERR_INVALID_ARG;
    *msg = new (std::nothrow) Q9MsgImpl();
    // The nothrow new returns null instead of throwing, so this call needs no Guarded wrapper.
    return *msg != nullptr ? 0u : uint32_t{Q9ERR_NO_MEMORY};
}

uint32_t Q9MsgFreeMessage(Q9MsgImpl* msg)
{
    // Deleting a null pointer does nothing, so a null message also returns 0.
    delete msg;
    return 0;
}

uint32_t Q9MsgSetFieldStr(Q9MsgImpl* msg, const char* name, const char* text)
{
    if (msg == nullptr || name == nullptr || text == nullptr)
        return Q9ERR_INVALID_ARG;
    return Guarded([&] { return msg->SetText(name, text); });
}

uint32_t Q9MsgSetFieldUINT32(Q9MsgImpl* msg, const char* name, uint32_t value)
{
    if (msg == nullptr || name == nullptr)
        return Q9ERR_INVALID_ARG;
    return Guarded([&] { return msg->SetUInt32(name, value); });
}

uint32_t Q9MsgSetBody(Q9MsgImpl* msg, const void* data, uint64_t length)
{
    if (msg == nullptr || (data == nullptr && length != 0))
        return Q9ERR_INVALID_ARG;
    // The body alone is held to kMaxFrame before anything is copied; the limit on the whole frame
    // is applied only when the message is encoded.
    if (length > q9mq::kMaxFrame)
        return Q9MQ_E_TOO_LARGE;
    return Guarded([&] {
        msg->body.Assign(data, static_cast<size_t>(length));
        return 0u;
    });
}

uint32_t Q9MsgGetBody(Q9MsgImpl* msg, const void** body, uint64_t* size)
{
    if (msg == nullptr || body == nullptr)
        return Q9ERR_INVALID_ARG;
    *body = msg->body.Data();
    if (size != nullptr)
        *size = msg->body.Size();
    return 0;
}

uint32_t Q9MsgGetBinaryField(Q9MsgImpl* msg, const char* name, const void** value, uint64_t* size)
{
    if (msg == nullptr || name == nullptr || value == nullptr)
        return Q9ERR_INVALID_ARG;
    const q9mq::Field* f = msg->Find(name);
    if (f == nullptr)
        return Q9MQ_E_NO_FIELD;
    // *size works both ways: a nonzero value asks for that exact size, while null or zero skips
    // the check. The real size is written back either way, so a caller passing 4 for an 8-byte
    // field gets 8 and Q9MQ_E_FIELD_SIZE, with *value left unset.
    const uint64_t expected = size != nullptr ? *size : 0;
    if (size != nullptr)
        *size = f->value.Size();
    if (expected != 0 && expected != f->value.Size())
        return Q9MQ_E_FIELD_SIZE;
    *value = f->value.Data();
    return 0;
}

uint32_t Q9MsgCopyFieldUINT32(Q9MsgImpl* msg, const char* name, uint32_t* value)
{
    if (msg == nullptr || name == nullptr || value == nullptr)
        return Q9ERR_INVALID_ARG;
    const q9mq::Field* f = msg->Find(name);
    if (f == nullptr)
        return Q9MQ_E_NO_FIELD;
    if (f->type != q9mq::FieldType::UInt32)
        return Q9MQ_E_FIELD_TYPE;
    // Reads four bytes; SetUInt32 and DecodeMessage both give a UInt32 field exactly four bytes.
    std::memcpy(value, f->value.Data(), sizeof *value);
    return 0;
}
