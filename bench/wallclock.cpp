// Runs programs alternately in one directory, many times each, and prints
// the whole-process time of each against the first (the baseline).
//   wallclock DIR RUNS NAME=PROGRAM [NAME=PROGRAM ...]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

struct Program {
    std::string name, path;
    double seconds = 0;
};

static double RunOnce(const std::string& dir, const std::string& path)
{
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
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
        programs.push_back({a.substr(0, eq), a.substr(eq + 1)});
    }
    for (Program& p : programs)  // warm the page cache
        RunOnce(dir, p.path);
    for (int r = 0; r < runs; r++)
        for (Program& p : programs)
            p.seconds += RunOnce(dir, p.path);
    const Program& base = programs[0];
    for (const Program& p : programs)
        std::printf("  %-24s %9.1f us/run   ratio to %s: %.3f\n", p.name.c_str(), p.seconds / runs * 1e6,
                    base.name.c_str(), p.seconds / base.seconds);
    return 0;
}
