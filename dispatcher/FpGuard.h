// The floating-point guard of the dispatcher's calculations.
//
// While a FloatExceptionGuard lives, floating-point division by zero and
// overflow trap on the calling thread (every other floating-point exception
// stays masked), and a trap arrives as tq4base::CQ9Error with code 0 and the
// text "Float: Divide by zero.", "Float: Overflow." or "Float: Underflow.".
//
// How: the guard enables the two traps (feenableexcept) and installs
// FloatSETranslator as the SIGFPE handler (sigaction, SA_SIGINFO |
// SA_NODEFER). The handler puts the floating-point unit back into its
// default state (flags cleared, every trap masked), so the catch blocks run
// masked, and throws the error out of the signal frame: the code that can
// trap is built with -fnon-call-exceptions, so the exception unwinds through
// the faulting instruction to the caller's catch. Any other SIGFPE (an
// integer division by zero, a signal sent by kill, or a trap on a thread
// without a guard) goes to the handler that was installed before the first
// guard.
//
// Destroying the guard, on the normal path or while an exception passes,
// puts back the trap mask the thread had when the guard was armed. Guards
// nest: the first guard armed in the process installs the handler and the
// last one destroyed puts the previous handler back, so the handler and the
// mask after a guarded call are those before it.
//
// Nothing under a guard may do floating-point work in a destructor or a
// noexcept function: a trap there cannot unwind and ends the process.
#pragma once

#include <signal.h>

#include <cfenv>
#include <cstdint>

class FloatExceptionGuard
{
public:
    // The traps enabled while a guard is armed.
    static constexpr int kTraps = FE_DIVBYZERO | FE_OVERFLOW;

    FloatExceptionGuard();
    ~FloatExceptionGuard();
    FloatExceptionGuard(const FloatExceptionGuard&) = delete;
    FloatExceptionGuard& operator=(const FloatExceptionGuard&) = delete;

private:
    // The thread's enabled traps (fegetexcept) when the guard was armed.
    uint32_t m_savedControlWord;
    // The SIGFPE action in force when the guard was armed (this guard's
    // handler itself when an outer guard had installed it).
    struct sigaction m_savedTranslator;
};

// The SIGFPE handler the guard installs. Throws tq4base::CQ9Error for a
// floating-point division by zero, overflow or underflow on a thread with an
// armed guard; passes every other signal to the previous handler.
void FloatSETranslator(int signal, siginfo_t* info, void* context);
