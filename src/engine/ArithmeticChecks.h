#pragma once

// Floating-point fault flags around the engine's steps: a division by zero, an invalid
// operation or an overflow ends the run with an EngineFault.

#include <cfenv>
#include <string>

#include "engine/Faults.h"

namespace velmora {

// C++ does not stop on a floating-point fault, so the engine clears the exception
// flags before each step and tests them after it. These are the three that make a
// result meaningless; underflow and inexact results are ordinary.
inline constexpr int ArithmeticFaultFlags = FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW;

inline void ClearArithmeticFlags() noexcept
{
    std::feclearexcept(ArithmeticFaultFlags);
}
inline int RaisedArithmeticFlags() noexcept
{
#if defined(__x86_64__) && defined(__GNUC__)
    // What fetestexcept reads on x86-64 (the status of the x87 unit and of SSE), without the
    // call into libm: the march tests the flags a few times in every increment. Like the call,
    // the reading keeps its place among the stores around it.
    unsigned short x87;
    unsigned int sse;
    __asm__ volatile("fnstsw %0\n\tstmxcsr %1" : "=m"(x87), "=m"(sse) : : "memory");
    return static_cast<int>(x87 | sse) & ArithmeticFaultFlags;
#else
    return std::fetestexcept(ArithmeticFaultFlags);
#endif
}

// The same as ClearArithmeticFlags for the flags that count. Clearing them costs many
// times what testing them does, and in a sound run none is up, so the march clears
// them only when one is.
inline void ClearRaisedArithmeticFlags() noexcept
{
    if (RaisedArithmeticFlags() != 0) {
        ClearArithmeticFlags();
    }
}

// Puts the flags that count back as RaisedArithmeticFlags found them.
inline void RestoreArithmeticFlags(int flags) noexcept
{
    ClearArithmeticFlags();
    if (flags != 0) {
        std::feraiseexcept(flags);
    }
}

// Keeps the flags as they are across a call out of the engine (a listener that shows a
// dialog may run an event loop that touches them).
class PreservedArithmeticFlags
{
public:
    PreservedArithmeticFlags() noexcept { std::fegetexceptflag(&flags_, ArithmeticFaultFlags); }
    ~PreservedArithmeticFlags() { std::fesetexceptflag(&flags_, ArithmeticFaultFlags); }
    PreservedArithmeticFlags(const PreservedArithmeticFlags&) = delete;
    PreservedArithmeticFlags& operator=(const PreservedArithmeticFlags&) = delete;

private:
    std::fexcept_t flags_;
};

// "division by zero", "invalid operation", "overflow", joined with " and ".
std::string DescribeArithmeticFlags(int flags);

// A fault found inside one step of an increment, told in the web's own terms. The
// march catches it and throws an EngineFault that adds the zone and the position z.
class StepFault : public EngineFault
{
public:
    // detail: what happened; advice: what the engineer can try; node: the node of
    // the web where it happened, or -1 when no single node can be named.
    StepFault(std::string detail, std::string advice, int node = -1);

    const std::string& Detail() const noexcept { return detail_; }
    const std::string& Advice() const noexcept { return advice_; }
    int Node() const noexcept { return node_; }

private:
    std::string detail_;
    std::string advice_;
    int node_;
};

// Advice for the common fault: a hot zone with a long increment of z drives the
// solvent profile through zero.
std::string SmallerIncrementAdvice(double zIncrement, char decimalSeparator = '.');

// A number for a message, to 4 significant digits (or as many as asked), shortest general
// notation.
std::string MessageNumber(double value, char decimalSeparator = '.', int digits = 4);

// The same with a fixed number of decimals.
std::string MessageFixed(double value, int decimals, char decimalSeparator = '.');

}  // namespace velmora
