/*
 * Turns the exception being handled into a Failure, and a Failure into the message, kind and exit
 * status a program ends with; output the console did not take can still turn a normal status into
 * a failure.
 */
#include "ending.hpp"

#include <exception>
#include <new>

#include "../errors.hpp"

namespace cohencell {

Failure failureOfCurrentException() {
    try {
        // With no exception in flight this rethrow would call std::terminate.
        throw;
    } catch (const CohencellError& e) {
        return e.failure;
    } catch (const std::bad_alloc&) {
        return detail::failureOf(FailureKind::Other, "out of memory");
    } catch (const std::exception& e) {
        return detail::failureOf(FailureKind::Other, e.what());
    } catch (...) {
        return detail::failureOf(FailureKind::Other, "an unknown failure");
    }
}

Ending endingOf(const Failure& f) {
    Ending e;
    e.message = f.message;
    if (f.kind != FailureKind::Other) e.kind = f.kind;
    e.status = exitStatusOf(f);
    return e;
}

Ending currentEnding() { return endingOf(failureOfCurrentException()); }

int checkConsoleWritten(int status, std::ostream& out, std::ostream& err, const char* what) {
    out.flush();
    // An earlier failure keeps its own status.
    if (!out && status == kExitNormal) {
        err << what << '\n';
        return kExitFailure;
    }
    return status;
}

}  // namespace cohencell
