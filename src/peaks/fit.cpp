// The least-squares fit of one group of peaks: Eigen's Levenberg-Marquardt
// (unsupported/Eigen/NonLinearOptimization, a port of MINPACK's lmder) on
// the weighted residuals (y_i - m_i)/sigma_i, sigma_i^2 = max(variance_i, 1),
// with the analytic Jacobian. Eigen is header-only and compiles with
// emscripten as it does natively, so the browser gets this same fit.
//
// Parameters: b0, b1 (the background b0 + b1 (x - centre)), t (the shared
// Lorentzian fraction eta = (1 + sin t)/2, which keeps it inside 0-1), then
// for each peak its Kalpha1 position, height and s, its FWHM
// w = wMin + (wMax - wMin)(1 + sin s)/2 kept between a tenth and ten times
// the pattern's typical width (a peak that runs to either bound is a spike
// of one point or a hump of the background, not a peak). The model of a peak
// is H [pV(x; x1, w, eta) + R pV(x; x2(x1), w, eta)] with x2 the Kalpha2
// position and R the intensity ratio (no second term for single peaks).
#include <Eigen/Dense>
#include <unsupported/Eigen/NonLinearOptimization>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "steps.hpp"

namespace cohencell::peaks {

namespace {

constexpr double kLn2 = 0.693147180559945309417;
// The FWHM a peak may take, in units of the pattern's typical width.
constexpr double kWidthBounds[2] = {0.1, 10.0};

// The shape and its derivatives by x0 (position), w and eta.
struct ShapeValue {
    double f, dx0, dw, deta;
};

ShapeValue shape(double x, double x0, double w, double eta) {
    const double u = 2.0 * (x - x0) / w;
    const double u2 = u * u;
    const double lorentz = 1.0 / (1.0 + u2);
    // exp underflows to 0 beyond 708 (and takes its slow path there).
    const double gauss = kLn2 * u2 < 700.0 ? std::exp(-kLn2 * u2) : 0.0;
    const double dfdu = eta * (-2.0 * u * lorentz * lorentz) + (1.0 - eta) * (-2.0 * kLn2 * u * gauss);
    return {eta * lorentz + (1.0 - eta) * gauss, dfdu * (-2.0 / w), dfdu * (-u / w), lorentz - gauss};
}

// d x2 / d x1 for the Kalpha2 position: r cos(theta1) / cos(theta2).
double alpha2Slope(double x1, double x2, const PeakSettings& r) {
    return r.kAlpha2 / r.kAlpha1 * std::cos(x1 * std::numbers::pi / 360.0) / std::cos(x2 * std::numbers::pi / 360.0);
}

struct GroupModel {
    typedef double Scalar;
    enum { InputsAtCompileTime = Eigen::Dynamic, ValuesAtCompileTime = Eigen::Dynamic };
    typedef Eigen::VectorXd InputType;
    typedef Eigen::VectorXd ValueType;
    typedef Eigen::MatrixXd JacobianType;

    const double* x;
    const double* y;
    std::vector<double> sigma;  // per point of the window
    int points = 0, peaks = 0;
    double centre = 0.0;
    double wMin = 0.0, wMax = 0.0;  // degrees
    PeakSettings radiation;

    double widthOf(double s) const { return wMin + (wMax - wMin) * 0.5 * (1.0 + std::sin(s)); }
    double widthSlope(double s) const { return (wMax - wMin) * 0.5 * std::cos(s); }

    int inputs() const { return 3 + 3 * peaks; }
    int values() const { return points; }

    // What the points share for one parameter vector: the angles, widths
    // and their slopes, worked out once.
    struct PeakTerms {
        double x1, height, w, dwds, x2, slope;  // x2 NaN: no Kalpha2 component
    };
    struct Terms {
        double eta, detaDt;
        std::vector<PeakTerms> peaks;
    };
    Terms termsOf(const Eigen::VectorXd& p) const {
        Terms t{0.5 * (1.0 + std::sin(p[2])), 0.5 * std::cos(p[2]), {}};
        for (int k = 0; k < peaks; ++k) {
            PeakTerms pk;
            pk.x1 = p[3 + 3 * k];
            pk.height = p[4 + 3 * k];
            pk.w = widthOf(p[5 + 3 * k]);
            pk.dwds = widthSlope(p[5 + 3 * k]);
            pk.x2 = kAlpha2Position(pk.x1, radiation);
            pk.slope = std::isnan(pk.x2) ? 0.0 : alpha2Slope(pk.x1, pk.x2, radiation);
            t.peaks.push_back(pk);
        }
        return t;
    }

    // The model and, when `jac` is given, its derivatives at point i.
    double model(const Eigen::VectorXd& p, const Terms& t, int i, double* jac) const {
        const double xi = x[i];
        double m = p[0] + p[1] * (xi - centre);
        if (jac) {
            jac[0] = 1.0;
            jac[1] = xi - centre;
            jac[2] = 0.0;
        }
        for (int k = 0; k < peaks; ++k) {
            const PeakTerms& pk = t.peaks[static_cast<std::size_t>(k)];
            const ShapeValue s1 = shape(xi, pk.x1, pk.w, t.eta);
            double f = s1.f, dx = s1.dx0, dw = s1.dw, deta = s1.deta;
            if (!std::isnan(pk.x2)) {
                const ShapeValue s2 = shape(xi, pk.x2, pk.w, t.eta);
                const double r = radiation.ratio;
                f += r * s2.f;
                dx += r * s2.dx0 * pk.slope;
                dw += r * s2.dw;
                deta += r * s2.deta;
            }
            m += pk.height * f;
            if (jac) {
                jac[2] += pk.height * deta * t.detaDt;
                jac[3 + 3 * k] = pk.height * dx;
                jac[4 + 3 * k] = f;
                jac[5 + 3 * k] = pk.height * dw * pk.dwds;
            }
        }
        return m;
    }

    int operator()(const Eigen::VectorXd& p, Eigen::VectorXd& residual) const {
        const Terms t = termsOf(p);
        for (int i = 0; i < points; ++i) residual[i] = (y[i] - model(p, t, i, nullptr)) / sigma[static_cast<std::size_t>(i)];
        return 0;
    }
    int df(const Eigen::VectorXd& p, Eigen::MatrixXd& jacobian) const {
        const Terms t = termsOf(p);
        std::vector<double> row(static_cast<std::size_t>(inputs()));
        for (int i = 0; i < points; ++i) {
            model(p, t, i, row.data());
            for (int j = 0; j < inputs(); ++j) jacobian(i, j) = -row[static_cast<std::size_t>(j)] / sigma[static_cast<std::size_t>(i)];
        }
        return 0;
    }
};

}  // namespace

double pseudoVoigt(double x, double x0, double w, double eta) { return shape(x, x0, w, eta).f; }

double pseudoVoigtArea(double w, double eta) {
    return w * (eta * std::numbers::pi / 2.0 + (1.0 - eta) * std::sqrt(std::numbers::pi / kLn2) / 2.0);
}

GroupFit fitGroup(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& variance,
                  int first, int last, const std::vector<PeakStart>& starts, double backgroundFirst,
                  double backgroundLast, double typicalWidth, const PeakSettings& radiation) {
    GroupModel model;
    model.x = x.data() + first;
    model.y = y.data() + first;
    model.points = last - first + 1;
    model.peaks = static_cast<int>(starts.size());
    model.centre = 0.5 * (x[static_cast<std::size_t>(first)] + x[static_cast<std::size_t>(last)]);
    model.radiation = radiation;
    model.wMin = kWidthBounds[0] * typicalWidth;
    model.wMax = kWidthBounds[1] * typicalWidth;
    for (int i = first; i <= last; ++i) model.sigma.push_back(std::sqrt(std::max(variance[static_cast<std::size_t>(i)], 1.0)));

    Eigen::VectorXd p(model.inputs());
    const double span = x[static_cast<std::size_t>(last)] - x[static_cast<std::size_t>(first)];
    p[0] = 0.5 * (backgroundFirst + backgroundLast);
    p[1] = span > 0.0 ? (backgroundLast - backgroundFirst) / span : 0.0;
    double eta0 = 0.0;
    for (const PeakStart& st : starts) eta0 += st.eta / static_cast<double>(starts.size());
    p[2] = std::asin(std::clamp(2.0 * eta0 - 1.0, -0.98, 0.98));
    for (int k = 0; k < model.peaks; ++k) {
        p[3 + 3 * k] = starts[static_cast<std::size_t>(k)].twoTheta;
        p[4 + 3 * k] = starts[static_cast<std::size_t>(k)].height;
        const double w0 = std::clamp(starts[static_cast<std::size_t>(k)].fwhm, 1.01 * model.wMin, 0.99 * model.wMax);
        p[5 + 3 * k] = std::asin(2.0 * (w0 - model.wMin) / (model.wMax - model.wMin) - 1.0);
    }

    GroupFit out;
    out.centre = model.centre;
    const int freedom = model.points - model.inputs();
    if (freedom < 1) return out;  // too few points: not converged
    Eigen::LevenbergMarquardt<GroupModel> lm(model);
    lm.parameters.maxfev = 30 * (model.inputs() + 1);
    lm.parameters.xtol = 1e-10;
    lm.parameters.ftol = 1e-12;
    const Eigen::LevenbergMarquardtSpace::Status status = lm.minimize(p);
    using S = Eigen::LevenbergMarquardtSpace::Status;
    out.converged = status == S::RelativeReductionTooSmall || status == S::RelativeErrorTooSmall ||
                    status == S::RelativeErrorAndReductionTooSmall || status == S::CosinusTooSmall ||
                    status == S::FtolTooSmall || status == S::XtolTooSmall || status == S::GtolTooSmall;
    out.iterations = static_cast<int>(lm.iter);

    Eigen::VectorXd residual(model.points);
    model(p, residual);
    out.reducedChiSquare = residual.squaredNorm() / freedom;
    Eigen::MatrixXd jacobian(model.points, model.inputs());
    model.df(p, jacobian);
    // Covariance (J^T J)^-1 s^2, computed on the matrix scaled to a unit
    // diagonal (the parameters' scales differ by many orders of magnitude);
    // a parameter that the data cannot fix (eta or a width at a bound)
    // gives a singular matrix, whose pseudo-inverse leaves the others their
    // esds.
    const Eigen::MatrixXd normal = jacobian.transpose() * jacobian;
    Eigen::VectorXd scale = normal.diagonal().cwiseSqrt();
    for (Eigen::Index j = 0; j < scale.size(); ++j)
        if (!(scale[j] > 0.0)) scale[j] = 1.0;
    const Eigen::MatrixXd scaled = scale.asDiagonal().inverse() * normal * scale.asDiagonal().inverse();
    const Eigen::MatrixXd covariance = scale.asDiagonal().inverse() *
                                       Eigen::CompleteOrthogonalDecomposition<Eigen::MatrixXd>(scaled).pseudoInverse() *
                                       scale.asDiagonal().inverse() * out.reducedChiSquare;

    out.background0 = p[0];
    out.background1 = p[1];
    const double eta = 0.5 * (1.0 + std::sin(p[2]));
    const double detaDt = 0.5 * std::cos(p[2]);
    for (int k = 0; k < model.peaks; ++k) {
        const int ix = 3 + 3 * k, ih = ix + 1, iw = ix + 2;
        GroupPeak f;
        const double w = model.widthOf(p[iw]);
        const double dwds = model.widthSlope(p[iw]);
        f.twoTheta = {p[ix], std::sqrt(std::max(covariance(ix, ix), 0.0))};
        f.height = {p[ih], std::sqrt(std::max(covariance(ih, ih), 0.0))};
        f.fwhm = {w, std::fabs(dwds) * std::sqrt(std::max(covariance(iw, iw), 0.0))};
        // At a bound of the width (|cos s| small) the peak is no peak.
        f.atWidthBound = std::fabs(std::cos(p[iw])) < 1e-3;
        f.eta = eta;
        // Area = H a(w, eta): its esd from the gradient by H, w and t.
        const double unit = pseudoVoigtArea(w, eta);
        const double dAreaDw = unit / w;
        const double dAreaDeta = w * (std::numbers::pi / 2.0 - std::sqrt(std::numbers::pi / kLn2) / 2.0);
        Eigen::Vector3d g(unit, p[ih] * dAreaDw * dwds, p[ih] * dAreaDeta * detaDt);
        Eigen::Matrix3d c;
        const int index[3] = {ih, iw, 2};
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) c(a, b) = covariance(index[a], index[b]);
        f.area = {p[ih] * unit, std::sqrt(std::max(g.dot(c * g), 0.0))};
        f.significance = f.height.esd > 0.0 ? f.height.value / f.height.esd : 0.0;
        f.flag = starts[static_cast<std::size_t>(k)].shoulder ? PeakFlag::Shoulder : PeakFlag::Fitted;
        out.peaks.push_back(f);
    }
    return out;
}

double groupBackground(const GroupFit& fit, double x) { return fit.background0 + fit.background1 * (x - fit.centre); }

}  // namespace cohencell::peaks
