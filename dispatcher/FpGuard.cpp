#include "dispatcher/FpGuard.h"

#include <ucontext.h>

#include <atomic>
#include <mutex>

#include "base/Except.h"

namespace
{

// Whether the translator is installed, and the SIGFPE action in force
// before it. g_previous is read before the translator is installed, so that
// a signal the translator passes on finds it, and written only then.
std::atomic<bool> g_installed{false};
std::mutex g_installLock;
struct sigaction g_previous;

// Whether this thread is inside a guarded call: only its traps become errors.
// Initial-exec: the flag is reached without a call (from the handler too)
// also when the module is loaded at run time (a byte of the static TLS
// reserve).
thread_local constinit bool t_armed __attribute__((tls_model("initial-exec"))) = false;

struct sigaction TranslatorAction()
{
    struct sigaction act = {};
    act.sa_sigaction = FloatSETranslator;
    act.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&act.sa_mask);
    return act;
}

bool IsTranslator(const struct sigaction& act)
{
    return (act.sa_flags & SA_SIGINFO) && act.sa_sigaction == FloatSETranslator;
}

// Hands a signal the guard does not take to the handler that was there
// before the translator. A default or ignored action gets its own effect:
// the default action is put back, and a fault then meets it when the
// faulting instruction runs again, while a sent signal is raised again.
void PassOn(int signal, siginfo_t* info, void* context)
{
    const struct sigaction& prev = g_previous;
    const bool sent = info && info->si_code <= 0;
    if ((prev.sa_flags & SA_SIGINFO) && prev.sa_sigaction && !IsTranslator(prev))
    {
        prev.sa_sigaction(signal, info, context);
        return;
    }
    if (!(prev.sa_flags & SA_SIGINFO) && prev.sa_handler != SIG_DFL && prev.sa_handler != SIG_IGN)
    {
        prev.sa_handler(signal);
        return;
    }
    if (!(prev.sa_flags & SA_SIGINFO) && prev.sa_handler == SIG_IGN && sent)
        return;
    struct sigaction dfl = {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(signal, &dfl, nullptr);
    if (sent)
        raise(signal);
}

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
// saved word back whole when it ends.
constexpr uint32_t kMxcsrMaskShift = 7;
constexpr uint32_t kAllExceptions = FE_ALL_EXCEPT;

inline uint32_t Mxcsr()
{
    uint32_t mx;
    __asm__ __volatile__("stmxcsr %0" : "=m"(mx));
    return mx;
}

inline void SetMxcsr(uint32_t mx)
{
    __asm__ __volatile__("ldmxcsr %0" : : "m"(mx));
}

// MXCSR `mx` with exactly `traps` (FE_* bits) enabled and their flags
// cleared, so that no stale flag of earlier work meets an enabled trap; the
// other flags, the rounding and the denormal bits stay.
constexpr uint32_t WithTraps(uint32_t mx, uint32_t traps)
{
    return ((mx | (kAllExceptions << kMxcsrMaskShift)) & ~(traps << kMxcsrMaskShift)) & ~traps;
}

// The units as the translator leaves them to the rest of a guarded call
// after a trap. The kernel ran the handler with both units in their initial
// state, and the handler leaves by an exception, not through the signal
// return that would load the interrupted state again: the x87 unit, which
// the guard does not arm, gets back the control word it had when the trap
// came (its flags stay cleared); the armed unit its rounding and denormal
// bits, with every flag cleared and every trap masked, the state of a reset,
// until the guard puts back the word it saved.
void ResetUnitsAfterTrap(void* context)
{
    const ucontext_t* uc = static_cast<const ucontext_t*>(context);
    if (!uc || !uc->uc_mcontext.fpregs)
        return;
    const uint16_t cw = uc->uc_mcontext.fpregs->cwd;
    __asm__ __volatile__("fnclex\n\tfldcw %0" : : "m"(cw));
    SetMxcsr(WithTraps(uc->uc_mcontext.fpregs->mxcsr, 0) & ~kAllExceptions);
}

#else

void ResetUnitsAfterTrap(void*)
{
    feclearexcept(FE_ALL_EXCEPT);
    fedisableexcept(FE_ALL_EXCEPT);
}

#endif

} // namespace

void FloatSETranslator(int signal, siginfo_t* info, void* context)
{
    const char* text = nullptr;
    if (t_armed && info)
    {
        switch (info->si_code)
        {
        case FPE_FLTDIV:
            text = "Float: Divide by zero.";
            break;
        case FPE_FLTOVF:
            text = "Float: Overflow.";
            break;
        case FPE_FLTUND:
            text = "Float: Underflow.";
            break;
        default:
            break;
        }
    }
    if (!text)
    {
        PassOn(signal, info, context);
        return;
    }
    // The rest of the guarded call runs with every trap of the armed unit
    // masked until the guard ends.
    ResetUnitsAfterTrap(context);
    throw tq4base::CQ9Error(text, 0u);
}

void FloatExceptionGuard::InstallTranslator()
{
    if (g_installed.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> lock(g_installLock);
    if (g_installed.load(std::memory_order_relaxed))
        return;
    const struct sigaction act = TranslatorAction();
    sigaction(SIGFPE, nullptr, &g_previous);
    struct sigaction replaced = {};
    sigaction(SIGFPE, &act, &replaced);
    // Another thread may have changed the action between the two calls.
    if (replaced.sa_sigaction != g_previous.sa_sigaction || replaced.sa_flags != g_previous.sa_flags)
        g_previous = replaced;
    g_installed.store(true, std::memory_order_release);
}

FloatExceptionGuard::FloatExceptionGuard()
{
    if (!g_installed.load(std::memory_order_acquire))
        InstallTranslator();
    m_savedTranslator = t_armed;
    t_armed = true;
#if defined(__x86_64__)
    const uint32_t mx = Mxcsr();
    m_savedControlWord = mx;
    // A flag left raised by earlier work is cleared with the masks.
    const uint32_t armed = WithTraps(mx, kTraps);
    if (armed != mx)
        SetMxcsr(armed);
#else
    m_savedControlWord = static_cast<uint32_t>(fegetexcept());
    // A flag left raised by earlier work must not trap at the first
    // instruction once its trap is enabled.
    feclearexcept(kTraps);
    fedisableexcept(FE_ALL_EXCEPT & ~kTraps);
    feenableexcept(kTraps);
#endif
}

FloatExceptionGuard::~FloatExceptionGuard()
{
#if defined(__x86_64__)
    // The unit's whole state as it was: its masks, and its flags, those of
    // the caller's earlier work included; flags raised inside the call are
    // not carried out of it.
    SetMxcsr(m_savedControlWord);
#else
    const int saved = static_cast<int>(m_savedControlWord) & FE_ALL_EXCEPT;
    fedisableexcept(FE_ALL_EXCEPT);
    feclearexcept(saved);
    feenableexcept(saved);
#endif
    t_armed = m_savedTranslator;
}
