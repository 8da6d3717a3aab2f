// SPDX-License-Identifier: Apache-2.0
#include "cli/dask_hook.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>

#if !defined(_WIN32)
#include <spawn.h>
#include <sys/wait.h>

// Turns the options of a scan into an argument vector for a Python interpreter, starts that
// interpreter as a child process and reduces its end to status 0, 1 or 2. runDaskScan refuses the
// sarif format first, then has daskCommand build the arguments and hands them to posix_spawnp. The
// child inherits the standard streams and the environment, so its findings go straight to the user
// while the parent waits. On Windows nothing is started and the result is status 2.
extern char** environ;
#endif

namespace matchproof::cli {

namespace {

// `python3 -m matchproof.dask` would end with status 1, the status of findings, when the
// package cannot be imported: the entry point is imported here instead, and a failure is
// status 2 with a message.
constexpr const char* kBootstrap =
    "import sys\n"
    "try:\n"
    "    from matchproof.dask.__main__ import main\n"
    "except Exception as error:\n"
    "    sys.stderr.write('matchproof scan: --dask cannot import the matchproof.dask Python '\n"
    "                     'package (%s: %s); it needs Python 3 with matchproof and Dask '\n"
    "                     '(Debian: python3-matchproof, python3-distributed; MATCHPROOF_PYTHON '\n"
    "                     'names another interpreter)\\n' % (type(error).__name__, error))\n"
    "    sys.exit(2)\n"
    "sys.exit(main(sys.argv[1:]))\n";

}  // namespace

std::vector<std::string> daskCommand(const DaskScan& scan) {
  const char* python = std::getenv("MATCHPROOF_PYTHON");
  // An empty MATCHPROOF_PYTHON counts as unset. Python stops reading its own options after the -c
  // program, so what follows lands in sys.argv[1:] for main.
  std::vector<std::string> argv = {python != nullptr && *python != 0 ? python : "python3", "-c",
                                   kBootstrap, "--scheduler", scan.scheduler};
  if (!scan.format.empty()) argv.insert(argv.end(), {"--format", scan.format});
  argv.insert(argv.end(), {"--color", scan.color, "--min-confidence", scan.minConfidence});
  if (!scan.validators.empty()) argv.insert(argv.end(), {"--validators", scan.validators});
  if (scan.showValues) argv.emplace_back("--show-values");
  if (scan.allMatches) argv.emplace_back("--all-matches");
  if (scan.binary) argv.emplace_back("--binary");
  if (scan.followSymlinks) argv.emplace_back("--follow-symlinks");
  if (!scan.failOn.empty()) argv.insert(argv.end(), {"--fail-on", scan.failOn});
  if (scan.allowExamples) argv.emplace_back("--allow-examples");
  argv.emplace_back("--");
  argv.insert(argv.end(), scan.paths.begin(), scan.paths.end());
  return argv;
}

int runDaskScan(const DaskScan& scan) {
  constexpr int kError = 2;
  if (scan.format == "sarif") {
    std::cerr << "matchproof scan: --dask prints the human and jsonl formats; SARIF needs a "
                 "scan on one machine\n";
    return kError;
  }
#if defined(_WIN32)
  std::cerr << "matchproof scan: --dask is not available on Windows; run python -m "
               "matchproof.dask\n";
  return kError;
#else
  const std::vector<std::string> argv = daskCommand(scan);
  std::vector<char*> pointers;
  // These pointers refer into the strings of argv, which must stay unchanged until the spawn; the
  // cast only suits the C signature.
  for (const std::string& argument : argv) pointers.push_back(const_cast<char*>(argument.c_str()));
  pointers.push_back(nullptr);
  // Text still buffered here would otherwise come out after the child's output.
  std::cout.flush();
  pid_t child = 0;
  // The error number is the return value, not errno. A name without a slash is looked up in PATH.
  const int failed = posix_spawnp(&child, pointers[0], nullptr, nullptr, pointers.data(), environ);
  if (failed != 0) {
    std::cerr << "matchproof scan: --dask cannot start " << argv[0] << ": " << std::strerror(failed)
              << " (it needs Python 3 with the matchproof package: Debian python3-matchproof; "
                 "MATCHPROOF_PYTHON names another interpreter)\n";
    return kError;
  }
  int status = 0;
  // A signal handled during the wait gives EINTR, which does not mean that the child has ended.
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      std::cerr << "matchproof scan: --dask lost its Python process: " << std::strerror(errno)
                << '\n';
      return kError;
    }
  }
  // Only 0, 1 and 2 have a meaning to the caller; a child status such as 127 becomes 2, with a
  // message.
  if (WIFEXITED(status) && WEXITSTATUS(status) <= kError) return WEXITSTATUS(status);
  if (WIFEXITED(status)) {
    std::cerr << "matchproof scan: the Dask scan ended with status " << WEXITSTATUS(status) << '\n';
    return kError;
  }
  std::cerr << "matchproof scan: the Dask scan ended by signal " << WTERMSIG(status) << '\n';
  return kError;
#endif
}

}  // namespace matchproof::cli
