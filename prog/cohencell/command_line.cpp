/*
 * Parses the arguments, answers a usage error, --help or --version on the spot, and passes a real
 * run on to runFile, whose status it returns. Bad arguments touch no file.
 */
#include "command_line.hpp"

#include <cerrno>
#include <cstring>

#include "cohencell/cohencell.hpp"
#include "cohencell/files.hpp"
#include "options.hpp"
#include "run_file.hpp"

namespace cohencell::cli {

int runCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const ParsedCommandLine parsed = parseCommandLine(args);
    if (parsed.action == Action::Error) {
        err << "cohencell: " << parsed.error << '\n'
            << usageLine() << '\n'
            << "Try 'cohencell --help' for more information." << '\n';
        return 1;
    }
    if (parsed.action == Action::Help || parsed.action == Action::Version) {
        if (parsed.action == Action::Help) {
            out << helpText();
        } else {
            out << "cohencell " << engineVersion() << '\n';
        }
        // Flushing here brings a failed write to light while the status can still become 1.
        out.flush();
        if (!out) {
            err << "cohencell: cannot write to standard output: " << std::strerror(errno) << '\n';
            return 1;
        }
        return 0;
    }
    const CommandLineOptions& o = parsed.options;
    // Has to precede runFile: the report's sink writes CR LF itself, and a text-mode stream on
    // Windows would expand that LF again.
    if (o.report == kStandardOutput || (o.json && *o.json == kStandardOutput) || (o.cif && *o.cif == kStandardOutput)) {
        useBinaryStandardOutput();
    }
    return runFile(o, out, err);
}

}  // namespace cohencell::cli
