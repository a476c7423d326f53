#include "dispatcher/FpGuard.h"

#include <mutex>

#include "base/Except.h"

namespace
{

// Guards armed in the process, and the SIGFPE action in force before the
// first of them; both change together under the lock.
std::mutex g_installLock;
unsigned g_installed = 0;
struct sigaction g_previous;

// Guards armed on this thread: only their traps become errors.
thread_local unsigned t_armed = 0;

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
// before the first guard. A default or ignored action gets its own effect:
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

} // namespace

void FloatSETranslator(int signal, siginfo_t* info, void* context)
{
    const char* text = nullptr;
    if (t_armed > 0 && info)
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
    // The default state, as after a reset of the unit: the rest of the
    // guarded call runs with every trap masked until the guard ends.
    feclearexcept(FE_ALL_EXCEPT);
    fedisableexcept(FE_ALL_EXCEPT);
    throw tq4base::CQ9Error(text, 0u);
}

FloatExceptionGuard::FloatExceptionGuard()
{
    {
        std::lock_guard<std::mutex> lock(g_installLock);
        const struct sigaction act = TranslatorAction();
        if (g_installed == 0)
        {
            sigaction(SIGFPE, &act, &m_savedTranslator);
            g_previous = m_savedTranslator;
        }
        else
            m_savedTranslator = act;
        ++g_installed;
    }
    ++t_armed;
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
    --t_armed;
    std::lock_guard<std::mutex> lock(g_installLock);
    if (--g_installed == 0)
        sigaction(SIGFPE, &g_previous, nullptr);
}
