#include "dispatcher/FpGuard.h"

#include <atomic>
#include <mutex>

#include "base/Except.h"

namespace
{

// Whether the translator is installed, and the SIGFPE action in force
// before it. g_previous is written by the sigaction call that installs the
// translator, before the translator can run, and never again.
std::atomic<bool> g_installed{false};
std::mutex g_installLock;
struct sigaction g_previous;

// Whether this thread is inside a guarded call: only its traps become errors.
// Initial-exec: the flags are reached without a call (from the handler too)
// also when the module is loaded at run time (two bytes of the static TLS
// reserve).
thread_local constinit bool t_armed __attribute__((tls_model("initial-exec"))) = false;
// Whether a trap inside the thread's guarded call reset both units, so that
// the guards must put the x87 control word back too.
thread_local constinit bool t_unitsReset __attribute__((tls_model("initial-exec"))) = false;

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
// masks) in bits 7-12; the guard arms that unit alone. The x87 unit, which
// only long double work would use, keeps its masks in bits 0-5 of its
// control word: it is left as it is, and put back only when a trap's reset
// of the units changed it. The C library's calls set both units and
// rewrite the whole x87 environment, and loading a changed x87 control word
// costs more than a guarded call may; these read and write MXCSR alone. A
// change of the exception masks in MXCSR is itself slow (the unit drains),
// and so is a read of either unit's control word right after one: the guard
// reads MXCSR and the x87 control word only when it is armed, and writes the
// saved MXCSR back whole when it ends.
constexpr uint32_t kMxcsrMaskShift = 7;

inline uint16_t X87ControlWord()
{
    uint16_t cw;
    __asm__ __volatile__("fnstcw %0" : "=m"(cw));
    return cw;
}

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
    const uint32_t all = FE_ALL_EXCEPT;
    return ((mx | (all << kMxcsrMaskShift)) & ~(traps << kMxcsrMaskShift)) & ~traps;
}

// Puts back the x87 control word after a trap's reset, clearing first the
// flags of the traps it enables again.
void RestoreX87ControlWord(uint16_t cw)
{
    feclearexcept(~cw & FE_ALL_EXCEPT);
    __asm__ __volatile__("fldcw %0" : : "m"(cw));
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
    // The default state, as after a reset of the units: the rest of the
    // guarded call runs with every trap masked until the guard ends.
    t_unitsReset = true;
    feclearexcept(FE_ALL_EXCEPT);
    fedisableexcept(FE_ALL_EXCEPT);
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
    sigaction(SIGFPE, &act, &g_previous);
    g_installed.store(true, std::memory_order_release);
}

FloatExceptionGuard::FloatExceptionGuard()
{
    if (!g_installed.load(std::memory_order_acquire))
        InstallTranslator();
    m_savedTranslator = t_armed;
    t_armed = true;
#if defined(__x86_64__)
    m_savedX87ControlWord = X87ControlWord();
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
    if (t_unitsReset)
    {
        RestoreX87ControlWord(m_savedX87ControlWord);
        if (!m_savedTranslator)
            t_unitsReset = false;
    }
#else
    const int saved = static_cast<int>(m_savedControlWord) & FE_ALL_EXCEPT;
    fedisableexcept(FE_ALL_EXCEPT);
    feclearexcept(saved);
    feenableexcept(saved);
#endif
    t_armed = m_savedTranslator;
}
