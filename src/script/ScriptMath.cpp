/*
 * Supplies the math functions that scripts call and registers them with an interpreter. Each
 * native works on the call's variable c: it finds its arguments there by name and stores its
 * result in the return variable. abs, round, min, max, range and sign have an integer path that
 * keeps integers integers; the others return doubles. Domain errors raise nothing here and pass on
 * as whatever the C++ library returns, such as NaN.
 */
#include "script/ScriptMath.h"

#include "script/ScriptNumbers.h"
#include "script/TinyJS.h"

#include <cmath>
#include <cstdint>

namespace {

CScriptVar* Arg(CScriptVar* c, const char* name)
{
    return c->getParameter(name);
}

double DoubleArg(CScriptVar* c, const char* name)
{
    return c->getParameter(name)->getDouble();
}

void Return(CScriptVar* c, double value)
{
    c->getReturnVar()->setDouble(value);
}

// An argument that is neither integer nor double leaves the return variable untouched; scMathRound
// and scMathSign do the same.
void scMathAbs(CScriptVar* c, void*)
{
    CScriptVar* a = Arg(c, "a");
    if (a->isInt()) {
        // -2147483648 stays itself, as the processor's negation gives it.
        const int32_t v = a->getInt();
        // Negating as unsigned avoids signed overflow, which C++ leaves undefined; for v = -5 the
        // subtraction wraps to 5.
        c->getReturnVar()->setInt(v >= 0 ? v : static_cast<int32_t>(0u - static_cast<uint32_t>(v)));
    } else if (a->isDouble()) {
        const double v = a->getDouble();
        Return(c, v >= 0 ? v : -v);
    }
}

void scMathRound(CScriptVar* c, void*)
{
    CScriptVar* a = Arg(c, "a");
    if (a->isInt()) {
        const double v = a->getInt();
        // A double holds any 32-bit integer plus or minus a half exactly, so the addition cannot
        // overflow at either end of the range.
        c->getReturnVar()->setInt(ScriptDoubleToInt(v <= 0 ? v - 0.5 : v + 0.5));
    } else if (a->isDouble()) {
        // Half away from zero, through a 32-bit integer: out of range and NaN give -2147483648.
        const double v = a->getDouble();
        // The half follows the sign, so 2.5 goes in as 3.0 and -2.5 as -3.0. The rounded value is
        // still stored as a double.
        Return(c, ScriptDoubleToInt(v > 0 ? v + 0.5 : v - 0.5));
    }
}

void scMathMin(CScriptVar* c, void*)
{
    CScriptVar* a = Arg(c, "a");
    CScriptVar* b = Arg(c, "b");
    // Both must be integers for an integer result; otherwise both are compared as doubles. On a
    // tie, or with NaN on either side, b < a is false and a is returned.
    if (a->isInt() && b->isInt())
        c->getReturnVar()->setInt(b->getInt() < a->getInt() ? b->getInt() : a->getInt());
    else
        Return(c, b->getDouble() < a->getDouble() ? b->getDouble() : a->getDouble());
}

void scMathMax(CScriptVar* c, void*)
{
    CScriptVar* a = Arg(c, "a");
    CScriptVar* b = Arg(c, "b");
    // Here a false b < a gives b, so with NaN on either side the second argument comes back.
    if (a->isInt() && b->isInt())
        c->getReturnVar()->setInt(b->getInt() < a->getInt() ? a->getInt() : b->getInt());
    else
        Return(c, b->getDouble() < a->getDouble() ? a->getDouble() : b->getDouble());
}

void scMathRange(CScriptVar* c, void*)
{
    CScriptVar* x = Arg(c, "x");
    CScriptVar* a = Arg(c, "a");
    CScriptVar* b = Arg(c, "b");
    // The type of x alone decides how the bounds are read. The lower bound is tested first: for x,
    // a, b of 5, 0, 3 the result is 3, and with crossed bounds 1, 5, 3 it is 5.
    if (x->isInt()) {
        const int32_t xv = x->getInt();
        const int32_t av = a->getInt();
        const int32_t bv = b->getInt();
        c->getReturnVar()->setInt(xv < av ? av : (bv < xv ? bv : xv));
    } else {
        const double xv = x->getDouble();
        const double av = a->getDouble();
        const double bv = b->getDouble();
        Return(c, av > xv ? av : (bv < xv ? bv : xv));
    }
}

void scMathSign(CScriptVar* c, void*)
{
    CScriptVar* a = Arg(c, "a");
    if (a->isInt()) {
        const int32_t v = a->getInt();
        c->getReturnVar()->setInt(v > 0 ? 1 : (v < 0 ? -1 : 0));
    } else if (a->isDouble()) {
        const double v = a->getDouble();
        // NaN is neither above nor below zero and gives 0.0.
        Return(c, v > 0 ? 1.0 : (v < 0 ? -1.0 : 0.0));
    }
}

void scMathPI(CScriptVar* c, void*)
{
    Return(c, 3.141592653589793);
}

void scMathE(CScriptVar* c, void*)
{
    Return(c, std::exp(1.0));
}

void scMathToDegrees(CScriptVar* c, void*)
{
    // The factor is 180 / pi; scMathToRadians uses its inverse.
    Return(c, DoubleArg(c, "a") * 57.29577951308232);
}

void scMathToRadians(CScriptVar* c, void*)
{
    Return(c, DoubleArg(c, "a") * 0.017453292519943295);
}

void scMathPow(CScriptVar* c, void*)
{
    Return(c, std::pow(DoubleArg(c, "a"), DoubleArg(c, "b")));
}

void scMathSqr(CScriptVar* c, void*)
{
    const double a = DoubleArg(c, "a");
    Return(c, a * a);
}

// The argument is narrowed before the call, so std::sqrt uses its float overload and the root
// itself is computed in single precision, then widened.
void scMathSqrt(CScriptVar* c, void*)
{
    // Single precision on purpose: Math.sqrt(2) is 1.4142135381698608 in stored effects.
    Return(c, static_cast<double>(std::sqrt(ScriptNarrowToFloat(DoubleArg(c, "a")))));
}

// The one-argument functions of the math library, each applied to "a" read as a double.
template <double (*Function)(double)>
void scMathUnary(CScriptVar* c, void*)
{
    Return(c, Function(DoubleArg(c, "a")));
}

// These wrappers fix the double overload of each library function, as scMathUnary takes a plain
// double(double) as its template argument. Angles are in radians.
double Sin(double a) { return std::sin(a); }
double ASin(double a) { return std::asin(a); }
double Cos(double a) { return std::cos(a); }
double ACos(double a) { return std::acos(a); }
double Tan(double a) { return std::tan(a); }
double ATan(double a) { return std::atan(a); }
double Sinh(double a) { return std::sinh(a); }
double ASinh(double a) { return std::asinh(a); }
double Cosh(double a) { return std::cosh(a); }
double ACosh(double a) { return std::acosh(a); }
double Tanh(double a) { return std::tanh(a); }
double ATanh(double a) { return std::atanh(a); }
double Log(double a) { return std::log(a); }
double Log10(double a) { return std::log10(a); }
double Exp(double a) { return std::exp(a); }

} // namespace

void registerMathFunctions(CTinyJS* tinyJS)
{
    // The parameter names in each signature must match the names its native looks up: scMathUnary
    // reads "a", so its functions all have to declare "a".
    tinyJS->addNative("function Math.abs(a)", scMathAbs, nullptr);
    tinyJS->addNative("function Math.round(a)", scMathRound, nullptr);
    tinyJS->addNative("function Math.min(a,b)", scMathMin, nullptr);
    tinyJS->addNative("function Math.max(a,b)", scMathMax, nullptr);
    tinyJS->addNative("function Math.range(x,a,b)", scMathRange, nullptr);
    tinyJS->addNative("function Math.sign(a)", scMathSign, nullptr);
    // PI and E are registered as functions, so scripts write Math.PI() with the brackets.
    tinyJS->addNative("function Math.PI()", scMathPI, nullptr);
    tinyJS->addNative("function Math.toDegrees(a)", scMathToDegrees, nullptr);
    tinyJS->addNative("function Math.toRadians(a)", scMathToRadians, nullptr);
    // sin and cos are registered without the Math prefix, unlike the rest, so scripts call them as
    // plain sin(a) and cos(a).
    tinyJS->addNative("function sin(a)", scMathUnary<Sin>, nullptr);
    tinyJS->addNative("function Math.asin(a)", scMathUnary<ASin>, nullptr);
    tinyJS->addNative("function cos(a)", scMathUnary<Cos>, nullptr);
    tinyJS->addNative("function Math.acos(a)", scMathUnary<ACos>, nullptr);
    tinyJS->addNative("function Math.tan(a)", scMathUnary<Tan>, nullptr);
    tinyJS->addNative("function Math.atan(a)", scMathUnary<ATan>, nullptr);
    tinyJS->addNative("function Math.sinh(a)", scMathUnary<Sinh>, nullptr);
    tinyJS->addNative("function Math.asinh(a)", scMathUnary<ASinh>, nullptr);
    tinyJS->addNative("function Math.cosh(a)", scMathUnary<Cosh>, nullptr);
    tinyJS->addNative("function Math.acosh(a)", scMathUnary<ACosh>, nullptr);
    tinyJS->addNative("function Math.tanh(a)", scMathUnary<Tanh>, nullptr);
    tinyJS->addNative("function Math.atanh(a)", scMathUnary<ATanh>, nullptr);
    tinyJS->addNative("function Math.E()", scMathE, nullptr);
    tinyJS->addNative("function Math.log(a)", scMathUnary<Log>, nullptr);
    tinyJS->addNative("function Math.log10(a)", scMathUnary<Log10>, nullptr);
    tinyJS->addNative("function Math.exp(a)", scMathUnary<Exp>, nullptr);
    tinyJS->addNative("function Math.pow(a,b)", scMathPow, nullptr);
    tinyJS->addNative("function Math.sqr(a)", scMathSqr, nullptr);
    tinyJS->addNative("function Math.sqrt(a)", scMathSqrt, nullptr);
}
