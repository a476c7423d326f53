// The floating-point guard of the dispatcher's calculations.
//
// While a FloatExceptionGuard lives, floating-point division by zero and
// overflow trap on the calling thread (every other floating-point exception
// stays masked), and a trap arrives as tq4base::CQ9Error with code 0 and the
// text "Float: Divide by zero.", "Float: Overflow." or "Float: Underflow.".
//
// How: the first guard armed in the process installs FloatSETranslator as
// the SIGFPE handler (sigaction, SA_SIGINFO | SA_NODEFER) and it stays
// installed for the life of the process; no guard makes a system call after
// that. Each guard arms the thread: it sets the thread's own armed flag and
// enables the two traps in the unit that does the double arithmetic (on
// x86-64 the SSE unit, MXCSR; the x87 unit, which no double operation uses
// there, is left as the caller set it, so fegetexcept, which reads the x87
// control word on x86-64, does not show the guard's traps). The handler
// turns a trap of an armed thread into the error: it puts the armed unit
// into its default state (flags cleared, every trap masked), so the catch
// blocks run masked, gives the x87 unit back the control word it had (the
// kernel runs a handler with both units reset, and the handler does not
// return to have them loaded again), and throws out of the signal frame;
// the code that can trap is built with -fnon-call-exceptions, so the
// exception unwinds through the faulting instruction to the caller's catch.
// Every other SIGFPE (a trap on a thread that is not armed, an integer
// division by zero, a signal sent by kill) goes to the handler that was in
// force before the translator was installed; when that was the default
// action, the process ends as it would have without the guard.
//
// Destroying the guard, on the normal path or while an exception passes,
// puts back the thread's armed flag and the armed unit's control and status
// as they were when the guard was armed (on x86-64 the whole of MXCSR: the
// exception flags raised inside the call are not carried out of it). Guards
// nest: an inner guard leaves the outer one armed.
//
// A host that installs a SIGFPE handler of its own after the first guarded
// call replaces the translator, and traps inside guarded calls would then
// reach the host's handler instead of becoming errors. Such a host must
// chain: keep the action that its sigaction call returned and call that
// handler, with the same three arguments, for every SIGFPE it does not
// handle itself, from a frame that a C++ exception may leave (not noexcept,
// built with exceptions). A handler installed before the first guarded call
// needs nothing: the translator passes it every signal it does not take.
//
// Nothing under a guard may do floating-point work in a destructor or a
// noexcept function: a trap there cannot unwind and ends the process.
#pragma once

#include <signal.h>

#include <atomic>
#include <cfenv>
#include <cstdint>

namespace fp_guard_detail
{

// Whether the translator is installed.
extern std::atomic<bool> g_installed;

// Whether this thread is inside a guarded call: only its traps become
// errors. Initial-exec: the flag is reached without a call (from the handler
// too) also when the module is loaded at run time (a byte of the static TLS
// reserve).
extern thread_local constinit bool t_armed __attribute__((tls_model("initial-exec")));

#if defined(__x86_64__)

// Every double operation of x86-64 code runs on the SSE unit, which keeps
// its exception flags in bits 0-5 of MXCSR and their masks (a set bit
// masks) in bits 7-12; the guard arms that unit alone and leaves the x87
// unit, which only long double work would use, as the caller set it. The C
// library's calls set both units and rewrite the whole x87 environment, and
// loading a changed x87 control word costs more than a guarded call may;
// these read and write MXCSR alone. A change of the exception masks in
// MXCSR is itself slow (the unit drains), and so is a read of it right
// after one: the guard reads MXCSR only when it is armed and writes the
// saved word back whole when it ends. Both are barriers to the compiler's
// memory accesses, so no load or store of the guarded work moves out of the
// guarded stretch (its trapping instructions cannot either: they may throw,
// and the guard's end is their cleanup).
constexpr uint32_t kMxcsrMaskShift = 7;
constexpr uint32_t kAllExceptions = FE_ALL_EXCEPT;

inline uint32_t Mxcsr()
{
    uint32_t mx;
    __asm__ __volatile__("stmxcsr %0" : "=m"(mx) : : "memory");
    return mx;
}

inline void SetMxcsr(uint32_t mx)
{
    __asm__ __volatile__("ldmxcsr %0" : : "m"(mx) : "memory");
}

// MXCSR `mx` with exactly `traps` (FE_* bits) enabled and their flags
// cleared, so that no stale flag of earlier work meets an enabled trap; the
// other flags, the rounding and the denormal bits stay.
constexpr uint32_t WithTraps(uint32_t mx, uint32_t traps)
{
    return ((mx | (kAllExceptions << kMxcsrMaskShift)) & ~(traps << kMxcsrMaskShift)) & ~traps;
}

#endif

} // namespace fp_guard_detail

class FloatExceptionGuard
{
public:
    // The traps enabled while a guard is armed.
    static constexpr int kTraps = FE_DIVBYZERO | FE_OVERFLOW;

    FloatExceptionGuard();
    ~FloatExceptionGuard();
    FloatExceptionGuard(const FloatExceptionGuard&) = delete;
    FloatExceptionGuard& operator=(const FloatExceptionGuard&) = delete;

    // Installs FloatSETranslator as the process's SIGFPE handler unless it
    // was installed before; the first guard does this itself. A host that
    // wants its own handler installed after the translator may call it
    // first, and then chains as described above.
    static void InstallTranslator();

private:
    // The control word of the unit the guard arms, when it was armed: MXCSR
    // on x86-64, elsewhere the enabled traps as fegetexcept gives them.
    uint32_t m_savedControlWord;
    // Whether the thread was already armed (by an outer guard) then.
    bool m_savedTranslator;
};

#if defined(__x86_64__)

// Arming and disarming are written here, where every guarded call sees
// them: a guarded call costs the unit's own mask switch and little else.
inline FloatExceptionGuard::FloatExceptionGuard()
{
    using namespace fp_guard_detail;
    if (!g_installed.load(std::memory_order_acquire)) [[unlikely]]
        InstallTranslator();
    m_savedTranslator = t_armed;
    t_armed = true;
    const uint32_t mx = Mxcsr();
    m_savedControlWord = mx;
    // A flag left raised by earlier work is cleared with the masks. An outer
    // guard has armed the unit already: nothing to change then.
    const uint32_t armed = WithTraps(mx, kTraps);
    if (armed != mx)
        SetMxcsr(armed);
}

inline FloatExceptionGuard::~FloatExceptionGuard()
{
    // The unit's whole state as it was: its masks, and its flags, those of
    // the caller's earlier work included; flags raised inside the call are
    // not carried out of it.
    fp_guard_detail::SetMxcsr(m_savedControlWord);
    fp_guard_detail::t_armed = m_savedTranslator;
}

#endif

// The SIGFPE handler the guards use. Throws tq4base::CQ9Error for a
// floating-point division by zero, overflow or underflow on a thread with an
// armed guard; passes every other signal to the previous handler.
void FloatSETranslator(int signal, siginfo_t* info, void* context);
