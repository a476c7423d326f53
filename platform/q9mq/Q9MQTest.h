// Test support of the message-queue library: for tests and fuzz programs only.
#pragma once

#include <cstddef>
#include <cstdint>

struct Q9MQConnImpl;

// Hands bytes to the connection as if the router had sent them: complete
// frames are handled as in any call (messages queued for Q9MQGetMsg, router
// state applied); a malformed frame breaks the link. Returns 0, or
// Q9MQ_E_LINK_BROKEN once the link is broken.
uint32_t Q9MQTestFeed(Q9MQConnImpl* conn, const void* data, size_t size);

// Times the status of the connection was refreshed from its socket by
// Q9MQGetStatus since it was created.
uint64_t Q9MQTestStatusRefreshes(const Q9MQConnImpl* conn);
