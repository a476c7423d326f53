#include "dispatcher/FpGuard.h"

#include <ucontext.h>

#include <atomic>
#include <mutex>

#include "base/Except.h"

namespace fp_guard_detail
{
std::atomic<bool> g_installed{false};
thread_local constinit bool t_armed __attribute__((tls_model("initial-exec"))) = false;
} // namespace fp_guard_detail

namespace
{

using fp_guard_detail::g_installed;
using fp_guard_detail::t_armed;

// The SIGFPE action in force before the translator. It is read before the
// translator is installed, so that a signal the translator passes on finds
// it, and written only then.
std::mutex g_installLock;
struct sigaction g_previous;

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

using fp_guard_detail::kAllExceptions;
using fp_guard_detail::SetMxcsr;
using fp_guard_detail::WithTraps;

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

#if !defined(__x86_64__)

FloatExceptionGuard::FloatExceptionGuard()
{
    if (!g_installed.load(std::memory_order_acquire))
        InstallTranslator();
    m_savedTranslator = t_armed;
    t_armed = true;
    m_savedControlWord = static_cast<uint32_t>(fegetexcept());
    // A flag left raised by earlier work must not trap at the first
    // instruction once its trap is enabled.
    feclearexcept(kTraps);
    fedisableexcept(FE_ALL_EXCEPT & ~kTraps);
    feenableexcept(kTraps);
}

FloatExceptionGuard::~FloatExceptionGuard()
{
    const int saved = static_cast<int>(m_savedControlWord) & FE_ALL_EXCEPT;
    fedisableexcept(FE_ALL_EXCEPT);
    feclearexcept(saved);
    feenableexcept(saved);
    t_armed = m_savedTranslator;
}

#endif
