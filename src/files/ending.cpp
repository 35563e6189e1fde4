/*
 * Sorts the exception in flight into a message, a failure kind and an exit status, and turns a
 * normal end into a failure when console output was lost.
 */
#include "ending.hpp"

#include <exception>
#include <new>

#include "../errors.hpp"

namespace cohencell {

Ending currentEnding() {
    try {
        // Rethrows the current exception so that its type picks the clause; CohencellError must
        // precede std::exception, its base.
        throw;
    } catch (const CohencellError& e) {
        return Ending{e.what(), e.failure.kind, exitStatusOf(e.failure)};
    } catch (const std::bad_alloc&) {
        return Ending{"out of memory", std::nullopt, kExitFailure};
    } catch (const std::exception& e) {
        return Ending{e.what(), std::nullopt, kExitFailure};
    } catch (...) {
        return Ending{"an unknown failure", std::nullopt, kExitFailure};
    }
}

int checkConsoleWritten(int status, std::ostream& out, std::ostream& err, const char* what) {
    // Flushing first brings out a write error still hidden in the buffer.
    out.flush();
    if (!out && status == kExitNormal) {
        err << what << '\n';
        return kExitFailure;
    }
    return status;
}

}  // namespace cohencell
