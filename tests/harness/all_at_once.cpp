// Nodes meeting at once, as processes of their own: fork, a pipe as the
// starting gate, and each one's exit status. Linux alone: no Windows test
// that starts processes this way is built.
#include <sys/wait.h>
#include <unistd.h>

#include "tests/harness/fixture.h"

std::vector<int> AllAtOnce(int count, const std::function<int(int)>& body) {
    int gate[2];
    if (pipe(gate) != 0) return {};
    std::vector<pid_t> children;
    for (int n = 0; n < count; ++n) {
        const pid_t child = fork();
        if (child == 0) {
            close(gate[1]);
            char go;
            const bool released = read(gate[0], &go, 1) == 0; // the parent's close
            _exit(released ? body(n) : 99);
        }
        children.push_back(child);
    }
    close(gate[0]);
    close(gate[1]);
    std::vector<int> statuses;
    for (pid_t child : children) {
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child) {
            statuses.push_back(-1);
        } else {
            statuses.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
        }
    }
    return statuses;
}
