// Message-queue client of the system library: a connection to the message
// router on this machine, login, service resolution, and messages made of
// named fields and a body.
//
// Transport: TCP to 127.0.0.1:<port>, length-prefixed frames (Q9MQWire.h).
// The library runs no thread of its own: all I/O happens inside the calls,
// which wait with poll() and their time-outs. Messages of the router met
// while a call waits for something else (a login answer, a reply) are queued
// for Q9MQGetMsg; replies that arrive after their request gave up waiting are
// dropped. A frame that breaks the protocol drops the link: the status then
// shows Q9MQ_STATUS_BROKEN and the calls that need the link answer
// Q9MQ_E_LINK_BROKEN until the connection is connected again.
//
// A connection belongs to one thread at a time; different connections may be
// used on different threads. Every call returns a u32 result, 0 meaning
// success, and never throws.
//
// Time-outs are in milliseconds; Q9MQ_INFINITE waits without limit. Connecting,
// writing a frame and the router's answers to Q9MQLogin and
// Q9MQServiceResolve wait at least 1000 ms whatever the connection's
// time-out, so that a short request time-out cannot break a frame in half or
// fail a login on a busy machine. The reply wait of Q9MQSendMsg and the wait
// of Q9MQGetMsg use the caller's value as given (0: only what has arrived).
#pragma once

#include <cstdint>

struct Q9MQConnImpl; // a connection (Q9MQCreateConnection)
struct Q9MsgImpl;    // a message (Q9MsgCreateMessage, Q9MQGetMsg, Q9MQSendMsg)

// ---- Result codes ---------------------------------------------------------
// Besides 0, the library returns 1 (no memory) and 2 (a null or invalid
// argument), the codes of platform/q9sys/Q9Err.h, and these:
constexpr uint32_t Q9MQ_E_BUFFER_TOO_SMALL = 7;      // Q9MQServiceResolve: *size now holds the size needed
constexpr uint32_t Q9MQ_S_ALREADY_STARTED = 24576;   // success: Q9MQStartup when the platform was started before
constexpr uint32_t Q9MQ_E_NOT_STARTED = 24577;       // Q9MQStartup was not called (or cleaned up)
constexpr uint32_t Q9MQ_E_CONNECT = 24578;           // the router cannot be reached on that port
constexpr uint32_t Q9MQ_E_NOT_CONNECTED = 24579;     // the connection is not connected
constexpr uint32_t Q9MQ_E_NO_MESSAGE = 24580;        // Q9MQGetMsg: no message within the wait
constexpr uint32_t Q9MQ_E_TIMEOUT = 24581;           // the router did not answer a login or resolution in time
constexpr uint32_t Q9MQ_E_ALREADY_CONNECTED = 24582; // Q9MQConnect on a connected connection
constexpr uint32_t Q9MQ_E_NO_FIELD = 24583;          // the message has no field of that name
constexpr uint32_t Q9MQ_E_FIELD_TYPE = 24584;        // Q9MsgCopyFieldUINT32: the field is not a u32
constexpr uint32_t Q9MQ_E_LOGIN_REFUSED = 24585;     // unknown user or wrong password
constexpr uint32_t Q9MQ_E_LINK_BROKEN = 24586;     // the link failed (closed by the router, malformed frame, I/O error)
constexpr uint32_t Q9MQ_E_UNKNOWN_SERVICE = 24587; // Q9MQServiceResolve: the router knows no such service
constexpr uint32_t Q9MQ_E_TOO_LARGE = 24588;       // a message, field or body above the frame limit
constexpr uint32_t Q9MQ_E_NOT_LOGGED_IN = 24589;   // Q9MQServiceResolve before the login was confirmed
constexpr uint32_t Q9MQ_E_FIELD_SIZE = 24590;      // Q9MsgGetBinaryField: the field has another size than asked
constexpr uint32_t Q9MQ_E_BAD_LOGIN_TEXT = 24591;  // the login text is not "USERNAME=...;PASSWORD=..."
constexpr uint32_t Q9MQ_E_LOGOUT_FIRST = 28676;    // Q9MQLogin: log out on this connection first, then log in again
// Never returned by the library: the code a caller gives a login whose
// confirmation did not come.
constexpr uint32_t Q9MQ_E_LOGIN_NOT_CONFIRMED = 28677;
constexpr uint32_t Q9MQ_S_ALREADY_LOGGED_IN = 28684; // Q9MQLogin: this connection is logged in already (as this user)

// ---- Connection status (Q9MQGetStatus) ------------------------------------
// The router-state bits (0xF0000) are the router's view of the login, as its
// answers and system messages last reported it. While connected one of
// LOGGED_OUT, LOGIN_PENDING and LOGGED_IN is set, and LOGOUT_PENDING beside
// LOGGED_IN from Q9MQLogout until the router's answer is read.
constexpr uint32_t Q9MQ_STATUS_CONNECTED = 0x2;          // the link to the router is up
constexpr uint32_t Q9MQ_STATUS_BROKEN = 0x4;             // the link failed; nothing else is set
constexpr uint32_t Q9MQ_STATUS_LOGGED_OUT = 0x10000;     // connected, not logged in
constexpr uint32_t Q9MQ_STATUS_LOGIN_PENDING = 0x20000;  // login accepted, confirmation not yet received
constexpr uint32_t Q9MQ_STATUS_LOGGED_IN = 0x40000;      // the router confirmed the login
constexpr uint32_t Q9MQ_STATUS_LOGOUT_PENDING = 0x80000; // with LOGGED_IN: Q9MQLogout sent, not yet confirmed
constexpr uint32_t Q9MQ_STATUS_ROUTER_MASK = 0xF0000;

#define Q9MQ_INFINITE 0xFFFFFFFFu

// The host of the router: the library connects to this machine only.
#define Q9MQ_ROUTER_HOST "127.0.0.1"

// ---- Fields the library and the router use --------------------------------
// System messages of the router: category "Q9_System", type 1, with
// "Q9_RouterState" (one router-state bit) and "Q9_LoginId" (the login they
// concern). The login confirmation is such a message with state
// Q9MQ_STATUS_LOGGED_IN; a logout is confirmed by one with
// Q9MQ_STATUS_LOGGED_OUT. The library updates the status from system messages
// of its own login id and queues them for Q9MQGetMsg like any other message.
#define Q9MQ_FIELD_TO "Q9_To"                    // text: destination address
#define Q9MQ_FIELD_FROM "Q9_From"                // text: the sender's name, as the sender set it
#define Q9MQ_FIELD_CATEGORY "Q9_Category"        // text
#define Q9MQ_FIELD_TYPE "Q9_Type"                // u32
#define Q9MQ_FIELD_ROUTER_STATE "Q9_RouterState" // u32, system messages
#define Q9MQ_FIELD_LOGIN_ID "Q9_LoginId"         // u32, system messages
#define Q9MQ_FIELD_TEXT "Q9_Text"                // text, notices of the router
#define Q9MQ_FIELD_MSG_ID "Q9_MsgId"             // u32, set by Q9MQSendMsg on every message sent
#define Q9MQ_FIELD_REPLY_TO "Q9_ReplyTo"         // u32, a reply: the Q9_MsgId of its request
#define Q9MQ_FIELD_SENDER "Q9_Sender"            // text, set by the router: the sender's address
#define Q9MQ_SYSTEM_CATEGORY "Q9_System"
#define Q9MQ_SYSTEM_TYPE_ROUTER_STATE 1u
#define Q9MQ_SYSTEM_TYPE_NOTICE 2u

// ---- Platform -------------------------------------------------------------
// Starts the platform: 0, or Q9MQ_S_ALREADY_STARTED (success) when it was
// started before. Starts are counted; each Q9MQCleanup undoes one.
uint32_t Q9MQStartup();
// Undoes one Q9MQStartup: 0, or Q9MQ_E_NOT_STARTED. When the count reaches 0
// no connection can be created or connected; existing ones stay usable until
// freed.
uint32_t Q9MQCleanup();

// ---- Connections ----------------------------------------------------------
// A new, unconnected connection in *conn. Q9MQ_E_NOT_STARTED before startup.
uint32_t Q9MQCreateConnection(Q9MQConnImpl** conn);
// Closes the link if open, drops queued messages and frees the connection.
uint32_t Q9MQFreeConnection(Q9MQConnImpl* conn);

// Connects to the router at 127.0.0.1:port under category (the client's
// name: 1 to 64 letters, digits, '_' or '-'). timeoutMs bounds the connecting (at
// least 1000 ms, above) and is kept as the wait for the router's answers to
// Q9MQLogin and Q9MQServiceResolve. The three reserved arguments must be 0.
// A connection whose link broke or that was disconnected may connect again;
// a connected one answers Q9MQ_E_ALREADY_CONNECTED. Q9MQ_E_CONNECT when
// nothing listens there (or port is 0). After it the status is
// CONNECTED | LOGGED_OUT.
uint32_t Q9MQConnect(Q9MQConnImpl* conn, const char* category, uint16_t port, uint32_t timeoutMs, uint32_t reserved1,
                     uint32_t reserved2, uint32_t reserved3);
// Closes the link and drops queued messages; the status becomes 0. Answers
// Q9MQ_E_NOT_CONNECTED when there was no link (connected or broken).
uint32_t Q9MQDisconnect(Q9MQConnImpl* conn);
// Replaces the wait for the router's answers that Q9MQConnect kept (still at
// least 1000 ms, above), for the calls that follow on this connection: a
// caller that gives several calls one deadline hands each the time left.
// Q9MQ_E_NOT_CONNECTED or Q9MQ_E_LINK_BROKEN without a link.
uint32_t Q9MQSetTimeout(Q9MQConnImpl* conn, uint32_t timeoutMs);
// Why the link broke (status Q9MQ_STATUS_BROKEN), in words: "the router
// closed the connection", "the router sent a malformed frame", or a failed
// send, receive or wait with the system's description of its error; or why
// the last Q9MQConnect failed ("Connection refused (errno 111)", "no answer
// within N ms", "no port to connect to"). "" while the link has not broken;
// kept until the next Q9MQConnect or Q9MQDisconnect. buffer and size as for
// Q9MQGetLoginAnswerText.
uint32_t Q9MQGetLinkFailureText(Q9MQConnImpl* conn, char* buffer, uint64_t* size);

// Status bits of the connection into *status (0 before connecting). The
// status is the one the connection keeps from its own I/O (a failed send or
// receive, a link closed by the router, login answers, logouts, router-state
// messages read by any call); it is refreshed from the socket, reading what
// the router sent meanwhile without waiting, at most once per millisecond
// (Q9MQ_STATUS_REFRESH_MS), so a closed link or a router-state message shows
// within that time, and a burst of status queries costs no system call.
// Always 0 for a valid connection.
constexpr uint32_t Q9MQ_STATUS_REFRESH_MS = 1;
uint32_t Q9MQGetStatus(Q9MQConnImpl* conn, uint32_t* status);

// Logs in with loginText "USERNAME=<user>;PASSWORD=<password>" (neither
// value containing ';'). Waits for the router's answer and returns it:
//   0                        accepted; *loginId holds the login's id, the
//                            status shows LOGIN_PENDING and the router's
//                            confirmation (a system message, above) follows
//   Q9MQ_S_ALREADY_LOGGED_IN logged in already as that user; *loginId is the
//                            login's id, no confirmation follows
//   Q9MQ_E_LOGOUT_FIRST      logged in (or pending) as another login: log out first
//   Q9MQ_E_LOGIN_REFUSED, Q9MQ_E_BAD_LOGIN_TEXT, Q9MQ_E_NOT_CONNECTED,
//   Q9MQ_E_LINK_BROKEN, Q9MQ_E_TIMEOUT, 1, 2
// *loginId is 0 unless the result is 0 or Q9MQ_S_ALREADY_LOGGED_IN. The text
// is sent to the router only; the library keeps no copy of it. A refusal may
// carry the router's reason (Q9MQGetLoginAnswerText).
// The confirmation counts only while its login is pending: a system message
// with state LOGGED_IN that comes for a login not pending (withdrawn by
// Q9MQLogout, confirmed already, or another login) leaves the status as it is.
uint32_t Q9MQLogin(Q9MQConnImpl* conn, const char* loginText, uint32_t* loginId);
// The text of the router's answer to the last Q9MQLogin on this connection:
// why the login was refused, as the router put it; "" when it gave none (or
// no answer came). buffer holds *size bytes (buffer may be null when *size is
// 0); on 0 it holds the text NUL-terminated and *size its length with the
// NUL; Q9MQ_E_BUFFER_TOO_SMALL leaves the buffer untouched and sets *size to
// the size needed. The text is the router's, not checked further: a caller
// that shows it decides what it lets through.
uint32_t Q9MQGetLoginAnswerText(Q9MQConnImpl* conn, char* buffer, uint64_t* size);
// Asks the router to end the login and returns without waiting: 0 when sent
// (the status gains LOGOUT_PENDING while logged in; the router's system
// message with state LOGGED_OUT confirms, read by any later call),
// Q9MQ_E_NOT_CONNECTED, Q9MQ_E_LINK_BROKEN. A login still pending (accepted,
// not confirmed) is withdrawn at once: the status shows LOGGED_OUT and a
// confirmation of that login that still arrives is ignored.
uint32_t Q9MQLogout(Q9MQConnImpl* conn);

// Resolves a service name into the address to send its requests to ("Q9_To").
// buffer holds *size bytes (buffer may be null when *size is 0). On 0 the
// buffer holds the address as NUL-terminated text and *size its length with
// the NUL; Q9MQ_E_BUFFER_TOO_SMALL leaves the buffer untouched and sets *size
// to the size needed. Q9MQ_E_UNKNOWN_SERVICE, Q9MQ_E_NOT_LOGGED_IN (the
// router resolves for confirmed logins only), Q9MQ_E_TIMEOUT, link errors.
// The reserved arguments must be 0.
uint32_t Q9MQServiceResolve(Q9MQConnImpl* conn, const char* service, char* buffer, uint64_t* size, uint64_t reserved1,
                            uint32_t reserved2);

// Sends msg and, when reply is not null, waits up to timeoutMs for its reply:
// the library stamps msg with a new "Q9_MsgId" and the reply is the message
// whose "Q9_ReplyTo" equals it. Returns 0 when the message was sent, with
// *reply the reply (the caller frees it) or null when none came in time;
// Q9MQ_E_LINK_BROKEN when the link failed while sending or waiting (*reply
// null); Q9MQ_E_TOO_LARGE when the message exceeds the frame limit (nothing
// sent); Q9MQ_E_NOT_CONNECTED. msg stays the caller's and may be sent again.
// Other messages arriving meanwhile are queued for Q9MQGetMsg.
uint32_t Q9MQSendMsg(Q9MQConnImpl* conn, Q9MsgImpl* msg, Q9MsgImpl** reply, uint32_t timeoutMs);

// The next queued or arriving message, waiting up to waitMs: 0 with *msg (the
// caller frees it), Q9MQ_E_NO_MESSAGE when none came. Queued messages are
// still delivered after the link broke; then Q9MQ_E_LINK_BROKEN (or
// Q9MQ_E_NOT_CONNECTED). At most 4096 messages and 256 MiB are queued;
// beyond that the oldest messages are dropped.
uint32_t Q9MQGetMsg(Q9MQConnImpl* conn, Q9MsgImpl** msg, uint32_t waitMs);

// ---- Messages -------------------------------------------------------------
// A message holds named fields, in the order first set, and one body. Field
// names are 1 to 255 bytes without NUL; at most 1024 fields. Setting a field
// that exists replaces its value and type in place. Field values and the body
// are each followed in memory by at least 16 zero bytes that are not part of
// their size, so a text read through a pointer always ends within the message.
// The encoded message must fit in one frame (64 MiB).
uint32_t Q9MsgCreateMessage(Q9MsgImpl** msg);
// Frees a message; null is accepted.
uint32_t Q9MsgFreeMessage(Q9MsgImpl* msg);
// A text field: the bytes of text with its terminating NUL.
uint32_t Q9MsgSetFieldStr(Q9MsgImpl* msg, const char* name, const char* text);
// A u32 field: 4 bytes in the machine's order.
uint32_t Q9MsgSetFieldUINT32(Q9MsgImpl* msg, const char* name, uint32_t value);
// The body: a copy of length bytes (data may be null when length is 0).
uint32_t Q9MsgSetBody(Q9MsgImpl* msg, const void* data, uint64_t length);
// *body points at the body (valid until the message is freed or its body is
// set again; an empty body reads as ""), *size (may be null; not read on
// entry) is its length.
uint32_t Q9MsgGetBody(Q9MsgImpl* msg, const void** body, uint64_t* size);
// *value points at the field's bytes (a text field's with its NUL), valid
// until the message is freed or the field is set again. size may be null; a
// non-zero *size on entry is the size expected, and another size gives
// Q9MQ_E_FIELD_SIZE; on return *size is the field's size.
// Q9MQ_E_NO_FIELD when there is no such field.
uint32_t Q9MsgGetBinaryField(Q9MsgImpl* msg, const char* name, const void** value, uint64_t* size);
// Copies a u32 field: Q9MQ_E_NO_FIELD, or Q9MQ_E_FIELD_TYPE when the field is
// not a u32.
uint32_t Q9MsgCopyFieldUINT32(Q9MsgImpl* msg, const char* name, uint32_t* value);
