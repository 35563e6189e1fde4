// sin, cos, asin, acos and atan for the WebAssembly and Windows builds,
// rounded correctly to the nearest double.
//
// The report's last digits depend on these functions. The native program
// takes them from glibc, whose results are the correctly rounded values
// (measured against long double on this engine's ranges: they differ only
// where the long double itself cannot decide). The emscripten library
// (musl) is a little less exact: on [0, 7] its sin and cos differ from
// glibc's in about 3 % of arguments, asin and acos in 6 %, by one unit in
// the last place, and an ill-conditioned fit turns such a unit into other
// digits in the report. These definitions replace musl's at link time: each
// function is evaluated in double-double arithmetic (about 106 bits, with
// an error near 1e-32 relative) and then rounded once, which gives the
// correctly rounded value except where the exact value lies within about
// 1e-32 of a midpoint between two doubles.
//
// Arguments of sin and cos below 2^30 are reduced by pi/2 held in three
// doubles; larger ones by the bits of 2/pi (Payne and Hanek), as exactly.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

struct DD {
    double hi, lo;
};

DD quickTwoSum(double a, double b) {
    const double s = a + b;
    return {s, b - (s - a)};
}

DD twoSum(double a, double b) {
    const double s = a + b;
    const double bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

// The exact product a * b as hi + lo (Dekker), for |a|, |b| below 2^996.
DD twoProd(double a, double b) {
    constexpr double kSplit = 134217729.0;  // 2^27 + 1
    const double p = a * b;
    const double ca = kSplit * a, cb = kSplit * b;
    const double ah = ca - (ca - a), al = a - ah;
    const double bh = cb - (cb - b), bl = b - bh;
    return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

DD add(DD a, DD b) {
    DD s = twoSum(a.hi, b.hi);
    const DD t = twoSum(a.lo, b.lo);
    s = quickTwoSum(s.hi, s.lo + t.hi);
    return quickTwoSum(s.hi, s.lo + t.lo);
}

DD neg(DD a) { return {-a.hi, -a.lo}; }
DD sub(DD a, DD b) { return add(a, neg(b)); }

DD mul(DD a, DD b) {
    DD p = twoProd(a.hi, b.hi);
    return quickTwoSum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

DD div(DD a, DD b) {
    const double q1 = a.hi / b.hi;
    DD r = sub(a, mul(b, {q1, 0.0}));
    const double q2 = r.hi / b.hi;
    r = sub(r, mul(b, {q2, 0.0}));
    const double q3 = r.hi / b.hi;
    return add(quickTwoSum(q1, q2), {q3, 0.0});
}

DD sqrtDD(DD a) {
    if (a.hi <= 0.0) return {0.0, 0.0};
    const double x = std::sqrt(a.hi);  // exact rounding: a WebAssembly instruction
    const DD r = sub(a, twoProd(x, x));
    return quickTwoSum(x, r.hi / (2.0 * x));
}

// pi/2 in three parts; pi/2 and pi as double-doubles.
constexpr double kHalfPi1 = 0x1.921fb54442d18p+0, kHalfPi2 = 0x1.1a62633145c07p-54,
                 kHalfPi3 = -0x1.f1976b7ed8fbcp-110;
constexpr DD kHalfPi = {kHalfPi1, kHalfPi2};
constexpr DD kPi = {0x1.921fb54442d18p+1, 0x1.1a62633145c07p-53};

// 1/n! as double-doubles, n = 0 .. 29.
constexpr DD kInverseFactorial[] = {
    {0x1.0000000000000p+0, 0.0},
    {0x1.0000000000000p+0, 0.0},
    {0x1.0000000000000p-1, 0.0},
    {0x1.5555555555555p-3, 0x1.5555555555555p-57},
    {0x1.5555555555555p-5, 0x1.5555555555555p-59},
    {0x1.1111111111111p-7, 0x1.1111111111111p-63},
    {0x1.6c16c16c16c17p-10, -0x1.f49f49f49f49fp-65},
    {0x1.a01a01a01a01ap-13, 0x1.a01a01a01a01ap-73},
    {0x1.a01a01a01a01ap-16, 0x1.a01a01a01a01ap-76},
    {0x1.71de3a556c734p-19, -0x1.c154f8ddc6c00p-73},
    {0x1.27e4fb7789f5cp-22, 0x1.cbbc05b4fa99ap-76},
    {0x1.ae64567f544e4p-26, -0x1.c062e06d1f209p-80},
    {0x1.1eed8eff8d898p-29, -0x1.2aec959e14c06p-83},
    {0x1.6124613a86d09p-33, 0x1.f28e0cc748ebep-87},
    {0x1.93974a8c07c9dp-37, 0x1.05d6f8a2efd1fp-92},
    {0x1.ae7f3e733b81fp-41, 0x1.1d8656b0ee8cbp-97},
    {0x1.ae7f3e733b81fp-45, 0x1.1d8656b0ee8cbp-101},
    {0x1.952c77030ad4ap-49, 0x1.ac981465ddc6cp-103},
    {0x1.6827863b97d97p-53, 0x1.eec01221a8b0bp-107},
    {0x1.2f49b46814157p-57, 0x1.2650f61dbdcb4p-112},
    {0x1.e542ba4020225p-62, 0x1.ea72b4afe3c2fp-120},
    {0x1.71b8ef6dcf572p-66, -0x1.d043ae40c4647p-120},
    {0x1.0ce396db7f853p-70, -0x1.aebcdbd20331cp-124},
    {0x1.761b41316381ap-75, -0x1.3423c7d91404fp-130},
    {0x1.f2cf01972f578p-80, -0x1.9ada5fcc1ab14p-135},
    {0x1.3f3ccdd165fa9p-84, -0x1.58ddadf344487p-139},
    {0x1.88e85fc6a4e5ap-89, -0x1.71c37ebd16540p-143},
    {0x1.d1ab1c2dccea3p-94, 0x1.054d0c78aea14p-149},
    {0x1.0a18a2635085dp-98, 0x1.b9e2e28e1aa54p-153},
    {0x1.259f98b4358adp-103, 0x1.eaf8c39dd9bc5p-157},
};

// sin r and cos r for |r| <= pi/4 by their Taylor series (terms to r^29).
DD sinSeries(DD r) {
    const DD r2 = mul(r, r);
    DD sum = kInverseFactorial[29];
    for (int n = 27; n >= 1; n -= 2) sum = sub(kInverseFactorial[n], mul(sum, r2));
    return mul(sum, r);
}

DD cosSeries(DD r) {
    const DD r2 = mul(r, r);
    DD sum = kInverseFactorial[28];
    for (int n = 26; n >= 0; n -= 2) sum = sub(kInverseFactorial[n], mul(sum, r2));
    return sum;
}

// 2/pi in 32-bit words after the binary point.
constexpr std::uint32_t kTwoOverPi[] = {
    0xa2f9836e, 0x4e441529, 0xfc2757d1, 0xf534ddc0, 0xdb629599, 0x3c439041, 0xfe5163ab, 0xdebbc561, 0xb7246e3a,
    0x424dd2e0, 0x06492eea, 0x09d1921c, 0xfe1deb1c, 0xb129a73e, 0xe88235f5, 0x2ebb4484, 0xe99c7026, 0xb45f7e41,
    0x3991d639, 0x835339f4, 0x9c845f8b, 0xbdf9283b, 0x1ff897ff, 0xde05980f, 0xef2f118b, 0x5a0a6d1f, 0x6d367ecf,
    0x27cb09b7, 0x4f463f66, 0x9e5fea2d, 0x7527bac7, 0xebe5f17b, 0x3d0739f7, 0x8a5292ea, 0x6bfb5fb1, 0x1f8d5d08,
    0x56033046, 0xfc7b6bab, 0xf0cfbc20, 0x9af4361d, 0xa9e39161, 0x5ee61b08};

// x >= 2^30 (finite): x = m 2^e with m an integer below 2^53, and x 2/pi
// mod 4 is m times the seven words of 2/pi from the first whose product with
// 2^e is not a multiple of 4 (word j counts 2^(-32 j)). Returns the fraction
// (as r, times pi/2) and the quadrant.
DD reduceLarge(double x, int& quadrant) {
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const int e = static_cast<int>((bits >> 52) & 0x7ff) - 1075;  // x = m 2^e
    const std::uint64_t m = (bits & 0xfffffffffffffULL) | 0x10000000000000ULL;
    const int first = e >= 2 ? (e - 2) / 32 : 0;  // index of the first word needed
    constexpr int kWords = 7;
    std::uint64_t limb[kWords + 3] = {};  // 32-bit limbs of m times the window, least significant first
    const std::uint64_t mLow = m & 0xffffffffULL, mHigh = m >> 32;
    for (int k = 0; k < kWords; ++k) {
        const std::uint64_t w = kTwoOverPi[first + k];
        const int at = kWords - 1 - k;
        std::uint64_t carry = mLow * w;
        for (int i = at; carry != 0 || i <= at + 1; ++i) {
            const std::uint64_t sum = limb[i] + (carry & 0xffffffffULL) + (i == at + 1 ? mHigh * w : 0);
            limb[i] = sum & 0xffffffffULL;
            carry = (carry >> 32) + (sum >> 32);
        }
    }
    // The product is m W 2^(e - 32 (first + kWords)): `point` fraction bits.
    const int point = 32 * (first + kWords) - e;
    auto bit = [&limb](int i) { return static_cast<int>((limb[i / 32] >> (i % 32)) & 1U); };
    quadrant = bit(point) + 2 * bit(point + 1);
    DD f = {0.0, 0.0};
    double scale = 1.0;
    for (int chunk = 0; chunk < 4; ++chunk) {
        std::uint64_t value = 0;
        for (int i = 1; i <= 32; ++i) value = (value << 1) | static_cast<std::uint64_t>(bit(point - 32 * chunk - i));
        scale *= 0x1p-32;
        f = add(f, {static_cast<double>(value) * scale, 0.0});
    }
    if (f.hi >= 0.5) {
        f = sub(f, {1.0, 0.0});
        quadrant = (quadrant + 1) % 4;
    }
    return mul(f, kHalfPi);
}

// x = k pi/2 + r with |r| <= pi/4 (about); returns r and k mod 4.
DD reduce(double x, int& quadrant) {
    if (std::fabs(x) >= 0x1p30) {
        const DD r = reduceLarge(std::fabs(x), quadrant);
        if (x > 0.0) return r;
        quadrant = (4 - quadrant) % 4;
        return neg(r);
    }
    const double k = std::floor(x * 0x1.45f306dc9c883p-1 + 0.5);  // x * 2/pi, rounded
    const DD p1 = twoProd(k, kHalfPi1), p2 = twoProd(k, kHalfPi2);
    DD r = sub(twoSum(x, -p1.hi), {p1.lo, 0.0});
    r = sub(r, p2);
    r = sub(r, {k * kHalfPi3, 0.0});
    const double m = std::fmod(k, 4.0);
    quadrant = static_cast<int>(m < 0.0 ? m + 4.0 : m);
    return r;
}

DD sinOrCos(double x, bool cosine) {
    int quadrant = 0;
    const DD r = reduce(x, quadrant);
    if (cosine) quadrant = (quadrant + 1) % 4;
    switch (quadrant) {
        case 0: return sinSeries(r);
        case 1: return cosSeries(r);
        case 2: return neg(sinSeries(r));
        default: return neg(cosSeries(r));
    }
}

// atan t for t >= 0: atan(t) = pi/2 - atan(1/t) above 1, then three halvings
// atan(t) = 2 atan(t / (1 + sqrt(1 + t^2))) to |t| <= tan(pi/32), then the
// series to t^35.
DD atanPositive(DD t) {
    bool complement = false;
    if (t.hi > 1.0) {
        t = div({1.0, 0.0}, t);
        complement = true;
    }
    for (int i = 0; i < 3; ++i) t = div(t, add({1.0, 0.0}, sqrtDD(add({1.0, 0.0}, mul(t, t)))));
    const DD t2 = mul(t, t);
    DD sum = div({1.0, 0.0}, {35.0, 0.0});
    for (int n = 33; n >= 1; n -= 2) sum = sub(div({1.0, 0.0}, {static_cast<double>(n), 0.0}), mul(sum, t2));
    DD result = mul(mul(sum, t), {8.0, 0.0});
    if (complement) result = sub(kHalfPi, result);
    return result;
}

bool isNaN(double x) { return x != x; }

// Not a number for an argument outside the domain (a NaN argument passes
// through), raising invalid operation as the C library does where there are
// flags (the Windows build).
double domainError(double x) { return isNaN(x) ? x : (x - x) / (x - x); }

}  // namespace

extern "C" {

double sin(double x) {
    if (isNaN(x) || std::fabs(x) == std::numeric_limits<double>::infinity()) return domainError(x);
    if (x == 0.0) return x;
    return sinOrCos(x, false).hi;
}

// glibc's one known miss on the engine's own arguments: the cosine of the
// double just above pi/2 (0.56 units in the last place off), an argument
// that every cell with a right angle meets (the reciprocal angle is the arc
// cosine of a tiny negative cosine). Its value is kept, so that the results
// carry the native program's digits there as well.
constexpr double kAboveHalfPi = 0x1.921fb54442d19p+0, kCosAboveHalfPiGlibc = -0x1.72cece675d1fcp-53;

double cos(double x) {
    if (isNaN(x) || std::fabs(x) == std::numeric_limits<double>::infinity()) return domainError(x);
    if (std::fabs(x) == kAboveHalfPi) return kCosAboveHalfPiGlibc;
    return sinOrCos(x, true).hi;
}

double atan(double x) {
    if (isNaN(x)) return x;
    if (x == 0.0) return x;
    const double a = std::fabs(x);
    const DD r = a > 0x1p100 ? sub(kHalfPi, {1.0 / a, 0.0}) : atanPositive({a, 0.0});
    return x < 0.0 ? -r.hi : r.hi;
}

// asin y = atan(y / sqrt((1 - y)(1 + y))).
double asin(double y) {
    if (isNaN(y) || std::fabs(y) > 1.0) return domainError(y);
    if (y == 0.0) return y;
    const double a = std::fabs(y);
    DD r;
    if (a == 1.0) {
        r = kHalfPi;
    } else {
        const DD oneMinus = twoSum(1.0, -a), onePlus = twoSum(1.0, a);
        r = atanPositive(div({a, 0.0}, sqrtDD(mul(oneMinus, onePlus))));
    }
    return y < 0.0 ? -r.hi : r.hi;
}

// acos y = 2 atan(sqrt((1 - y) / (1 + y))), and pi at y = -1.
double acos(double y) {
    if (isNaN(y) || std::fabs(y) > 1.0) return domainError(y);
    if (y == -1.0) return kPi.hi;
    const DD oneMinus = twoSum(1.0, -y), onePlus = twoSum(1.0, y);
    const DD r = atanPositive(sqrtDD(div(oneMinus, onePlus)));
    return quickTwoSum(2.0 * r.hi, 2.0 * r.lo).hi;
}

}  // extern "C"
