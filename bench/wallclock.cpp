// Runs programs alternately in one directory, many times each, and prints
// the whole-process time of each against the first (the baseline).
//   wallclock DIR RUNS NAME=PROGRAM[,ARG...] [NAME=PROGRAM[,ARG...] ...]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Splits each NAME=PROGRAM argument into a label and an argv, runs every program once untimed,
// then runs them in turn for RUNS rounds, adding up the seconds RunOnce measures around fork, exec
// and wait. The totals give each program's mean time and its ratio to the first program's total.
struct Program {
    std::string name;
    std::vector<std::string> argv;
    double seconds = 0;
};

// A relative argv[0] is resolved from dir, since the child changes directory before execv, which
// does not search PATH.
static double RunOnce(const std::string& dir, const std::vector<std::string>& argv)
{
    std::vector<char*> cargv;
    for (const std::string& a : argv)
        cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    const std::string& path = argv[0];
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        dup2(devnull, 2);
        execv(path.c_str(), cargv.data());
        // _exit keeps the child from flushing its copy of the parent's stdio buffers.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // The child's own 126 and 127 mark a failed chdir or exec; lower nonzero codes still count as
    // runs.
    if (!WIFEXITED(status) || WEXITSTATUS(status) >= 126) {
        std::fprintf(stderr, "%s did not run\n", path.c_str());
        std::exit(1);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: wallclock DIR RUNS NAME=PROGRAM...\n");
        return 2;
    }
    std::string dir = argv[1];
    int runs = std::atoi(argv[2]);
    std::vector<Program> programs;
    for (int i = 3; i < argc; i++) {
        std::string a = argv[i];
        size_t eq = a.find('=');
        Program p{a.substr(0, eq), {}};
        // "a=x,1" gives x and 1. Without '=', eq + 1 wraps to 0, so the whole argument serves as
        // both name and command.
        for (size_t start = eq + 1;;) {
            size_t comma = a.find(',', start);
            p.argv.push_back(a.substr(start, comma - start));
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
        programs.push_back(p);
    }
    for (Program& p : programs)  // warm the page cache
        RunOnce(dir, p.argv);
    for (int r = 0; r < runs; r++)
        for (Program& p : programs)
            p.seconds += RunOnce(dir, p.argv);
    const Program& base = programs[0];
    for (const Program& p : programs)
        std::printf("  %-24s %9.1f us/run   ratio to %s: %.3f\n", p.name.c_str(), p.seconds / runs * 1e6,
                    base.name.c_str(), p.seconds / base.seconds);
    return 0;
}
